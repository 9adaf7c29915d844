#pragma once
// Circuits for the analysis tests, read from the netlists of tests/unit/data.
#include <string>

#include "app/core/session.h"
#include "engine/circuit/circuit.h"

// Reads tests/unit/data/<name> with the given number of phases into the
// program's circuit and shapes the numerator tables of the store for it.
// false when the file cannot be read.
bool loadAnalysisFixture(const std::string& name, int phases);
