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

// The same contract as solveSystem, for a system whose every non-zero of A
// (rows and columns 1..n) the pattern lists; a pattern of another size is
// replaced by patternOfMatrix. The pattern then also lists the
// entries the factorisation filled in. With system.skipZeros off it is
// solveSystem itself, and the pattern is left unusable (n = -1), so that
// the next assembly clears the whole matrix.
bool solveSparse(LinearSystem& system, SparsePattern& pattern, Real threshold, std::span<std::int16_t> rowPosition);

// solveEquilibrated on the non-zeros only: the same factors, pivots and
// results, bit for bit.
bool solveSparseEquilibrated(LinearSystem& system, SparsePattern& pattern, Real threshold,
                             std::span<std::int16_t> rowPosition);

// A pattern of the non-zeros of A as it stands (for a matrix filled by hand).
void patternOfMatrix(const LinearSystem& system, SparsePattern& pattern);
