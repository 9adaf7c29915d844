#pragma once
// The network functions by interpolation: solve the circuit at the points of
// a circle in the z-plane, transform the samples into coefficients, clean
// them and normalise them so that the denominator is monic.
#include <string>
#include <string_view>

#include "engine/analysis/kernel.h"
#include "engine/analysis/plan.h"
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
  // Threads the analysis may use, the caller's among them. With more than
  // one, the points after the first are solved side by side (each thread
  // with a linear system of its own from the budget; fewer threads when
  // the budget has no more) and the records are interpolated and checked
  // side by side: the same bits as with one.
  int threads = 1;
};

enum class AnalysisFailure { None, DegreeTooHigh, NoMemory, DeterminantTooSmall, UnknownElement };
// The text of the fatal error that ends the program after the failure.
std::string failureMessage(AnalysisFailure failure);

// The line that follows "System determinant too small": the equation whose
// pivot failed (failedColumn of the system after sampleNetwork), its node
// and phase, and the likely cause.
std::string determinantHint(const Circuit& circuit, const LinearSystem& system);

// After the interpolation, every finished polynomial is evaluated at one
// point more, midway between the first two points of the circle, and at
// points of the unit circle (z = 1 and the pass bands of oversampled
// designs among them), and compared with direct solves there (one solve
// per point, and one to put back the samples of point 0 that they
// overwrote). store.interpolationError is the largest relative error: of
// each polynomial at the extra point, and of each numerator over the
// denominator (and of the output's global functions) on the unit circle,
// each against the direct value, or against 1/F (at most 1E-7) of the
// largest of its kind when the value is smaller (below that, the clean-up
// calls it noise anyway). Sound polynomials give rounding errors of 1E-8 or
// less; a polynomial of a degree beyond N, one whose coefficients the
// clean-up cut, or coefficients that cancel near z = 1 give errors of the
// size of what is missing. Beyond 1E-6 the log gets "* Interpolation
// inaccurate: relative error <e> at order <K>"; the results are kept, and
// the responses are then solved directly at every point.
inline constexpr Real interpolationTolerance = 1e-6L;

// Samples every polynomial of the store at the points 0 to N/2 (and their
// mirrors N - k), N the smallest power of two above K. Obtains the linear
// system from its budget for the time it runs.
AnalysisFailure sampleNetwork(const Circuit& circuit, const AnalysisInputs& inputs, PolynomialStore& store,
                              LinearSystem& system, const ComputationIo& progress);
// The same with the circuit's plan kept by the caller, for analyses of one
// circuit whose values change (the structure is listed again only when a
// stamp moved).
AnalysisFailure sampleNetwork(const Circuit& circuit, const AnalysisInputs& inputs, PolynomialStore& store,
                              LinearSystem& system, AnalysisPlan& plan, const ComputationIo& progress);
// Turns the samples of the last sampleNetwork into cleaned, normalised
// coefficients and sets denominatorScale.
void interpolateAll(const Circuit& circuit, const AnalysisInputs& inputs, PolynomialStore& store,
                    const ComputationIo& progress);
