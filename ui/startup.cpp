// Placeholder graphics start-up: the toolkit's start-up replaces this file.
#include "ui/startup.h"

void InitGraphics(int, int) {}
