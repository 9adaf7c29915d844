/*
 * Runs a difference equation over clock phases: an output sample is a weighted sum of input
 * samples minus a weighted sum of earlier outputs. transientFunctionOf collects the polynomial
 * records for each pair of output and input phase. runTransient then works sample by sample on a
 * TransientState and can continue an earlier run, while runLongTransient flattens the records into
 * term lists and fills buffers from sample 0. Samples must be computed in rising k, because each
 * reads stored ones. transientView picks the storage to read from.
 */
#include "engine/responses/transient.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>
#include <vector>


namespace {
constexpr Real pi = 3.141592653589793238462643383279502884L;

// A response that outgrows the stored type (an unstable circuit, a huge
// amplitude) is kept at the type's largest value instead of ending the
// program with an overflow; a value lost in infinities counts as 0.
StoredReal saturated(Real x) {
  constexpr Real largest = std::numeric_limits<StoredReal>::max();
  // NaN has to be tested first: it fails both comparisons below and would reach the conversion.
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
    // fesetenv, unlike feupdateenv, does not raise again what the samples raised, so their
    // overflows end here.
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetenv(&saved);
  }
  // A copy would restore the saved environment a second time, at the end of its own scope.
  NonStopArithmetic(const NonStopArithmetic&) = delete;
  NonStopArithmetic& operator=(const NonStopArithmetic&) = delete;
};
}  // namespace

Real TransientInput(const TransientSource& source, Real t, int k) {
  Real value = 1;
  if (source.kind == ImpulseInput) {
    // With 2 phases, samples 0 and 1 are 1 and the rest 0. The test uses k, so rounding in t
    // cannot lengthen or shorten the impulse.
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
    // Pairs left out stay null. With a partial choice, output samples of the other phases
    // therefore come out as 0.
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
  // Stored before the sums, because a record term with e == k reads this very sample.
  inputSamples[k] = saturated(TransientInput(run.source, t, k));
  Real accumulator = 0;
  bool anyRecord = false;
  const int degree = function.denominator != nullptr ? function.denominator->degree : 0;
  for (int j = 1; j <= m; ++j) {
    const Polynomial* record = function.records[p][j];
    if (record == nullptr) continue;
    anyRecord = true;
    for (int q = 0; q <= record->degree; ++q) {
      // One power of the polynomial spans m samples, and the denominator's top power falls on
      // sample k. With m = 2, degree 2, shift 0 and k = 5, q = 0, 1, 2 read inputs 1, 3 and 5.
      const int e = q * m + k - degree * m + record->shift;
      // Inputs not yet computed (e > k) count as 0.
      if (e >= 0 && e <= k) accumulator += static_cast<Real>(record->coef[q]) * inputSamples[e];
    }
  }
  if (anyRecord) {
    // The top coefficient is left out: it is 1 and belongs to the sample being computed. Each e
    // differs from k by a multiple of m, so only outputs of the same phase are fed back.
    for (int q = 0; q < degree; ++q) {
      const int e = q * m + k - degree * m;
      if (e >= 0) accumulator -= static_cast<Real>(function.denominator->coef[q]) * outputSamples[e];
    }
  }
  outputSamples[k] = saturated(accumulator);
  state.timeSamples[k] = saturated(t);
}

// Samples up to state.lastSample are taken as they stand and only drawn again. A caller that
// changes the source, dt or the function must set lastSample to -1 first, as nothing here compares
// the run with the stored samples.
void runTransient(const TransientRun& run, TransientState& state, const std::function<bool()>& keyWaiting,
                  const std::function<void(int)>& drawStep) {
  const int steps = clampPhaseSteps(run.steps);
  if (state.longRun.lastSample >= 0) {
    // The arrays hold the first samples of the long run.
    state.lastSample = std::min(state.lastSample, maxTransientSteps);
    state.longRun = TransientSamples{};
  }
  // Lives until the function returns, so drawStep and keyWaiting also run with the traps held.
  const NonStopArithmetic nonStop;
  Real t = 0;
  for (int k = 0;; ++k) {
    if (k > state.lastSample) computeTransientSample(run, state, k, t);
    if (k > 0 && drawStep) drawStep(k);
    if (keyWaiting && keyWaiting()) {
      // A key during the redrawing of kept samples loses none of them: with 79 kept and a stop at
      // k = 10, lastSample stays 79 and sampleIndex becomes 10.
      state.lastSample = std::max(state.lastSample, k);
      state.sampleIndex = k;
      return;
    }
    // Added for skipped samples too, so a continued run reaches sample k with the same rounded sum
    // as one started at 0.
    t += run.dt;
    if (k + 1 > steps) {
      state.sampleIndex = steps;
      state.lastSample = steps;
      return;
    }
  }
}

namespace {

// One term of an output sample: coefficient times the sample at k + offset.
struct TransientTerm {
  Real coefficient;
  int offset;
};

// For every output phase the terms of computeTransientSample in its order:
// the numerators' (input samples), then the denominator's (output samples).
struct TransientTerms {
  std::vector<TransientTerm> inputTerms, outputTerms;
  bool anyRecord = false;
  int reach = 0;  // the largest -offset: from k >= reach on, every term is in range
};

// The offsets do not depend on k, so they are worked out once per phase. The order of the terms
// must stay that of computeTransientSample, since a different order of additions could round
// differently.
std::vector<TransientTerms> termsOf(const TransientFunction& function) {
  const int m = function.phases;
  const int degree = function.denominator != nullptr ? function.denominator->degree : 0;
  // Phases count from 1; entry 0 stays empty.
  std::vector<TransientTerms> terms(static_cast<std::size_t>(m) + 1);
  for (int p = 1; p <= m; ++p) {
    TransientTerms& t = terms[static_cast<std::size_t>(p)];
    for (int j = 1; j <= m; ++j) {
      const Polynomial* record = function.records[p][j];
      if (record == nullptr) continue;
      t.anyRecord = true;
      for (int q = 0; q <= record->degree; ++q)
        t.inputTerms.push_back({static_cast<Real>(record->coef[q]), q * m - degree * m + record->shift});
    }
    if (t.anyRecord) {
      for (int q = 0; q < degree; ++q)
        t.outputTerms.push_back({static_cast<Real>(function.denominator->coef[q]), q * m - degree * m});
    }
    // With m = 2, degree 3 and shift 0 the lowest offset is -6, so reach is 6 and samples 0 to 5
    // need the index check.
    for (const auto* list : {&t.inputTerms, &t.outputTerms})
      for (const TransientTerm& term : *list) t.reach = std::max(t.reach, -term.offset);
  }
  return terms;
}

}  // namespace

// The buffers keep their full steps + 1 values even when a key stops the run, so lastSample, not
// their size, tells how many are valid. Steps out of range leave them untouched.
bool runLongTransient(const TransientRun& run, int steps, TransientSamples& samples,
                      const std::function<bool()>& keyWaiting) {
  samples.lastSample = -1;
  if (steps < 1 || steps > maxLongTransientSteps) return false;
  const auto count = static_cast<std::size_t>(steps) + 1;
  samples.time.resize(count);
  samples.input.resize(count);
  samples.output.resize(count);
  return runLongTransient(run, steps, samples.time.data(), samples.input.data(), samples.output.data(),
                          samples.lastSample, keyWaiting);
}

bool runLongTransient(const TransientRun& run, int steps, StoredReal* time, StoredReal* input, StoredReal* output,
                      int& lastSample, const std::function<bool()>& keyWaiting) {
  lastSample = -1;
  if (steps < 1 || steps > maxLongTransientSteps) return false;
  const std::vector<TransientTerms> terms = termsOf(run.function);
  const int m = run.function.phases;
  const NonStopArithmetic nonStop;
  Real t = 0;
  constexpr int pollEvery = 4096;
  for (int k = 0; k <= steps; ++k) {
    const TransientTerms& phase = terms[static_cast<std::size_t>(k % m + 1)];
    input[k] = saturated(TransientInput(run.source, t, k));
    Real accumulator = 0;
    if (k >= phase.reach) {
      // Every earlier sample is there; later ones (offset > 0) count as 0.
      for (const TransientTerm& term : phase.inputTerms)
        if (term.offset <= 0) accumulator += term.coefficient * input[k + term.offset];
      // No test for later samples is needed: q stays below the degree, so these offsets are at
      // most -m.
      for (const TransientTerm& term : phase.outputTerms) accumulator -= term.coefficient * output[k + term.offset];
    } else {
      for (const TransientTerm& term : phase.inputTerms) {
        const int e = k + term.offset;
        if (e >= 0 && term.offset <= 0) accumulator += term.coefficient * input[e];
      }
      for (const TransientTerm& term : phase.outputTerms) {
        const int e = k + term.offset;
        if (e >= 0) accumulator -= term.coefficient * output[e];
      }
    }
    output[k] = saturated(accumulator);
    time[k] = saturated(t);
    lastSample = k;
    t += run.dt;
    // Asked after samples 4095, 8191 and so on, but not after the last one, so that a finished run
    // is not reported as stopped.
    if (keyWaiting && k % pollEvery == pollEvery - 1 && k < steps && keyWaiting()) return false;
  }
  return true;
}

// The spans point into the state and hold only until its samples are changed or longRun is
// resized. With lastSample at -1 they are empty.
TransientView transientView(const TransientState& state) {
  const auto count = static_cast<std::size_t>(std::max(state.lastSample + 1, 0));
  // Only a long run goes past the arrays (a stopped one at 4095 at the
  // earliest); below that the arrays hold the same first samples.
  if (state.lastSample >= responsePoints && state.longRun.lastSample >= state.lastSample) {
    const TransientSamples& l = state.longRun;
    const std::size_t n = std::min(count, l.output.size());
    return {{l.time.data(), n}, {l.input.data(), n}, {l.output.data(), n}};
  }
  const std::size_t n = std::min(count, state.outputSamples.size());
  return {{state.timeSamples.data(), n}, {state.inputSamples.data(), n}, {state.outputSamples.data(), n}};
}

void runLongTransientInto(const TransientRun& run, int steps, TransientState& state,
                          const std::function<bool()>& keyWaiting) {
  // The result is not needed: a stopped or refused run shows in longRun.lastSample. At -1 nothing
  // is copied below and sampleIndex becomes 0.
  runLongTransient(run, steps, state.longRun, keyWaiting);
  const TransientSamples& l = state.longRun;
  state.lastSample = l.lastSample;
  state.sampleIndex = std::max(l.lastSample, 0);
  const auto copied = static_cast<std::size_t>(std::min(l.lastSample + 1, responsePoints));
  std::copy_n(l.time.begin(), copied, state.timeSamples.begin());
  std::copy_n(l.input.begin(), copied, state.inputSamples.begin());
  std::copy_n(l.output.begin(), copied, state.outputSamples.begin());
}
