#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dense_solve.h"
#include "engine/analysis/assembly.h"
#include "engine/analysis/interpolation.h"
#include "engine/analysis/kernel.h"
#include "engine/analysis/plan.h"
#include "engine/analysis/polynomial.h"
#include "engine/analysis/sparse_solve.h"
#include "analysis_fixture.h"
#include "engine/circuit/circuit.h"
#include "engine/circuit/numerators.h"
#include "engine/circuit/reader.h"
#include "engine/memory.h"
#include "engine/session.h"
#include "platform/memory.h"
#include "same_solution.h"

// Counts the allocations of the program while a test asks for it. The
// replacements pair malloc with free, which GCC cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<bool> countingAllocations{false};
std::atomic<long> allocationCount{0};
}  // namespace

void* operator new(std::size_t size) {
  if (countingAllocations) ++allocationCount;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// The session every test here works on, with a budget of its own.
CountedMemory memory;
Session session{memory};
Circuit& circuit = session.circuit;
PolynomialStore& store = session.store;
LinearSystem& linearSystem = session.linearSystem;

bool loadAnalysisFixture(const std::string& name, int phases) { return ::loadAnalysisFixture(name, phases, session); }

struct Fixture {
  const char* file;
  int phases;
  int output;  // "Output node for sensitivity"
};

const Fixture fixtures[] = {
    {"analysis_si_integrator.net", 2, 1},
    {"analysis_sc_integrator.net", 2, 5},
    {"analysis_sc_biquad.net", 2, 9},
    {"analysis_three_phase.net", 3, 7},
};

const ComputationIo quiet{[](std::string_view) {}, [](std::string_view) {}};

AnalysisInputs inputsFor(const Fixture& f) {
  AnalysisInputs inputs;
  inputs.complexityEstimate = circuit.complexityOrder;
  inputs.sensitivityOutput = f.output;
  return inputs;
}

void analyze(const AnalysisInputs& inputs) {
  ASSERT_EQ(sampleNetwork(circuit, inputs, store, linearSystem, quiet), AnalysisFailure::None);
  interpolateAll(circuit, inputs, store, quiet);
}

Complex evaluate(const Polynomial& p, Complex z) {
  Complex sum{0, 0};
  for (int i = p.degree; i >= 0; --i) {
    sum = complexMultiply(sum, z);
    sum.re += p.coef[static_cast<std::size_t>(i)];
  }
  return sum;
}

Complex power(Complex w, int n) {
  Complex result{1, 0};
  for (int i = 0; i < n; ++i) result = complexMultiply(result, w);
  return result;
}

// The interpolated function of index i and phase p at z = w^P: w^shift N(z) / D(z),
// and for the adjoint network of a row that is not capacitive, times w.
Complex interpolated(const Polynomial& numerator, Complex w, bool timesW) {
  const Complex z = power(w, circuit.phaseCount);
  Complex value = complexMultiply(power(w, numerator.shift), complexDivide(evaluate(numerator, z), evaluate(store.denominator, z)));
  return timesW ? complexMultiply(value, w) : value;
}

TEST(NetworkFunctions, AgreeWithDirectSolvesOnTheUnitCircle) {
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.file);
    ASSERT_TRUE(loadAnalysisFixture(f.file, f.phases));
    const AnalysisInputs inputs = inputsFor(f);
    analyze(inputs);
    const int E = circuit.equationCount, P = circuit.phaseCount;
    for (Real angle : {Real(0.3L), Real(1.7L), Real(2.9L), Real(-2.2L)}) {
      // The direct solve at w on the unit circle, z = w^P.
      const Complex w{std::cos(angle / P), std::sin(angle / P)};
      ASSERT_TRUE(allocateSystem(linearSystem, E, P));
      ASSERT_TRUE(assembleSystem(linearSystem, circuit, w, inputs.sensitivityOutput));
      std::array<std::int16_t, rowPositionSize> position{};
      for (int k = 0; k < rowPositionSize; ++k) position[k] = static_cast<std::int16_t>(k);
      ASSERT_TRUE(reference::solveSystem(linearSystem, 1e-30L, position));
      for (bool adjoint : {false, true}) {
        for (int p = 1; p <= P; ++p) {
          Real largest = 0;
          std::vector<Complex> direct(E + 1);
          for (int i = 1; i <= E; ++i) {
            direct[i] = adjoint ? linearSystem.C.at(position[i], p) : linearSystem.B.at(i, p);
            largest = std::max(largest, magnitude(direct[i]));
          }
          ASSERT_GT(largest, 0) << "a network that nothing excites";
          for (int i = 1; i <= E; ++i) {
            const Polynomial& n = adjoint ? store.adjoint(i, p) : store.normal(i, p);
            const Complex value = interpolated(n, w, adjoint && !circuit.capacitiveRow[i]);
            const Complex error{value.re - direct[i].re, value.im - direct[i].im};
            EXPECT_LT(magnitude(error), 1e-9L * largest)
                << (adjoint ? "adjoint" : "normal") << " index " << i << " phase " << p << " angle "
                << static_cast<double>(angle);
          }
        }
      }
      releaseSystem(linearSystem);
    }
  }
}

// A 1-phase ladder of unit capacitors with a resistive first node: the
// denominator's coefficients spread over many decades as the order grows.
std::string capacitiveLadder(int nodes) {
  std::string text = std::to_string(nodes) + "\nI1 0 1 1\nR1 1 0 1\n";
  for (int i = 1; i <= nodes; ++i) text += "C" + std::to_string(i) + " " + std::to_string(i) + " 0 1\n";
  for (int i = 1; i < nodes; ++i) text += "C9" + std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(i + 1) + " 1\n";
  return text;
}

// The check at one point more tells sound interpolations (rounding only)
// from wrong ones: too few points for the degree, coefficients that the
// clean-up cut, polynomials beyond what the stored doubles resolve. A
// wrong one writes its warning after the numerators; the results are kept.
TEST(NetworkFunctions, TheExtraPointTellsSoundFromWrongResults) {
  struct Case {
    const char* what;
    std::string netlist;  // a fixture's file, or the netlist text itself
    int phases, output;
    int estimate;         // -1: the circuit's complexity order
    Real dispersion, minimumNonZero;
    bool warned;
  };
  const Case cases[] = {
      {"SI integrator", "analysis_si_integrator.net", 2, 1, -1, 1e6L, 1e-10L, false},
      {"SC integrator", "analysis_sc_integrator.net", 2, 5, -1, 1e6L, 1e-10L, false},
      {"SC biquad", "analysis_sc_biquad.net", 2, 9, -1, 1e6L, 1e-10L, false},
      {"three phases", "analysis_three_phase.net", 3, 7, -1, 1e6L, 1e-10L, false},
      {"three phases at 32 points", "analysis_three_phase.net", 3, 7, 31, 1e6L, 1e-10L, false},
      {"SC biquad at one point", "analysis_sc_biquad.net", 2, 9, 0, 1e6L, 1e-10L, true},
      {"three phases at two points", "analysis_three_phase.net", 3, 7, 1, 1e6L, 1e-10L, true},
      {"SC biquad, coefficients cut", "analysis_sc_biquad.net", 2, 9, -1, 3, 1e-10L, true},
      // Sound on the circle, but its poles at z = 1 (every node but the
      // first floats at DC) leave the internal nodes' coefficients unable to
      // give their values near z = 1: the unit circle's points tell.
      {"ladder of order 20", capacitiveLadder(21), 1, 1, -1, 1e6L, 1e-300L, true},
      {"ladder of order 31", capacitiveLadder(32), 1, 1, -1, 1e6L, 1e-300L, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.netlist.find('\n') == std::string::npos) {
      ASSERT_TRUE(loadAnalysisFixture(c.netlist, c.phases));
    } else {
      NetlistReading reading = readNetlistText(c.netlist, c.phases, MosfetOptions{});
      ASSERT_EQ(reading.end, ReadingEnd::Complete);
      circuit = reading.circuit;
      ASSERT_EQ(obtainNumeratorStorage(store, circuit.equationCount, c.phases),
                NumeratorStorageResult::Obtained);
    }
    AnalysisInputs inputs;
    inputs.complexityEstimate = c.estimate < 0 ? circuit.complexityOrder : c.estimate;
    inputs.sensitivityOutput = c.output;
    inputs.dispersion = c.dispersion;
    inputs.minimumNonZero = c.minimumNonZero;
    std::vector<std::string> lines;
    const ComputationIo log{[&](std::string_view line) { lines.emplace_back(line); }, [](std::string_view) {}};
    ASSERT_EQ(sampleNetwork(circuit, inputs, store, linearSystem, log), AnalysisFailure::None);
    interpolateAll(circuit, inputs, store, log);
    const std::string warning = "* Interpolation inaccurate: relative error ";
    const bool warned = !lines.empty() && lines.back().rfind(warning, 0) == 0;
    EXPECT_EQ(warned, c.warned) << static_cast<double>(store.interpolationError);
    if (c.warned) {
      EXPECT_GT(store.interpolationError, interpolationTolerance);
      EXPECT_NE(lines.back().find(" at order " + std::to_string(inputs.complexityEstimate)), std::string::npos);
    } else {
      // Far below the tolerance: rounding only.
      EXPECT_LT(store.interpolationError, 1e-8L);
    }
  }
}

// The engine's solves at the points of each analysis' circle, the pattern
// kept from point to point as the analysis keeps it (each point unlists the
// fill-in of the one before), against the reference that scans the dense
// matrix and skips no exact zero anywhere: the same bits.
TEST(NetworkFunctions, SkippingExactZerosChangesNoBit) {
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.file);
    ASSERT_TRUE(loadAnalysisFixture(f.file, f.phases));
    const AnalysisInputs inputs = inputsFor(f);
    analyze(inputs);
    const int count = store.interpolationCount;
    const int E = circuit.equationCount, P = circuit.phaseCount;
    CountedMemory own;
    LinearSystem dense{own}, sparse{own};
    ASSERT_TRUE(allocateSystem(dense, E, P));
    ASSERT_TRUE(allocateSystem(sparse, E, P));
    const AnalysisPlan plan = analysisPlan(circuit);
    SparsePattern pattern;
    for (int k = 0; k <= count / 2; ++k) {
      SCOPED_TRACE(k);
      const SamplePoint point = samplePoint(k, count, inputs.radius, P);
      ASSERT_TRUE(assembleSystem(dense, circuit, point.w, inputs.sensitivityOutput));
      ASSERT_TRUE(assembleSystem(sparse, pattern, plan, circuit, point.w, inputs.sensitivityOutput));
      std::array<std::int16_t, rowPositionSize> p1{}, p2{};
      for (int i = 0; i < rowPositionSize; ++i) p1[i] = p2[i] = static_cast<std::int16_t>(i);
      ASSERT_TRUE(reference::solveEquilibratedEveryEntry(dense, inputs.minimumNonZero, p1));
      ASSERT_TRUE(solveSparseEquilibrated(sparse, pattern, inputs.minimumNonZero, p2));
      EXPECT_TRUE(sameSolution(dense, p1, sparse, p2, E, P));
    }
    releaseSystem(dense);
    releaseSystem(sparse);
  }
}

TEST(NetworkFunctions, NothingIsObtainedPerPoint) {
  ASSERT_TRUE(loadAnalysisFixture("analysis_three_phase.net", 3));
  AnalysisInputs inputs = inputsFor(fixtures[3]);
  long counts[3] = {0, 0, 0};
  int index = 0;
  for (int estimate : {1, 1, 31}) {  // a first run of 2 points, then 2 and 17
    inputs.complexityEstimate = estimate;
    CountedMemory heap(realModeHeapBytes);
    LinearSystem system{heap};
    const std::int32_t before = heap.totalFree();
    std::int32_t lowest = before;
    allocationCount = 0;
    countingAllocations = true;
    const auto note = [&](std::string_view) { lowest = std::min(lowest, heap.totalFree()); };
    const AnalysisFailure failure = sampleNetwork(circuit, inputs, store, system, {note, note});
    countingAllocations = false;
    ASSERT_EQ(failure, AnalysisFailure::None);
    counts[index++] = allocationCount;
    EXPECT_EQ(heap.totalFree(), before);
    const int E = circuit.equationCount, P = circuit.phaseCount;
    EXPECT_EQ(before - lowest, 6 * (E + 1) * rowReferenceBytes + 2 * (E + 1) * (E + 1) * realBytes +
                                   4 * (E + 1) * (P + 1) * realBytes);
  }
  EXPECT_EQ(counts[1], counts[2]);
}

}  // namespace

namespace {

TEST(WholeAnalysis, TwoCapacitorsAndASwitch) {
  ASSERT_TRUE(loadAnalysisFixture("analysis_two_capacitors.net", 2));
  ASSERT_EQ(circuit.capacitiveRowCount, 3);
  ASSERT_EQ(circuit.complexityOrder, 2);
  AnalysisInputs inputs;
  inputs.complexityEstimate = 2;
  analyze(inputs);
  EXPECT_EQ(store.interpolationCount, 4);
  EXPECT_EQ(store.denominator.degree, 2);
  EXPECT_NEAR(store.denominator.coef[0], 0, 1e-15);
  EXPECT_NEAR(store.denominator.coef[1], -1, 1e-15);
  EXPECT_EQ(store.denominator.coef[2], 1);
  EXPECT_NEAR(static_cast<double>(store.denominatorScale), 6, 1e-13);
}

TEST(WholeAnalysis, CapacitorResistorAndASwitch) {
  ASSERT_TRUE(loadAnalysisFixture("analysis_capacitor_resistor.net", 2));
  ASSERT_EQ(circuit.complexityOrder, 1);
  AnalysisInputs inputs;
  inputs.complexityEstimate = 1;
  ASSERT_EQ(sampleNetwork(circuit, inputs, store, linearSystem, quiet), AnalysisFailure::None);
  // Samples at z = 1.1 and z = -1.1, corrected by w.
  EXPECT_NEAR(store.denominator.coef[0], 0.275, 1e-15);
  EXPECT_NEAR(store.denominator.coef[1], -0.275, 1e-15);
  EXPECT_NEAR(store.denominator.scratch[1], 0, 1e-15);
  interpolateAll(circuit, inputs, store, quiet);
  EXPECT_EQ(store.denominator.degree, 1);
  EXPECT_NEAR(store.denominator.coef[0], 0, 1e-15);
  EXPECT_EQ(store.denominator.coef[1], 1);
  EXPECT_NEAR(static_cast<double>(store.denominatorScale), 0.25, 1e-15);
}

}  // namespace

namespace {

// 180 equations fit the real-mode heap as numerators but not with the system
// of equations; the machine's memory takes both.
TEST(WholeAnalysis, RealModeHeapRunsOutOfMemoryForTheSystem) {
  std::string text = "180\r\n";
  for (int i = 1; i <= 180; ++i) {
    text += "R" + std::to_string(i) + " " + std::to_string(i) + " 0 1\r\n";
    if (i > 1) text += "G" + std::to_string(i) + " " + std::to_string(i) + " 0 " + std::to_string(i - 1) + " 0 0.5\r\n";
  }
  text += "I1 0 1 1\r\n";
  NetlistReading reading = readNetlistText(text, 1, MosfetOptions{});
  ASSERT_EQ(reading.end, ReadingEnd::Complete);
  CountedMemory heap = realModeMemory ? CountedMemory(realModeHeapBytes) : CountedMemory();
  auto small = std::make_unique<Session>(heap);
  small->circuit = reading.circuit;
  ASSERT_EQ(obtainNumeratorStorage(small->store, 180, 1), NumeratorStorageResult::Obtained);
  AnalysisInputs inputs;
  const AnalysisFailure failure = sampleNetwork(small->circuit, inputs, small->store, small->linearSystem, quiet);
  EXPECT_EQ(failure, realModeMemory ? AnalysisFailure::NoMemory : AnalysisFailure::None);
  EXPECT_EQ(failureMessage(AnalysisFailure::NoMemory), "Not enough memory for the system of equations");
  releaseNumeratorStorage(small->store);
  EXPECT_EQ(heap.totalFree(), realModeMemory ? realModeHeapBytes : CountedMemory().totalFree());
}

}  // namespace
