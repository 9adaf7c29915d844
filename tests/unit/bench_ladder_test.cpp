// The generated ladders of the benchmarks are working filters: their poles
// are not all at 0 and the sensitivities of their transistors are not 0, so
// the analysis and the sweep with deviations do real work on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "app/core/app.h"
#include "app/core/session.h"
#include "bench/ladder.h"
#include "engine/analysis/interpolation.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "engine/circuit/numerators.h"
#include "engine/circuit/reader.h"
#include "engine/responses/frequency.h"
#include "engine/responses/sensitivity.h"
#include "engine/roots/rootfinder.h"
#include "store_point.h"
#include "platform/memory.h"

namespace {

struct LadderCase {
  int equations;
  int phases;
};

class BenchLadder : public ::testing::Test, public App {};

TEST_F(BenchLadder, PolesAwayFromZeroAndSensitivitiesNotZero) {
  const std::vector<LadderCase> cases = {{100, 2}, {200, 2}, {100, 3}, {200, 8}, {400, 3}, {400, 8}, {400, 16}};
  for (const LadderCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.equations << " equations, " << c.phases << " phases");
    NetlistReading reading = readNetlistText(siLadderNetlist(c.equations, c.phases), c.phases, MosfetOptions{});
    ASSERT_EQ(reading.end, ReadingEnd::Complete);
    circuit = reading.circuit;
    ASSERT_EQ(circuit.equationCount, c.equations);
    ASSERT_LE(circuit.complexityOrder, 31);
    const LadderShape shape = siLadderShape(c.equations, c.phases);
    memoryInit(0);
    ASSERT_EQ(obtainNumeratorStorage(store, circuit.equationCount, c.phases), NumeratorStorageResult::Obtained);
    ASSERT_NO_FATAL_FAILURE(analyzeQuietly(*this, shape.output()));

    // One real pole per loop, where the generator put it; the rest at 0.
    const Polynomial& d = store.denominator;
    RootSet roots;
    RootProblem problem{d.coef, d.degree, 0, 1, true, true};
    ASSERT_EQ(findRootsOf(problem, RootParameters{}, roots, ComputationIo{}), RootOutcome::Found);
    std::vector<double> expected, found;
    for (int j = 1; j < shape.cells; j += 2) expected.push_back(siLadderLoopPole(j));
    for (int i = 1; i <= roots.count; ++i) {
      const Complex p = roots.root[static_cast<std::size_t>(i)];
      if (std::hypot(p.re, p.im) < 0.05L) continue;  // the multiple root at 0, spread by rounding
      EXPECT_NEAR(static_cast<double>(p.im), 0, 1e-4);
      found.push_back(static_cast<double>(p.re));
    }
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    ASSERT_EQ(found.size(), expected.size());
    // 23 close poles of a degree-31 polynomial: the double build finds them roughly.
    const double tolerance = buildVariant == Variant::Kolps ? 1e-2 : 1e-3;
    for (std::size_t i = 0; i < found.size(); ++i) EXPECT_NEAR(found[i], expected[i], tolerance);

    // Every transistor and feedback of the cells reaches the output; only
    // the load driver beyond it does not.
    ::assembleCurrentNumerator(circuit, NumeratorChoice{shape.output(), false, 1, 1, false}, 1e-10L, store);
    const SensitivityPoint point = storePointAt(*this, 0.3L);
    int transconductors = 0;
    for (int i = 1; i <= circuit.elementCount; ++i) {
      const Element& e = circuit.elements[static_cast<std::size_t>(i)];
      if (e.kind != ElementKind::Transconductor) continue;
      const Complex S = SensitivityOf(point, e);
      if (e.name == "GL") {
        EXPECT_LT(std::hypot(S.re, S.im), 1e-12L);
        continue;
      }
      ++transconductors;
      EXPECT_GT(std::hypot(S.re, S.im), 1e-6L) << e.name;
    }
    EXPECT_EQ(transconductors, 2 * shape.cells + shape.loops());
    releaseNumeratorStorage(store);
  }
}

}  // namespace
