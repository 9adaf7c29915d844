/*
 * Keeps the saved frequency and transient responses as two stacks that share one memory
 * reservation. Two templates do the work, and the public functions only choose the list and its
 * fixed size in bytes.
 */
#include "engine/reports/references.h"

namespace {
template <typename Reference>
int saveReference(std::vector<Reference>& references, const Reference& reference, int bytes, MemoryReservation& memory) {
  // The count is tested first, so a full list takes nothing from the budget.
  if (references.size() >= maxReferences || !memory.obtain(bytes)) return 0;
  references.push_back(reference);
  return static_cast<int>(references.size());
}

template <typename Reference>
int deleteReference(std::vector<Reference>& references, int bytes, MemoryReservation& memory) {
  if (references.empty()) return 0;
  // Taken before the removal, so it is the number that saving returned.
  const int number = static_cast<int>(references.size());
  references.pop_back();
  memory.release(bytes);
  return number;
}
}  // namespace

int saveFrequencyReference(References& references, const FrequencyReference& reference) {
  return saveReference(references.frequency, reference, frequencyReferenceBytes, references.memory);
}
int saveTransientReference(References& references, const TransientReference& reference) {
  return saveReference(references.transient, reference, transientReferenceBytes, references.memory);
}
int deleteFrequencyReference(References& references) {
  // The size has to be the one used for saving, or the reservation would no longer match the
  // references held.
  return deleteReference(references.frequency, frequencyReferenceBytes, references.memory);
}
int deleteTransientReference(References& references) {
  return deleteReference(references.transient, transientReferenceBytes, references.memory);
}
