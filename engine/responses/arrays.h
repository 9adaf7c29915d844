#pragma once
// The response arrays: 401 points each, allocated once at start-up.
#include <array>

#include "engine/build.h"

inline constexpr int responsePoints = 401;
using ResponseArray = std::array<StoredReal, responsePoints>;

extern ResponseArray frequencyValues;
extern ResponseArray gainValues;
extern ResponseArray phaseValues;
extern ResponseArray timeSamples;
extern ResponseArray inputSamples;
extern ResponseArray outputSamples;
extern ResponseArray gainDeviations;
extern ResponseArray phaseDeviations;

// Bytes one stored real takes in the program being imitated (heap figures).
inline constexpr int storedRealBytes = buildVariant == Variant::Kolps ? 6 : 8;
// Obtains the eight arrays from the heap budget at start-up.
bool allocateResponseArrays();
