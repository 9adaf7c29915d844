// A full frequency sweep of 400 segments, and the same with the deviations
// of every transconductor, on the generated SI ladders; a long transient of
// the bundled biquad.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/analysis/interpolation.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "engine/circuit/numerators.h"
#include "engine/circuit/reader.h"
#include "engine/memory.h"
#include "engine/responses/frequency.h"
#include "engine/responses/transient.h"
#include "ladder.h"

namespace {

// A ladder read and analysed, the global numerator of its output assembled
// (every output phase, every input phase), and a sweep of it.
struct Prepared {
  CountedMemory memory;
  Circuit circuit;
  PolynomialStore store{memory};
  FrequencySweep sweep;
};

std::unique_ptr<Prepared> prepare(int equations, int phases, int threads = 1) {
  auto p = std::make_unique<Prepared>();
  NetlistReading reading = readNetlistText(siLadderNetlist(equations, phases), phases, MosfetOptions{});
  if (reading.end != ReadingEnd::Complete) std::abort();
  p->circuit = reading.circuit;
  const int output = siLadderShape(equations, phases).output();
  if (obtainNumeratorStorage(p->store, p->circuit.equationCount, phases) != NumeratorStorageResult::Obtained)
    std::abort();
  AnalysisInputs inputs;
  inputs.complexityEstimate = p->circuit.complexityOrder;
  inputs.dispersion = siLadderDispersion;
  inputs.sensitivityOutput = output;
  // The analysis' threads stay with the store, for the sweeps too.
  inputs.threads = threads;
  const ComputationIo quiet{[](std::string_view) {}, [](std::string_view) {}};
  LinearSystem system{p->memory};
  if (sampleNetwork(p->circuit, inputs, p->store, system, quiet) != AnalysisFailure::None) std::abort();
  interpolateAll(p->circuit, inputs, p->store, quiet);
  assembleCurrentNumerator(p->circuit, NumeratorChoice{output, false, 1, 1, false}, 1e-10L, p->store);
  return p;
}

// The 401 points of a sweep from nothing current, with the deviations of
// every transconductor when range(2) is 1: the work of one paint of the
// plot. range(0) equations, range(1) phases; range(3) threads of the
// analysis, which the sweep shares its points among (the program: 8).
void BM_Sweep(benchmark::State& state) {
  const auto p = prepare(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                         static_cast<int>(state.range(3)));
  SweepSettings settings;
  settings.segments = 400;
  settings.circuit = &p->circuit;
  settings.store = &p->store;
  p->sweep.deviationsShown = state.range(2) != 0;
  for (auto _ : state) {
    startResponseSweep(p->sweep, false);
    runResponseSweep(settings, p->sweep);
    benchmark::DoNotOptimize(p->sweep.gainValues.data());
  }
}

// The sweep of a circuit whose coefficients cannot carry its function near
// z = 1, so that points there are solved directly: the N-path combs of
// tests/families (range(0) paths), 401 points from 1E-5 to 0.5 Hz at fs = 1.
void BM_SweepDirect(benchmark::State& state) {
  const int paths = static_cast<int>(state.range(0));
  std::ifstream file(std::string(KOLP_SOURCE_DIR) + "/tests/families/comb" + std::to_string(paths) + ".net");
  std::stringstream text;
  text << file.rdbuf();
  auto p = std::make_unique<Prepared>();
  NetlistReading reading = readNetlistText(text.str(), paths, MosfetOptions{});
  if (reading.end != ReadingEnd::Complete) std::abort();
  p->circuit = reading.circuit;
  if (obtainNumeratorStorage(p->store, p->circuit.equationCount, paths) != NumeratorStorageResult::Obtained)
    std::abort();
  AnalysisInputs inputs;
  inputs.complexityEstimate = p->circuit.complexityOrder;
  inputs.sensitivityOutput = 3;
  const ComputationIo quiet{[](std::string_view) {}, [](std::string_view) {}};
  LinearSystem system{p->memory};
  if (sampleNetwork(p->circuit, inputs, p->store, system, quiet) != AnalysisFailure::None) std::abort();
  interpolateAll(p->circuit, inputs, p->store, quiet);
  assembleCurrentNumerator(p->circuit, NumeratorChoice{3, false, 1, 1, false}, 1e-10L, p->store);
  SweepSettings settings;
  settings.segments = 400;
  settings.hertz = true;
  settings.minimumFrequency = 1e-5L;
  settings.maximumFrequency = 0.5L;
  settings.circuit = &p->circuit;
  settings.store = &p->store;
  for (auto _ : state) {
    startResponseSweep(p->sweep, false);
    runResponseSweep(settings, p->sweep);
    benchmark::DoNotOptimize(p->sweep.gainValues.data());
  }
}

// The step response of examples/biquad.net (2 phases, output node 9) over
// range(0) phase steps, by runLongTransient into the same samples each time
// (range(1) = 0) or as the program's plot runs it (1).
void BM_Transient(benchmark::State& state) {
  std::ifstream file(KOLP_SOURCE_DIR "/examples/biquad.net", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  NetlistReading reading = readNetlistText(text, 2, MosfetOptions{});
  if (reading.end != ReadingEnd::Complete) std::abort();
  auto p = std::make_unique<Prepared>();
  p->circuit = reading.circuit;
  if (obtainNumeratorStorage(p->store, p->circuit.equationCount, 2) != NumeratorStorageResult::Obtained) std::abort();
  AnalysisInputs inputs;
  inputs.complexityEstimate = p->circuit.complexityOrder;
  const ComputationIo quiet{[](std::string_view) {}, [](std::string_view) {}};
  LinearSystem system{p->memory};
  if (sampleNetwork(p->circuit, inputs, p->store, system, quiet) != AnalysisFailure::None) std::abort();
  interpolateAll(p->circuit, inputs, p->store, quiet);
  TransientRun run;
  run.dt = 0.5;
  run.source.phases = 2;
  run.function = transientFunctionOf(p->circuit, p->store, NumeratorChoice{9, false, 1, 1, false});
  const int steps = static_cast<int>(state.range(0));
  if (state.range(1) == 0) {
    TransientSamples samples;
    for (auto _ : state) {
      if (!runLongTransient(run, steps, samples, nullptr)) state.SkipWithError("not run");
      benchmark::DoNotOptimize(samples.output.data());
    }
    return;
  }
  // As the program's first long plot: a new state whose memory is touched
  // for the first time, the first 401 samples copied for the references.
  for (auto _ : state) {
    auto program = std::make_unique<TransientState>();
    runLongTransientInto(run, steps, *program, nullptr);
    benchmark::DoNotOptimize(program->longRun.output.data());
  }
}

}  // namespace

BENCHMARK(BM_Transient)->Args({10000, 0})->Args({1000000, 0})->Args({1000000, 1})->Unit(benchmark::kMillisecond);

BENCHMARK(BM_SweepDirect)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

// Equations, phases (the ladders that exist), without and with deviations.
void ladderArguments(benchmark::internal::Benchmark* b) {
  for (int equations : {100, 200, 400})
    for (int phases : {2, 3, 8, 16})
      for (int deviations : {0, 1})
        for (int threads : {1, 8})
          if (siLadderExists(equations, phases)) b->Args({equations, phases, deviations, threads});
}

BENCHMARK(BM_Sweep)->Apply(ladderArguments)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
