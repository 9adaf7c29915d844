#pragma once
#include <functional>

#include "ui/object.h"

// The "Transient Response" canvas and the "Plot" button of its parameters.
void PlotTransient(UiObject*);
void TransientEvent(UiObject*);
void transientPlotAction(UiObject*);

// PlotTransient with the key query it asks after every sample (the program
// passes KeyWaiting; the script runner a stand-in for a key that arrives
// after a given sample).
void plotTransientWith(UiObject* object, const std::function<bool()>& keyWaiting);
