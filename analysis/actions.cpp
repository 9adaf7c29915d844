/*
 * Gives the three actions empty bodies, so calling them changes nothing.
 */
#include "analysis/actions.h"

void analyzeAction(UiObject*) {}
void listAction(UiObject*) {}
void listDenominator() {}
