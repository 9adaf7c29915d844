/*
 * Defines the one global store; its numerator vectors start empty and must be sized before normal
 * or adjoint indexes them.
 */
#include "analysis/polynomial.h"

PolynomialStore store;
