/*
 * Keeps the heap budget as two byte counters and allocates nothing itself; memoryInit restarts
 * both.
 */
#include "platform/memory.h"

#include <fstream>
#include <limits>
#include <string>

namespace {
std::int64_t machineMemory() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::int64_t kib = 0;
  std::string unit;
  while (meminfo >> key >> kib >> unit) {
    if (key == "MemAvailable:") return kib * 1024;
  }
  return std::numeric_limits<std::int32_t>::max();
}
}  // namespace

void Heap::memoryInit(std::int32_t heapBytes) {
  std::int64_t size = heapBytes > 0 ? heapBytes : machineMemory();
  // The cap lets memoryTotalFree narrow its result to 32 bits without loss.
  if (size > std::numeric_limits<std::int32_t>::max()) size = std::numeric_limits<std::int32_t>::max();
  heapSize = size;
  inUse = 0;
}

std::int32_t Heap::memoryTotalFree() const { return static_cast<std::int32_t>(heapSize - inUse); }

std::int32_t Heap::memoryLargestFree() const { return memoryTotalFree(); }

bool Heap::memoryObtain(std::int64_t bytes) {
  // Comparing with the remainder, not adding to inUse first, keeps a huge request from
  // overflowing.
  if (bytes < 0 || bytes > heapSize - inUse) return false;
  inUse += bytes;
  return true;
}

void Heap::memoryRelease(std::int64_t bytes) {
  inUse -= bytes;
  // Releasing more than was obtained stops at zero, so the free figure never exceeds the budget.
  if (inUse < 0) inUse = 0;
}
