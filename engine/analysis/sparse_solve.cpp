#include "engine/analysis/sparse_solve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "engine/analysis/solver_steps.h"

namespace {

using solver_steps::usable;

// equilibrate over the listed entries only (every other one is an exact 0):
// the same factors and the same scaled matrix.
void equilibrateListed(LinearSystem& s, const SparsePattern& pattern) {
  const int n = s.n;
  auto columnsAt = [&](int r) -> const std::vector<std::int16_t>& {
    return pattern.columnsOf[static_cast<std::size_t>(pattern.bufferAt[static_cast<std::size_t>(r)])];
  };
  // Powers of two this moderate multiply exactly, and so do their products.
  constexpr int moderate = std::numeric_limits<Real>::max_exponent / 2 - 2;
  auto isModerate = [](int e) { return e > -moderate && e < moderate; };
  std::vector<Real>& rowFactors = s.rowFactor;
  for (int r = 1; r <= n; ++r) {
    Real largest = 0;
    for (std::int16_t c : columnsAt(r)) largest = std::fmax(largest, magnitude(s.A.at(r, c)));
    const int e = scaleExponent(largest);
    s.rowExponent[static_cast<std::size_t>(r)] = e;
    rowFactors[static_cast<std::size_t>(r)] = isModerate(e) ? std::ldexp(Real{1}, e) : 0;
  }
  for (int c = 1; c <= n; ++c) {
    Real largest = 0;
    for (std::int16_t buffer : pattern.buffersIn[static_cast<std::size_t>(c)]) {
      const int r = pattern.positionOf[static_cast<std::size_t>(buffer)];
      const Real factor = rowFactors[static_cast<std::size_t>(r)];
      const Real size = magnitude(s.A.at(r, c));
      largest = std::fmax(largest, factor != 0 ? size * factor
                                               : std::ldexp(size, s.rowExponent[static_cast<std::size_t>(r)]));
    }
    const int e = scaleExponent(largest);
    s.columnExponent[static_cast<std::size_t>(c)] = e;
    s.columnFactor[static_cast<std::size_t>(c)] = isModerate(e) ? std::ldexp(Real{1}, e) : 0;
    s.emptyColumn[static_cast<std::size_t>(c)] = largest == 0;
  }
  for (int r = 1; r <= n; ++r) {
    const int rowE = s.rowExponent[static_cast<std::size_t>(r)];
    const Real rowFactor = rowFactors[static_cast<std::size_t>(r)];
    Real* re = s.A.re[r];
    Real* im = s.A.im[r];
    for (std::int16_t c : columnsAt(r)) {
      const Real factor = rowFactor * s.columnFactor[static_cast<std::size_t>(c)];
      if (factor != 0) {
        re[c] *= factor;
        im[c] *= factor;
      } else {
        const int e = rowE + s.columnExponent[static_cast<std::size_t>(c)];
        re[c] = std::ldexp(re[c], e);
        im[c] = std::ldexp(im[c], e);
      }
    }
    solver_steps::equilibrateRightHandSides(s, r);
    // From here on the factor that takes a row back to its size as assembled.
    if (rowFactor != 0) rowFactors[static_cast<std::size_t>(r)] = 1 / rowFactor;
  }
}

// P A = L U over the listed entries, the fill-in listed as it appears, and
// the determinant; false at the pivot that fails.
bool factoriseListed(LinearSystem& s, SparsePattern& pattern, Real threshold, std::span<std::int16_t> rowPosition,
                     bool scaled);
// With the factors in A: the substitutions over the listed entries.
void substituteListed(LinearSystem& s, SparsePattern& pattern);

bool factorAndSolveSparse(LinearSystem& s, SparsePattern& pattern, Real threshold,
                          std::span<std::int16_t> rowPosition, bool scaled) {
  if (!factoriseListed(s, pattern, threshold, rowPosition, scaled)) return false;
  substituteListed(s, pattern);
  return true;
}

}  // namespace

void patternOfMatrix(const LinearSystem& s, SparsePattern& pattern) {
  pattern.reset(s.n);
  for (int r = 1; r <= s.n; ++r)
    for (int c = 1; c <= s.n; ++c)
      if (!isExactZero(s.A.at(r, c))) pattern.add(r, c);
}

bool solveSparse(LinearSystem& s, SparsePattern& pattern, Real threshold, std::span<std::int16_t> rowPosition) {
  if (!s.skipZeros) {
    pattern.n = -1;  // the scan fills in without listing: the next assembly clears everything
    return solveSystem(s, threshold, rowPosition);
  }
  if (pattern.n != s.n) patternOfMatrix(s, pattern);  // not kept for this system: found by a scan
  return factorAndSolveSparse(s, pattern, threshold, rowPosition, false);
}

bool solveSparseEquilibrated(LinearSystem& s, SparsePattern& pattern, Real threshold,
                             std::span<std::int16_t> rowPosition) {
  if (!s.skipZeros) {
    pattern.n = -1;
    return solveEquilibrated(s, threshold, rowPosition);
  }
  if (pattern.n != s.n) patternOfMatrix(s, pattern);
  equilibrateListed(s, pattern);
  if (!factorAndSolveSparse(s, pattern, threshold, rowPosition, true)) return false;
  restoreScale(s);
  return true;
}

namespace {

bool factoriseListed(LinearSystem& s, SparsePattern& pattern, Real threshold, std::span<std::int16_t> rowPosition,
                     bool scaled) {
  const int n = s.n;
  ComplexMatrix& A = s.A;
  solver_steps::startOutcome(s);
  // A candidate's magnitude as assembled: the scaled one without its row's factor.
  auto assembledMagnitude = [&](int r, int i) {
    const Real scaledMagnitude = magnitude(A.at(r, i));
    if (!scaled) return scaledMagnitude;
    const Real back = s.rowFactor[static_cast<std::size_t>(r)];
    return back != 0 ? scaledMagnitude * back
                     : std::ldexp(scaledMagnitude, -s.rowExponent[static_cast<std::size_t>(r)]);
  };
  // Where each row position stands in rowPosition, so that an exchange costs O(1).
  std::vector<std::int16_t>& holder = pattern.holder;
  std::fill(holder.begin(), holder.end(), 0);
  for (int k = 1; k <= n; ++k) {
    const int position = rowPosition[static_cast<std::size_t>(k)];
    if (position >= 1 && position <= n) holder[static_cast<std::size_t>(position)] = static_cast<std::int16_t>(k);
  }

  auto scaledMagnitude = [&](int r, int i) { return magnitude(A.at(r, i)); };
  // Pivot search over the listed rows below: the largest magnitude, the
  // upper row on ties (the order of a scan down the column).
  auto largestAtOrBelow = [&](int i, auto magnitudeOf) {
    int pivotRow = i;
    Real best = magnitudeOf(i, i);
    for (std::int16_t buffer : pattern.buffersIn[static_cast<std::size_t>(i)]) {
      const int r = pattern.positionOf[static_cast<std::size_t>(buffer)];
      if (r <= i) continue;
      const Real candidate = magnitudeOf(r, i);
      if (candidate > best || (candidate == best && pivotRow != i && r < pivotRow)) {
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
      solver_steps::exchangePivotRows(s, i, pivotRow, scaled);
      pattern.exchange(i, pivotRow);
      if (scaled) std::swap(s.rowFactor[static_cast<std::size_t>(i)], s.rowFactor[static_cast<std::size_t>(pivotRow)]);
      const int atI = holder[static_cast<std::size_t>(i)], atPivot = holder[static_cast<std::size_t>(pivotRow)];
      if (atI != 0) rowPosition[static_cast<std::size_t>(atI)] = static_cast<std::int16_t>(pivotRow);
      if (atPivot != 0) rowPosition[static_cast<std::size_t>(atPivot)] = static_cast<std::int16_t>(i);
      std::swap(holder[static_cast<std::size_t>(i)], holder[static_cast<std::size_t>(pivotRow)]);
    }
    // Threshold test: equality passes.
    const Complex pivot = A.at(i, i);
    if (solver_steps::pivotFails(s, pivot, threshold, rowPosition, i, scaled)) return false;
    // Scale the pivot row right of the diagonal. A zero divided by the
    // pivot stays an exact 0 unless the divisor's squared modulus is not a
    // positive finite number: then every entry is divided, as a scan would.
    Real* pivotRe = A.re[i];
    Real* pivotIm = A.im[i];
    const int pivotBuffer = pattern.bufferAt[static_cast<std::size_t>(i)];
    const Real divisor = pivot.re * pivot.re + pivot.im * pivot.im;
    if (!(divisor > 0 && std::isfinite(divisor))) {
      for (int k = i + 1; k <= n; ++k) pattern.addBuffer(pivotBuffer, k);
    }
    int nonZeroCount = 0;
    for (std::int16_t k : pattern.columnsOf[static_cast<std::size_t>(pivotBuffer)]) {
      if (k <= i) continue;
      const Complex scaled = complexDivide({pivotRe[k], pivotIm[k]}, pivot);
      pivotRe[k] = scaled.re;
      pivotIm[k] = scaled.im;
      if (!isExactZero(scaled)) s.pivotColumns[static_cast<std::size_t>(nonZeroCount++)] = k;
    }
    // Eliminate in the listed rows below; A[r][i] stays as the entry of L.
    // Each row is independent of the others, and each entry of the others in
    // it, so their order does not matter; the fill-in is listed.
    for (std::int16_t buffer : pattern.buffersIn[static_cast<std::size_t>(i)]) {
      const int r = pattern.positionOf[static_cast<std::size_t>(buffer)];
      if (r <= i) continue;
      Real* rowRe = A.re[r];
      Real* rowIm = A.im[r];
      const Complex f{rowRe[i], rowIm[i]};
      if (isExactZero(f)) continue;
      solver_steps::eliminateListed(rowRe, rowIm, pivotRe, pivotIm, f, s.pivotColumns, nonZeroCount,
                                    [&](int k) { pattern.addBuffer(buffer, k); });
    }
  }

  // The last pivot (scaled) and the determinant: the product of the diagonal of L.
  return solver_steps::finishDeterminant(s, threshold, rowPosition, scaled);
}

void substituteListed(LinearSystem& s, SparsePattern& pattern) {
  const int n = s.n;
  if (n < 1) return;  // no equation: nothing to substitute

  // Each sum over the listed entries in increasing order (the unlisted ones
  // are exact zeros, whose products a scan skips too).
  pattern.sortForSubstitution();
  solver_steps::Substitution sums(s, true);
  sums.startForward();
  for (int row = 2; row <= n; ++row) {
    sums.clearSums();
    for (std::int16_t k : pattern.columnsAt[static_cast<std::size_t>(row)]) {
      if (k >= row) break;
      sums.addB(row, k);
    }
    for (std::int16_t k : pattern.positionsIn[static_cast<std::size_t>(row)]) {
      if (k >= row) break;
      sums.addC(row, k);
    }
    sums.finishForwardRow(row);
  }
  sums.startBackward();
  for (int row = n - 1; row >= 1; --row) {
    sums.clearSums();
    for (std::int16_t k : pattern.columnsAt[static_cast<std::size_t>(row)]) {
      if (k > row) sums.addB(row, k);
    }
    for (std::int16_t k : pattern.positionsIn[static_cast<std::size_t>(row)]) {
      if (k > row) sums.addC(row, k);
    }
    sums.finishBackwardRow(row);
  }
}

}  // namespace
