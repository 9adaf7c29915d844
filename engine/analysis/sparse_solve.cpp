#include "engine/analysis/sparse_solve.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace {

bool usable(Complex x, Real threshold) { return !(magnitude(x) < threshold) && !isExactZero(x); }

void exchangeRows(ComplexMatrix& matrix, int i, int s) {
  std::swap(matrix.re.rows[static_cast<std::size_t>(i)], matrix.re.rows[static_cast<std::size_t>(s)]);
  std::swap(matrix.im.rows[static_cast<std::size_t>(i)], matrix.im.rows[static_cast<std::size_t>(s)]);
}

// equilibrate over the listed entries only (every other one is an exact 0):
// the same factors and the same scaled matrix.
void equilibrateListed(LinearSystem& s, const SparsePattern& pattern) {
  const int n = s.n;
  const int m = s.m;
  auto columnsAt = [&](int r) -> const std::vector<std::int16_t>& {
    return pattern.columnsOf[static_cast<std::size_t>(pattern.bufferAt[static_cast<std::size_t>(r)])];
  };
  for (int r = 1; r <= n; ++r) {
    Real largest = 0;
    for (std::int16_t c : columnsAt(r)) largest = std::fmax(largest, magnitude(s.A.at(r, c)));
    s.rowExponent[static_cast<std::size_t>(r)] = scaleExponent(largest);
  }
  for (int c = 1; c <= n; ++c) {
    Real largest = 0;
    for (std::int16_t buffer : pattern.buffersIn[static_cast<std::size_t>(c)]) {
      const int r = pattern.positionOf[static_cast<std::size_t>(buffer)];
      largest = std::fmax(largest, timesPowerOfTwo(magnitude(s.A.at(r, c)), s.rowExponent[static_cast<std::size_t>(r)]));
    }
    s.columnExponent[static_cast<std::size_t>(c)] = scaleExponent(largest);
    s.emptyColumn[static_cast<std::size_t>(c)] = largest == 0;
  }
  for (int r = 1; r <= n; ++r) {
    const int rowE = s.rowExponent[static_cast<std::size_t>(r)];
    Real* re = s.A.re[r];
    Real* im = s.A.im[r];
    for (std::int16_t c : columnsAt(r)) {
      const int e = rowE + s.columnExponent[static_cast<std::size_t>(c)];
      re[c] = timesPowerOfTwo(re[c], e);
      im[c] = timesPowerOfTwo(im[c], e);
    }
    const int colE = s.columnExponent[static_cast<std::size_t>(r)];
    for (int j = 1; j <= m; ++j) {
      s.B.re[r][j] = timesPowerOfTwo(s.B.re[r][j], rowE);
      s.B.im[r][j] = timesPowerOfTwo(s.B.im[r][j], rowE);
      s.C.re[r][j] = timesPowerOfTwo(s.C.re[r][j], colE);
      s.C.im[r][j] = timesPowerOfTwo(s.C.im[r][j], colE);
    }
  }
}

bool factorAndSolveSparse(LinearSystem& s, SparsePattern& pattern, Real threshold,
                          std::span<std::int16_t> rowPosition, bool scaled);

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

bool factorAndSolveSparse(LinearSystem& s, SparsePattern& pattern, Real threshold,
                          std::span<std::int16_t> rowPosition, bool scaled) {
  const int n = s.n;
  const int m = s.m;
  const ComplexMatrix& A = s.A;
  const ComplexMatrix& B = s.B;
  const ComplexMatrix& C = s.C;
  s.determinant = {1, 0};
  s.determinantExponent = 0;
  s.failedColumn = 0;
  s.failedEquation = 0;
  s.failedColumnEmpty = false;
  // A candidate's magnitude as assembled: the scaled one without its row's factor.
  auto assembledMagnitude = [&](int r, int i) {
    const Real scaledMagnitude = magnitude(A.at(r, i));
    return scaled ? timesPowerOfTwo(scaledMagnitude, -s.rowExponent[static_cast<std::size_t>(r)]) : scaledMagnitude;
  };
  // Where each row position stands in rowPosition, so that an exchange costs O(1).
  std::vector<std::int16_t>& holder = pattern.holder;
  std::fill(holder.begin(), holder.end(), 0);
  for (int k = 1; k <= n; ++k) {
    const int position = rowPosition[static_cast<std::size_t>(k)];
    if (position >= 1 && position <= n) holder[static_cast<std::size_t>(position)] = static_cast<std::int16_t>(k);
  }

  // Factorisation P A = L U, column by column.
  for (int i = 1; i <= n - 1; ++i) {
    // Pivot search over the listed rows below: the largest magnitude, the
    // upper row on ties (the order of a scan down the column).
    int pivotRow = i;
    Real best = assembledMagnitude(i, i);
    for (std::int16_t buffer : pattern.buffersIn[static_cast<std::size_t>(i)]) {
      const int r = pattern.positionOf[static_cast<std::size_t>(buffer)];
      if (r <= i) continue;
      const Real candidate = assembledMagnitude(r, i);
      if (candidate > best || (candidate == best && pivotRow != i && r < pivotRow)) {
        best = candidate;
        pivotRow = r;
      }
    }
    // A scaled pivot that fails gives way to the largest scaled candidate.
    if (scaled && !usable(A.at(pivotRow, i), threshold)) {
      pivotRow = i;
      Real largest = magnitude(A.at(i, i));
      for (std::int16_t buffer : pattern.buffersIn[static_cast<std::size_t>(i)]) {
        const int r = pattern.positionOf[static_cast<std::size_t>(buffer)];
        if (r <= i) continue;
        const Real candidate = magnitude(A.at(r, i));
        if (candidate > largest || (candidate == largest && pivotRow != i && r < pivotRow)) {
          largest = candidate;
          pivotRow = r;
        }
      }
    }
    // Row exchange by references; C keeps its order (read through rowPosition).
    if (pivotRow != i) {
      s.determinant = {-s.determinant.re, -s.determinant.im};
      exchangeRows(s.A, i, pivotRow);
      exchangeRows(s.B, i, pivotRow);
      pattern.exchange(i, pivotRow);
      if (scaled) {
        std::swap(s.rowExponent[static_cast<std::size_t>(i)], s.rowExponent[static_cast<std::size_t>(pivotRow)]);
      }
      const int atI = holder[static_cast<std::size_t>(i)], atPivot = holder[static_cast<std::size_t>(pivotRow)];
      if (atI != 0) rowPosition[static_cast<std::size_t>(atI)] = static_cast<std::int16_t>(pivotRow);
      if (atPivot != 0) rowPosition[static_cast<std::size_t>(atPivot)] = static_cast<std::int16_t>(i);
      std::swap(holder[static_cast<std::size_t>(i)], holder[static_cast<std::size_t>(pivotRow)]);
    }
    // Threshold test: equality passes.
    const Complex pivot = A.at(i, i);
    if (!usable(pivot, threshold)) {
      noteFailure(s, rowPosition, i, scaled);
      return false;
    }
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
      for (int index = 0; index < nonZeroCount; ++index) {
        const int k = s.pivotColumns[static_cast<std::size_t>(index)];
        const Real productRe = f.re * pivotRe[k] - f.im * pivotIm[k];
        const Real productIm = f.re * pivotIm[k] + f.im * pivotRe[k];
        rowRe[k] = rowRe[k] - productRe;
        rowIm[k] = rowIm[k] - productIm;
        pattern.addBuffer(buffer, k);
      }
    }
  }

  // The last pivot: scaled, it is tested like the others; as assembled, the determinant stands for it.
  if (scaled && n >= 1 && !usable(A.at(n, n), threshold)) {
    noteFailure(s, rowPosition, n, scaled);
    return false;
  }
  // Determinant: the product of the diagonal of L, its size in the exponent.
  for (int i = 1; i <= n; ++i) {
    s.determinant = complexMultiply(s.determinant, A.at(i, i));
    renormalise(s);
  }
  settleDeterminant(s);
  if (!scaled && (isExactZero(s.determinant) || magnitude(determinantValue(s)) < threshold)) {
    noteFailure(s, rowPosition, n, scaled);
    return false;
  }

  if (n < 1) return true;  // no equation: nothing to substitute

  // Substitutions for every right-hand side at once, each sum over the
  // listed entries in increasing order (the unlisted ones are exact zeros,
  // whose products a scan skips too).
  pattern.sortForSubstitution();
  std::array<Complex, maxRightHandSides + 1> sumB{};
  std::array<Complex, maxRightHandSides + 1> sumC{};
  auto accumulate = [&](std::array<Complex, maxRightHandSides + 1>& sum, Complex factor, const ComplexMatrix& X,
                        int row) {
    if (isExactZero(factor)) return;
    const Real* xRe = X.re[row];
    const Real* xIm = X.im[row];
    for (int j = 1; j <= m; ++j) {
      Complex product = complexMultiply(factor, {xRe[j], xIm[j]});
      sum[static_cast<std::size_t>(j)].re += product.re;
      sum[static_cast<std::size_t>(j)].im += product.im;
    }
  };
  auto clearSums = [&] {
    for (int j = 1; j <= m; ++j) {
      sumB[static_cast<std::size_t>(j)] = {0, 0};
      sumC[static_cast<std::size_t>(j)] = {0, 0};
    }
  };

  // Forward: B with L, C with U^T (unit diagonal).
  for (int j = 1; j <= m; ++j) B.set(1, j, complexDivide(B.at(1, j), A.at(1, 1)));
  for (int row = 2; row <= n; ++row) {
    clearSums();
    for (std::int16_t k : pattern.columnsAt[static_cast<std::size_t>(row)]) {
      if (k >= row) break;
      accumulate(sumB, A.at(row, k), B, k);
    }
    for (std::int16_t k : pattern.positionsIn[static_cast<std::size_t>(row)]) {
      if (k >= row) break;
      accumulate(sumC, A.at(k, row), C, k);
    }
    const Complex diagonal = A.at(row, row);
    for (int j = 1; j <= m; ++j) {
      Complex b = B.at(row, j);
      Complex sb = sumB[static_cast<std::size_t>(j)];
      B.set(row, j, complexDivide({b.re - sb.re, b.im - sb.im}, diagonal));
      Complex c = C.at(row, j);
      Complex sc = sumC[static_cast<std::size_t>(j)];
      C.set(row, j, {c.re - sc.re, c.im - sc.im});
    }
  }
  // Backward: B with U (unit diagonal), C with L^T.
  for (int j = 1; j <= m; ++j) C.set(n, j, complexDivide(C.at(n, j), A.at(n, n)));
  for (int row = n - 1; row >= 1; --row) {
    clearSums();
    for (std::int16_t k : pattern.columnsAt[static_cast<std::size_t>(row)]) {
      if (k > row) accumulate(sumB, A.at(row, k), B, k);
    }
    for (std::int16_t k : pattern.positionsIn[static_cast<std::size_t>(row)]) {
      if (k > row) accumulate(sumC, A.at(k, row), C, k);
    }
    const Complex diagonal = A.at(row, row);
    for (int j = 1; j <= m; ++j) {
      Complex c = C.at(row, j);
      Complex sc = sumC[static_cast<std::size_t>(j)];
      C.set(row, j, complexDivide({c.re - sc.re, c.im - sc.im}, diagonal));
      Complex b = B.at(row, j);
      Complex sb = sumB[static_cast<std::size_t>(j)];
      B.set(row, j, {b.re - sb.re, b.im - sb.im});
    }
  }
  return true;
}

}  // namespace
