#include "responses/transient_actions.h"

void PlotTransient(UiObject*) {}
void TransientEvent(UiObject*) {}
void transientPlotAction(UiObject*) {}
