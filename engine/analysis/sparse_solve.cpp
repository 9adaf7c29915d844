#include "engine/analysis/sparse_solve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "engine/analysis/solver_steps.h"

namespace {

using solver_steps::usable;

// The rows, then the columns of the scaled rows, to a largest magnitude in
// [1, 2), over the listed entries only (every other one is an exact 0); B's
// rows take their row's factor, C's rows (one per unknown) their column's.
void equilibrateListed(LinearSystem& s, SparsePattern& pattern) {
  const int n = s.n;
  auto bufferAtPosition = [&](int r) { return static_cast<int>(pattern.bufferAt[static_cast<std::size_t>(r)]); };
  // Powers of two this moderate multiply exactly, and so do their products.
  constexpr int moderate = std::numeric_limits<Real>::max_exponent / 2 - 2;
  auto isModerate = [](int e) { return e > -moderate && e < moderate; };
  std::vector<Real>& rowFactors = s.rowFactor;
  for (int r = 1; r <= n; ++r) {
    const int buffer = bufferAtPosition(r);
    Real largest = 0;
    for (std::int16_t c : pattern.columnsOf[static_cast<std::size_t>(buffer)])
      largest = largerOf(largest, magnitude(pattern.at(buffer, c)));
    const int e = scaleExponent(largest);
    s.rowExponent[static_cast<std::size_t>(r)] = e;
    rowFactors[static_cast<std::size_t>(r)] = isModerate(e) ? powerOfTwo(e) : 0;
  }
  for (int c = 1; c <= n; ++c) {
    Real largest = 0;
    for (std::int16_t buffer : pattern.buffersIn[static_cast<std::size_t>(c)]) {
      const int r = pattern.positionOf[static_cast<std::size_t>(buffer)];
      const Real factor = rowFactors[static_cast<std::size_t>(r)];
      const Real size = magnitude(pattern.at(buffer, c));
      largest = largerOf(largest, factor != 0 ? size * factor
                                               : std::ldexp(size, s.rowExponent[static_cast<std::size_t>(r)]));
    }
    const int e = scaleExponent(largest);
    s.columnExponent[static_cast<std::size_t>(c)] = e;
    s.columnFactor[static_cast<std::size_t>(c)] = isModerate(e) ? powerOfTwo(e) : 0;
    s.emptyColumn[static_cast<std::size_t>(c)] = largest == 0;
  }
  for (int r = 1; r <= n; ++r) {
    const int buffer = bufferAtPosition(r);
    const int rowE = s.rowExponent[static_cast<std::size_t>(r)];
    const Real rowFactor = rowFactors[static_cast<std::size_t>(r)];
    for (std::int16_t c : pattern.columnsOf[static_cast<std::size_t>(buffer)]) {
      Complex& x = pattern.at(buffer, c);
      const Real factor = rowFactor * s.columnFactor[static_cast<std::size_t>(c)];
      if (factor != 0) {
        x.re *= factor;
        x.im *= factor;
      } else {
        const int e = rowE + s.columnExponent[static_cast<std::size_t>(c)];
        x.re = std::ldexp(x.re, e);
        x.im = std::ldexp(x.im, e);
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
// With the factors in the pattern's entries: the substitutions over them.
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
      if (const Complex x = s.A.at(r, c); !isExactZero(x)) pattern.entryOfBuffer(r, c) = x;
}

Complex sparseEntry(const SparsePattern& pattern, int position, int column) {
  return pattern.valueAt(position, column);
}

bool solveSparse(LinearSystem& s, SparsePattern& pattern, Real threshold, std::span<std::int16_t> rowPosition) {
  if (pattern.n != s.n) patternOfMatrix(s, pattern);  // not kept for this system: found by a scan
  return factorAndSolveSparse(s, pattern, threshold, rowPosition, false);
}

bool solveSparseEquilibrated(LinearSystem& s, SparsePattern& pattern, Real threshold,
                             std::span<std::int16_t> rowPosition) {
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
  solver_steps::startOutcome(s);
  auto entry = [&pattern](int r, int c) { return pattern.valueAt(r, c); };
  // A candidate's magnitude as assembled: the scaled one without its row's factor.
  auto assembledMagnitude = [&](int r, int i) {
    const Real scaledMagnitude = magnitude(entry(r, i));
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

  auto scaledMagnitude = [&](int r, int i) { return magnitude(entry(r, i)); };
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
    if (scaled && !usable(entry(pivotRow, i), threshold)) pivotRow = largestAtOrBelow(i, scaledMagnitude);
    // Row exchange by buffers; C keeps its order (read through rowPosition).
    if (pivotRow != i) {
      s.determinant = {-s.determinant.re, -s.determinant.im};
      solver_steps::exchangeRows(s.B, i, pivotRow);
      pattern.exchange(i, pivotRow);
      if (scaled) {
        std::swap(s.rowExponent[static_cast<std::size_t>(i)], s.rowExponent[static_cast<std::size_t>(pivotRow)]);
        std::swap(s.rowFactor[static_cast<std::size_t>(i)], s.rowFactor[static_cast<std::size_t>(pivotRow)]);
      }
      const int atI = holder[static_cast<std::size_t>(i)], atPivot = holder[static_cast<std::size_t>(pivotRow)];
      if (atI != 0) rowPosition[static_cast<std::size_t>(atI)] = static_cast<std::int16_t>(pivotRow);
      if (atPivot != 0) rowPosition[static_cast<std::size_t>(atPivot)] = static_cast<std::int16_t>(i);
      std::swap(holder[static_cast<std::size_t>(i)], holder[static_cast<std::size_t>(pivotRow)]);
    }
    // Threshold test: equality passes.
    const Complex pivot = entry(i, i);
    if (solver_steps::pivotFails(s, pivot, threshold, rowPosition, i, scaled)) return false;
    // Scale the pivot row right of the diagonal. A zero divided by the
    // pivot stays an exact 0 unless the divisor's squared modulus is not a
    // positive finite number: then every entry is divided, as a scan would.
    const int pivotBuffer = pattern.bufferAt[static_cast<std::size_t>(i)];
    const Real divisor = pivot.re * pivot.re + pivot.im * pivot.im;
    const bool ordinaryDivisor = divisor > 0 && std::isfinite(divisor);
    if (!ordinaryDivisor) {
      for (int k = i + 1; k <= n; ++k) pattern.addBuffer(pivotBuffer, k);
    }
    int nonZeroCount = 0;
    for (std::int16_t k : pattern.columnsOf[static_cast<std::size_t>(pivotBuffer)]) {
      if (k <= i) continue;
      Complex& x = pattern.at(pivotBuffer, k);
      // A listed zero (an entry other points filled in) divided so gives +0 + 0j.
      if (ordinaryDivisor && isExactZero(x)) {
        x = {0, 0};
        continue;
      }
      x = complexDivide(x, pivot);
      if (!isExactZero(x)) {
        s.pivotColumns[static_cast<std::size_t>(nonZeroCount)] = k;
        pattern.pivotValues[static_cast<std::size_t>(nonZeroCount++)] = x;
      }
    }
    // Eliminate in the listed rows below; their entry in column i stays as
    // the entry of L. Each row is independent of the others, and each entry
    // of the others in it, so their order does not matter; the fill-in is
    // listed. Row r -= f * pivot row over the pivot row's entries that are
    // not exactly zero (a zero gives an exact 0 product, which leaves the
    // entry as it is): complexMultiply's product without its zero test, in
    // the same order of operations.
    for (std::int16_t buffer : pattern.buffersIn[static_cast<std::size_t>(i)]) {
      const int r = pattern.positionOf[static_cast<std::size_t>(buffer)];
      if (r <= i) continue;
      const Complex f = pattern.at(buffer, i);
      if (isExactZero(f)) continue;
      for (int index = 0; index < nonZeroCount; ++index) {
        const int k = s.pivotColumns[static_cast<std::size_t>(index)];
        const Complex p = pattern.pivotValues[static_cast<std::size_t>(index)];
        const Real productRe = f.re * p.re - f.im * p.im;
        const Real productIm = f.re * p.im + f.im * p.re;
        Complex& x = pattern.entryOfBuffer(buffer, k);
        x.re = x.re - productRe;
        x.im = x.im - productIm;
      }
    }
  }

  // The last pivot (scaled) and the determinant: the product of the diagonal of L.
  return solver_steps::finishDeterminant(s, threshold, rowPosition, scaled, entry);
}

// The list of the non-zero factors (index, value) that entries(row, add) adds for every row.
template <class Entries>
void gatherFactors(FactorList& list, int n, Entries entries) {
  list.start.resize(static_cast<std::size_t>(n) + 2);
  list.index.clear();
  list.value.clear();
  for (int row = 1; row <= n; ++row) {
    list.start[static_cast<std::size_t>(row)] = static_cast<int>(list.index.size());
    entries(row, [&list](int k, Complex factor) {
      // An exact-zero factor adds nothing (every product would be an exact 0).
      if (isExactZero(factor)) return;
      list.index.push_back(static_cast<std::int16_t>(k));
      list.value.push_back(factor);
    });
  }
  list.start[static_cast<std::size_t>(n) + 1] = static_cast<int>(list.index.size());
}

// complexDivide by one diagonal entry for all right-hand sides: its squared
// modulus once, and no divisions for an exact-zero dividend, whose quotient
// is +0 + 0j whenever that modulus is positive (infinity included).
struct Divisor {
  explicit Divisor(Complex y) : conjugate{y.re, -y.im}, squared(y.re * y.re + y.im * y.im) {}
  Complex conjugate;
  Real squared;
  Complex divide(Complex x) const {
    if (isExactZero(x) && squared > 0) return {0, 0};
    const Complex t = complexMultiply(x, conjugate);
    return {t.re / squared, t.im / squared};
  }
};

// Whether a Real is exactly zero (either sign), from its bits: cheaper than
// the comparisons on the extended type. A zero has an all-zero exponent
// and mantissa; no arithmetic gives the extended format's other encodings
// with a zero mantissa.
inline bool zeroBits(const Real& x) {
  if constexpr (sizeof(Real) > 8) {
    std::uint64_t mantissa = 0;
    std::uint16_t exponent = 0;
    std::memcpy(&mantissa, &x, 8);
    std::memcpy(&exponent, reinterpret_cast<const unsigned char*>(&x) + 8, 2);
    return mantissa == 0 && (exponent & 0x7fff) == 0;
  } else {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, 8);
    return (bits << 1) == 0;
  }
}

// complexMultiply(f, x) for a factor f that is not exactly zero.
inline Complex productOfFactor(Complex f, Complex x) {
  if (zeroBits(x.re) && zeroBits(x.im)) return {0, 0};
  return {f.re * x.re - f.im * x.im, f.re * x.im + f.im * x.re};
}

// The sum of a row's products with column j of x (m + 1 values per row
// position), in the list's order.
inline Complex sumOfRow(const FactorList& list, int row, const Complex* x, int stride, int j) {
  Complex sum{0, 0};
  const int end = list.start[static_cast<std::size_t>(row) + 1];
  for (int e = list.start[static_cast<std::size_t>(row)]; e < end; ++e) {
    const auto k = static_cast<std::size_t>(list.index[static_cast<std::size_t>(e)]);
    const Complex product =
        productOfFactor(list.value[static_cast<std::size_t>(e)], x[k * static_cast<std::size_t>(stride) + static_cast<std::size_t>(j)]);
    sum.re += product.re;
    sum.im += product.im;
  }
  return sum;
}

// The substitutions with each sum of a row taken for one right-hand side
// after the other: the products of a scan of the row, in its order
// (increasing index, exact zeros left out), so every solution has a scan's
// bits, while a sum stays in registers and the right-hand sides of a row,
// independent of each other, overlap.
void substituteListed(LinearSystem& s, SparsePattern& pattern) {
  const int n = s.n;
  const int m = s.m;
  if (n < 1) return;  // no equation: nothing to substitute

  pattern.sortForSubstitution();
  auto factor = [&pattern](int r, int c) { return pattern.valueAt(r, c); };
  auto columnsAt = [&](int row) -> const std::vector<std::int16_t>& { return pattern.columnsAt[static_cast<std::size_t>(row)]; };
  auto positionsIn = [&](int row) -> const std::vector<std::int16_t>& { return pattern.positionsIn[static_cast<std::size_t>(row)]; };
  gatherFactors(pattern.lowerByRows, n, [&](int row, auto add) {
    for (std::int16_t k : columnsAt(row)) {
      if (k >= row) break;
      add(k, factor(row, k));
    }
  });
  gatherFactors(pattern.upperByRows, n, [&](int row, auto add) {
    for (std::int16_t k : columnsAt(row))
      if (k > row) add(k, factor(row, k));
  });
  gatherFactors(pattern.upperByColumns, n, [&](int row, auto add) {
    for (std::int16_t k : positionsIn(row)) {
      if (k >= row) break;
      add(k, factor(k, row));
    }
  });
  gatherFactors(pattern.lowerByColumns, n, [&](int row, auto add) {
    for (std::int16_t k : positionsIn(row))
      if (k > row) add(k, factor(k, row));
  });

  const int stride = m + 1;
  std::vector<Complex>& work = pattern.column;
  work.resize(static_cast<std::size_t>(n + 1) * static_cast<std::size_t>(stride));
  Complex* x = work.data();
  auto entry = [x, stride](int row, int j) -> Complex& {
    return x[static_cast<std::size_t>(row) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(j)];
  };
  auto difference = [](Complex a, Complex b) { return Complex{a.re - b.re, a.im - b.im}; };
  auto load = [&](const ComplexMatrix& X) {
    for (int row = 1; row <= n; ++row)
      for (int j = 1; j <= m; ++j) entry(row, j) = X.at(row, j);
  };
  auto storeInto = [&](ComplexMatrix& X) {
    for (int row = 1; row <= n; ++row)
      for (int j = 1; j <= m; ++j) X.set(row, j, entry(row, j));
  };

  // A x = b: L forward, then U (unit diagonal) backward.
  load(s.B);
  const Divisor first(factor(1, 1));
  for (int j = 1; j <= m; ++j) entry(1, j) = first.divide(entry(1, j));
  for (int row = 2; row <= n; ++row) {
    const Divisor diagonal(factor(row, row));
    for (int j = 1; j <= m; ++j)
      entry(row, j) = diagonal.divide(difference(entry(row, j), sumOfRow(pattern.lowerByRows, row, x, stride, j)));
  }
  for (int row = n - 1; row >= 1; --row)
    for (int j = 1; j <= m; ++j)
      entry(row, j) = difference(entry(row, j), sumOfRow(pattern.upperByRows, row, x, stride, j));
  storeInto(s.B);

  // A^T y = c: U^T (unit diagonal) forward, then L^T backward.
  load(s.C);
  for (int row = 2; row <= n; ++row)
    for (int j = 1; j <= m; ++j)
      entry(row, j) = difference(entry(row, j), sumOfRow(pattern.upperByColumns, row, x, stride, j));
  const Divisor last(factor(n, n));
  for (int j = 1; j <= m; ++j) entry(n, j) = last.divide(entry(n, j));
  for (int row = n - 1; row >= 1; --row) {
    const Divisor diagonal(factor(row, row));
    for (int j = 1; j <= m; ++j)
      entry(row, j) = diagonal.divide(difference(entry(row, j), sumOfRow(pattern.lowerByColumns, row, x, stride, j)));
  }
  storeInto(s.C);
}

}  // namespace
