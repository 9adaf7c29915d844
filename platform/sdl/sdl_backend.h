#pragma once
// The SDL2 window backend, reached only through platform/backend.cpp.
#include <string_view>

bool sdlOpen(int width, int height);
void sdlClose();
bool sdlCloseRequested();
void sdlClearCloseRequest();
void sdlSetTitle(std::string_view title);
