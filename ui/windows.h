#pragma once
// The window ring: opening, raising, lowering and closing frames.
#include "ui/object.h"

void OpenWindow(UiObject* frame);
void CloseWindow(UiObject* frame);
void LowerTopWindow();
void PopUpMenu(UiObject* menu);
