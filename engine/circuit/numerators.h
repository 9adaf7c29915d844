#pragma once
// The numerator storage of a circuit: for every unknown a block of one
// polynomial per phase (normal network) and for every equation the same
// (adjoint network), held in the polynomial store and counted in the heap
// budget with the size of the original polynomial record.
#include <cstdint>
#include <string>

#include "engine/analysis/polynomial.h"
#include "engine/build.h"
#include "engine/memory.h"

// Bytes of one polynomial record in the budget: two arrays of 32 stored
// reals (8 bytes, 6 for the 48-bit real of kolps) and two 16-bit fields.
inline constexpr int polynomialRecordBytes = buildVariant == Variant::Kolps ? 388 : 516;

enum class NumeratorStorageResult { Obtained, NoNormalMemory, NoAdjointMemory };

// Releases any storage the store holds, then obtains from the store's
// budget, for r = 1..equations in turn, the normal block of unknown r and
// the adjoint block of equation r. On a failure the blocks obtained so far
// stay counted until the next release.
NumeratorStorageResult obtainNumeratorStorage(PolynomialStore& store, int equations, int phases);
// Gives back to the budget what obtainNumeratorStorage took and empties the
// store's numerator tables.
void releaseNumeratorStorage(PolynomialStore& store);
std::int64_t numeratorStorageBytes(const PolynomialStore& store);
// The text of the fatal error a failure ends the reading with; empty for
// Obtained.
std::string numeratorStorageMessage(NumeratorStorageResult result);
