#pragma once
// A Monte Carlo batch: many analyses of one circuit with element values
// drawn at random, each followed by the response of one network function at
// a list of frequencies, run by a pool of threads inside the engine. Sample
// i draws its values from a generator seeded by (seed, i) alone, and its
// results go to row i, so a batch gives the same numbers however many
// threads run it and however it is split into parts (first, samples).
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/analysis/interpolation.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "engine/build.h"

inline constexpr int maxMonteCarloThreads = 256;

struct MonteCarloSettings {
  const Circuit* circuit = nullptr;
  AnalysisInputs inputs;   // complexityEstimate as for one analysis
  NumeratorChoice choice;  // the function whose response is taken
  // Element numbers (1..elementCount) whose values vary: each sample takes
  // value * (1 + sigma * g), g a standard normal deviate of its own.
  std::vector<int> varied;
  Real sigma = 0;
  std::uint64_t seed = 0;
  std::int64_t first = 0;  // number of the first sample
  int samples = 0;
  std::vector<Real> angles;  // theta = 2 pi f / fs of each frequency
  bool sampleAndHold = false;
  int threads = 1;  // 0: one per core; at most maxMonteCarloThreads
  // Asked between samples, from the calling thread only: true stops the
  // batch (the samples not started stay undone).
  std::function<bool()> stopWanted;
};

enum class SampleOutcome : std::uint8_t {
  NotRun,       // stopped before it started
  Done,
  Inaccurate,   // done; the accuracy check failed, or a value's estimated
                // error is beyond responseTolerance
  Failed,       // the analysis failed (failures says how); no response
  ValueUnusable,  // a value drawn is one the reader refuses; no response
};

struct MonteCarloResult {
  int samples = 0, frequencies = 0, varied = 0;
  // Row-major, one row per sample: the values drawn, and T at each angle
  // (re, im) as the program's response point (responseAt) computes it.
  std::vector<double> values;
  std::vector<double> response;  // 2 doubles per entry
  std::vector<SampleOutcome> outcomes;
  std::vector<AnalysisFailure> failures;
  std::vector<double> errors;  // the largest estimated relative error of each row
  bool stopped = false;
};

// The standard normal deviate number k of sample (seed, index): the same on
// every machine and build (the generator and the transform are ours).
double sampleDeviate(std::uint64_t seed, std::int64_t index, int k);

MonteCarloResult runMonteCarlo(const MonteCarloSettings& settings);
