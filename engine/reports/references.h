#pragma once
// Saved references: copies of a frequency or transient response that the
// plots draw again beside the current curve. At most four of each, each
// taking its size from the heap budget while it lives.
#include <array>
#include <vector>

#include "engine/analysis/polynomial.h"
#include "engine/memory.h"
#include "engine/responses/arrays.h"

inline constexpr int maxReferences = 4;
inline constexpr int frequencyReferenceBytes = 11033;
inline constexpr int transientReferenceBytes = 3211;

struct FrequencyReference {
  std::array<StoredReal, currentNumeratorSize> numerator{};
  int numeratorDegree = 0;
  Polynomial denominator;
  ResponseArray gain{};
  ResponseArray phase{};
  int phases = 1;
  bool sampleAndHold = true;
};

struct TransientReference {
  int lastSample = 0;
  bool sampleAndHold = true;
  ResponseArray output{};
};

// The references of a session, oldest first; reference n is entry n - 1.
// They are counted in the budget they were made with for as long as they live.
struct References {
  explicit References(MemoryBudget& budget) : memory(budget) {}

  std::vector<FrequencyReference> frequency;
  std::vector<TransientReference> transient;
  MemoryReservation memory;
};

// Store a copy as reference count + 1 and return its number; 0 (nothing
// stored) when four exist or the heap budget has no room for it.
int saveFrequencyReference(References& references, const FrequencyReference& reference);
int saveTransientReference(References& references, const TransientReference& reference);
// Remove the most recent reference and release its memory; return its
// number, or 0 when there is none.
int deleteFrequencyReference(References& references);
int deleteTransientReference(References& references);
