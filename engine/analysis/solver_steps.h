#pragma once
// Steps of the factorisation that do not depend on the order in which the
// entries are visited, inline so that the solver's loops stay as fast as
// when written out. The tests' reference solver, which scans whole rows and
// columns, takes its arithmetic from here too, so that the two can be
// compared bit for bit.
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

// Threshold test of the pivot at step i (equality passes); a failure is noted.
inline bool pivotFails(LinearSystem& s, Complex pivot, Real threshold, std::span<std::int16_t> rowPosition, int i,
                       bool scaled) {
  if (usable(pivot, threshold)) return false;
  noteFailure(s, rowPosition, i, scaled);
  return true;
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

// B's row r takes its row's power of two, C's row r (unknown r) its column's.
inline void equilibrateRightHandSides(LinearSystem& s, int r) {
  scaleEntries(s.B.re[r], s.B.im[r], 1, s.m, s.rowExponent[static_cast<std::size_t>(r)]);
  scaleEntries(s.C.re[r], s.C.im[r], 1, s.m, s.columnExponent[static_cast<std::size_t>(r)]);
}

}  // namespace solver_steps
