#pragma once
#include "ui/object.h"

// Notify procedures of the main menu and of the message menu.
void mainMenuNotify(UiObject* menu);
void messageMenuNotify(UiObject* menu);
// The "informations" entry of the main menu.
void writeInformations();
