#pragma once
// Validity flags, the notify procedures that clear them, and the current
// values of the parameters read straight from their controls.
#include <cstdint>
#include <string>

#include "engine/build.h"
#include "ui/object.h"

struct ValidityFlags {
  bool netlistRead = false;
  bool analysisMade = false;
  bool polesComputed = false;
  bool zerosComputed = false;
  bool frequencyResponseValid = false;
  bool polesZerosPlotValid = false;
  bool transientValid = false;
  bool denominatorChosen = false;
};
