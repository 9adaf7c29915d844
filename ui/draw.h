#pragma once
// Drawing of toolkit objects on the graphics screen.
#include "ui/object.h"

void SetPanelFill(int colour);
// Sets the viewport to the frame's client area, with clipping.
void SetClientViewport(const UiObject* frame);
// The whole screen without clipping.
void SetScreenViewport();


