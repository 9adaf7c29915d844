#pragma once
#include "ui/object.h"

// "Read" of the "Netlist File" window.
void readNetlistAction(UiObject*);
