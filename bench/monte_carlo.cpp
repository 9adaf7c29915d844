// The Monte Carlo batch of the SI biquad example on 1 to all cores: each
// iteration runs the same 2000 samples (values drawn, Analyze, 20-point
// response), so the speed-up over one thread is the ratio of the times;
// "samples/s" gives the rate.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "engine/batch/monte_carlo.h"
#include "engine/circuit/reader.h"

namespace {

constexpr int samples = 2000;

const Circuit& biquad() {
  static const Circuit circuit = [] {
    std::ifstream file(std::string(KOLP_SOURCE_DIR) + "/examples/si_biquad.net");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // As examples/si_biquad.kls reads it: 0.1 pF of gate per 100 uS.
    MosfetOptions mos;
    mos.capacitancesProportional = true;
    mos.cgsForUnitGm = 1e-9L;
    mos.cgdForUnitGm = 0;
    return readNetlistText(text, 2, mos).circuit;
  }();
  return circuit;
}

void BM_MonteCarloBiquad(benchmark::State& state) {
  MonteCarloSettings s;
  s.circuit = &biquad();
  s.inputs.complexityEstimate = s.circuit->complexityOrder;
  s.inputs.sensitivityOutput = 8;
  s.choice.outputNode = 8;
  for (int e = 1; e <= s.circuit->elementCount; ++e)
    if (s.circuit->elements[static_cast<std::size_t>(e)].selected) s.varied.push_back(e);
  s.sigma = 0.01L;
  s.seed = 2026;
  s.samples = samples;
  for (int k = 0; k < 20; ++k) s.angles.push_back(0.01L + 0.15L * k);
  s.sampleAndHold = true;
  s.threads = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(runMonteCarlo(s));
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(samples) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void threadCounts(benchmark::internal::Benchmark* b) {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int t = 1; t < cores; t *= 2) b->Arg(t);
  b->Arg(cores);
}

}  // namespace

BENCHMARK(BM_MonteCarloBiquad)->Apply(threadCounts)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
