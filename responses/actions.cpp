#include "responses/actions.h"

void PaintFrequencyResponse(UiObject*) {}
void FrequencyResponseEvent(UiObject*) {}
void plotFrequencyAction(UiObject*) {}
void PlotSpectrum(UiObject*) {}
void sensitivityChoiceChanged(UiObject*) {}
void deviationChanged(UiObject*) {}
void PaintGroups(UiObject*) {}
void GroupsEvent(UiObject*) {}
