#pragma once
// The network functions by interpolation: solve the circuit at the points of
// a circle in the z-plane, transform the samples into coefficients, clean
// them and normalise them so that the denominator is monic.
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "engine/build.h"

// Receives text as it is written, line ends included.
using TextSink = std::function<void(std::string_view)>;

// Receives the progress of the analysis in the order of the log: whole lines
// (written with a line end added) and pieces of text (written as they are).
struct ProgressLog {
  TextSink line;
  TextSink text;
  ProgressLog(TextSink lines, TextSink texts) : line(std::move(lines)), text(std::move(texts)) {}
  // One sink for both, which gets the lines with their CR LF.
  ProgressLog(const TextSink& all)  // converts on purpose
      : line([all](std::string_view l) { all(std::string(l) + "\r\n"); }), text(all) {}
};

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

// The unknown whose pivot failed in the last sampleNetwork (0: none).
int failedPivotUnknown();
// The line that follows "System determinant too small": the equation whose
// pivot failed, its node and phase, and the likely cause.
std::string determinantHint(const Circuit& circuit, int unknown);

// N of the last sampleNetwork: the smallest power of two above K, and log2 N.
extern int interpolationCount;
extern int interpolationLog;

// Samples every polynomial of the store at the points 0 to N/2 (and their
// mirrors N - k). Obtains the linear system for the time it runs.
AnalysisFailure sampleNetwork(const Circuit& circuit, const AnalysisInputs& inputs, PolynomialStore& store,
                              const ProgressLog& progress);
// Turns the samples of the last sampleNetwork into cleaned, normalised
// coefficients and sets denominatorScale.
void interpolateAll(const Circuit& circuit, const AnalysisInputs& inputs, PolynomialStore& store,
                    const ProgressLog& progress);
