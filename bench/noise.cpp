// The noise of the generated SI ladders at 401 frequencies: the settled
// noise of every phase, the exact variance with the contributions, and the
// densities (one sparse solve per frequency). Compare with BM_Sweep of
// bench/responses.cpp with deviations, the signal sweep of the same ladders.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "engine/circuit/reader.h"
#include "engine/memory.h"
#include "engine/noise/noise.h"
#include "ladder.h"

namespace {

void BM_Noise(benchmark::State& state) {
  const int equations = static_cast<int>(state.range(0)), phases = static_cast<int>(state.range(1));
  NetlistReading reading = readNetlistText(siLadderNetlist(equations, phases), phases, MosfetOptions{});
  if (reading.end != ReadingEnd::Complete) std::abort();
  const LadderShape shape = siLadderShape(equations, phases);
  NoiseSettings settings;
  settings.outputNode = shape.output() - 1;  // the last cell's held gate (its drain holds white noise)
  settings.outputPhase = 1;
  std::vector<Real> frequencies;
  for (int i = 0; i <= 400; ++i) frequencies.push_back(Real(0.5L) * i / 400);
  CountedMemory memory;
  for (auto _ : state) {
    const NoiseAnalysis a = analyseNoise(reading.circuit, settings, memory);
    if (!a.ok) {
      state.SkipWithError(a.message.c_str());
      break;
    }
    std::vector<NoisePoint> points;
    std::string message;
    noiseDensities(a, frequencies, memory, points, message);
    benchmark::DoNotOptimize(points.data());
  }
}

void ladderArguments(benchmark::internal::Benchmark* b) {
  for (int equations : {100, 200, 400})
    for (int phases : {2, 3, 8, 16})
      if (siLadderExists(equations, phases)) b->Args({equations, phases});
}

}  // namespace

BENCHMARK(BM_Noise)->Apply(ladderArguments)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
