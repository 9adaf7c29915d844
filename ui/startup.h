#pragma once
// Puts the screen into graphics mode, adapts the colour roles to the mode,
// starts the pointer and paints the desktop. When no graphics can be used it
// writes why to standard output and returns false; the program then ends.
bool InitGraphics(int driver, int mode);
// The colour roles of a mode with this largest colour number (the defaults,
// then the 4-colour values below 4, then the 2-colour values at 1).
void SetColourRolesForMode(int maxColour);
