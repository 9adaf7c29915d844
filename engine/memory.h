#pragma once
// The heap budget a computation counts its blocks against. Every memory
// check and every "Allocated" figure of the engine asks the budget it is
// given, so the real-mode programs run out where a small heap would while
// tests and other front ends pass budgets of their own.
#include <cstdint>
#include <limits>

class MemoryBudget {
 public:
  virtual std::int32_t totalFree() const = 0;
  virtual std::int32_t largestFree() const = 0;
  // False, with nothing obtained, when the block does not fit.
  virtual bool obtain(std::int64_t bytes) = 0;
  virtual void release(std::int64_t bytes) = 0;

 protected:
  ~MemoryBudget() = default;
};

// A budget of its own: blocks are counted, not placed, so the largest free
// block is the whole free figure.
class CountedMemory final : public MemoryBudget {
 public:
  explicit CountedMemory(std::int32_t heapBytes = std::numeric_limits<std::int32_t>::max()) : heap_(heapBytes) {}
  std::int32_t totalFree() const override { return static_cast<std::int32_t>(heap_ - inUse_); }
  std::int32_t largestFree() const override { return totalFree(); }
  bool obtain(std::int64_t bytes) override {
    if (bytes < 0 || bytes > heap_ - inUse_) return false;
    inUse_ += bytes;
    return true;
  }
  void release(std::int64_t bytes) override {
    inUse_ -= bytes;
    if (inUse_ < 0) inUse_ = 0;
  }

 private:
  std::int64_t heap_;
  std::int64_t inUse_ = 0;
};
