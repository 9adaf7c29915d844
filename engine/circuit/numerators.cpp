#include "engine/circuit/numerators.h"

#include <vector>

#include "engine/analysis/polynomial.h"
#include "platform/memory.h"

namespace {
std::int64_t obtainedBytes = 0;

void shapeTables(int equations, int phases) {
  store.equations = equations;
  store.phases = phases;
  const auto count = static_cast<std::size_t>(equations) * static_cast<std::size_t>(phases);
  if (count == 0) {
    std::vector<Polynomial>().swap(store.normalNumerators);
    std::vector<Polynomial>().swap(store.adjointNumerators);
    return;
  }
  store.normalNumerators.assign(count, Polynomial{});
  store.adjointNumerators.assign(count, Polynomial{});
}
}  // namespace

NumeratorStorageResult obtainNumeratorStorage(int equations, int phases) {
  releaseNumeratorStorage();
  const std::int64_t blockBytes = static_cast<std::int64_t>(phases) * polynomialRecordBytes;
  for (int r = 1; r <= equations; ++r) {
    if (!memoryObtain(blockBytes)) return NumeratorStorageResult::NoNormalMemory;
    obtainedBytes += blockBytes;
    if (!memoryObtain(blockBytes)) return NumeratorStorageResult::NoAdjointMemory;
    obtainedBytes += blockBytes;
  }
  shapeTables(equations, phases);
  return NumeratorStorageResult::Obtained;
}

void releaseNumeratorStorage() {
  memoryRelease(obtainedBytes);
  obtainedBytes = 0;
  shapeTables(0, 0);
}

std::int64_t numeratorStorageBytes() { return obtainedBytes; }
