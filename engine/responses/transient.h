#pragma once
// The transient response: the difference equation of the selected network
// function run one sample per clock phase. The computation reads no control;
// the plot and the script runner hand it the inputs, a key query and a
// drawing hook.
#include <array>
#include <functional>
#include <span>
#include <vector>

#include "engine/analysis/polynomial.h"
#include "engine/build.h"
#include "engine/circuit/circuit.h"
#include "engine/responses/arrays.h"

inline constexpr int maxTransientSteps = 400;
// A long run (runLongTransient) in the programs that have the memory for
// it: kolpx and kolps keep the small heap's 400 steps.
inline constexpr int kolpTransientSteps = 1000000;
inline constexpr int maxLongTransientSteps = buildVariant == Variant::Kolp ? kolpTransientSteps : maxTransientSteps;
inline constexpr int maxTransientPhases = 16;

enum TransientInputKind { StepInput = 1, ImpulseInput = 2, SinusoidInput = 3 };

struct TransientSource {
  int kind = StepInput;
  Real amplitude = 1;
  Real frequency = 0.1;   // Hz
  Real phaseDegrees = 0;
  int phases = 1;         // m: an impulse lasts one clock period
};

// The input value at time t for sample k.
Real TransientInput(const TransientSource& source, Real t, int k);

// The network function as the difference equation sees it. records[p][j] is
// the numerator record that carries the input of phase j to an output sample
// taken in phase p (1-based), or null when that pair contributes nothing
// (phase excluded by a partial numerator, node without a numerator).
struct TransientFunction {
  int phases = 1;
  const Polynomial* denominator = nullptr;  // monic
  std::array<std::array<const Polynomial*, maxTransientPhases + 1>, maxTransientPhases + 1> records{};
};

// The chosen network function as the difference equation needs it: for an
// output sample of phase p, the record of each input phase j that the choice
// includes. It points into the store.
TransientFunction transientFunctionOf(const Circuit& circuit, PolynomialStore& store, const NumeratorChoice& choice);

struct TransientRun {
  int steps = 79;  // N, already clamped to 1..400
  Real dt = 1;     // one clock phase
  TransientSource source;
  TransientFunction function;
};

// The samples of a long run, 0..lastSample (-1: none).
struct TransientSamples {
  int lastSample = -1;
  std::vector<StoredReal> time, input, output;
};

// lastSample: highest index whose samples are current, -1 when none.
// sampleIndex: index reached by the latest run (N when complete).
// A run of more than 400 steps keeps all its samples in longRun and the
// first 401 in the arrays as well; otherwise longRun is empty.
struct TransientState {
  int lastSample = -1;
  int sampleIndex = 0;
  ResponseArray timeSamples{};
  ResponseArray inputSamples{};
  ResponseArray outputSamples{};
  TransientSamples longRun;
};

// Samples 0..lastSample of the state: from longRun when they go past the
// arrays, else from the arrays.
struct TransientView {
  std::span<const StoredReal> time, input, output;
};
TransientView transientView(const TransientState& state);

// Runs samples 0..steps (1..maxLongTransientSteps) into longRun, with the
// first 401 copied into the arrays; lastSample and sampleIndex tell how far
// it got (a key stops it as runLongTransient does).
void runLongTransientInto(const TransientRun& run, int steps, TransientState& state,
                          const std::function<bool()>& keyWaiting);

// Clamps a "Phase steps" value to 1..400.
int clampPhaseSteps(int steps);

// Computes sample k at time t into the state's timeSamples, inputSamples and
// outputSamples. Reads the input and output samples below k only: an input
// sample the numerator would need beyond k counts as 0.
void computeTransientSample(const TransientRun& run, TransientState& state, int k, Real t);

// Runs samples 0..N, computing those above state.lastSample and calling
// drawStep(k) for every k >= 1 as soon as sample k exists. After each sample
// keyWaiting() is asked; when it answers true the run stops there with the
// samples so far kept (the key is left to whoever asked).
void runTransient(const TransientRun& run, TransientState& state, const std::function<bool()>& keyWaiting,
                  const std::function<void(int)>& drawStep);

// Runs samples 0..steps (1..maxLongTransientSteps, else nothing is run and
// false returned) into samples, with the same values as runTransient gives
// for its steps, bit for bit. keyWaiting is asked every few thousand samples;
// when it answers true the run stops there with the samples so far kept.
// False when it was stopped.
bool runLongTransient(const TransientRun& run, int steps, TransientSamples& samples,
                      const std::function<bool()>& keyWaiting);
// The same into arrays of steps + 1 values each that the caller provides
// (a Python array, say); lastSample tells how far they were filled.
bool runLongTransient(const TransientRun& run, int steps, StoredReal* time, StoredReal* input, StoredReal* output,
                      int& lastSample, const std::function<bool()>& keyWaiting);
