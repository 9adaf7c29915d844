#pragma once
#include "ui/object.h"

// The main window's canvas: the frequency response plot.
void PaintFrequencyResponse(UiObject*);
void FrequencyResponseEvent(UiObject*);
// "Plot" of the "Frequency Response Parameters" window.
void plotFrequencyAction(UiObject*);
// "Plot" and "List" of the "Spectrum Parameters" window (the button tells
// the mode).
void PlotSpectrum(UiObject*);
// Notify of "Do sensitivity analysis".
void sensitivityChoiceChanged(UiObject*);
// "Deviation": clears the frequency response.
void deviationChanged(UiObject*);
// The element-group canvas of the "Sensitivity Analysis Parameters" window.
void PaintGroups(UiObject*);
void GroupsEvent(UiObject*);
