#include "dense_solve.h"

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/analysis/solver_steps.h"

namespace reference {
namespace {

using solver_steps::usable;

// The exchange of A's and B's rows i and pivotRow (C keeps its order) with
// the determinant's sign and, scaled, the row exponents that follow the rows.
inline void exchangePivotRows(LinearSystem& s, int i, int pivotRow, bool scaled) {
  s.determinant = {-s.determinant.re, -s.determinant.im};
  solver_steps::exchangeRows(s.A, i, pivotRow);
  solver_steps::exchangeRows(s.B, i, pivotRow);
  if (scaled) std::swap(s.rowExponent[static_cast<std::size_t>(i)], s.rowExponent[static_cast<std::size_t>(pivotRow)]);
}

// Row r -= f * pivot row over the pivot row's listed columns (those not
// exactly zero; a zero gives an exact 0 product, which leaves the entry as it
// is): complexMultiply's product without its zero test, in the same order of
// operations. touched(k) follows every entry changed.
template <class Touched>
inline void eliminateListed(Real* rowRe, Real* rowIm, const Real* pivotRe, const Real* pivotIm, Complex f,
                            const std::vector<std::int16_t>& columns, int count, Touched touched) {
  for (int index = 0; index < count; ++index) {
    const int k = columns[static_cast<std::size_t>(index)];
    const Real productRe = f.re * pivotRe[k] - f.im * pivotIm[k];
    const Real productIm = f.re * pivotIm[k] + f.im * pivotRe[k];
    rowRe[k] = rowRe[k] - productRe;
    rowIm[k] = rowIm[k] - productIm;
    touched(k);
  }
}

// The sums of the substitutions for every right-hand side at once; each
// column keeps the order of its own sums, so the columns come out as if
// solved one by one. The solver adds the products of one row in the order
// it visits the entries, then finishes the row.
struct Substitution {
  // skip: an exact-zero factor adds nothing (every product would be an exact 0).
  Substitution(LinearSystem& system, bool skipZeros) : s(system), n(system.n), m(system.m), skip(skipZeros) {}

  LinearSystem& s;
  const int n;
  const int m;
  const bool skip;
  std::array<Complex, maxRightHandSides + 1> sumB{};
  std::array<Complex, maxRightHandSides + 1> sumC{};

  void accumulate(std::array<Complex, maxRightHandSides + 1>& sum, Complex factor, const ComplexMatrix& X, int row) {
    if (skip && isExactZero(factor)) return;
    const Real* xRe = X.re[row];
    const Real* xIm = X.im[row];
    for (int j = 1; j <= m; ++j) {
      Complex product = complexMultiply(factor, {xRe[j], xIm[j]});
      sum[static_cast<std::size_t>(j)].re += product.re;
      sum[static_cast<std::size_t>(j)].im += product.im;
    }
  }
  // B with L's entry (row, k), C with U's entry (k, row): forward or backward alike.
  void addB(int row, int k) { accumulate(sumB, s.A.at(row, k), s.B, k); }
  void addC(int row, int k) { accumulate(sumC, s.A.at(k, row), s.C, k); }
  void clearSums() {
    for (int j = 1; j <= m; ++j) {
      sumB[static_cast<std::size_t>(j)] = {0, 0};
      sumC[static_cast<std::size_t>(j)] = {0, 0};
    }
  }
  // Forward: B with L, C with U^T (unit diagonal).
  void startForward() {
    for (int j = 1; j <= m; ++j) s.B.set(1, j, complexDivide(s.B.at(1, j), s.A.at(1, 1)));
  }
  void finishForwardRow(int row) {
    const Complex diagonal = s.A.at(row, row);
    for (int j = 1; j <= m; ++j) {
      Complex b = s.B.at(row, j);
      Complex sb = sumB[static_cast<std::size_t>(j)];
      s.B.set(row, j, complexDivide({b.re - sb.re, b.im - sb.im}, diagonal));
      Complex c = s.C.at(row, j);
      Complex sc = sumC[static_cast<std::size_t>(j)];
      s.C.set(row, j, {c.re - sc.re, c.im - sc.im});
    }
  }
  // Backward: B with U (unit diagonal), C with L^T.
  void startBackward() {
    for (int j = 1; j <= m; ++j) s.C.set(n, j, complexDivide(s.C.at(n, j), s.A.at(n, n)));
  }
  void finishBackwardRow(int row) {
    const Complex diagonal = s.A.at(row, row);
    for (int j = 1; j <= m; ++j) {
      Complex c = s.C.at(row, j);
      Complex sc = sumC[static_cast<std::size_t>(j)];
      s.C.set(row, j, complexDivide({c.re - sc.re, c.im - sc.im}, diagonal));
      Complex b = s.B.at(row, j);
      Complex sb = sumB[static_cast<std::size_t>(j)];
      s.B.set(row, j, {b.re - sb.re, b.im - sb.im});
    }
  }
};

// Row r -= f * pivot row over columns from..to, where no entry of the pivot
// row is exactly zero: complexMultiply's product without its zero test, in
// the same order of operations, so the results are the same bits.
void eliminateDense(Real* __restrict rowRe, Real* __restrict rowIm, const Real* __restrict pivotRe,
                    const Real* __restrict pivotIm, Complex f, int from, int to) {
  for (int k = from; k <= to; ++k) {
    Real productRe = f.re * pivotRe[k] - f.im * pivotIm[k];
    Real productIm = f.re * pivotIm[k] + f.im * pivotRe[k];
    rowRe[k] = rowRe[k] - productRe;
    rowIm[k] = rowIm[k] - productIm;
  }
}

// P A = L U and the determinant, or false at the pivot that fails. scaled:
// the matrices were equilibrated, so the threshold applies to every pivot as
// it stands, while the choice follows the magnitudes as assembled. skip:
// exact zeros are left out where they change nothing.
bool factorise(LinearSystem& s, Real threshold, std::span<std::int16_t> rowPosition, bool scaled, bool skip) {
  const int n = s.n;
  ComplexMatrix& A = s.A;
  solver_steps::startOutcome(s);
  // A candidate's magnitude as assembled: the scaled one without its row's factor.
  auto assembledMagnitude = [&](int r, int i) {
    const Real scaledMagnitude = magnitude(A.at(r, i));
    return scaled ? timesPowerOfTwo(scaledMagnitude, -s.rowExponent[static_cast<std::size_t>(r)]) : scaledMagnitude;
  };

  auto scaledMagnitude = [&](int r, int i) { return magnitude(A.at(r, i)); };
  // Pivot search: strictly greater magnitude wins, so the upper row keeps ties.
  auto largestAtOrBelow = [&](int i, auto magnitudeOf) {
    int pivotRow = i;
    Real best = magnitudeOf(i, i);
    for (int r = i + 1; r <= n; ++r) {
      Real candidate = magnitudeOf(r, i);
      if (candidate > best) {
        best = candidate;
        pivotRow = r;
      }
    }
    return pivotRow;
  };

  // Factorisation P A = L U, column by column.
  for (int i = 1; i <= n - 1; ++i) {
    int pivotRow = largestAtOrBelow(i, assembledMagnitude);
    // A scaled pivot that fails gives way to the largest scaled candidate.
    if (scaled && !usable(A.at(pivotRow, i), threshold)) pivotRow = largestAtOrBelow(i, scaledMagnitude);
    // Row exchange by references; C keeps its order (read through rowPosition).
    if (pivotRow != i) {
      exchangePivotRows(s, i, pivotRow, scaled);
      for (int k = 1; k <= n; ++k) {
        std::int16_t& position = rowPosition[static_cast<std::size_t>(k)];
        if (position == i) {
          position = static_cast<std::int16_t>(pivotRow);
        } else if (position == pivotRow) {
          position = static_cast<std::int16_t>(i);
        }
      }
    }
    // Threshold test: equality passes.
    const Complex pivot = A.at(i, i);
    if (solver_steps::pivotFails(s, pivot, threshold, rowPosition, i, scaled)) return false;
    // Scale the pivot row right of the diagonal.
    Real* pivotRe = A.re[i];
    Real* pivotIm = A.im[i];
    int nonZeroCount = 0;
    for (int k = i + 1; k <= n; ++k) {
      Complex scaled = complexDivide({pivotRe[k], pivotIm[k]}, pivot);
      pivotRe[k] = scaled.re;
      pivotIm[k] = scaled.im;
      if (!isExactZero(scaled)) s.pivotColumns[static_cast<std::size_t>(nonZeroCount++)] = static_cast<std::int16_t>(k);
    }
    // Eliminate below; A[r][i] stays as the entry of L.
    for (int r = i + 1; r <= n; ++r) {
      Real* rowRe = A.re[r];
      Real* rowIm = A.im[r];
      const Complex f{rowRe[i], rowIm[i]};
      if (!skip) {
        for (int k = i + 1; k <= n; ++k) {
          Complex product = complexMultiply(f, {pivotRe[k], pivotIm[k]});
          rowRe[k] = rowRe[k] - product.re;
          rowIm[k] = rowIm[k] - product.im;
        }
        continue;
      }
      if (isExactZero(f)) continue;
      if (nonZeroCount == n - i) {
        eliminateDense(rowRe, rowIm, pivotRe, pivotIm, f, i + 1, n);
        continue;
      }
      eliminateListed(rowRe, rowIm, pivotRe, pivotIm, f, s.pivotColumns, nonZeroCount, [](int) {});
    }
  }

  // The last pivot (scaled) and the determinant: the product of the diagonal of L.
  return solver_steps::finishDeterminant(s, threshold, rowPosition, scaled, [&A](int r, int c) { return A.at(r, c); });
}

void substitute(LinearSystem& s, bool skip) {
  const int n = s.n;
  if (n < 1) return;  // no equation: nothing to substitute
  Substitution sums(s, skip);
  sums.startForward();
  for (int row = 2; row <= n; ++row) {
    sums.clearSums();
    for (int k = 1; k <= row - 1; ++k) {
      sums.addB(row, k);
      sums.addC(row, k);
    }
    sums.finishForwardRow(row);
  }
  sums.startBackward();
  for (int row = n - 1; row >= 1; --row) {
    sums.clearSums();
    for (int k = row + 1; k <= n; ++k) {
      sums.addB(row, k);
      sums.addC(row, k);
    }
    sums.finishBackwardRow(row);
  }
}


bool factorAndSolve(LinearSystem& s, Real threshold, std::span<std::int16_t> rowPosition, bool scaled, bool skip) {
  if (!factorise(s, threshold, rowPosition, scaled, skip)) return false;
  substitute(s, skip);
  return true;
}

bool solveScaled(LinearSystem& s, Real threshold, std::span<std::int16_t> rowPosition, bool skip) {
  equilibrate(s);
  if (!factorAndSolve(s, threshold, rowPosition, true, skip)) return false;
  restoreScale(s);
  return true;
}

}  // namespace

void equilibrate(LinearSystem& s) {
  const int n = s.n;
  for (int r = 1; r <= n; ++r) {
    Real largest = 0;
    for (int c = 1; c <= n; ++c) largest = largerOf(largest, magnitude(s.A.at(r, c)));
    s.rowExponent[static_cast<std::size_t>(r)] = scaleExponent(largest);
  }
  for (int c = 1; c <= n; ++c) {
    Real largest = 0;
    for (int r = 1; r <= n; ++r) {
      largest = largerOf(largest, timesPowerOfTwo(magnitude(s.A.at(r, c)), s.rowExponent[static_cast<std::size_t>(r)]));
    }
    s.columnExponent[static_cast<std::size_t>(c)] = scaleExponent(largest);
    s.emptyColumn[static_cast<std::size_t>(c)] = largest == 0;
  }
  for (int r = 1; r <= n; ++r) {
    const int rowE = s.rowExponent[static_cast<std::size_t>(r)];
    Real* re = s.A.re[r];
    Real* im = s.A.im[r];
    for (int c = 1; c <= n; ++c) {
      const int e = rowE + s.columnExponent[static_cast<std::size_t>(c)];
      if (e == 0) continue;
      re[c] = timesPowerOfTwo(re[c], e);
      im[c] = timesPowerOfTwo(im[c], e);
    }
    solver_steps::equilibrateRightHandSides(s, r);
  }
}

bool solveSystem(LinearSystem& s, Real threshold, std::span<std::int16_t> rowPosition) {
  return factorAndSolve(s, threshold, rowPosition, false, true);
}

bool solveEquilibrated(LinearSystem& s, Real threshold, std::span<std::int16_t> rowPosition) {
  return solveScaled(s, threshold, rowPosition, true);
}

bool solveEquilibratedEveryEntry(LinearSystem& s, Real threshold, std::span<std::int16_t> rowPosition) {
  return solveScaled(s, threshold, rowPosition, false);
}

}  // namespace reference
