#pragma once
#include "ui/object.h"

// Runs until quitRequested: opens the first window on top and dispatches
// keyboard and pointer events to the objects under the pointer.
void RunEventLoop(UiObject* firstWindow);
