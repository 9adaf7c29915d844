/*
 * Charges the response arrays to the memory budget, stopping at the first refusal.
 */
#include "engine/responses/arrays.h"

bool allocateResponseArrays(MemoryBudget& memory) {
  for (int i = 0; i < 8; ++i) {
    if (!memory.obtain(static_cast<std::int64_t>(responsePoints) * storedRealBytes)) return false;
  }
  return true;
}
