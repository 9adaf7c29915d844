#pragma once
// The program's circuit sampled and interpolated, and the point of its
// response where a sensitivity is taken, for the sensitivity tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string_view>

#include "app/core/session.h"
#include "bench/ladder.h"
#include "engine/analysis/interpolation.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "engine/responses/sensitivity.h"
#include "platform/memory.h"

// A quiet analysis of the circuit read into the program (numerator storage
// obtained), with the ladder's dispersion: its sensitivities need no scale.
inline void analyzeQuietly(int sensitivityOutput) {
  AnalysisInputs inputs;
  inputs.complexityEstimate = circuit.complexityOrder;
  inputs.sensitivityOutput = sensitivityOutput;
  inputs.dispersion = siLadderDispersion;
  const ComputationIo quiet{[](std::string_view) {}, [](std::string_view) {}};
  ASSERT_EQ(sampleNetwork(circuit, inputs, store, programSession.linearSystem, quiet),
            AnalysisFailure::None);
  interpolateAll(circuit, inputs, store, quiet);
}

// N and D of the store at z = e^(j theta), w = e^(j theta / n), by Horner's
// rule as the response point computes them.
inline SensitivityPoint storePointAt(Real theta) {
  const int n = circuit.phaseCount;
  const EvaluationPoint at{{std::cos(theta), std::sin(theta)}, {std::cos(theta / n), std::sin(theta / n)}};
  Complex N, D;
  for (int k = store.currentNumeratorDegree; k >= 0; --k) {
    const Complex t = complexMultiply(N, at.w);
    N = {t.re + store.currentNumerator[static_cast<std::size_t>(k)], t.im};
  }
  for (int k = store.denominator.degree; k >= 0; --k) {
    const Complex t = complexMultiply(D, at.z);
    D = {t.re + store.denominator.coef[static_cast<std::size_t>(k)], t.im};
  }
  return SensitivityPoint{&circuit, &store, n, N, D, at};
}
