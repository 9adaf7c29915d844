#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/analysis/kernel.h"
#include "engine/memory.h"
#include "platform/memory.h"

namespace {

// The system and the budget every test here works on.
LinearSystem linearSystem;
CountedMemory memory;

// A budget of the given size; 0 or less: as large as a budget goes.
void useBudget(std::int32_t heapBytes) { memory = heapBytes > 0 ? CountedMemory(heapBytes) : CountedMemory(); }
bool allocateSystem(int n, int m) { return allocateSystem(linearSystem, n, m, memory); }
void releaseSystem() { releaseSystem(linearSystem); }
bool solveSystem(Real threshold, std::span<std::int16_t> rowPosition) {
  return solveSystem(linearSystem, threshold, rowPosition);
}

using Rows = std::vector<std::vector<Complex>>;

struct Solved {
  bool ok = false;
  std::array<std::int16_t, rowPositionSize> position{};
};

// Loads A (n x n), B and C (n x m), all 1-based in the matrices, and solves.
Solved solve(const Rows& a, const Rows& b, const Rows& c, Real threshold) {
  int n = static_cast<int>(a.size());
  int m = static_cast<int>(b[0].size());
  useBudget(0);
  EXPECT_TRUE(allocateSystem(n, m));
  LinearSystem& s = linearSystem;
  for (int r = 1; r <= n; ++r) {
    for (int k = 1; k <= n; ++k) s.A.set(r, k, a[r - 1][k - 1]);
    for (int j = 1; j <= m; ++j) {
      s.B.set(r, j, b[r - 1][j - 1]);
      s.C.set(r, j, c[r - 1][j - 1]);
    }
  }
  Solved result;
  for (int k = 0; k < rowPositionSize; ++k) result.position[k] = static_cast<std::int16_t>(k);
  result.ok = solveSystem(threshold, result.position);
  return result;
}

Complex add(Complex x, Complex y) { return {x.re + y.re, x.im + y.im}; }
Real distance(Complex x, Complex y) { return magnitude({x.re - y.re, x.im - y.im}); }

Rows randomRows(std::mt19937& random, int rows, int columns) {
  std::uniform_real_distribution<double> value(-1, 1);
  Rows result(rows, std::vector<Complex>(columns));
  for (auto& row : result)
    for (Complex& x : row) x = {value(random), value(random)};
  return result;
}

// P A = L U, A x = b and A^T y = c for the system last solved.
void expectIdentities(const Rows& a, const Rows& b, const Rows& c, const Solved& solved, Real tolerance) {
  const LinearSystem& s = linearSystem;
  int n = s.n, m = s.m;
  for (int k = 1; k <= n; ++k) {
    int row = solved.position[k];
    for (int col = 1; col <= n; ++col) {
      Complex lu{0, 0};
      for (int t = 1; t <= std::min(row, col); ++t) {
        Complex u = t == col ? Complex{1, 0} : s.A.at(t, col);
        lu = add(lu, complexMultiply(s.A.at(row, t), u));
      }
      EXPECT_LT(distance(lu, a[k - 1][col - 1]), tolerance) << "equation " << k << " column " << col;
    }
  }
  for (int j = 1; j <= m; ++j) {
    for (int r = 1; r <= n; ++r) {
      Complex ax{0, 0};
      for (int k = 1; k <= n; ++k) ax = add(ax, complexMultiply(a[r - 1][k - 1], s.B.at(k, j)));
      EXPECT_LT(distance(ax, b[r - 1][j - 1]), tolerance) << "A x, row " << r << " side " << j;
      Complex aty{0, 0};
      for (int k = 1; k <= n; ++k) aty = add(aty, complexMultiply(a[k - 1][r - 1], s.C.at(solved.position[k], j)));
      EXPECT_LT(distance(aty, c[r - 1][j - 1]), tolerance) << "A^T y, row " << r << " side " << j;
    }
  }
}

TEST(ComplexArithmetic, ExactZeroAndDivision) {
  Real huge = buildVariant == Variant::Kolps ? std::numeric_limits<Real>::infinity() : std::numeric_limits<Real>::max();
  for (Complex big : {Complex{huge, huge}, Complex{-huge, 1}}) {
    Complex left = complexMultiply({0, 0}, big);
    Complex right = complexMultiply(big, {0, -0.0});
    EXPECT_EQ(left.re, 0);
    EXPECT_EQ(left.im, 0);
    EXPECT_FALSE(std::signbit(left.re) || std::signbit(right.im));
  }
  Complex p = complexMultiply({1, 2}, {3, -4});
  EXPECT_EQ(p.re, 11);
  EXPECT_EQ(p.im, 2);
  Complex q = complexDivide({11, 2}, {3, -4});
  EXPECT_NEAR(static_cast<double>(q.re), 1, 1e-15);
  EXPECT_NEAR(static_cast<double>(q.im), 2, 1e-15);
  EXPECT_EQ(magnitude({-3, 4}), 7);
}

struct EdgeCase {
  const char* name;
  Rows a, b, c;
  Real threshold;
  bool ok;
  Complex determinant;
  std::vector<int> position;  // rowPosition[1..n]
};

TEST(SolveSystem, EdgeCases) {
  const EdgeCase cases[] = {
      // No factorisation step: the determinant is A[1][1], both sides divided by it.
      {"n = 1", {{{2, 1}}}, {{{5, 0}}}, {{{0, 5}}}, 1e-10L, true, {2, 1}, {1}},
      {"n = 1 below threshold", {{{1e-11L, 0}}}, {{{1, 0}}}, {{{1, 0}}}, 1e-10L, false, {}, {}},
      // A zero first pivot exchanges rows 1 and 2 and negates the determinant.
      {"row exchange",
       {{{0, 0}, {1, 0}, {0, 0}}, {{2, 0}, {1, 0}, {0, 0}}, {{0, 0}, {0, 0}, {3, 0}}},
       {{{1, 0}}, {{2, 0}}, {{3, 0}}},
       {{{1, 0}}, {{0, 0}}, {{0, 0}}},
       1e-10L, true, {-6, 0}, {2, 1, 3}},
      // |3+4j| = |5+2j| = 7 by |re| + |im|: the upper row stays although its modulus is smaller.
      {"equal magnitudes keep the upper row",
       {{{3, 4}, {1, 0}}, {{5, 2}, {0, 1}}},
       {{{1, 0}}, {{1, 0}}},
       {{{1, 0}}, {{1, 0}}},
       1e-10L, true, {-9, 1}, {1, 2}},
      // A pivot equal to the threshold passes, one just below fails however large det would be.
      {"pivot equal to threshold", {{{0.25, 0.25}, {0, 0}}, {{0, 0}, {1e6, 0}}}, {{{1, 0}}, {{1, 0}}},
       {{{1, 0}}, {{1, 0}}}, 0.5, true, {2.5e5, 2.5e5}, {1, 2}},
      {"pivot just below threshold", {{{0.25, 0.25}, {0, 0}}, {{0, 0}, {1e6, 0}}}, {{{1, 0}}, {{1, 0}}},
       {{{1, 0}}, {{1, 0}}}, 0.5000001L, false, {}, {}},
      // A threshold of zero never lets an exact zero through as a divisor.
      {"zero pivot, zero threshold", {{{0, 0}, {0, 0}}, {{0, 0}, {1, 0}}}, {{{1, 0}}, {{1, 0}}},
       {{{1, 0}}, {{1, 0}}}, 0, false, {}, {}},
      {"zero last pivot, negative threshold", {{{1, 0}, {1, 0}}, {{1, 0}, {1, 0}}}, {{{1, 0}}, {{1, 0}}},
       {{{1, 0}}, {{1, 0}}}, -1, false, {}, {}},
  };
  for (const EdgeCase& t : cases) {
    SCOPED_TRACE(t.name);
    std::feclearexcept(FE_ALL_EXCEPT);
    Solved solved = solve(t.a, t.b, t.c, t.threshold);
    EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO | FE_INVALID));
    ASSERT_EQ(solved.ok, t.ok);
    if (t.ok) {
      EXPECT_LT(distance(linearSystem.determinant, t.determinant), 1e-9 * magnitude(t.determinant));
      for (std::size_t k = 0; k < t.position.size(); ++k) EXPECT_EQ(solved.position[k + 1], t.position[k]);
      expectIdentities(t.a, t.b, t.c, solved, 1e-12L);
    }
    releaseSystem();
  }
}

TEST(SolveSystem, NoEquationHasDeterminantOne) {
  useBudget(0);
  ASSERT_TRUE(allocateSystem(0, 2));
  std::array<std::int16_t, rowPositionSize> position{};
  EXPECT_TRUE(solveSystem(1e-10L, position));
  EXPECT_EQ(linearSystem.determinant.re, 1);
  EXPECT_EQ(linearSystem.determinant.im, 0);
  releaseSystem();
}

TEST(SolveSystem, SymmetricRealMatrixGivesEqualNormalAndAdjointSolutions) {
  // Pivoting exchanges rows here; read through rowPosition, C must still equal B.
  Rows a = {{{0.1, 0}, {2, 0}, {1, 0}, {0, 0}},
            {{2, 0}, {0.5, 0}, {0, 0}, {3, 0}},
            {{1, 0}, {0, 0}, {0.2, 0}, {4, 0}},
            {{0, 0}, {3, 0}, {4, 0}, {1, 0}}};
  Rows rhs = {{{1, 0}, {0, 1}}, {{2, 0}, {1, 1}}, {{-1, 0}, {0, 0}}, {{0.5, 0}, {2, -1}}};
  Solved solved = solve(a, rhs, rhs, 1e-10L);
  ASSERT_TRUE(solved.ok);
  bool exchanged = false;
  for (int k = 1; k <= 4; ++k) exchanged = exchanged || solved.position[k] != k;
  EXPECT_TRUE(exchanged);
  for (int k = 1; k <= 4; ++k)
    for (int j = 1; j <= 2; ++j)
      EXPECT_LT(distance(linearSystem.C.at(solved.position[k], j), linearSystem.B.at(k, j)), 1e-14L);
  releaseSystem();
}

TEST(SolveSystem, IdentitiesOnRandomDenseAndSparseSystems) {
  std::mt19937 random(7);
  for (int n : {2, 5, 12, 40}) {
    for (bool sparse : {false, true}) {
      SCOPED_TRACE(testing::Message() << "n = " << n << (sparse ? " sparse" : " dense"));
      Rows a = randomRows(random, n, n);
      if (sparse) {
        // Keep a band and a few far entries, so the zero skips come into play.
        for (int r = 0; r < n; ++r)
          for (int k = 0; k < n; ++k)
            if (std::abs(r - k) > 1 && (r * 7 + k * 3) % 5 != 0) a[r][k] = {0, 0};
      }
      Rows b = randomRows(random, n, 3);
      Rows c = randomRows(random, n, 3);
      Solved solved = solve(a, b, c, 1e-10L);
      ASSERT_TRUE(solved.ok);
      expectIdentities(a, b, c, solved, buildVariant == Variant::Kolps ? 1e-9 : 1e-12L);
      releaseSystem();
    }
  }
}

std::int64_t systemBytes(int n, int m) {
  return 6 * std::int64_t{n + 1} * rowReferenceBytes + 2 * std::int64_t{n + 1} * (n + 1) * realBytes +
         4 * std::int64_t{n + 1} * (m + 1) * realBytes;
}

TEST(AllocateSystem, CountsTheOriginalTypesAndGivesBackAFailingMatrix) {
  EXPECT_EQ(realBytes, buildVariant == Variant::Kolps ? 6 : 10);
  useBudget(realModeHeapBytes);
  ASSERT_TRUE(allocateSystem(100, 2));
  EXPECT_EQ(realModeHeapBytes - memory.totalFree(), systemBytes(100, 2));
  releaseSystem();
  EXPECT_EQ(memory.totalFree(), realModeHeapBytes);

  // 400 equations do not fit the real-mode heap: A's real parts already fail.
  EXPECT_FALSE(allocateSystem(400, 16));
  EXPECT_EQ(memory.totalFree(), realModeHeapBytes);

  // Room for A but not for B's real parts: A is kept, B gives back its rows.
  std::int64_t aMatrix = 51 * rowReferenceBytes + 51 * 51 * std::int64_t{realBytes};
  useBudget(static_cast<std::int32_t>(2 * aMatrix + 200));
  EXPECT_FALSE(allocateSystem(50, 2));
  EXPECT_EQ(memory.totalFree(), 200);
  releaseSystem();
  EXPECT_EQ(memory.totalFree(), 2 * aMatrix + 200);

  // A block must be strictly smaller than the largest free one.
  useBudget(static_cast<std::int32_t>(systemBytes(3, 1)));
  EXPECT_FALSE(allocateSystem(3, 1));
  releaseSystem();
  useBudget(static_cast<std::int32_t>(systemBytes(3, 1) + 1));
  EXPECT_TRUE(allocateSystem(3, 1));
  releaseSystem();
  useBudget(0);
}

}  // namespace
