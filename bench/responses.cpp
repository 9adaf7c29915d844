// A full frequency sweep of 400 segments with four references, and the same
// with the deviations of every transconductor, on a generated SI ladder: the
// work of one paint of the plot when nothing is current yet.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "app/core/session.h"
#include "engine/analysis/interpolation.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "engine/circuit/numerators.h"
#include "engine/circuit/reader.h"
#include "ladder.h"
#include "platform/memory.h"
#include "engine/reports/references.h"
#include "engine/responses/frequency.h"

namespace {

std::vector<FrequencyReference> prepare(int equations) {
  NetlistReading reading = readNetlistText(siLadderNetlist(equations, 3), 3, MosfetOptions{});
  if (reading.end != ReadingEnd::Complete) std::abort();
  circuit = reading.circuit;
  memoryInit(0);
  if (obtainNumeratorStorage(store, circuit.equationCount, 3, programMemory()) != NumeratorStorageResult::Obtained) std::abort();
  AnalysisInputs inputs;
  inputs.complexityEstimate = circuit.complexityOrder;
  inputs.sensitivityOutput = 1;
  const ComputationIo quiet{[](std::string_view) {}, [](std::string_view) {}};
  if (sampleNetwork(circuit, inputs, store, programSession.linearSystem, programMemory(), quiet) != AnalysisFailure::None) std::abort();
  interpolateAll(circuit, inputs, store, quiet);
  assembleCurrentNumerator(circuit, NumeratorChoice{1, false, 1, 1, false}, 1e-10L, store);
  std::vector<FrequencyReference> references(4);
  for (FrequencyReference& r : references) {
    r.numerator = store.currentNumerator;
    r.numeratorDegree = store.currentNumeratorDegree;
    r.denominator = store.denominator;
    r.phases = 3;
  }
  return references;
}

void BM_Sweep(benchmark::State& state) {
  std::vector<FrequencyReference> references = prepare(static_cast<int>(state.range(0)));
  SweepSettings settings;
  settings.segments = 400;
  settings.circuit = &circuit;
  settings.store = &store;
  settings.references = references;
  deviationsShown = state.range(1) != 0;
  for (auto _ : state) {
    startResponseSweep(programSession.sweep, false);
    runResponseSweep(settings, programSession.sweep);
    benchmark::DoNotOptimize(gainValues.data());
  }
  releaseNumeratorStorage(store);
}

}  // namespace

// Equations of the ladder; without and with deviations.
BENCHMARK(BM_Sweep)->ArgsProduct({{50, 200}, {0, 1}})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
