/*
 * Supports the solver around its factorisation: it obtains and returns the system's matrices,
 * undoes the power-of-two scaling and keeps the determinant in range. Allocation charges each
 * matrix to the budget before real storage is requested, and sets the scaling work areas to
 * neutral values. After a scaled solve, restoreScale brings both solution sets back and corrects
 * the determinant's exponent, then settleDeterminant chooses between the plain value and the split
 * form. The failure fields stay readable after releaseSystem, which leaves them alone.
 */
#include "engine/analysis/kernel.h"

#include <cmath>
#include <limits>
#include <utility>

namespace {

// Only a block strictly smaller than the largest free one is obtained.
bool obtainBlock(RealMatrix& matrix, std::int64_t bytes, MemoryReservation& memory) {
  if (memory.budget().largestFree() <= bytes || !memory.obtain(bytes)) return false;
  // Counted only once granted, so a matrix abandoned halfway gives back exactly what it took.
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
  // Each row is reserved separately and must fit the largest free block by itself. With n = 3 and
  // m = 2, B.re takes 16 bytes of references, then four blocks of 3 * realBytes. The real storage
  // below is one block regardless.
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
  // calloc may return null for a size of zero, which would pass for a failure; hence at least one
  // element.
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
  // Mantissa and exponent move by opposite amounts, so the value stays: 2^300 with exponent 0
  // becomes 1 with exponent 300.
  s.determinant = {std::ldexp(s.determinant.re, -e), std::ldexp(s.determinant.im, -e)};
  s.determinantExponent += e;
}

void settleDeterminant(LinearSystem& s) {
  const Real largest = largerOf(std::fabs(s.determinant.re), std::fabs(s.determinant.im));
  if (largest == 0 || !std::isfinite(largest)) {
    s.determinantExponent = 0;
    return;
  }
  // The exponent of the whole value decides: mantissa 2^200 with exponent -150 folds into a plain
  // 2^50, while 2^200 with exponent 100 stays split, as 2^300 is out of range.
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
  // For a largest magnitude of 6 the exponent is 2, so -2 is returned and 6 scales to 1.5.
  return -binaryExponent(largest);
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
  // The scaled determinant carries a factor of 2^total, so total is subtracted: row exponents -3
  // and 1 with column exponents 0 and -1 sum to -3, which raises the exponent by 3.
  s.determinantExponent -= static_cast<int>(total);
  settleDeterminant(s);
}

void noteFailure(LinearSystem& s, std::span<std::int16_t> rowPosition, int i, bool scaled) {
  s.failedColumn = i;
  s.failedEquation = 0;
  for (int k = 1; k <= s.n; ++k) {
    // rowPosition is indexed by equation and holds its current row, so the search inverts it;
    // without a match failedEquation stays 0.
    if (rowPosition[static_cast<std::size_t>(k)] == i) s.failedEquation = k;
  }
  s.failedColumnEmpty = scaled && s.emptyColumn[static_cast<std::size_t>(i)] != 0;
}

Complex determinantValue(const LinearSystem& system) {
  return {std::ldexp(system.determinant.re, system.determinantExponent),
          std::ldexp(system.determinant.im, system.determinantExponent)};
}

namespace {

bool obtainSystem(LinearSystem& s, int n, int m, bool withMatrix) {
  s.n = static_cast<std::int16_t>(n);
  s.m = static_cast<std::int16_t>(m);
  RealMatrix* order[] = {&s.A.re, &s.A.im, &s.B.re, &s.B.im, &s.C.re, &s.C.im};
  // Starting at 2 skips both parts of A. A failure returns before the work areas below are sized,
  // so the caller must not solve with the system then.
  for (int index = withMatrix ? 0 : 2; index < 6; ++index) {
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

}  // namespace

bool allocateSystem(LinearSystem& s, int n, int m) { return obtainSystem(s, n, m, true); }
bool allocateSolutions(LinearSystem& s, int n, int m) { return obtainSystem(s, n, m, false); }

void releaseSystem(LinearSystem& s) {
  for (RealMatrix* matrix : {&s.A.re, &s.A.im, &s.B.re, &s.B.im, &s.C.re, &s.C.im}) releaseMatrix(*matrix, s.memory);
  for (auto& helper : s.helpers) releaseSystem(*helper);
  s.pivotColumns.clear();
  s.rowExponent.clear();
  s.columnExponent.clear();
  s.emptyColumn.clear();
  s.rowFactor.clear();
  s.columnFactor.clear();
}

