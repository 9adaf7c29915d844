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

// The program's input, likewise.
#include <functional>

#include "platform/input.h"
void hostKeyPush(Key key);
void hostKeySetShiftState(int state);
bool hostMousePresent();
void hostMouseFeed(int x, int y, int buttons);
void hostSetInputPump(std::function<void()> pump);
void hostSetIdleHook(std::function<void()> hook);
void hostSetToneHook(std::function<void(int, int)> hook);
void hostSetMouseMoveHook(std::function<void(int, int)> hook);
