#pragma once
// Puts the screen into graphics mode, adapts the colour roles to the mode,
// starts the pointer and paints the desktop. Ends the program with exit
// code 1 when no graphics can be used.
void InitGraphics(int driver, int mode);
