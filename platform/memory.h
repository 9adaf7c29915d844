#pragma once
// The heap budget. Every memory check and every "Free memory"/"Allocated"
// figure goes through here, so that the real-mode programs run out of memory
// exactly where a small heap would. Blocks are counted, not placed: the
// largest free block is the whole free figure (no fragmentation is modelled).
#include <cstdint>
#include <limits>

// Heap of the two real-mode programs: about 620 KiB of conventional memory
// left by a system loaded high, less about 130 KiB for the program's code,
// data and stack and 10 KiB for the graphics driver and font. Raising the
// full-screen main window over the others takes twice its image (150 KiB
// each); "Analyze" runs out of memory near 150 equations.
inline constexpr std::int32_t realModeHeapBytes = 480 * 1024;

// A program's heap: its budget and what it has obtained.
class Heap {
 public:
  // Sets the budget and forgets every block obtained so far. A size of 0 or
  // less takes the machine's memory (capped so that it fits 32 signed bits).
  void memoryInit(std::int32_t heapBytes);
  std::int32_t memoryTotalFree() const;
  std::int32_t memoryLargestFree() const;
  // Obtains a block of the given size; false, with nothing obtained, when it
  // does not fit.
  bool memoryObtain(std::int64_t bytes);
  void memoryRelease(std::int64_t bytes);

 private:
  std::int64_t heapSize = std::numeric_limits<std::int32_t>::max();
  std::int64_t inUse = 0;
};
