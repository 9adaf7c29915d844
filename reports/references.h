#pragma once
// Saved references: copies of a frequency or transient response that the
// plots draw again beside the current curve. At most four of each.
#include <array>
#include <vector>

#include "analysis/polynomial.h"
#include "responses/arrays.h"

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

// Oldest first; reference n is entry n - 1.
extern std::vector<FrequencyReference> frequencyReferences;
extern std::vector<TransientReference> transientReferences;
