/*
 * Defines the one global circuit object, which lives until the program ends.
 */
#include "circuit/circuit.h"

Circuit circuit;
