#pragma once
#include <string>

#include "ui/object.h"

// "Read" of the "Netlist File" window.
void readNetlistAction(UiObject*);

// The file the circuit in memory was read from ("" when none is loaded).
const std::string& loadedNetlistFile();
