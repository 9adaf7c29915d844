#include "platform/sdl/sdl_backend.h"

// Placeholder until the window backend is written.
bool sdlOpen(int, int) { return false; }
void sdlClose() {}
bool sdlCloseRequested() { return false; }
void sdlClearCloseRequest() {}
