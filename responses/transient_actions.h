#pragma once
#include "ui/object.h"

// The "Transient Response" canvas and the "Plot" button of its parameters.
void PlotTransient(UiObject*);
void TransientEvent(UiObject*);
void transientPlotAction(UiObject*);
