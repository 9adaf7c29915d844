/*
 * Reserves memory for the normal and adjoint numerators, then builds both arrays in the global
 * store. Obtaining first releases what was held, and obtainedBytes carries the reserved total from
 * one call to the next.
 */
#include "circuit/numerators.h"

#include <vector>

#include "analysis/polynomial.h"
#include "platform/memory.h"

namespace {
std::int64_t obtainedBytes = 0;
}

NumeratorStorageResult obtainNumeratorStorage(int equations, int phases) {
  releaseNumeratorStorage();
  const std::int64_t blockBytes = static_cast<std::int64_t>(phases) * polynomialRecordBytes;
  for (int r = 1; r <= equations; ++r) {
    if (!memoryObtain(blockBytes)) return NumeratorStorageResult::NoNormalMemory;
    // Counted after each success, so after a refusal the total is exactly what the next release
    // must give back.
    obtainedBytes += blockBytes;
    if (!memoryObtain(blockBytes)) return NumeratorStorageResult::NoAdjointMemory;
    obtainedBytes += blockBytes;
  }
  const auto count = static_cast<std::size_t>(equations) * static_cast<std::size_t>(phases);
  store.phases = phases;
  store.equations = equations;
  store.normalNumerators.assign(count, Polynomial{});
  store.adjointNumerators.assign(count, Polynomial{});
  return NumeratorStorageResult::Obtained;
}

void releaseNumeratorStorage() {
  memoryRelease(obtainedBytes);
  obtainedBytes = 0;
  // Swapping with an empty temporary gives up the capacity, which clear() would keep.
  std::vector<Polynomial>().swap(store.normalNumerators);
  std::vector<Polynomial>().swap(store.adjointNumerators);
  store.equations = 0;
  store.phases = 0;
}

std::int64_t numeratorStorageBytes() { return obtainedBytes; }
