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
// Shows a control's changed value (after an edit, a choice or a value set by
// the program): the pointer hidden, drawn in the top window's drawViewport.
// Nothing when the owner is not on top.
void RedrawControl(UiObject* control);
// Sets the viewport to the top window's drawViewport (when a window is open).
void RestoreTopViewport();
// Sets the viewport to the frame's client area, with clipping.
void SetClientViewport(const UiObject* frame);
// The whole screen without clipping.
void SetScreenViewport();
// The drawing part of writing to a text window: the text from drawPos
// (paging as pageLimit allows) and the scroll bar. The ring already holds
// the text.
void DrawTextWindowText(UiObject* textWindow);

// The pop-up menu panel with its corner at (x, y), w by h, and one item in
// the highlighted or the plain colour.
void DrawMenuPanel(const UiObject* menu, int x, int y, int w, int h);
void DrawMenuItem(const UiObject* menu, int x, int y, int item, bool highlighted);

// -1 in append mode, else the pages a text-window redraw may fill.
extern int pageLimit;
// On while a whole frame or a relabelled control is drawn.
extern bool drawLabels;
