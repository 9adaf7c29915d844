#pragma once
// The SDL2 window backend, reached only through platform/backend.cpp.
#include <string_view>

bool sdlOpen(int width, int height);
void sdlClose();
bool sdlCloseRequested();
void sdlClearCloseRequest();
void sdlSetTitle(std::string_view title);

// Inside the module: the shown raster, read through the program's host table.
#include <cstdint>

#include "platform/graphics.h"
const Screen& hostScreen();
std::uint64_t hostScreenVersion();
int hostMaxColour();
std::uint32_t hostPaletteRgb(int colour);
