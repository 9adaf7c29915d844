#pragma once
// The SDL2 window backend, reached only through platform/backend.cpp.
bool sdlOpen(int width, int height);
void sdlClose();
bool sdlCloseRequested();
void sdlClearCloseRequest();
