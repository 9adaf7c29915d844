#include "engine/responses/arrays.h"

#include "platform/memory.h"

ResponseArray frequencyValues{};
ResponseArray gainValues{};
ResponseArray phaseValues{};
ResponseArray timeSamples{};
ResponseArray inputSamples{};
ResponseArray outputSamples{};
ResponseArray gainDeviations{};
ResponseArray phaseDeviations{};

bool allocateResponseArrays() {
  for (int i = 0; i < 8; ++i) {
    if (!memoryObtain(static_cast<std::int64_t>(responsePoints) * storedRealBytes)) return false;
  }
  return true;
}
