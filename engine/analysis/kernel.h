#pragma once
// The linear system of an analysis: its matrices, counted in a budget, and
// the pieces of its solution that do not depend on how the factorisation
// visits the entries (the scaling by powers of two, the determinant's
// exponent, the note of a failed pivot). The factorisation itself, one LU
// with row pivoting that gives the determinant, the solutions of A x = b for
// every phase (normal network) and of A^T y = c (adjoint network), is
// solveSparse. The matrices exist only during an analysis.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "engine/analysis/complex.h"
#include "engine/build.h"
#include "engine/memory.h"

inline constexpr int maxSystemEquations = 400;
inline constexpr int maxRightHandSides = 16;
// Entries of rowPosition and of the identity order: 0 to 400.
inline constexpr int rowPositionSize = maxSystemEquations + 1;

// Sizes of the original number types and of a row reference: every memory
// figure counts these, so the small heaps run out where they always did.
inline constexpr int realBytes = buildVariant == Variant::Kolps ? 6 : 10;
inline constexpr int storedRealBytes = buildVariant == Variant::Kolps ? 6 : 8;
inline constexpr int rowReferenceBytes = 4;

// A matrix of Real held as row references: exchanging two rows exchanges two
// pointers. Row 0 and column 0 exist; they absorb what belongs to ground.
struct RealMatrix {
  // Zeroed pages from the system, touched only where entries are written:
  // the analysis keeps A's entries in its SparsePattern, so A's pages stay
  // untouched there.
  struct Release {
    void operator()(Real* block) const { std::free(block); }
  };
  std::unique_ptr<Real, Release> entries;
  std::vector<Real*> rows;  // empty when the matrix is not obtained
  std::int64_t obtainedBytes = 0;

  Real* operator[](int r) { return rows[static_cast<std::size_t>(r)]; }
  const Real* operator[](int r) const { return rows[static_cast<std::size_t>(r)]; }
};

struct ComplexMatrix {
  RealMatrix re, im;
  Complex at(int r, int c) const { return {re[r][c], im[r][c]}; }
  void set(int r, int c, Complex x) {
    re[r][c] = x.re;
    im[r][c] = x.im;
  }
};

// std::fmax(a, b), std::ilogb(x) and std::ldexp(1, e) as the solver needs
// them, inline: the same values without the library calls of the extended
// type. largerOf keeps a on ties (equal magnitudes differ at most in the
// sign of a zero, which no caller tells apart) and lets a NaN give way.
inline Real largerOf(Real a, Real b) { return (std::isgreaterequal(a, b) || std::isnan(b)) ? a : b; }
inline int binaryExponent(Real x) {
  if constexpr (std::numeric_limits<Real>::digits == 64) {
    std::uint16_t top = 0;
    std::memcpy(&top, reinterpret_cast<const unsigned char*>(&x) + 8, 2);
    const int biased = top & 0x7fff;
    if (biased != 0 && biased != 0x7fff) return biased - 16383;  // normal
  } else if constexpr (std::numeric_limits<Real>::digits == 53) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, 8);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    if (biased != 0 && biased != 0x7ff) return biased - 1023;
  }
  return std::ilogb(x);
}
inline Real powerOfTwo(int e) {
  if constexpr (std::numeric_limits<Real>::digits == 64) {
    if (e > -16383 && e < 16384) {
      Real x = 0;
      const std::uint64_t mantissa = std::uint64_t{1} << 63;
      const auto top = static_cast<std::uint16_t>(e + 16383);
      std::memcpy(&x, &mantissa, 8);
      std::memcpy(reinterpret_cast<unsigned char*>(&x) + 8, &top, 2);
      return x;
    }
  } else if constexpr (std::numeric_limits<Real>::digits == 53) {
    if (e > -1023 && e < 1024) {
      const std::uint64_t bits = static_cast<std::uint64_t>(e + 1023) << 52;
      Real x = 0;
      std::memcpy(&x, &bits, 8);
      return x;
    }
  }
  return std::ldexp(Real{1}, e);
}

// x times 2^e; x itself when e is 0 (what ldexp gives then, without the call).
inline Real timesPowerOfTwo(Real x, int e) { return e == 0 ? x : std::ldexp(x, e); }

struct LinearSystem {
  // The matrices are counted in this budget for the system's life.
  explicit LinearSystem(MemoryBudget& budget) : memory(budget) {}

  std::int16_t n = 0;  // equations and unknowns
  std::int16_t m = 0;  // right-hand sides
  ComplexMatrix A;     // a dense assembly's matrix (the solve keeps its entries in a SparsePattern)
  ComplexMatrix B;     // right-hand sides of A x = b, then the solutions
  ComplexMatrix C;     // right-hand sides of A^T y = c, then the solutions in factorised row order
  // det A = determinant * 2^determinantExponent. The exponent moves only when
  // the product leaves [2^-256, 2^256], so a determinant of ordinary size is
  // the plain product with exponent 0, and none underflows or overflows.
  Complex determinant{1, 0};
  int determinantExponent = 0;
  // The elimination step (column) whose pivot failed in the last solve, 0
  // when none did; the equation (as assembled) in the pivot's row then; and
  // whether that column was empty as assembled (equilibrated solves only).
  int failedColumn = 0;
  int failedEquation = 0;
  bool failedColumnEmpty = false;
  // Work areas: columns of the pivot row that are not exactly zero; the
  // powers of two of the equilibration for every row position (they follow
  // the row exchanges) and every column.
  std::vector<std::int16_t> pivotColumns;
  std::vector<int> rowExponent;
  std::vector<int> columnExponent;
  std::vector<char> emptyColumn;
  // 2^rowExponent (during the sparse equilibration, then 2^-rowExponent,
  // following the rows) and 2^columnExponent when they are moderate powers,
  // else 0.
  std::vector<Real> rowFactor;
  std::vector<Real> columnFactor;
  // What the matrices hold of the system's budget.
  MemoryReservation memory;
  // Kept from one analysis to the next for the points solved side by side:
  // the systems of the other threads (their matrices obtained for an
  // analysis only) and the points' samples before the records get them.
  std::vector<std::unique_ptr<LinearSystem>> helpers;
  std::vector<StoredReal> sideSamples;
};

// Obtains A (re, im), B (re, im), C (re, im) in this order from the system's
// budget, each as its row array and then rows 0 to n. On a failure the matrix
// being built gives back what it obtained and false is returned at once; the
// matrices completed before it are kept. Entries are not cleared.
bool allocateSystem(LinearSystem& system, int n, int m);
// The same without A, for a system whose matrix lives in a SparsePattern.
bool allocateSolutions(LinearSystem& system, int n, int m);
// Gives back every matrix obtained by the last allocateSystem (and the
// helpers' matrices).
void releaseSystem(LinearSystem& system);

// det A as one Real: 0 or infinite when it lies outside the type's range.
Complex determinantValue(const LinearSystem& system);

// Pieces of the solve that any order of visiting the entries shares.
// Entries from..to of a row (real and imaginary parts) times 2^e, exactly
// as std::ldexp gives them.
void scaleEntries(Real* re, Real* im, int from, int to, int e);
// The power of two that brings a largest magnitude into [1, 2); 0 for an
// empty row or column (largest 0).
int scaleExponent(Real largest);
// Back from the scaled system: x = D_c x^, y = D_r y^ (C is in factorised
// row order, and the row exponents followed the rows there), and
// det A = det A^ / (det D_r det D_c); then settleDeterminant.
void restoreScale(LinearSystem& system);
// Keeps the determinant's mantissa within [2^-256, 2^256] by moving powers
// of two into its exponent, which is exact.
void renormalise(LinearSystem& system);
// A determinant of ordinary size (2^-256 to 2^256) is held as its plain
// value with exponent 0; a larger or smaller one keeps its mantissa there.
void settleDeterminant(LinearSystem& system);
// Notes a failed pivot at step i: failedColumn, the equation now in row i,
// and (scaled) whether the column was empty as assembled.
void noteFailure(LinearSystem& system, std::span<std::int16_t> rowPosition, int i, bool scaled);
