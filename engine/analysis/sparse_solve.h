#pragma once
// solveSystem on the non-zeros only: the pivot search, the elimination and
// the substitutions visit the entries a SparsePattern lists instead of whole
// rows and columns. The arithmetic is solveSystem's, operation for operation
// and in the same order, so every result has the same bits; only products
// with an exact zero, which change nothing, are left out.
#include <cstdint>
#include <span>

#include "engine/analysis/kernel.h"
#include "engine/analysis/pattern.h"

// The same contract as solveSystem, for the matrix the pattern holds (rows
// and columns 1..n, as assembleSystem with the pattern gives it; system.A
// is not used); a pattern of another size is replaced by patternOfMatrix.
// L and U are then the pattern's entries (sparseEntry), which also list
// the entries the factorisation filled in. With system.skipZeros off it is
// solveSystem itself on A, which the assembly then filled, and the pattern
// is left unusable (n = -1).
bool solveSparse(LinearSystem& system, SparsePattern& pattern, Real threshold, std::span<std::int16_t> rowPosition);

// solveEquilibrated on the non-zeros only: the same factors, pivots and
// results, bit for bit.
bool solveSparseEquilibrated(LinearSystem& system, SparsePattern& pattern, Real threshold,
                             std::span<std::int16_t> rowPosition);

// The pattern and values of the non-zeros of A as it stands (for a matrix
// filled by hand).
void patternOfMatrix(const LinearSystem& system, SparsePattern& pattern);
// An entry of the matrix the sparse solver holds (after a solve: of L and U),
// at a row position as A.at would give it.
Complex sparseEntry(const SparsePattern& pattern, int position, int column);
