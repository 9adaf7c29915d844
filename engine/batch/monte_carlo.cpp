#include "engine/batch/monte_carlo.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string_view>
#include <thread>

#include "engine/analysis/kernel.h"
#include "engine/analysis/plan.h"
#include "engine/circuit/numerators.h"
#include "engine/circuit/reader.h"
#include "engine/fpguard.h"
#include "engine/memory.h"
#include "engine/analysis/direct_point.h"
#include "engine/responses/frequency.h"
#include "engine/responses/response_point.h"

namespace {

// SplitMix64: a counter-based generator, so that a sample's numbers need
// nothing from the samples before it.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// A uniform number in (0, 1) from 53 random bits.
double uniformOpen(std::uint64_t bits) { return (static_cast<double>(bits >> 11) + 0.5) * 0x1.0p-53; }

// Everything one thread analyses with; reused from sample to sample.
struct Worker {
  CountedMemory memory;
  Circuit circuit;
  PolynomialStore store{memory};
  LinearSystem system{memory};
  DirectPoint direct;
  AnalysisPlan plan;  // the samples differ in values only
  bool storageObtained = false;
};

void runSample(const MonteCarloSettings& s, Worker& w, int row, MonteCarloResult& out) {
  const std::int64_t index = s.first + row;
  const std::size_t varied = s.varied.size();
  w.circuit = *s.circuit;
  for (std::size_t k = 0; k < varied; ++k) {
    Element& e = w.circuit.elements[static_cast<std::size_t>(s.varied[k])];
    e.value = e.value * (1 + s.sigma * static_cast<Real>(sampleDeviate(s.seed, index, static_cast<int>(k))));
    out.values[static_cast<std::size_t>(row) * varied + k] = static_cast<double>(e.value);
  }
  const auto r = static_cast<std::size_t>(row);
  // A value the reader would refuse (a large sigma can reach them) is not
  // analysed.
  for (std::size_t k = 0; k < varied; ++k) {
    const Element& e = w.circuit.elements[static_cast<std::size_t>(s.varied[k])];
    if (!elementValueUsable(e.value) || (e.kind == ElementKind::Resistor && e.value == 0)) {
      out.outcomes[r] = SampleOutcome::ValueUnusable;
      return;
    }
  }
  if (!w.storageObtained) {
    if (obtainNumeratorStorage(w.store, w.circuit.equationCount, w.circuit.phaseCount) !=
        NumeratorStorageResult::Obtained) {
      out.outcomes[r] = SampleOutcome::Failed;
      out.failures[r] = AnalysisFailure::NoMemory;
      return;
    }
    w.storageObtained = true;
  }
  bool inaccurate = false;
  const ComputationIo io{[&](std::string_view line) { inaccurate = inaccurate || line.rfind("* ", 0) == 0; },
                         TextSink{}};
  const AnalysisFailure failure = sampleNetwork(w.circuit, s.inputs, w.store, w.system, w.plan, io);
  if (failure != AnalysisFailure::None) {
    out.outcomes[r] = SampleOutcome::Failed;
    out.failures[r] = failure;
    return;
  }
  interpolateAll(w.circuit, s.inputs, w.store, io);
  assembleCurrentNumerator(w.circuit, s.choice, s.inputs.minimumNonZero, w.store);
  // The program's response point, with a direct solve where the
  // coefficients cannot carry the value; the solve is this sample's only.
  const ResponseFunction function = currentFunction(w.circuit, w.store, &w.direct);
  const std::size_t m = s.angles.size();
  const int n = w.circuit.phaseCount;
  Real worst = 0;
  for (std::size_t j = 0; j < m; ++j) {
    const ResponsePointValue v = responseAt(function, s.angles[j], s.sampleAndHold, s.angles[j] / n);
    out.response[2 * (r * m + j)] = static_cast<double>(v.T.re);
    out.response[2 * (r * m + j) + 1] = static_cast<double>(v.T.im);
    worst = std::max(worst, v.error);
  }
  releaseDirectPoint(w.direct);
  out.errors[r] = static_cast<double>(worst);
  out.outcomes[r] = inaccurate || worst > responseTolerance ? SampleOutcome::Inaccurate : SampleOutcome::Done;
}

}  // namespace

double sampleDeviate(std::uint64_t seed, std::int64_t index, int k) {
  // Box-Muller on two uniforms of the stream (seed, index, k).
  const std::uint64_t base = mix(mix(seed) ^ mix(static_cast<std::uint64_t>(index) * 2 + 1)) +
                             static_cast<std::uint64_t>(k) * 0xD1B54A32D192ED03ULL;
  const double u1 = uniformOpen(mix(base)), u2 = uniformOpen(mix(base ^ 0xA0761D6478BD642FULL));
  return std::sqrt(-2 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

MonteCarloResult runMonteCarlo(const MonteCarloSettings& s) {
  MonteCarloResult out;
  const int n = std::max(s.samples, 0);
  out.samples = n;
  out.frequencies = static_cast<int>(s.angles.size());
  out.varied = static_cast<int>(s.varied.size());
  out.values.assign(static_cast<std::size_t>(n) * s.varied.size(), 0.0);
  out.response.assign(static_cast<std::size_t>(n) * s.angles.size() * 2, std::nan(""));
  out.outcomes.assign(static_cast<std::size_t>(n), SampleOutcome::NotRun);
  out.failures.assign(static_cast<std::size_t>(n), AnalysisFailure::None);
  out.errors.assign(static_cast<std::size_t>(n), 0.0);
  if (n == 0 || s.circuit == nullptr) return out;

  const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  int threads = s.threads > 0 ? s.threads : cores;
  threads = std::clamp(threads, 1, std::min(n, maxMonteCarloThreads));
  std::atomic<int> next{0};
  std::atomic<bool> stop{false};
  auto work = [&](bool caller) {
    // The engine's arithmetic runs with its traps held off in every thread.
    FpTrapsMasked quiet;
    auto worker = std::make_unique<Worker>();
    for (;;) {
      if (caller && s.stopWanted && s.stopWanted()) stop = true;
      if (stop) break;
      const int row = next++;
      if (row >= n) break;
      try {
        runSample(s, *worker, row, out);
      } catch (...) {  // the heap ran out
        out.outcomes[static_cast<std::size_t>(row)] = SampleOutcome::Failed;
        out.failures[static_cast<std::size_t>(row)] = AnalysisFailure::NoMemory;
      }
    }
    releaseSystem(worker->system);
    if (worker->storageObtained) releaseNumeratorStorage(worker->store);
  };
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(threads - 1));
  for (int t = 1; t < threads; ++t) {
    try {
      pool.emplace_back(work, false);
    } catch (...) {  // no more threads to be had: the ones running share the work
      break;
    }
  }
  work(true);
  for (std::thread& t : pool) t.join();
  out.stopped = stop;
  return out;
}
