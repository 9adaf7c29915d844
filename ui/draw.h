#pragma once
// Drawing of toolkit objects on the graphics screen.
#include "platform/graphics.h"
#include "ui/object.h"

void SetPanelFill(Raster& raster, int colour);
// Sets the viewport to the frame's client area, with clipping.
void SetClientViewport(Raster& raster, const UiObject* frame);
// The whole screen without clipping.
void SetScreenViewport(Raster& raster);


