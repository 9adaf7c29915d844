/*
 * Supplies a UI action whose body is empty: calling it changes nothing.
 */
#include "circuit/actions.h"

void readNetlistAction(UiObject*) {}
