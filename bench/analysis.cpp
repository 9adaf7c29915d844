// The tests' dense reference solver on dense and on circuit matrices, the
// engine's solve on circuit matrices, and whole analyses of the generated
// ladders, in the number types of the program built.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string_view>
#include <vector>

#include "dense_solve.h"
#include "engine/analysis/assembly.h"
#include "engine/analysis/interpolation.h"
#include "engine/analysis/kernel.h"
#include "engine/analysis/polynomial.h"
#include "engine/analysis/sparse_solve.h"
#include "engine/circuit/circuit.h"
#include "engine/circuit/numerators.h"
#include "engine/circuit/reader.h"
#include "engine/memory.h"
#include "ladder.h"

namespace {

// The entries of a loaded system, to load it again before every solve.
struct SystemCopy {
  int n = 0, m = 0;
  std::vector<Complex> a, b, c;
};

void load(LinearSystem& s, const SystemCopy& copy) {
  for (int r = 0; r <= copy.n; ++r) {
    for (int k = 0; k <= copy.n; ++k) s.A.set(r, k, copy.a[static_cast<std::size_t>(r * (copy.n + 1) + k)]);
    for (int j = 0; j <= copy.m; ++j) {
      s.B.set(r, j, copy.b[static_cast<std::size_t>(r * (copy.m + 1) + j)]);
      s.C.set(r, j, copy.c[static_cast<std::size_t>(r * (copy.m + 1) + j)]);
    }
  }
}

void randomSides(SystemCopy& copy, std::mt19937& random) {
  std::uniform_real_distribution<double> value(-1, 1);
  copy.b.assign(static_cast<std::size_t>((copy.n + 1) * (copy.m + 1)), {});
  copy.c = copy.b;
  for (Complex& x : copy.b) x = {value(random), value(random)};
  for (Complex& x : copy.c) x = {value(random), value(random)};
}

// Diagonally dominant with every entry non-zero: the pivots stay near 1,
// so the determinant of 400 equations stays in range.
SystemCopy denseSystem(int n, int m) {
  std::mt19937 random(1);
  std::uniform_real_distribution<double> value(-1, 1);
  SystemCopy copy{n, m, {}, {}, {}};
  copy.a.assign(static_cast<std::size_t>((n + 1) * (n + 1)), {});
  for (int r = 1; r <= n; ++r)
    for (int k = 1; k <= n; ++k) {
      Complex& x = copy.a[static_cast<std::size_t>(r * (n + 1) + k)];
      x = {value(random) / n, value(random) / n};
      if (r == k) x = {x.re + 1, x.im + 0.5};
    }
  randomSides(copy, random);
  return copy;
}

Circuit readLadder(int equations, int phases) {
  NetlistReading reading = readNetlistText(siLadderNetlist(equations, phases), phases, MosfetOptions{});
  if (reading.end != ReadingEnd::Complete || reading.circuit.equationCount != equations) std::abort();
  return reading.circuit;
}

// The matrix of a ladder at the second point of 32 on the circle of radius 1.1.
SystemCopy circuitSystem(int n, int m) {
  const Circuit ladder = readLadder(n, 3);
  CountedMemory memory;
  LinearSystem system{memory};
  if (!allocateSystem(system, n, 3)) std::abort();
  const SamplePoint point = samplePoint(1, 32, 1.1L, 3);
  if (!assembleSystem(system, ladder, point.w, 1)) std::abort();
  SystemCopy copy{n, m, {}, {}, {}};
  copy.a.assign(static_cast<std::size_t>((n + 1) * (n + 1)), {});
  for (int r = 0; r <= n; ++r)
    for (int k = 0; k <= n; ++k) copy.a[static_cast<std::size_t>(r * (n + 1) + k)] = system.A.at(r, k);
  releaseSystem(system);
  std::mt19937 random(2);
  randomSides(copy, random);
  return copy;
}

// The dense reference, or with sparse the engine's solve over the listed
// non-zeros (the pattern found outside the timing).
void runSolve(benchmark::State& state, const SystemCopy& copy, bool sparse = false) {
  CountedMemory memory;
  LinearSystem system{memory};
  if (!allocateSystem(system, copy.n, copy.m)) std::abort();
  std::array<std::int16_t, rowPositionSize> position{};
  SparsePattern pattern;
  for (auto _ : state) {
    state.PauseTiming();
    load(system, copy);
    for (int k = 0; k < rowPositionSize; ++k) position[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(k);
    if (sparse) patternOfMatrix(system, pattern);
    state.ResumeTiming();
    const bool solved = sparse ? solveSparse(system, pattern, 1e-10L, position)
                               : reference::solveSystem(system, 1e-10L, position);
    if (!solved) state.SkipWithError("singular");
    benchmark::DoNotOptimize(system.determinant);
  }
  releaseSystem(system);
}

void BM_SolveDense(benchmark::State& state) {
  runSolve(state, denseSystem(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
}

void BM_SolveCircuit(benchmark::State& state) {
  runSolve(state, circuitSystem(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
}

void BM_SolveCircuitSparse(benchmark::State& state) {
  runSolve(state, circuitSystem(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))), true);
}

// sampleNetwork and interpolateAll, as "Analyze" runs them, on a ladder of
// range(0) equations in range(1) phases, its adjoint excited at its output,
// on range(2) threads (kolp's "Analyze" uses up to 8).
void BM_Analyze(benchmark::State& state) {
  const int equations = static_cast<int>(state.range(0));
  const int phases = static_cast<int>(state.range(1));
  const Circuit circuit = readLadder(equations, phases);
  CountedMemory memory;
  PolynomialStore store{memory};
  LinearSystem system{memory};
  if (obtainNumeratorStorage(store, circuit.equationCount, phases) != NumeratorStorageResult::Obtained) std::abort();
  AnalysisInputs inputs;
  inputs.complexityEstimate = circuit.complexityOrder;
  inputs.dispersion = siLadderDispersion;
  inputs.sensitivityOutput = siLadderShape(equations, phases).output();
  inputs.threads = static_cast<int>(state.range(2));
  state.counters["order"] = circuit.complexityOrder;
  std::size_t written = 0;
  const auto count = [&written](std::string_view text) { written += text.size(); };
  const ComputationIo sink{count, count};
  for (auto _ : state) {
    if (sampleNetwork(circuit, inputs, store, system, sink) != AnalysisFailure::None) state.SkipWithError("failed");
    interpolateAll(circuit, inputs, store, sink);
    benchmark::DoNotOptimize(store.denominator.coef[0]);
  }
  releaseNumeratorStorage(store);
}

}  // namespace

BENCHMARK(BM_SolveDense)->ArgsProduct({{100, 200, 400}, {2, 16}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolveCircuit)->ArgsProduct({{100, 200, 400}, {2, 16}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolveCircuitSparse)->ArgsProduct({{100, 200, 400}, {2, 16}})->Unit(benchmark::kMillisecond);
// Equations and phases of the ladders that exist, on one thread and on 8.
void ladderArguments(benchmark::internal::Benchmark* b) {
  for (int equations : {100, 200, 400})
    for (int phases : {2, 3, 8, 16})
      for (int threads : {1, 8})
        if (siLadderExists(equations, phases)) b->Args({equations, phases, threads});
}

BENCHMARK(BM_Analyze)->Apply(ladderArguments)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
