#pragma once
#include <span>

#include "app/core/menus.h"
#include "ui/object.h"

// The plot menu of the three plot canvases.
extern const std::span<const MenuEntry> plotMenuEntries;
