#pragma once
// Steps the dense and the list-based solvers share, inline so that each
// solver's loops stay as fast as when written out. Only the visiting order
// of the entries differs between the solvers; the arithmetic is here.
#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "engine/analysis/kernel.h"

namespace solver_steps {

// A pivot or determinant a division may use: not below the threshold, and
// never exactly zero (a threshold of zero or below would let it through).
inline bool usable(Complex x, Real threshold) { return !(magnitude(x) < threshold) && !isExactZero(x); }

inline void exchangeRows(ComplexMatrix& matrix, int i, int s) {
  std::swap(matrix.re.rows[static_cast<std::size_t>(i)], matrix.re.rows[static_cast<std::size_t>(s)]);
  std::swap(matrix.im.rows[static_cast<std::size_t>(i)], matrix.im.rows[static_cast<std::size_t>(s)]);
}

// The outcome fields before a factorisation.
inline void startOutcome(LinearSystem& s) {
  s.determinant = {1, 0};
  s.determinantExponent = 0;
  s.failedColumn = 0;
  s.failedEquation = 0;
  s.failedColumnEmpty = false;
}

// The exchange of A's and B's rows i and pivotRow (C keeps its order) with
// the determinant's sign and, scaled, the row exponents that follow the rows.
inline void exchangePivotRows(LinearSystem& s, int i, int pivotRow, bool scaled) {
  s.determinant = {-s.determinant.re, -s.determinant.im};
  exchangeRows(s.A, i, pivotRow);
  exchangeRows(s.B, i, pivotRow);
  if (scaled) std::swap(s.rowExponent[static_cast<std::size_t>(i)], s.rowExponent[static_cast<std::size_t>(pivotRow)]);
}

// Threshold test of the pivot at step i (equality passes); a failure is noted.
inline bool pivotFails(LinearSystem& s, Complex pivot, Real threshold, std::span<std::int16_t> rowPosition, int i,
                       bool scaled) {
  if (usable(pivot, threshold)) return false;
  noteFailure(s, rowPosition, i, scaled);
  return true;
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

// After the elimination: the last pivot's test (scaled) and the determinant,
// the product of L's diagonal with its size in the exponent, tested itself
// when the system is as assembled. False, with the failure noted, on a fault.
// entry(r, c) reads the factors.
template <class Entry>
inline bool finishDeterminant(LinearSystem& s, Real threshold, std::span<std::int16_t> rowPosition, bool scaled,
                              Entry entry) {
  const int n = s.n;
  if (scaled && n >= 1 && pivotFails(s, entry(n, n), threshold, rowPosition, n, scaled)) return false;
  for (int i = 1; i <= n; ++i) {
    s.determinant = complexMultiply(s.determinant, entry(i, i));
    renormalise(s);
  }
  settleDeterminant(s);
  if (!scaled && (isExactZero(s.determinant) || magnitude(determinantValue(s)) < threshold)) {
    noteFailure(s, rowPosition, n, scaled);
    return false;
  }
  return true;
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

// B's row r takes its row's power of two, C's row r (unknown r) its column's.
inline void equilibrateRightHandSides(LinearSystem& s, int r) {
  scaleEntries(s.B.re[r], s.B.im[r], 1, s.m, s.rowExponent[static_cast<std::size_t>(r)]);
  scaleEntries(s.C.re[r], s.C.im[r], 1, s.m, s.columnExponent[static_cast<std::size_t>(r)]);
}

}  // namespace solver_steps
