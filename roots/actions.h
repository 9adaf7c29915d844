#pragma once
#include "ui/object.h"

// "List" and "Plot" of the "Poles and Zeros Parameters" window.
void listRootsAction(UiObject*);
void plotRootsAction(UiObject*);
// Paint and event procedures of the "Poles and Zeros" canvas.
void PaintRoots(UiObject*);
void RootsEvent(UiObject*);
