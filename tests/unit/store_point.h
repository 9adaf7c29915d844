#pragma once
// The program's circuit sampled and interpolated, and the point of its
// response where a sensitivity is taken, for the sensitivity tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string_view>

#include "app/core/app.h"
#include "bench/ladder.h"
#include "engine/analysis/interpolation.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "engine/responses/sensitivity.h"
#include "platform/memory.h"

// A quiet analysis of the circuit read into the program (numerator storage
// obtained), with the ladder's dispersion: its sensitivities need no scale.
inline void analyzeQuietly(App& app, int sensitivityOutput) {
  AnalysisInputs inputs;
  inputs.complexityEstimate = app.circuit.complexityOrder;
  inputs.sensitivityOutput = sensitivityOutput;
  inputs.dispersion = siLadderDispersion;
  const ComputationIo quiet{[](std::string_view) {}, [](std::string_view) {}};
  ASSERT_EQ(sampleNetwork(app.circuit, inputs, app.store, app.programSession.linearSystem, quiet),
            AnalysisFailure::None);
  interpolateAll(app.circuit, inputs, app.store, quiet);
}

// N and D of the store at z = e^(j theta), w = e^(j theta / n), by Horner's
// rule as the response point computes them.
inline SensitivityPoint storePointAt(const App& app, Real theta) {
  const int n = app.circuit.phaseCount;
  const EvaluationPoint at{{std::cos(theta), std::sin(theta)}, {std::cos(theta / n), std::sin(theta / n)}};
  Complex N, D;
  for (int k = app.store.currentNumeratorDegree; k >= 0; --k) {
    const Complex t = complexMultiply(N, at.w);
    N = {t.re + app.store.currentNumerator[static_cast<std::size_t>(k)], t.im};
  }
  for (int k = app.store.denominator.degree; k >= 0; --k) {
    const Complex t = complexMultiply(D, at.z);
    D = {t.re + app.store.denominator.coef[static_cast<std::size_t>(k)], t.im};
  }
  return SensitivityPoint{&app.circuit, &app.store, n, N, D, at};
}
