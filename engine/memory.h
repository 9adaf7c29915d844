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

// Bytes held of one budget. The budget is fixed when the reservation is
// made, and what is held goes back to it when the reservation is released
// or ends, so memory can neither be given back to another budget nor kept
// counted after its holder is gone. It stays where it was made: a holder
// that moved could take it away from the budget beside which it was made.
class MemoryReservation {
 public:
  explicit MemoryReservation(MemoryBudget& budget) : budget_(&budget) {}
  MemoryReservation(const MemoryReservation&) = delete;
  MemoryReservation& operator=(const MemoryReservation&) = delete;
  ~MemoryReservation() { release(); }

  MemoryBudget& budget() const { return *budget_; }
  std::int64_t bytes() const { return bytes_; }
  // False, with nothing obtained, when the block does not fit.
  bool obtain(std::int64_t bytes) {
    if (!budget_->obtain(bytes)) return false;
    bytes_ += bytes;
    return true;
  }
  // Gives back part of what is held, at most all of it.
  void release(std::int64_t bytes) {
    if (bytes > bytes_) bytes = bytes_;
    if (bytes <= 0) return;
    budget_->release(bytes);
    bytes_ -= bytes;
  }
  void release() { release(bytes_); }

 private:
  MemoryBudget* budget_;
  std::int64_t bytes_ = 0;
};
