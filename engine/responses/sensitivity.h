#pragma once
// Sensitivities of the current network function to the selected elements
// by the adjoint method, and the gain and phase deviations they give.
#include "engine/analysis/complex.h"
#include "engine/analysis/direct_point.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "engine/responses/frequency.h"
#include "engine/io.h"

// The point the sensitivities are taken at: N and D as the response point
// computed them at the point z, w, and the phase ranges of the current
// numerator.
struct SensitivityPoint {
  const Circuit* circuit = nullptr;
  const PolynomialStore* store = nullptr;
  int phases = 1;  // n
  Complex N, D;
  EvaluationPoint at;
  // N and D from a solve of the circuit at the point: the records' values
  // are taken from it too.
  const DirectPoint* direct = nullptr;
};

// dLn T / dLn x of one element; 0 at a point where N is exactly zero and for
// a resistor of value 0.
Complex SensitivityOf(const SensitivityPoint& point, const Element& element);

struct PointDeviations {
  Real gain = 0;   // dB per unit of "Variability"
  Real phase = 0;  // degrees per unit of "Variability"
};
// Combines the selected elements' sensitivities (statistically with the 26
// groups, or deterministically).
// With listOnly each element and each used group is listed to io.
PointDeviations deviationsAtPoint(const SensitivityPoint& point, bool statistical, bool listOnly,
                                  const ComputationIo& io);
