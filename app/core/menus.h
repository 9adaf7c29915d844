#pragma once
// The menus: each one table of its items' labels, in order, and what
// choosing an item does.
#include <span>

#include "ui/object.h"

class App;

struct MenuEntry {
  const char* label;
  void (*action)(App& app);
};

// Runs the action of item `value` (1-based); nothing for a value out of range.
void runMenuEntry(App& app, std::span<const MenuEntry> entries, int value);

extern const std::span<const MenuEntry> mainMenuEntries;
extern const std::span<const MenuEntry> messageMenuEntries;
