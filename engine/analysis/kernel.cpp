#include "engine/analysis/kernel.h"

#include <cmath>
#include <limits>
#include <utility>

#include "engine/analysis/solver_steps.h"

namespace {

// Only a block strictly smaller than the largest free one is obtained.
bool obtainBlock(RealMatrix& matrix, std::int64_t bytes, MemoryReservation& memory) {
  if (memory.budget().largestFree() <= bytes || !memory.obtain(bytes)) return false;
  matrix.obtainedBytes += bytes;
  return true;
}

void releaseMatrix(RealMatrix& matrix, MemoryReservation& memory) {
  memory.release(matrix.obtainedBytes);
  matrix.obtainedBytes = 0;
  matrix.rows.clear();
  matrix.rows.shrink_to_fit();
  matrix.entries.reset();
}

bool obtainMatrix(RealMatrix& matrix, int rowCount, int columnCount, MemoryReservation& memory) {
  releaseMatrix(matrix, memory);
  bool complete = obtainBlock(matrix, std::int64_t{rowCount} * rowReferenceBytes, memory);
  for (int r = 0; complete && r < rowCount; ++r) {
    complete = obtainBlock(matrix, std::int64_t{columnCount} * realBytes, memory);
  }
  if (!complete) {
    releaseMatrix(matrix, memory);
    return false;
  }
  // All bits zero is 0 in every Real type; the pages come from the system
  // untouched until an entry on them is written.
  const std::size_t count = static_cast<std::size_t>(rowCount) * static_cast<std::size_t>(columnCount);
  matrix.entries.reset(static_cast<Real*>(std::calloc(count == 0 ? 1 : count, sizeof(Real))));
  if (matrix.entries == nullptr) {
    releaseMatrix(matrix, memory);
    return false;
  }
  matrix.rows.resize(static_cast<std::size_t>(rowCount));
  for (int r = 0; r < rowCount; ++r) {
    matrix.rows[static_cast<std::size_t>(r)] = matrix.entries.get() + static_cast<std::size_t>(r) * static_cast<std::size_t>(columnCount);
  }
  return true;
}

using solver_steps::usable;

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

}  // namespace

void scaleEntries(Real* re, Real* im, int from, int to, int e) {
  if (e == 0) return;
  // A normal power of two multiplies exactly: one ldexp for the row.
  if (e > std::numeric_limits<Real>::min_exponent && e < std::numeric_limits<Real>::max_exponent - 1) {
    const Real factor = powerOfTwo(e);
    for (int k = from; k <= to; ++k) {
      re[k] *= factor;
      im[k] *= factor;
    }
    return;
  }
  for (int k = from; k <= to; ++k) {
    re[k] = std::ldexp(re[k], e);
    im[k] = std::ldexp(im[k], e);
  }
}

void renormalise(LinearSystem& s) {
  const Real largest = largerOf(std::fabs(s.determinant.re), std::fabs(s.determinant.im));
  if (largest == 0 || !std::isfinite(largest)) return;
  const int e = binaryExponent(largest);
  if (e >= -256 && e <= 256) return;
  s.determinant = {std::ldexp(s.determinant.re, -e), std::ldexp(s.determinant.im, -e)};
  s.determinantExponent += e;
}

void settleDeterminant(LinearSystem& s) {
  const Real largest = largerOf(std::fabs(s.determinant.re), std::fabs(s.determinant.im));
  if (largest == 0 || !std::isfinite(largest)) {
    s.determinantExponent = 0;
    return;
  }
  const int e = binaryExponent(largest) + s.determinantExponent;
  if (e < -256 || e > 256) {
    renormalise(s);
    return;
  }
  s.determinant = {std::ldexp(s.determinant.re, s.determinantExponent),
                   std::ldexp(s.determinant.im, s.determinantExponent)};
  s.determinantExponent = 0;
}

int scaleExponent(Real largest) {
  if (largest == 0 || !std::isfinite(largest)) return 0;
  return -binaryExponent(largest);
}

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

void restoreScale(LinearSystem& s) {
  const int n = s.n;
  const int m = s.m;
  long long total = 0;
  for (int k = 1; k <= n; ++k) {
    const int colE = s.columnExponent[static_cast<std::size_t>(k)];
    const int rowE = s.rowExponent[static_cast<std::size_t>(k)];
    total += colE + rowE;
    scaleEntries(s.B.re[k], s.B.im[k], 1, m, colE);
    scaleEntries(s.C.re[k], s.C.im[k], 1, m, rowE);
  }
  s.determinantExponent -= static_cast<int>(total);
  settleDeterminant(s);
}

void noteFailure(LinearSystem& s, std::span<std::int16_t> rowPosition, int i, bool scaled) {
  s.failedColumn = i;
  s.failedEquation = 0;
  for (int k = 1; k <= s.n; ++k) {
    if (rowPosition[static_cast<std::size_t>(k)] == i) s.failedEquation = k;
  }
  s.failedColumnEmpty = scaled && s.emptyColumn[static_cast<std::size_t>(i)] != 0;
}

namespace {
// P A = L U and the determinant, or false at the pivot that fails. scaled:
// the matrices were equilibrated, so the threshold applies to every pivot as
// it stands, while the choice follows the magnitudes as assembled.
bool factorise(LinearSystem& s, Real threshold, std::span<std::int16_t> rowPosition, bool scaled);
// With the factors in A: B's columns solve A x = b, C's the transposed system.
void substitute(LinearSystem& s);

bool factorAndSolve(LinearSystem& s, Real threshold, std::span<std::int16_t> rowPosition, bool scaled) {
  if (!factorise(s, threshold, rowPosition, scaled)) return false;
  substitute(s);
  return true;
}
}  // namespace

Complex determinantValue(const LinearSystem& system) {
  return {std::ldexp(system.determinant.re, system.determinantExponent),
          std::ldexp(system.determinant.im, system.determinantExponent)};
}

bool solveSystem(LinearSystem& s, Real threshold, std::span<std::int16_t> rowPosition) {
  return factorAndSolve(s, threshold, rowPosition, false);
}

bool solveEquilibrated(LinearSystem& s, Real threshold, std::span<std::int16_t> rowPosition) {
  equilibrate(s);
  if (!factorAndSolve(s, threshold, rowPosition, true)) return false;
  restoreScale(s);
  return true;
}

bool allocateSystem(LinearSystem& s, int n, int m) {
  s.n = static_cast<std::int16_t>(n);
  s.m = static_cast<std::int16_t>(m);
  RealMatrix* order[] = {&s.A.re, &s.A.im, &s.B.re, &s.B.im, &s.C.re, &s.C.im};
  for (int index = 0; index < 6; ++index) {
    int columns = index < 2 ? n + 1 : m + 1;
    if (!obtainMatrix(*order[index], n + 1, columns, s.memory)) return false;
  }
  s.pivotColumns.assign(static_cast<std::size_t>(n) + 1, 0);
  s.rowExponent.assign(static_cast<std::size_t>(n) + 1, 0);
  s.columnExponent.assign(static_cast<std::size_t>(n) + 1, 0);
  s.emptyColumn.assign(static_cast<std::size_t>(n) + 1, 0);
  s.rowFactor.assign(static_cast<std::size_t>(n) + 1, 1);
  s.columnFactor.assign(static_cast<std::size_t>(n) + 1, 1);
  return true;
}

void releaseSystem(LinearSystem& s) {
  for (RealMatrix* matrix : {&s.A.re, &s.A.im, &s.B.re, &s.B.im, &s.C.re, &s.C.im}) releaseMatrix(*matrix, s.memory);
  s.pivotColumns.clear();
  s.rowExponent.clear();
  s.columnExponent.clear();
  s.emptyColumn.clear();
  s.rowFactor.clear();
  s.columnFactor.clear();
}

namespace {

bool factorise(LinearSystem& s, Real threshold, std::span<std::int16_t> rowPosition, bool scaled) {
  const int n = s.n;
  ComplexMatrix& A = s.A;
  const bool skip = s.skipZeros;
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
      solver_steps::exchangePivotRows(s, i, pivotRow, scaled);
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
      solver_steps::eliminateListed(rowRe, rowIm, pivotRe, pivotIm, f, s.pivotColumns, nonZeroCount, [](int) {});
    }
  }

  // The last pivot (scaled) and the determinant: the product of the diagonal of L.
  return solver_steps::finishDeterminant(s, threshold, rowPosition, scaled, [&A](int r, int c) { return A.at(r, c); });
}

void substitute(LinearSystem& s) {
  const int n = s.n;
  if (n < 1) return;  // no equation: nothing to substitute
  solver_steps::Substitution sums(s, s.skipZeros);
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

}  // namespace
