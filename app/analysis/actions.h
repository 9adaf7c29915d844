#pragma once
#include "ui/object.h"

// "Analyze" of the "Analysis and Sampling Parameters" window.
void analyzeAction(UiObject*);
// "List" of the "Numerator Parameters" window.
void listAction(UiObject*);
// The main menu's "denominator".
void listDenominator();
