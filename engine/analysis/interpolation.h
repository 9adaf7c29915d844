#pragma once
// The network functions by interpolation: solve the circuit at the points of
// a circle in the z-plane, transform the samples into coefficients, clean
// them and normalise them so that the denominator is monic.
#include <string>
#include <string_view>

#include "engine/analysis/kernel.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "engine/build.h"
#include "engine/io.h"

// The analysis parameters as read from their controls.
struct AnalysisInputs {
  Real radius = 1.1;             // "Interpolation circle radius", > 0
  Real dispersion = 1e6;         // "Polynomial dispersion factor", > 0
  Real minimumNonZero = 1e-10;   // "Minimum non zero value"
  int complexityEstimate = 0;    // "Estimated complexity order" K
  int sensitivityOutput = 1;     // "Output node for sensitivity"
};

enum class AnalysisFailure { None, DegreeTooHigh, NoMemory, DeterminantTooSmall, UnknownElement };
// The text of the fatal error that ends the program after the failure.
std::string failureMessage(AnalysisFailure failure);

// The line that follows "System determinant too small": the equation whose
// pivot failed (failedColumn of the system after sampleNetwork), its node
// and phase, and the likely cause.
std::string determinantHint(const Circuit& circuit, const LinearSystem& system);

// Samples every polynomial of the store at the points 0 to N/2 (and their
// mirrors N - k), N the smallest power of two above K. Obtains the linear
// system from the budget for the time it runs.
AnalysisFailure sampleNetwork(const Circuit& circuit, const AnalysisInputs& inputs, PolynomialStore& store,
                              LinearSystem& system, MemoryBudget& memory, const ComputationIo& progress);
// Turns the samples of the last sampleNetwork into cleaned, normalised
// coefficients and sets denominatorScale.
void interpolateAll(const Circuit& circuit, const AnalysisInputs& inputs, PolynomialStore& store,
                    const ComputationIo& progress);
