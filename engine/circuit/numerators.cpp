/*
 * Reserves budget for the numerator polynomials block by block, and sizes the two tables only once
 * every block is granted, so a refused request leaves them empty.
 */
#include "engine/circuit/numerators.h"

#include <vector>

namespace {
void shapeTables(PolynomialStore& store, int equations, int phases) {
  store.equations = equations;
  store.phases = phases;
  const auto count = static_cast<std::size_t>(equations) * static_cast<std::size_t>(phases);
  if (count == 0) {
    // Swapping with a temporary frees the capacity too, which clear() would keep.
    std::vector<Polynomial>().swap(store.normalNumerators);
    std::vector<Polynomial>().swap(store.adjointNumerators);
    return;
  }
  store.normalNumerators.assign(count, Polynomial{});
  store.adjointNumerators.assign(count, Polynomial{});
}
}  // namespace

NumeratorStorageResult obtainNumeratorStorage(PolynomialStore& store, int equations, int phases) {
  // Releasing first keeps a repeated call from counting the old blocks twice.
  releaseNumeratorStorage(store);
  const std::int64_t blockBytes = static_cast<std::int64_t>(phases) * polynomialRecordBytes;
  // The alternating requests decide which failure is reported: with room for three blocks, r = 2
  // gets its normal block and then returns NoAdjointMemory.
  for (int r = 1; r <= equations; ++r) {
    if (!store.numeratorMemory.obtain(blockBytes)) return NumeratorStorageResult::NoNormalMemory;
    if (!store.numeratorMemory.obtain(blockBytes)) return NumeratorStorageResult::NoAdjointMemory;
  }
  shapeTables(store, equations, phases);
  return NumeratorStorageResult::Obtained;
}

void releaseNumeratorStorage(PolynomialStore& store) {
  store.numeratorMemory.release();
  // Zero counts take the branch of shapeTables that frees both tables.
  shapeTables(store, 0, 0);
}

std::int64_t numeratorStorageBytes(const PolynomialStore& store) { return store.numeratorMemory.bytes(); }

std::string numeratorStorageMessage(NumeratorStorageResult result) {
  switch (result) {
    case NumeratorStorageResult::NoNormalMemory:
      return "Not enough memory for the normal numerators";
    case NumeratorStorageResult::NoAdjointMemory:
      return "Not enough memory for the adjoint numerators";
    case NumeratorStorageResult::Obtained:
      break;
  }
  return "";
}
