#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "dense_solve.h"
#include "engine/analysis/kernel.h"
#include "engine/memory.h"
#include "platform/memory.h"

namespace {

// The system and the budget every test here works on.
CountedMemory memory;
LinearSystem linearSystem{memory};

// A budget of the given size; 0 or less: as large as a budget goes.
void useBudget(std::int32_t heapBytes) { memory = heapBytes > 0 ? CountedMemory(heapBytes) : CountedMemory(); }
bool allocateSystem(int n, int m) { return allocateSystem(linearSystem, n, m); }
void releaseSystem() { releaseSystem(linearSystem); }
bool solveSystem(Real threshold, std::span<std::int16_t> rowPosition) {
  return reference::solveSystem(linearSystem, threshold, rowPosition);
}
bool solveEquilibrated(Real threshold, std::span<std::int16_t> rowPosition) {
  return reference::solveEquilibrated(linearSystem, threshold, rowPosition);
}

using Rows = std::vector<std::vector<Complex>>;

struct Solved {
  bool ok = false;
  std::array<std::int16_t, rowPositionSize> position{};
};

using Solver = bool (*)(Real, std::span<std::int16_t>);

// Loads A (n x n), B and C (n x m), all 1-based in the matrices, and solves.
Solved solve(const Rows& a, const Rows& b, const Rows& c, Real threshold,
             Solver solver = static_cast<Solver>(solveSystem)) {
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
  result.ok = solver(threshold, result.position);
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

// P A = L U, A x = b and A^T y = c for the system last solved; after
// solveEquilibrated the factors are those of the scaled matrix and not checked.
void expectIdentities(const Rows& a, const Rows& b, const Rows& c, const Solved& solved, Real tolerance,
                      bool factors = true) {
  const LinearSystem& s = linearSystem;
  int n = s.n, m = s.m;
  for (int k = 1; factors && k <= n; ++k) {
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

// The solutions, the determinant and the row order of the last solve.
struct Results {
  std::vector<Complex> b, c;  // B by unknown, C by equation (through rowPosition)
  Complex determinant;
  int exponent = 0;
  std::vector<int> position;
};

Results results(const Solved& solved) {
  const LinearSystem& s = linearSystem;
  Results r;
  for (int k = 1; k <= s.n; ++k) {
    for (int j = 1; j <= s.m; ++j) {
      r.b.push_back(s.B.at(k, j));
      r.c.push_back(s.C.at(solved.position[k], j));
    }
    r.position.push_back(solved.position[k]);
  }
  r.determinant = s.determinant;
  r.exponent = s.determinantExponent;
  return r;
}

bool sameBits(Real x, Real y) { return x == y && std::signbit(x) == std::signbit(y); }
bool sameBits(Complex x, Complex y) { return sameBits(x.re, y.re) && sameBits(x.im, y.im); }

Real relativeDistance(Complex x, Complex y) {
  const Real size = std::max(magnitude(x), magnitude(y));
  return size == 0 ? 0 : distance(x, y) / size;
}

// Powers of ten, not of two: the equilibration must not depend on exact factors.
Real randomScale(std::mt19937& random, int lowest, int highest) {
  std::uniform_int_distribution<int> decade(lowest, highest);
  std::uniform_real_distribution<double> mantissa(1, 10);
  return static_cast<Real>(mantissa(random)) * std::pow(Real{10}, decade(random));
}

TEST(SolveEquilibrated, UnitSystemsGiveSolveSystemsBits) {
  // Rows and columns of different sizes, so the scaled pivots differ from the
  // assembled ones, yet the choice and every result stay those of solveSystem.
  std::mt19937 random(11);
  for (int n : {1, 3, 8, 30}) {
    for (bool sparse : {false, true}) {
      SCOPED_TRACE(testing::Message() << "n = " << n << (sparse ? " sparse" : " dense"));
      Rows a = randomRows(random, n, n);
      for (int r = 0; r < n; ++r) {
        const Real rowScale = randomScale(random, -3, 2);
        for (int k = 0; k < n; ++k) {
          if (sparse && std::abs(r - k) > 1 && (r + 2 * k) % 3 != 0) a[r][k] = {0, 0};
          a[r][k] = {a[r][k].re * rowScale, a[r][k].im * rowScale};
        }
      }
      Rows b = randomRows(random, n, 2), c = randomRows(random, n, 2);
      Solved plain = solve(a, b, c, 1e-10L);
      ASSERT_TRUE(plain.ok);
      const Results expected = results(plain);
      releaseSystem();
      Solved scaled = solve(a, b, c, 1e-10L, static_cast<Solver>(solveEquilibrated));
      ASSERT_TRUE(scaled.ok);
      const Results got = results(scaled);
      releaseSystem();
      EXPECT_EQ(got.position, expected.position);
      EXPECT_TRUE(sameBits(got.determinant, expected.determinant));
      EXPECT_EQ(got.exponent, expected.exponent);
      for (std::size_t k = 0; k < got.b.size(); ++k) {
        EXPECT_TRUE(sameBits(got.b[k], expected.b[k])) << "B entry " << k;
        EXPECT_TRUE(sameBits(got.c[k], expected.c[k])) << "C entry " << k;
      }
    }
  }
}

TEST(SolveEquilibrated, RowsAndColumnsOfAnyScaleGiveTheUnitResults) {
  // A~ = D_r A D_c with b~ = D_r b and c~ = D_c c has x~ = D_c^-1 x, y~ = D_r^-1 y
  // and det A~ = det A det D_r det D_c, whatever the sizes of the factors.
  std::mt19937 random(5);
  struct Range {
    const char* name;
    int lowest, highest;
  };
  const Range ranges[] = {{"admittances 1e-15 to 1e3", -15, 3}, {"tiny", -40, -30}, {"huge", 20, 30},
                          {"wide", -60, 60}};
  for (const Range& range : ranges) {
    for (int n : {2, 6, 25}) {
      SCOPED_TRACE(testing::Message() << range.name << ", n = " << n);
      Rows a = randomRows(random, n, n);
      for (int r = 0; r < n; ++r) a[r][r] = {a[r][r].re + 3, a[r][r].im};  // well away from singular
      Rows b = randomRows(random, n, 2), c = randomRows(random, n, 2);
      Solved unit = solve(a, b, c, 1e-10L, static_cast<Solver>(solveEquilibrated));
      ASSERT_TRUE(unit.ok);
      const Results expected = results(unit);
      const Complex unitDeterminant = determinantValue(linearSystem);
      releaseSystem();
      std::vector<Real> rowScale(n), columnScale(n);
      Real logScale = std::log(magnitude(unitDeterminant));
      for (int k = 0; k < n; ++k) {
        rowScale[k] = randomScale(random, range.lowest, range.highest);
        columnScale[k] = randomScale(random, range.lowest, range.highest);
        logScale += std::log(rowScale[k]) + std::log(columnScale[k]);
      }
      Rows as = a, bs = b, cs = c;
      for (int r = 0; r < n; ++r) {
        for (int k = 0; k < n; ++k) {
          const Real f = rowScale[r] * columnScale[k];
          as[r][k] = {a[r][k].re * f, a[r][k].im * f};
        }
        for (int j = 0; j < 2; ++j) {
          bs[r][j] = {b[r][j].re * rowScale[r], b[r][j].im * rowScale[r]};
          cs[r][j] = {c[r][j].re * columnScale[r], c[r][j].im * columnScale[r]};
        }
      }
      Solved scaled = solve(as, bs, cs, 1e-10L, static_cast<Solver>(solveEquilibrated));
      ASSERT_TRUE(scaled.ok);
      const Results got = results(scaled);
      const Real tolerance = buildVariant == Variant::Kolps ? 1e-11 : 1e-14L;
      for (int k = 0; k < n; ++k) {
        for (int j = 0; j < 2; ++j) {
          const std::size_t e = static_cast<std::size_t>(k * 2 + j);
          const Complex x{got.b[e].re * columnScale[k], got.b[e].im * columnScale[k]};
          const Complex y{got.c[e].re * rowScale[k], got.c[e].im * rowScale[k]};
          EXPECT_LT(relativeDistance(x, expected.b[e]), tolerance) << "x " << k;
          EXPECT_LT(relativeDistance(y, expected.c[e]), tolerance) << "y " << k;
        }
      }
      // The determinant's size by its logarithm: its value may lie beyond the type's range.
      const LinearSystem& s = linearSystem;
      const Real logDeterminant =
          std::log(magnitude(s.determinant)) + static_cast<Real>(s.determinantExponent) * std::log(Real{2});
      EXPECT_NEAR(static_cast<double>(logDeterminant), static_cast<double>(logScale), 1e-9 * n);
      EXPECT_LE(std::fabs(std::ilogb(magnitude(s.determinant))), 258);
      releaseSystem();
    }
  }
}

TEST(SolveEquilibrated, ALongLadderNeverUnderflows) {
  // 400 equations of 1e-15 S (a ladder of conductances to ground and between
  // neighbours): det ~ 1e-6000, far below every type's range and below any
  // absolute threshold, yet a sound system.
  useBudget(0);
  const int n = 400;
  ASSERT_TRUE(allocateSystem(n, 1));
  LinearSystem& s = linearSystem;
  const Real g = 1e-15L;
  for (int r = 1; r <= n; ++r) {
    for (int k = 1; k <= n; ++k) s.A.set(r, k, {0, 0});
    s.A.set(r, r, {3 * g, g / 10});
    if (r > 1) s.A.set(r, r - 1, {-g, 0});
    if (r < n) s.A.set(r, r + 1, {-g, 0});
    s.B.set(r, 1, {r == 1 ? g : Real{0}, 0});
    s.C.set(r, 1, {Real(r == n ? 1 : 0), 0});
  }
  std::array<std::int16_t, rowPositionSize> position{};
  for (int k = 0; k < rowPositionSize; ++k) position[k] = static_cast<std::int16_t>(k);
  std::feclearexcept(FE_ALL_EXCEPT);
  ASSERT_TRUE(solveEquilibrated(1e-10L, position));
  EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW));
  EXPECT_GT(magnitude(s.determinant), 0);
  const Real log10Determinant = std::log10(magnitude(s.determinant)) + s.determinantExponent * std::log10(Real{2});
  EXPECT_NEAR(static_cast<double>(log10Determinant), 400 * (-15 + std::log10(2.618)), 2);
  // The voltages are those of the unit ladder: v1 = 1 / (3 - 1/2.618...) roughly 0.38.
  EXPECT_NEAR(static_cast<double>(s.B.at(1, 1).re), 0.38, 0.01);
  // The plain solver finds the determinant below 1e-10.
  for (int k = 0; k < rowPositionSize; ++k) position[k] = static_cast<std::int16_t>(k);
  for (int r = 1; r <= n; ++r) {
    for (int k = 1; k <= n; ++k) s.A.set(r, k, {0, 0});
    s.A.set(r, r, {3 * g, g / 10});
    if (r > 1) s.A.set(r, r - 1, {-g, 0});
    if (r < n) s.A.set(r, r + 1, {-g, 0});
  }
  EXPECT_FALSE(solveSystem(1e-10L, position));
  releaseSystem();
}

struct SingularCase {
  const char* name;
  Rows a;
  int failedColumn;
};

TEST(SolveEquilibrated, SingularSystemsOfEveryScaleFail) {
  const SingularCase cases[] = {
      // A node with no element: its row and column are empty.
      {"empty row and column", {{{1, 0}, {0, 0}, {-1, 0}}, {{0, 0}, {0, 0}, {0, 0}}, {{-1, 0}, {0, 0}, {2, 0}}}, 2},
      // A voltage nobody determines: a zero column among full rows.
      {"zero column", {{{2, 0}, {0, 0}, {1, 0}}, {{1, 0}, {0, 0}, {3, 0}}, {{1, 0}, {0, 0}, {1, 0}}}, 2},
      // A loop of voltage sources: the three constraints add up to zero.
      {"loop of sources", {{{1, 0}, {-1, 0}, {0, 0}}, {{0, 0}, {1, 0}, {-1, 0}}, {{-1, 0}, {0, 0}, {1, 0}}}, 3},
      // Two rows equal but for rounding: the last pivot is rounding noise.
      {"dependent rows",
       {{{0.1L, 0.3L}, {0.7L, 0}, {0.2L, 0}}, {{0.3L, 0}, {0.9L, 0.1L}, {0.5L, 0}}, {{0.4L, 0.3L}, {1.6L, 0.1L}, {0.7L, 0}}},
       3},
  };
  for (const SingularCase& t : cases) {
    for (Real scale : {Real(1), Real(1e-15L), Real(1e-300L), Real(1e3L)}) {
      SCOPED_TRACE(testing::Message() << t.name << " times " << static_cast<double>(scale));
      Rows a = t.a;
      for (auto& row : a)
        for (Complex& x : row) x = {x.re * scale, x.im * scale};
      const Rows side(a.size(), std::vector<Complex>{{1, 0}});
      std::feclearexcept(FE_ALL_EXCEPT);
      Solved solved = solve(a, side, side, 1e-10L, static_cast<Solver>(solveEquilibrated));
      EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO | FE_INVALID));
      EXPECT_FALSE(solved.ok);
      EXPECT_EQ(linearSystem.failedColumn, t.failedColumn);
      releaseSystem();
    }
  }
}

TEST(SolveEquilibrated, APivotSmallForItsRowGivesWayToOneSoundAtItsScale) {
  // Column 1: 1e-11 in a row of size 1 (assembled, the larger) and 1e-12 in a
  // row of size 1e-12. The first fails at its row's scale; the second serves.
  const Rows a = {{{1e-11L, 0}, {1, 0}}, {{1e-12L, 0}, {1e-12L, 0}}};
  const Rows b = {{{1, 0}}, {{2e-12L, 0}}};
  const Rows c = {{{1, 0}}, {{0, 1}}};
  Solved plain = solve(a, b, c, 1e-10L);
  EXPECT_FALSE(plain.ok);
  EXPECT_EQ(linearSystem.failedColumn, 1);
  releaseSystem();
  Solved scaled = solve(a, b, c, 1e-10L, static_cast<Solver>(solveEquilibrated));
  ASSERT_TRUE(scaled.ok);
  EXPECT_EQ(scaled.position[1], 2);
  EXPECT_EQ(scaled.position[2], 1);
  EXPECT_LT(relativeDistance(determinantValue(linearSystem), {1e-23L - 1e-12L, 0}), 1e-12L);
  expectIdentities(a, b, c, scaled, 1e-12L, false);
  releaseSystem();
}

}  // namespace

namespace {

// The solver's inline stand-ins give the library's values on every kind of
// number: normal, subnormal, zero of either sign, infinite, NaN, extremes.
TEST(SolverArithmetic, InlineExponentsAndMaximaAreTheLibrarys) {
  using limits = std::numeric_limits<Real>;
  const Real values[] = {1,  -1, 0.75L, 3, 1e-300L, limits::min(), limits::denorm_min(), limits::min() / 3,
                         limits::max(), -limits::max(), 0, -Real{0}, limits::infinity(), -limits::infinity(),
                         limits::quiet_NaN(), std::ldexp(Real{1}, limits::max_exponent - 1), limits::max() / 3};
  auto sameBits = [](Real a, Real b) { return std::memcmp(&a, &b, sizeof(Real) > 8 ? 10 : sizeof(Real)) == 0; };
  for (Real x : values) {
    SCOPED_TRACE(static_cast<double>(x));
    EXPECT_EQ(binaryExponent(x), std::ilogb(x));
    for (Real y : values) {
      const Real want = std::fmax(x, y), got = largerOf(x, y);
      // Equal operands may differ in the sign of a zero: either is the library's answer.
      EXPECT_TRUE(sameBits(want, got) || (want == 0 && got == 0)) << static_cast<double>(y);
    }
  }
  for (int e = limits::min_exponent - limits::digits - 3; e <= limits::max_exponent + 2; ++e) {
    ASSERT_TRUE(sameBits(powerOfTwo(e), std::ldexp(Real{1}, e))) << e;
  }
}

}  // namespace
