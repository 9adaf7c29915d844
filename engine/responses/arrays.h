#pragma once
// The response arrays: 401 points each; the frequency sweep holds five of
// them and the transient run three, counted in the budget once at start-up.
#include <array>

#include "engine/analysis/kernel.h"
#include "engine/build.h"
#include "engine/memory.h"

inline constexpr int responsePoints = 401;
using ResponseArray = std::array<StoredReal, responsePoints>;

// Obtains the eight arrays from the heap budget at start-up.
bool allocateResponseArrays(MemoryBudget& memory);
