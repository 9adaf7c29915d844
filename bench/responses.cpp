// A full frequency sweep of 400 segments, and the same with the deviations
// of every transconductor, on the generated SI ladders; a long transient of
// the bundled biquad.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "app/core/session.h"
#include "engine/analysis/interpolation.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "engine/circuit/numerators.h"
#include "engine/circuit/reader.h"
#include "ladder.h"
#include "platform/memory.h"
#include "engine/responses/frequency.h"
#include "engine/responses/transient.h"

namespace {

// Reads and analyses the ladder, and assembles the global numerator of its
// output: every output phase, every input phase.
void prepare(int equations, int phases) {
  NetlistReading reading = readNetlistText(siLadderNetlist(equations, phases), phases, MosfetOptions{});
  if (reading.end != ReadingEnd::Complete) std::abort();
  circuit = reading.circuit;
  const int output = siLadderShape(equations, phases).output();
  memoryInit(0);
  if (obtainNumeratorStorage(store, circuit.equationCount, phases, programMemory()) != NumeratorStorageResult::Obtained)
    std::abort();
  AnalysisInputs inputs;
  inputs.complexityEstimate = circuit.complexityOrder;
  inputs.dispersion = siLadderDispersion;
  inputs.sensitivityOutput = output;
  const ComputationIo quiet{[](std::string_view) {}, [](std::string_view) {}};
  if (sampleNetwork(circuit, inputs, store, programSession.linearSystem, programMemory(), quiet) != AnalysisFailure::None)
    std::abort();
  interpolateAll(circuit, inputs, store, quiet);
  assembleCurrentNumerator(circuit, NumeratorChoice{output, false, 1, 1, false}, 1e-10L, store);
}

// The 401 points of a sweep from nothing current, with the deviations of
// every transconductor when range(2) is 1: the work of one paint of the
// plot. range(0) equations, range(1) phases.
void BM_Sweep(benchmark::State& state) {
  prepare(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  SweepSettings settings;
  settings.segments = 400;
  settings.circuit = &circuit;
  settings.store = &store;
  deviationsShown = state.range(2) != 0;
  for (auto _ : state) {
    startResponseSweep(programSession.sweep, false);
    runResponseSweep(settings, programSession.sweep);
    benchmark::DoNotOptimize(gainValues.data());
  }
  releaseNumeratorStorage(store);
}

// The step response of examples/biquad.net (2 phases, output node 9) over
// range(0) phase steps, by runLongTransient.
void BM_Transient(benchmark::State& state) {
  std::ifstream file(KOLP_SOURCE_DIR "/examples/biquad.net", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  NetlistReading reading = readNetlistText(text, 2, MosfetOptions{});
  if (reading.end != ReadingEnd::Complete) std::abort();
  circuit = reading.circuit;
  memoryInit(0);
  if (obtainNumeratorStorage(store, circuit.equationCount, 2, programMemory()) != NumeratorStorageResult::Obtained)
    std::abort();
  AnalysisInputs inputs;
  inputs.complexityEstimate = circuit.complexityOrder;
  const ComputationIo quiet{[](std::string_view) {}, [](std::string_view) {}};
  if (sampleNetwork(circuit, inputs, store, programSession.linearSystem, programMemory(), quiet) != AnalysisFailure::None)
    std::abort();
  interpolateAll(circuit, inputs, store, quiet);
  TransientRun run;
  run.dt = 0.5;
  run.source.phases = 2;
  run.function = transientFunctionOf(circuit, store, NumeratorChoice{9, false, 1, 1, false});
  TransientSamples samples;
  for (auto _ : state) {
    if (!runLongTransient(run, static_cast<int>(state.range(0)), samples, nullptr)) state.SkipWithError("not run");
    benchmark::DoNotOptimize(samples.output.data());
  }
  releaseNumeratorStorage(store);
}

}  // namespace

BENCHMARK(BM_Transient)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Equations, phases (the ladders that exist), without and with deviations.
void ladderArguments(benchmark::internal::Benchmark* b) {
  for (int equations : {100, 200, 400})
    for (int phases : {2, 3, 8, 16})
      for (int deviations : {0, 1})
        if (siLadderExists(equations, phases)) b->Args({equations, phases, deviations});
}

BENCHMARK(BM_Sweep)->Apply(ladderArguments)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
