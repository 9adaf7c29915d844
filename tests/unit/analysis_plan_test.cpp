// The analysis plan kept while a circuit changes: its values derived again
// at every update, its structure listed again when a stamp moves, and in
// both cases every bit of a solve as the dense reference gives it for the
// circuit as it now is.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "analysis_fixture.h"
#include "dense_solve.h"
#include "engine/analysis/assembly.h"
#include "engine/analysis/direct_point.h"
#include "engine/analysis/interpolation.h"
#include "engine/analysis/plan.h"
#include "engine/analysis/sparse_solve.h"
#include "engine/session.h"
#include "platform/memory.h"
#include "same_solution.h"

namespace {

std::array<std::int16_t, rowPositionSize> identity() {
  std::array<std::int16_t, rowPositionSize> p{};
  for (int i = 0; i < rowPositionSize; ++i) p[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
  return p;
}

// The points of a circle of 16 with the plan and its pattern kept, against
// the reference's solve of a dense assembly of the circuit as it is.
void expectReferenceBits(const Circuit& circuit, const AnalysisPlan& plan, SparsePattern& pattern, int output) {
  const int E = circuit.equationCount, P = circuit.phaseCount;
  CountedMemory memory;
  LinearSystem dense{memory}, sparse{memory};
  ASSERT_TRUE(allocateSystem(dense, E, P));
  ASSERT_TRUE(allocateSystem(sparse, E, P));
  for (int k = 0; k <= 8; ++k) {
    SCOPED_TRACE(k);
    const SamplePoint point = samplePoint(k, 16, 1.1L, P);
    ASSERT_TRUE(assembleSystem(dense, circuit, point.w, output));
    ASSERT_TRUE(assembleSystem(sparse, pattern, plan, circuit, point.w, output));
    auto p1 = identity(), p2 = identity();
    ASSERT_TRUE(reference::solveEquilibrated(dense, 1e-10L, p1));
    ASSERT_TRUE(solveSparseEquilibrated(sparse, pattern, 1e-10L, p2));
    EXPECT_TRUE(sameSolution(dense, p1, sparse, p2, E, P));
  }
  releaseSystem(dense);
  releaseSystem(sparse);
}

Element& elementNamed(Circuit& circuit, const char* name) {
  for (int e = 1; e <= circuit.elementCount; ++e)
    if (circuit.elements[static_cast<std::size_t>(e)].name == name) return circuit.elements[static_cast<std::size_t>(e)];
  ADD_FAILURE() << "no element " << name;
  return circuit.elements[0];
}

TEST(AnalysisPlan, KeptAcrossChangesOfValuesAndRelistedWhenAStampMoves) {
  CountedMemory memory;
  Session session{memory};
  ASSERT_TRUE(loadAnalysisFixture("analysis_sc_biquad.net", 2, session));
  Circuit& circuit = session.circuit;
  AnalysisPlan plan;
  EXPECT_FALSE(updatePlan(plan, circuit));  // nothing listed yet
  SparsePattern pattern;
  expectReferenceBits(circuit, plan, pattern, 9);

  // Other values, the same positions: the structure stays, and the last
  // point's lists come out as long as before.
  elementNamed(circuit, "C3").value = 0.7L;
  elementNamed(circuit, "V1").value = 0.25L;
  const std::size_t listed = pattern.values.size();
  EXPECT_TRUE(updatePlan(plan, circuit));
  expectReferenceBits(circuit, plan, pattern, 9);
  EXPECT_EQ(pattern.values.size(), listed);

  // A capacitor moved to another node: its stamps sit elsewhere.
  elementNamed(circuit, "C5").node2 = 8;
  EXPECT_FALSE(updatePlan(plan, circuit));
  pattern = SparsePattern{};
  expectReferenceBits(circuit, plan, pattern, 9);
}

// A direct solve after the circuit's values changed in place solves the
// circuit as it now is: the same bits as a solve that never saw it before.
TEST(AnalysisPlan, DirectSolvesFollowTheCircuitTheyAreGiven) {
  CountedMemory memory;
  Session session{memory};
  ASSERT_TRUE(loadAnalysisFixture("analysis_sc_biquad.net", 2, session));
  Circuit& circuit = session.circuit;
  AnalysisInputs inputs;
  inputs.complexityEstimate = circuit.complexityOrder;
  inputs.sensitivityOutput = 9;
  const ComputationIo quiet{[](std::string_view) {}, [](std::string_view) {}};
  ASSERT_EQ(sampleNetwork(circuit, inputs, session.store, session.linearSystem, quiet), AnalysisFailure::None);
  interpolateAll(circuit, inputs, session.store, quiet);
  const Real theta = 0.4L;
  const Complex w{std::cos(theta / 2), std::sin(theta / 2)};
  DirectPoint kept;
  ASSERT_TRUE(solveDirectAt(kept, circuit, session.store, w, theta));
  for (Real value : {Real(0.3L), Real(2.5L)}) {
    SCOPED_TRACE(static_cast<double>(value));
    elementNamed(circuit, "C2").value = value;
    DirectPoint fresh;
    ASSERT_TRUE(solveDirectAt(kept, circuit, session.store, w, theta));
    ASSERT_TRUE(solveDirectAt(fresh, circuit, session.store, w, theta));
    EXPECT_TRUE(sameBits(kept.denominator, fresh.denominator));
    for (bool adjoint : {false, true})
      for (int i = 1; i <= circuit.equationCount; ++i)
        for (int p = 1; p <= 2; ++p)
          EXPECT_TRUE(sameBits(directRatio(kept, adjoint, i, p), directRatio(fresh, adjoint, i, p)))
              << (adjoint ? "adjoint " : "normal ") << i << " phase " << p;
  }
}

}  // namespace
