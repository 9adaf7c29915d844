#include "engine/reports/references.h"

namespace {
template <typename Reference>
int saveReference(std::vector<Reference>& references, const Reference& reference, int bytes, MemoryBudget& memory) {
  if (references.size() >= maxReferences || !memory.obtain(bytes)) return 0;
  references.push_back(reference);
  return static_cast<int>(references.size());
}

template <typename Reference>
int deleteReference(std::vector<Reference>& references, int bytes, MemoryBudget& memory) {
  if (references.empty()) return 0;
  const int number = static_cast<int>(references.size());
  references.pop_back();
  memory.release(bytes);
  return number;
}
}  // namespace

int saveFrequencyReference(References& references, const FrequencyReference& reference, MemoryBudget& memory) {
  return saveReference(references.frequency, reference, frequencyReferenceBytes, memory);
}
int saveTransientReference(References& references, const TransientReference& reference, MemoryBudget& memory) {
  return saveReference(references.transient, reference, transientReferenceBytes, memory);
}
int deleteFrequencyReference(References& references, MemoryBudget& memory) {
  return deleteReference(references.frequency, frequencyReferenceBytes, memory);
}
int deleteTransientReference(References& references, MemoryBudget& memory) {
  return deleteReference(references.transient, transientReferenceBytes, memory);
}
