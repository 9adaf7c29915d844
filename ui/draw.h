#pragma once
// Drawing of toolkit objects on the graphics screen.
#include "ui/object.h"

void SetPanelFill(int colour);
void DrawBox(int x, int y, int w, int h, bool sunken, bool filled);
void DrawObject(UiObject* object, bool pressed);
void DrawTitle(UiObject* frame);
// Fills a control's rectangle with the panel colour (before it is relabelled).
void EraseControl(UiObject* control);
// Draws a control with drawLabels on, as a relabelling does.
void DrawLabelled(UiObject* control);
// Sets the viewport to the top window's drawViewport (when a window is open).
void RestoreTopViewport();
// Steps 2, 3 and 5 to 7 of writing to a text window: draws from drawPos
// (paging as pageLimit allows) and the scroll bar. The ring already holds
// the text.
void DrawTextWindowText(UiObject* textWindow);

// -1 in append mode, else the pages a text-window redraw may fill.
extern int pageLimit;
