/*
 * Defines one namespace-scope circuit that starts with zero counts.
 */
#include "engine/circuit/circuit.h"

Circuit circuit;
