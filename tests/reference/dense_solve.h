#pragma once
// The reference the engine's solver is checked against: LU with row
// pivoting by scans of whole rows and columns of the dense matrix A of a
// LinearSystem (as the dense assembleSystem fills it). Part of the tests and
// the benchmarks only; the engine has one factorisation, solveSparse, whose
// results must equal these bit for bit.
#include <cstdint>
#include <span>

#include "engine/analysis/kernel.h"

namespace reference {

// rowPosition[1..n] must hold the identity. On success determinant *
// 2^determinantExponent = det A, column j of B solves A x = b_j, and the
// solution of A^T y = c_j for equation k is in C[rowPosition[k]][j]; A holds
// L (r >= c) and U (r < c, unit diagonal implied). Fails when a pivot or the
// determinant has a magnitude (|re| + |im|) below threshold, or is exactly
// zero whatever the threshold.
bool solveSystem(LinearSystem& system, Real threshold, std::span<std::int16_t> rowPosition);

// The same results for systems of any scale. Every row, then every column,
// is multiplied by the power of two that brings its largest magnitude into
// [1, 2); this is exact, and it is undone on the solutions and the
// determinant. The pivots are chosen as solveSystem chooses them (by their
// magnitude as assembled, so the results are solveSystem's to the bit); a
// pivot, the last one included, fails when its scaled magnitude is below
// threshold, and then the candidate of largest scaled magnitude is tried.
// There is no test of the determinant itself, whose size says nothing about
// singularity. failedColumn names the step that failed.
bool solveEquilibrated(LinearSystem& system, Real threshold, std::span<std::int16_t> rowPosition);

// solveEquilibrated without skipping anything: rows whose entry below the
// pivot is exactly zero and zero entries of the pivot row are eliminated
// like any other, and exact-zero factors take part in the substitutions.
// Shows that skipping exact zeros changes no bit.
bool solveEquilibratedEveryEntry(LinearSystem& system, Real threshold, std::span<std::int16_t> rowPosition);

// Rows, then columns of the scaled rows, to a largest magnitude in [1, 2),
// scanning every entry; B's rows take their row's factor, C's rows (one per
// unknown) their column's. Sets rowExponent, columnExponent, emptyColumn.
void equilibrate(LinearSystem& system);

}  // namespace reference
