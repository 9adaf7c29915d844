#pragma once
// The menus: each one table of its items' labels, in order, and what
// choosing an item does.
#include <span>

#include "ui/object.h"

struct MenuEntry {
  const char* label;
  void (*action)();
};

// Runs the action of item `value` (1-based); nothing for a value out of range.
void runMenuEntry(std::span<const MenuEntry> entries, int value);

extern const std::span<const MenuEntry> mainMenuEntries;
extern const std::span<const MenuEntry> messageMenuEntries;
// Notify procedures of the main menu and of the message menu.
void mainMenuNotify(UiObject* menu);
void messageMenuNotify(UiObject* menu);
// The "informations" entry of the main menu.
void writeInformations();
