// The solve over the listed non-zeros against the scan of whole rows and
// columns: every bit of the factors, the solutions, the determinant and the
// row order the same, on circuit matrices (with the pattern kept from point
// to point as the analysis keeps it) and on matrices of many ties.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "analysis_fixture.h"
#include "app/core/session.h"
#include "bench/ladder.h"
#include "dense_solve.h"
#include "engine/analysis/assembly.h"
#include "engine/analysis/kernel.h"
#include "engine/analysis/sparse_solve.h"
#include "engine/circuit/reader.h"

namespace {

bool sameBits(Real a, Real b) { return std::memcmp(&a, &b, sizeof(Real) > 8 ? 10 : sizeof(Real)) == 0; }

struct Solved {
  bool ok = false;
  std::vector<Complex> a, b, c;
  Complex determinant;
  int exponent = 0;
  int failedColumn = 0, failedEquation = 0;
  std::array<std::int16_t, rowPositionSize> position{};
};

// The dense solver and its sparse twin: the plain pair, and the pair that
// equilibrates first.
struct SolverPair {
  const char* name;
  bool (*dense)(LinearSystem&, Real, std::span<std::int16_t>);
  bool (*sparse)(LinearSystem&, SparsePattern&, Real, std::span<std::int16_t>);
};
const SolverPair solverPairs[] = {{"plain", reference::solveSystem, solveSparse},
                                  {"equilibrated", reference::solveEquilibrated, solveSparseEquilibrated}};

// The factors are A's, or with a pattern the pattern's entries.
Solved take(const LinearSystem& s, bool ok, const std::array<std::int16_t, rowPositionSize>& position,
            const SparsePattern* pattern = nullptr) {
  Solved out;
  out.ok = ok;
  out.determinant = s.determinant;
  out.exponent = s.determinantExponent;
  out.failedColumn = s.failedColumn;
  out.failedEquation = s.failedEquation;
  out.position = position;
  for (int r = 1; r <= s.n; ++r) {
    for (int k = 1; k <= s.n; ++k) out.a.push_back(pattern != nullptr ? sparseEntry(*pattern, r, k) : s.A.at(r, k));
    for (int j = 1; j <= s.m; ++j) {
      out.b.push_back(s.B.at(r, j));
      out.c.push_back(s.C.at(r, j));
    }
  }
  return out;
}

std::array<std::int16_t, rowPositionSize> identity() {
  std::array<std::int16_t, rowPositionSize> p{};
  for (int i = 0; i < rowPositionSize; ++i) p[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
  return p;
}

void expectSame(const Solved& want, const Solved& got) {
  ASSERT_EQ(want.ok, got.ok);
  if (!want.ok) {
    EXPECT_EQ(want.failedColumn, got.failedColumn);
    EXPECT_EQ(want.failedEquation, got.failedEquation);
    return;
  }
  EXPECT_TRUE(sameBits(want.determinant.re, got.determinant.re) && sameBits(want.determinant.im, got.determinant.im));
  EXPECT_EQ(want.exponent, got.exponent);
  EXPECT_EQ(want.position, got.position);
  auto compare = [](const std::vector<Complex>& x, const std::vector<Complex>& y, const char* name) {
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (!sameBits(x[i].re, y[i].re) || !sameBits(x[i].im, y[i].im)) {
        ADD_FAILURE() << name << " differs at " << i << ": " << static_cast<double>(x[i].re) << " "
                      << static_cast<double>(y[i].re);
        return;
      }
    }
  };
  compare(want.a, got.a, "A");
  compare(want.b, got.b, "B");
  compare(want.c, got.c, "C");
}

TEST(SparseSolve, CircuitMatricesPointByPoint) {
  const struct {
    int equations, phases;
  } ladders[] = {{100, 2}, {100, 3}, {200, 8}, {400, 16}};
  for (const SolverPair& solvers : solverPairs) {
  for (const auto& l : ladders) {
    SCOPED_TRACE(testing::Message() << solvers.name << ", " << l.equations << " equations, " << l.phases << " phases");
    NetlistReading reading = readNetlistText(siLadderNetlist(l.equations, l.phases), l.phases, MosfetOptions{});
    ASSERT_EQ(reading.end, ReadingEnd::Complete);
    const Circuit ladder = reading.circuit;
    const int output = siLadderShape(l.equations, l.phases).output();
    CountedMemory memory;
    LinearSystem dense{memory}, sparse{memory};
    ASSERT_TRUE(allocateSystem(dense, l.equations, l.phases));
    ASSERT_TRUE(allocateSystem(sparse, l.equations, l.phases));
    const AnalysisPlan plan = analysisPlan(ladder);
    SparsePattern pattern;
    for (int k = 0; k <= 16; ++k) {
      const SamplePoint point = samplePoint(k, 32, 1.1L, l.phases);
      ASSERT_TRUE(assembleSystem(dense, ladder, point.w, output));
      ASSERT_TRUE(assembleSystem(sparse, pattern, plan, ladder, point.w, output));
      auto p1 = identity(), p2 = identity();
      const bool ok1 = solvers.dense(dense, 1e-10L, p1);
      const bool ok2 = solvers.sparse(sparse, pattern, 1e-10L, p2);
      expectSame(take(dense, ok1, p1), take(sparse, ok2, p2, &pattern));
    }
    releaseSystem(dense);
    releaseSystem(sparse);
  }
  }
}

// Sparse matrices of small integers (many equal magnitudes, so the ties
// of the pivot search matter, and zeros that cancel), some singular, at
// thresholds that pass and fail, and a pivot whose squared modulus
// overflows, filled by hand and solved through patternOfMatrix.
TEST(SparseSolve, MatricesOfTiesCancellationsAndFailures) {
  for (const SolverPair& solvers : solverPairs) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> value(-2, 2), coin(0, 3), decade(-15, 3);
  const bool scaledRows = solvers.sparse == solveSparseEquilibrated;
  for (int trial = 0; trial < 60; ++trial) {
    const int n = 1 + trial % 12, m = 1 + trial % 3;
    SCOPED_TRACE(testing::Message() << solvers.name << ", trial " << trial << ", n = " << n);
    CountedMemory memory;
    LinearSystem dense{memory}, sparse{memory};
    ASSERT_TRUE(allocateSystem(dense, n, m));
    ASSERT_TRUE(allocateSystem(sparse, n, m));
    for (int r = 0; r <= n; ++r) {
      // Rows of every size for the solvers that equilibrate.
      const Real rowScale = scaledRows ? std::pow(Real{10}, decade(random)) : Real{1};
      for (int c = 0; c <= n; ++c) {
        Complex x{0, 0};
        if (r > 0 && c > 0 && (r == c || coin(random) == 0))
          x = {Real(value(random)) * rowScale, Real(value(random) / 2) * rowScale};
        if (trial == 59 && r == 1 && c == 1) x = {Real(1e3000L), 0};  // |x|^2 beyond the reals
        dense.A.set(r, c, x);
        sparse.A.set(r, c, x);
      }
      for (int j = 0; j <= m; ++j) {
        const Complex b{Real(value(random)), Real(value(random))}, c{Real(value(random)), 0};
        dense.B.set(r, j, b);
        sparse.B.set(r, j, b);
        dense.C.set(r, j, c);
        sparse.C.set(r, j, c);
      }
    }
    const Real threshold = trial % 5 == 4 ? Real(1.5) : Real(1e-10L);
    SparsePattern pattern;
    auto p1 = identity(), p2 = identity();
    const bool ok1 = solvers.dense(dense, threshold, p1);
    const bool ok2 = solvers.sparse(sparse, pattern, threshold, p2);
    expectSame(take(dense, ok1, p1), take(sparse, ok2, p2, &pattern));
    releaseSystem(dense);
    releaseSystem(sparse);
  }
  }
}

}  // namespace
