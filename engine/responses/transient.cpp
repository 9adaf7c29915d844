#include "engine/responses/transient.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>


namespace {
constexpr Real pi = 3.141592653589793238462643383279502884L;

// A response that outgrows the stored type (an unstable circuit, a huge
// amplitude) is kept at the type's largest value instead of ending the
// program with an overflow; a value lost in infinities counts as 0.
StoredReal saturated(Real x) {
  constexpr Real largest = std::numeric_limits<StoredReal>::max();
  if (std::isnan(x)) return 0;
  if (x > largest) return std::numeric_limits<StoredReal>::max();
  if (x < -largest) return -std::numeric_limits<StoredReal>::max();
  return static_cast<StoredReal>(x);
}

// Runs the samples with the floating-point traps held, so that an overflow
// saturates; the program's traps and flags are as before afterwards.
struct NonStopArithmetic {
  std::fenv_t saved{};
  NonStopArithmetic() { std::feholdexcept(&saved); }
  ~NonStopArithmetic() {
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetenv(&saved);
  }
  NonStopArithmetic(const NonStopArithmetic&) = delete;
  NonStopArithmetic& operator=(const NonStopArithmetic&) = delete;
};
}  // namespace

Real TransientInput(const TransientSource& source, Real t, int k) {
  Real value = 1;
  if (source.kind == ImpulseInput) {
    value = k < source.phases ? 1 : 0;
  } else if (source.kind == SinusoidInput) {
    value = std::sin(2 * pi * source.frequency * t + source.phaseDegrees * pi / 180);
  }
  return value * source.amplitude;
}

TransientFunction transientFunctionOf(const Circuit& circuit, PolynomialStore& store, const NumeratorChoice& choice) {
  TransientFunction function;
  const int m = std::clamp(circuit.phaseCount, 1, maxTransientPhases);
  function.phases = m;
  function.denominator = &store.denominator;
  for (int p = 1; p <= m; ++p) {
    if (choice.partial && p != choice.outputPhase) continue;
    for (int j = 1; j <= m; ++j) {
      if (choice.partial && j != choice.inputPhase) continue;
      function.records[p][j] = chosenPolynomial(circuit, store, choice, p, j);
    }
  }
  return function;
}

int clampPhaseSteps(int steps) { return std::clamp(steps, 1, maxTransientSteps); }

void computeTransientSample(const TransientRun& run, TransientState& state, int k, Real t) {
  ResponseArray& inputSamples = state.inputSamples;
  ResponseArray& outputSamples = state.outputSamples;
  const TransientFunction& function = run.function;
  const int m = function.phases;
  const int p = k % m + 1;
  inputSamples[k] = saturated(TransientInput(run.source, t, k));
  Real accumulator = 0;
  bool anyRecord = false;
  const int degree = function.denominator != nullptr ? function.denominator->degree : 0;
  for (int j = 1; j <= m; ++j) {
    const Polynomial* record = function.records[p][j];
    if (record == nullptr) continue;
    anyRecord = true;
    for (int q = 0; q <= record->degree; ++q) {
      const int e = q * m + k - degree * m + record->shift;
      // Inputs not yet computed (e > k) count as 0.
      if (e >= 0 && e <= k) accumulator += static_cast<Real>(record->coef[q]) * inputSamples[e];
    }
  }
  if (anyRecord) {
    for (int q = 0; q < degree; ++q) {
      const int e = q * m + k - degree * m;
      if (e >= 0) accumulator -= static_cast<Real>(function.denominator->coef[q]) * outputSamples[e];
    }
  }
  outputSamples[k] = saturated(accumulator);
  state.timeSamples[k] = saturated(t);
}

void runTransient(const TransientRun& run, TransientState& state, const std::function<bool()>& keyWaiting,
                  const std::function<void(int)>& drawStep) {
  const int steps = clampPhaseSteps(run.steps);
  const NonStopArithmetic nonStop;
  Real t = 0;
  for (int k = 0;; ++k) {
    if (k > state.lastSample) computeTransientSample(run, state, k, t);
    if (k > 0 && drawStep) drawStep(k);
    if (keyWaiting && keyWaiting()) {
      state.lastSample = std::max(state.lastSample, k);
      state.sampleIndex = k;
      return;
    }
    t += run.dt;
    if (k + 1 > steps) {
      state.sampleIndex = steps;
      state.lastSample = steps;
      return;
    }
  }
}
