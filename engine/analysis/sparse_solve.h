#pragma once
// The engine's factorisation: LU with row pivoting over the entries a
// SparsePattern lists (the pivot search, the elimination and the
// substitutions visit those instead of whole rows and columns; only products
// with an exact zero, which change nothing, are left out). The tests compare
// it bit for bit with a reference that scans the dense matrix.
#include <cstdint>
#include <span>

#include "engine/analysis/kernel.h"
#include "engine/analysis/pattern.h"

// rowPosition[1..n] must hold the identity. The matrix is the pattern's
// (rows and columns 1..n, as assembleSystem with a plan gives it; system.A is
// not used); a pattern of another size is replaced by patternOfMatrix. On
// success determinant * 2^determinantExponent = det A, column j of B solves
// A x = b_j, the solution of A^T y = c_j for equation k is in
// C[rowPosition[k]][j], and L (r >= c) and U (r < c, unit diagonal implied)
// are the pattern's entries (sparseEntry), which then also list the entries
// the factorisation filled in. Fails when a pivot or the determinant has a
// magnitude (|re| + |im|) below threshold, or is exactly zero whatever the
// threshold.
bool solveSparse(LinearSystem& system, SparsePattern& pattern, Real threshold, std::span<std::int16_t> rowPosition);

// The same results for systems of any scale. Every row, then every column,
// is multiplied by the power of two that brings its largest magnitude into
// [1, 2); this is exact, and it is undone on the solutions and the
// determinant. The pivots are chosen as solveSparse chooses them (by their
// magnitude as assembled, so the results are solveSparse's to the bit); a
// pivot, the last one included, fails when its scaled magnitude is below
// threshold, and then the candidate of largest scaled magnitude is tried.
// There is no test of the determinant itself, whose size says nothing about
// singularity. failedColumn names the step that failed.
bool solveSparseEquilibrated(LinearSystem& system, SparsePattern& pattern, Real threshold,
                             std::span<std::int16_t> rowPosition);

// The pattern and values of the non-zeros of A as it stands (for a matrix
// filled by hand).
void patternOfMatrix(const LinearSystem& system, SparsePattern& pattern);
// An entry of the matrix the sparse solver holds (after a solve: of L and U),
// at a row position as A.at would give it.
Complex sparseEntry(const SparsePattern& pattern, int position, int column);
