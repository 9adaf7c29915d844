// The transient response of whole circuits against a direct simulation in
// the time domain: every clock phase solves the circuit's equations of that
// phase with the capacitor charges carried over from the phase before. The
// simulation shares nothing with the analysis but the netlist reading.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/core/app.h"
#include "app/core/session.h"
#include "engine/analysis/interpolation.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "engine/circuit/numerators.h"
#include "engine/circuit/reader.h"
#include "app/core/params.h"
#include "app/core/windows.h"
#include "engine/responses/arrays.h"
#include "engine/responses/transient.h"
#include "app/responses/transient_actions.h"

namespace {

using Value = long double;

// Solves a x = b by Gaussian elimination with partial pivoting.
std::vector<Value> solveDense(std::vector<std::vector<Value>> a, std::vector<Value> b) {
  // Both arguments are copies, so the row operations below leave the caller's matrix and right
  // side as they were. An empty system skips both loops and returns an empty vector.
  const std::size_t n = b.size();
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t pivot = c;
    for (std::size_t r = c + 1; r < n; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    // An EXPECT because ASSERT macros need a void function. A failure is recorded and the
    // elimination still runs on, dividing by that pivot.
    EXPECT_GT(std::fabs(a[pivot][c]), 1e-12L) << "singular phase system";
    std::swap(a[c], a[pivot]);
    std::swap(b[c], b[pivot]);
    for (std::size_t r = c + 1; r < n; ++r) {
      // The factor is stored before the inner loop, whose first pass (k = c) clears a[r][c], the
      // very entry it was computed from.
      const Value f = a[r][c] / a[c][c];
      for (std::size_t k = c; k < n; ++k) a[r][k] -= f * a[c][k];
      b[r] -= f * b[c];
    }
  }
  std::vector<Value> x(n);
  // The test comes before the decrement, so the body sees n-1 down to 0 and the unsigned index is
  // never used after wrapping. Each x[k] with k > i is already known when row i needs it.
  for (std::size_t i = n; i-- > 0;) {
    Value s = b[i];
    for (std::size_t k = i + 1; k < n; ++k) s -= a[i][k] * x[k];
    x[i] = s / a[i][i];
  }
  return x;
}

// The length of input sets how many phase steps simulate() runs. Phases count from 1, which leaves
// 0 free to mean no restriction.
struct Excitation {
  std::vector<Value> input;  // the factor of every source at each phase step
  int inputPhase = 0;        // 0: the sources act in every phase
  int outputNode = 1;
  int outputPhase = 0;       // 0: the output is taken in every phase
};

// The output voltage at every phase step, the circuit at rest before step 0.
std::vector<Value> simulate(const Circuit& c, const Excitation& x) {
  const int P = c.phaseCount, V = c.slotCount;
  // Indexed by slot number from 1. Entry 0 is never written and stays 0, so a capacitor terminal
  // on node 0 reads zero volts.
  std::vector<Value> previous(static_cast<std::size_t>(V + 1), 0), output;
  for (std::size_t k = 0; k < x.input.size(); ++k) {
    // Step 0 falls in phase 1 and the phases then cycle: with P = 3, steps 0 to 5 give phases 1,
    // 2, 3, 1, 2, 3.
    const int q = static_cast<int>(k) % P + 1;
    // The equations and unknowns of phase q, numbered locally.
    std::vector<int> rowIndex(static_cast<std::size_t>(c.equationCount + 1), -1), columnIndex = rowIndex;
    int rows = 0, columns = 0;
    for (int s = 1; s <= V; ++s) {
      const int r = c.RowMap[q][s], col = c.ColumnMap[q][s];
      // Slots mapped to the same equation share one local number, so their contributions add up in
      // one row. Equations 5, 5, 7 become rows 0, 0, 1. Map entry 0 means no equation and keeps
      // its index at -1.
      if (r != 0 && rowIndex[r] < 0) rowIndex[r] = rows++;
      if (col != 0 && columnIndex[col] < 0) columnIndex[col] = columns++;
    }
    // The matrix is allocated rows by rows, so the phase must have as many unknowns as equations.
    EXPECT_EQ(rows, columns);
    auto row = [&](int slot) { return rowIndex[c.RowMap[q][slot]]; };
    auto column = [&](int slot) { return columnIndex[c.ColumnMap[q][slot]]; };
    // Looked up by the circuit's own equation number, not by the local row number.
    auto capacitive = [&](int slot) { return c.capacitiveRow[c.RowMap[q][slot]]; };
    std::vector<std::vector<Value>> a(static_cast<std::size_t>(rows),
                                      std::vector<Value>(static_cast<std::size_t>(rows)));
    std::vector<Value> b(static_cast<std::size_t>(rows));
    auto add = [&](int r, int col, Value v) {
      // Index -1 marks a slot without an equation or unknown in this phase. Its terms are dropped
      // here, so the element cases need no test of their own.
      if (r >= 0 && col >= 0) a[r][col] += v;
    };
    auto addB = [&](int r, Value v) {
      if (r >= 0) b[r] += v;
    };
    // A current g (V(cp) - V(cm)) out of node n1 into node n2.
    auto branch = [&](int n1, int n2, int cp, int cm, Value g) {
      // With the control nodes equal to the branch nodes this is the usual conductance pattern, g
      // on the diagonal and -g off it. A 4 ohm resistor gives g = 0.25.
      add(row(n1), column(cp), g);
      add(row(n1), column(cm), -g);
      add(row(n2), column(cm), g);
      add(row(n2), column(cp), -g);
    };
    // With a single input phase the sources are zero in the others: for phase 3 of 3 they act only
    // at steps 2, 5, 8 and so on.
    const Value source = x.inputPhase == 0 || x.inputPhase == q ? x.input[k] : 0;
    for (int e = 1; e <= c.elementCount; ++e) {
      const Element& el = c.elements[e];
      const Value value = el.value;
      switch (el.kind) {
        case ElementKind::Resistor: branch(el.node1, el.node2, el.node1, el.node2, 1 / value); break;
        case ElementKind::Transconductor: branch(el.node1, el.node2, el.controlPlus, el.controlMinus, value); break;
        case ElementKind::Capacitor: {
          // Charge balance of the phase: C (V - V of the step before).
          const Value before = previous[el.node1] - previous[el.node2];
          // Each terminal is tested separately, since only rows marked capacitive hold a charge
          // balance; a current equation gets no term from the capacitor. For C = 0.5 and 0.2 V
          // before, node1's right side gains 0.1 and node2's loses 0.1.
          if (capacitive(el.node1)) {
            add(row(el.node1), column(el.node1), value);
            add(row(el.node1), column(el.node2), -value);
            addB(row(el.node1), value * before);
          }
          if (capacitive(el.node2)) {
            add(row(el.node2), column(el.node2), value);
            add(row(el.node2), column(el.node1), -value);
            addB(row(el.node2), -value * before);
          }
          break;
        }
        case ElementKind::CurrentSource:
          // The source current leaves node1 and enters node2, hence the opposite signs on the
          // right side.
          addB(row(el.node1), -value * source);
          addB(row(el.node2), value * source);
          break;
        case ElementKind::VoltageSource:
          // The row reads -V(node1) + V(node2) = -value * source, which is V(node1) - V(node2) =
          // value * source with both sides negated.
          addB(row(el.sourceSlot), -value * source);
          add(row(el.sourceSlot), column(el.node1), -1);
          add(row(el.sourceSlot), column(el.node2), 1);
          break;
        case ElementKind::Amplifier:
          // Same row form as the voltage source, but the drive is an unknown: V(node1) - V(node2)
          // = value * (V(inputPlus) - V(inputMinus)), so nothing goes to the right side.
          add(row(el.sourceSlot), column(el.node1), -1);
          add(row(el.sourceSlot), column(el.node2), 1);
          add(row(el.sourceSlot), column(el.inputPlus), value);
          add(row(el.sourceSlot), column(el.inputMinus), -value);
          break;
      }
    }
    const std::vector<Value> solution = solveDense(a, b);
    // Overwritten only after the solve, because the capacitor terms above need the voltages of the
    // step before. Slots without an unknown in this phase are set to 0.
    for (int s = 1; s <= V; ++s) previous[s] = column(s) >= 0 ? solution[column(s)] : 0;
    // A step outside the output phase still pushes a 0, which keeps the output index equal to the
    // step number.
    output.push_back(x.outputPhase == 0 || x.outputPhase == q ? previous[x.outputNode] : 0);
  }
  return output;
}

// SI loop of two memory cells sampling the diode's node in turn and
// feeding their currents back into it.
const char* const twoPhaseLoop =
    "3\n"
    "* two-phase SI loop\n"
    "I1 0 1 1\n"
    "M1 1 1 0 1 0\n"
    "S1 1 2 1\n"
    "M2 1 2 0 0.5 0\n"
    "S2 1 3 2\n"
    "M3 1 3 0 0.3 0\n"
    "R1 1 0 4\n";

// Three cells, a resistor and a capacitor coupling two held gates.
const char* const threePhaseLoop =
    "4\r\n"
    "* three-phase SI loop\r\n"
    "I1 0 1 1\r\n"
    "M1 1 1 0 1 0\r\n"
    "S1 1 2 1\r\n"
    "M2 1 2 0 0.4 0\r\n"
    "S2 1 3 2\r\n"
    "M3 1 3 0 0.25 0\r\n"
    "S3 1 4 3\r\n"
    "M4 1 4 0 0.2 0\r\n"
    "R1 1 0 2\r\n"
    "C1 2 3 0.5\r\n";

// Takes a netlist through reading, storage, sampling and interpolation, each step using the
// results of those before. A failed ASSERT returns before the flags are set.
void analyse(App& app, const char* netlist, int phases) {
  NetlistReading reading = readNetlistText(netlist, phases, MosfetOptions{});
  ASSERT_EQ(reading.end, ReadingEnd::Complete) << reading.fatalMessage;
  app.circuit = reading.circuit;
  // The storage is sized from the circuit just assigned, so this has to follow the assignment.
  ASSERT_EQ(obtainNumeratorStorage(app.store, app.circuit.equationCount, app.circuit.phaseCount),
            NumeratorStorageResult::Obtained);
  const AnalysisInputs inputs{1.1L, 1e6L, 1e-10L, app.circuit.complexityOrder, 1};
  const ComputationIo quiet{[](std::string_view) {}, [](std::string_view) {}};
  ASSERT_EQ(sampleNetwork(app.circuit, inputs, app.store, app.programSession.linearSystem, quiet),
            AnalysisFailure::None);
  interpolateAll(app.circuit, inputs, app.store, quiet);
  // Clearing the whole set first keeps flags from an earlier case from surviving into this one.
  app.flags = ValidityFlags{};
  app.flags.netlistRead = app.flags.analysisMade = true;
}

struct Case {
  const char* what;
  const char* netlist;
  int phases;
  int outputNode;
  int inputPhase, outputPhase;  // 0, 0: global numerator
  int input;                    // 1 step, 3 sinusoid
};

// Deriving from App lets the test reach the program's fields by their bare names and pass itself
// to analyse().
class TransientSimulation : public ::testing::Test, public App {};

TEST_F(TransientSimulation, StepAndSinusoidEqualTimeDomainSolution) {
  const Case cases[] = {
      {"two phases, global", twoPhaseLoop, 2, 1, 0, 0, StepInput},
      {"two phases, global, sinusoid", twoPhaseLoop, 2, 1, 0, 0, SinusoidInput},
      {"two phases, held gate", twoPhaseLoop, 2, 3, 0, 0, SinusoidInput},
      {"two phases, partial 1 to 2", twoPhaseLoop, 2, 1, 1, 2, StepInput},
      {"two phases, partial 2 to 2", twoPhaseLoop, 2, 2, 2, 2, SinusoidInput},
      {"three phases, global", threePhaseLoop, 3, 1, 0, 0, StepInput},
      {"three phases, global, sinusoid", threePhaseLoop, 3, 1, 0, 0, SinusoidInput},
      {"three phases, coupled gate", threePhaseLoop, 3, 3, 0, 0, StepInput},
      {"three phases, partial 3 to 1", threePhaseLoop, 3, 1, 3, 1, SinusoidInput},
      {"three phases, partial 1 to 2", threePhaseLoop, 3, 4, 1, 2, StepInput},
  };
  BuildWindows("", 639, 479);
  for (const Case& c : cases) {
    analyse(*this, c.netlist, c.phases);
    const bool partial = c.inputPhase != 0;
    outputNodeField->intValue = static_cast<std::int16_t>(c.outputNode);
    // 1 selects the partial numerator and 2 the global one. For a global case the two phase fields
    // below just get 1, while the simulation gets 0, 0.
    typeSetting->value = partial ? 1 : 2;
    inputPhaseField->intValue = static_cast<std::int16_t>(partial ? c.inputPhase : 1);
    outputPhaseField->intValue = static_cast<std::int16_t>(partial ? c.outputPhase : 1);
    networkSetting->value = 1;
    inputSetting->value = static_cast<std::int16_t>(c.input);
    amplitudeField->realValue = 0.5L;
    sinFrequencyField->realValue = 0.05L;
    sinPhaseField->realValue = 30;
    samplingFrequencyField->realValue = 2;
    phaseStepsField->intValue = 79;
    // A run draws samples already stored instead of computing them, so each case starts from an
    // empty state.
    transient = TransientState{};
    plotTransientWith(nullptr, [] { return false; });
    ASSERT_EQ(transient.lastSample, 79) << c.what;

    Excitation x;
    // The sampling frequency of 2 is divided among the phases: a step lasts 0.25 with two phases
    // and 1/6 with three.
    const Value dt = 1 / (c.phases * 2.0L);
    const TransientSource source{c.input, 0.5L, 0.05L, 30, c.phases};
    // The simulation is driven by the program's own input function, so a difference in the outputs
    // comes from the circuit's response.
    for (int k = 0; k <= 79; ++k) x.input.push_back(TransientInput(source, k * dt, k));
    x.inputPhase = c.inputPhase;
    x.outputPhase = c.outputPhase;
    x.outputNode = c.outputNode;
    const std::vector<Value> expected = simulate(circuit, x);
    Value largest = 0;
    for (int k = 0; k <= 79; ++k) {
      largest = std::max(largest, std::fabs(expected[k]));
      EXPECT_NEAR(outputSamples[k], static_cast<double>(expected[k]), 1e-9) << c.what << ", sample " << k;
      EXPECT_NEAR(inputSamples[k], static_cast<double>(x.input[k]), 1e-12) << c.what << ", sample " << k;
    }
    // Two all-zero outputs would pass every comparison above, so the response must also reach a
    // visible size.
    EXPECT_GT(largest, 0.01L) << c.what << ": the output must not be trivially zero";
  }
}

}  // namespace
