// Placeholder drawing: the screen work of the toolkit replaces this file.
#include "ui/draw.h"

#include "ui/colours.h"

ColourRoles colours;
int pageLimit = -1;

void SetPanelFill(int) {}
void DrawBox(int, int, int, int, bool, bool) {}
void DrawObject(UiObject*, bool) {}
void DrawTitle(UiObject*) {}
void EraseControl(UiObject*) {}
void DrawLabelled(UiObject*) {}
void RestoreTopViewport() {}
void DrawTextWindowText(UiObject*) {}
