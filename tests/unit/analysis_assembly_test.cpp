#include <gtest/gtest.h>

#include <string_view>

#include "engine/analysis/assembly.h"
#include "engine/analysis/interpolation.h"
#include "engine/analysis/kernel.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "engine/circuit/numerators.h"
#include "engine/circuit/reader.h"
#include "engine/memory.h"
#include "engine/session.h"

namespace {

// The session every test here works on, with a budget of its own.
CountedMemory memory;
Session session{memory};
Circuit& circuit = session.circuit;
PolynomialStore& store = session.store;
LinearSystem& linearSystem = session.linearSystem;

void read(const char* netlist, int phases) {
  NetlistReading reading = readNetlistText(netlist, phases, MosfetOptions{});
  ASSERT_EQ(reading.end, ReadingEnd::Complete) << reading.fatalMessage;
  circuit = reading.circuit;
  ASSERT_EQ(obtainNumeratorStorage(store, circuit.equationCount, phases), NumeratorStorageResult::Obtained);
}

void sample(int estimate, int sensitivityOutput = 1) {
  AnalysisInputs inputs;
  inputs.complexityEstimate = estimate;
  inputs.sensitivityOutput = sensitivityOutput;
  const TextSink quiet = [](std::string_view) {};
  ASSERT_EQ(sampleNetwork(circuit, inputs, store, linearSystem, quiet), AnalysisFailure::None);
}

TEST(SystemAssembly, DeterminantSamplesOfSmallCircuits) {
  struct Case {
    const char* what;
    const char* netlist;
    int phases, estimate;
    std::vector<double> re, im;  // samples 0 to N - 1
  };
  const Case cases[] = {
      // The node's row is not capacitive: the capacitor adds nothing, A = [1/Res].
      {"capacitor and resistor", "1\nC1 1 0 3\nR1 1 0 2\n", 1, 1, {0.5, 0.5}, {0, 0}},
      // Only a capacitor: Cap (z - 1) at z = 1.1 and -1.1, no correction (c = P).
      {"capacitor alone", "1\nC1 1 0 3\n", 1, 1, {0.3, -6.3}, {0, 0}},
      // Four points: z = 1.1, 1.1j, -1.1 and the mirror -1.1j.
      {"capacitor alone, four points", "1\nC1 1 0 3\n", 1, 3, {0.3, -3, -6.3, -3}, {0, 3.3, 0, -3.3}},
      // c = 1 of P = 2: every sample is corrected by w = z^(1/2).
      {"corrected by w", "2\nC1 1 0 1\nR1 2 0 2\nS1 1 2 1\n", 2, 1, {0.275, -0.275}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    read(c.netlist, c.phases);
    sample(c.estimate);
    for (std::size_t k = 0; k < c.re.size(); ++k) {
      EXPECT_NEAR(store.denominator.coef[k], c.re[k], 1e-14) << "sample " << k;
      EXPECT_NEAR(store.denominator.scratch[k], c.im[k], 1e-14) << "sample " << k;
    }
  }
}

TEST(SystemAssembly, SourcesWriteOnlyTheColumnOfTheirPhase) {
  read("1\nI1 1 0 2\nR1 1 0 1\n", 3);
  ASSERT_TRUE(allocateSystem(linearSystem, circuit.equationCount, 3));
  ASSERT_TRUE(assembleSystem(linearSystem, circuit, {1, 0}, 1));
  for (int r = 1; r <= circuit.equationCount; ++r) {
    for (int p = 1; p <= 3; ++p) {
      const Real expected = r == circuit.RowMap[p][1] ? -2 : 0;
      EXPECT_EQ(linearSystem.B.re[r][p], expected) << "row " << r << " phase " << p;
      EXPECT_EQ(linearSystem.B.im[r][p], 0);
    }
  }
  releaseSystem(linearSystem);
}

TEST(SystemAssembly, PhaseShiftsAndTheAdjointExcitation) {
  // P = 4: the unknown of node 1 in phase 3 seen from input phase 1 is shifted by 2.
  read("1\nI1 1 0 1\nR1 1 0 1\n", 4);
  sample(0);
  const int unknown = circuit.ColumnMap[3][1];
  EXPECT_EQ(store.normal(unknown, 1).shift, 2);
  EXPECT_EQ(store.adjoint(unknown, 1).shift, 2);
  EXPECT_EQ(store.normal(unknown, 3).shift, 0);
  EXPECT_EQ(store.normal(unknown, 4).shift, 1);
  // Without memory only the phase of the source responds: x = -I / G, det = 1.
  EXPECT_NEAR(store.normal(circuit.ColumnMap[1][1], 1).coef[0], -1, 1e-15);
  EXPECT_EQ(store.normal(unknown, 1).coef[0], 0);

  // The output for sensitivity at a source slot: C stays zero, every adjoint sample is 0.
  read("1\nV1 1 0 1\nR1 1 0 1\n", 2);
  sample(0, 2);
  for (int i = 1; i <= circuit.equationCount; ++i)
    for (int p = 1; p <= 2; ++p) {
      EXPECT_EQ(store.adjoint(i, p).coef[0], 0);
      EXPECT_EQ(store.adjoint(i, p).scratch[0], 0);
    }
}

}  // namespace
