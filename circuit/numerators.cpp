#include "circuit/numerators.h"

#include "analysis/polynomial.h"
#include "platform/memory.h"

namespace {
std::int64_t obtainedBytes = 0;
}

NumeratorStorageResult obtainNumeratorStorage(int equations, int phases) {
  releaseNumeratorStorage();
  const std::int64_t blockBytes = static_cast<std::int64_t>(phases) * polynomialBytes;
  for (int r = 1; r <= equations; ++r) {
    if (!memoryObtain(blockBytes)) return NumeratorStorageResult::NoNormalMemory;
    obtainedBytes += blockBytes;
    if (!memoryObtain(blockBytes)) return NumeratorStorageResult::NoAdjointMemory;
    obtainedBytes += blockBytes;
  }
  shapeNumeratorTables(store, equations, phases);
  return NumeratorStorageResult::Obtained;
}

void releaseNumeratorStorage() {
  memoryRelease(obtainedBytes);
  obtainedBytes = 0;
  shapeNumeratorTables(store, 0, 0);
}

std::int64_t numeratorStorageBytes() { return obtainedBytes; }
