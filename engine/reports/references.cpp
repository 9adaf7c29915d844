#include "engine/reports/references.h"

#include "platform/memory.h"

std::vector<FrequencyReference> frequencyReferences;
std::vector<TransientReference> transientReferences;

namespace {
template <typename Reference>
int saveReference(std::vector<Reference>& references, const Reference& reference, int bytes) {
  if (references.size() >= maxReferences || !memoryObtain(bytes)) return 0;
  references.push_back(reference);
  return static_cast<int>(references.size());
}

template <typename Reference>
int deleteReference(std::vector<Reference>& references, int bytes) {
  if (references.empty()) return 0;
  const int number = static_cast<int>(references.size());
  references.pop_back();
  memoryRelease(bytes);
  return number;
}
}  // namespace

int saveFrequencyReference(const FrequencyReference& reference) {
  return saveReference(frequencyReferences, reference, frequencyReferenceBytes);
}
int saveTransientReference(const TransientReference& reference) {
  return saveReference(transientReferences, reference, transientReferenceBytes);
}
int deleteFrequencyReference() { return deleteReference(frequencyReferences, frequencyReferenceBytes); }
int deleteTransientReference() { return deleteReference(transientReferences, transientReferenceBytes); }
