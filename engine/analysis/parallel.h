#pragma once
// Work of one analysis shared by threads: the caller takes part, tasks are
// handed out in increasing order, and whatever a task writes is its own, so
// any number of threads gives the same bits.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>
#include <signal.h>

#include "engine/fpguard.h"

// The threads an analysis uses by default where memory allows: the
// machine's cores, at most eight (beyond that the passes over the records
// wait for memory, not for arithmetic).
inline int analysisThreadsOfMachine() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 1u, 8u));
}

// Threads kept waiting for the passes of analyses: starting threads costs
// more than a pass over the records. Between passes that follow each other
// closely they spin a little before they sleep. Threads that cannot be had
// leave their share to those running. They compute with the
// floating-point traps masked, as the engine's arithmetic expects, and
// take no signal sent to the process: those stay with the caller's thread.
class WorkerPool {
 public:
  explicit WorkerPool(int threads) : requested_(threads) {
    sigset_t all, kept;
    sigfillset(&all);
    for (int fault : {SIGSEGV, SIGFPE, SIGBUS, SIGILL, SIGABRT, SIGTRAP}) sigdelset(&all, fault);
    pthread_sigmask(SIG_BLOCK, &all, &kept);  // the threads inherit the mask
    for (int t = 1; t < threads; ++t) {
      try {
        threads_.emplace_back([this, t] { serve(t); });
      } catch (...) {  // no more threads to be had
        break;
      }
    }
    pthread_sigmask(SIG_SETMASK, &kept, nullptr);
  }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool() {
    stopping_.store(true, std::memory_order_release);
    {
      const std::lock_guard<std::mutex> hold(lock_);
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // The caller's thread and the pool's; the count asked for.
  int threads() const { return static_cast<int>(threads_.size()) + 1; }
  int requested() const { return requested_; }

  // Runs job(worker) on every thread at once, worker 0 the caller's, and
  // returns when all have returned.
  void runOnAll(const std::function<void(int)>& job) {
    job_ = &job;
    busy_.store(static_cast<int>(threads_.size()), std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    {
      // A thread between its test and its sleep holds the lock: it sees
      // the new generation or gets the notice.
      const std::lock_guard<std::mutex> hold(lock_);
    }
    wake_.notify_all();
    std::exception_ptr failure;
    try {
      job(0);
    } catch (...) {  // the others still run the job: it must outlive them
      failure = std::current_exception();
    }
    spinWhile([this] { return busy_.load(std::memory_order_acquire) != 0; });
    if (busy_.load(std::memory_order_acquire) != 0) {
      std::unique_lock<std::mutex> hold(lock_);
      idle_.wait(hold, [this] { return busy_.load(std::memory_order_acquire) == 0; });
    }
    job_ = nullptr;
    if (failure) std::rethrow_exception(failure);
  }

 private:
  // Waits while waiting() holds, for at most about 50 microseconds.
  template <class Waiting>
  static void spinWhile(Waiting&& waiting) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    for (int spin = 0; waiting(); ++spin) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#else
      std::this_thread::yield();
#endif
      if (spin % 64 == 63 && std::chrono::steady_clock::now() > end) return;
    }
  }

  void serve(int worker) {
    FpTrapsMasked quiet;
    std::uint64_t seen = 0;
    for (;;) {
      const auto fresh = [&] {
        return stopping_.load(std::memory_order_acquire) || generation_.load(std::memory_order_acquire) != seen;
      };
      spinWhile([&] { return !fresh(); });
      if (!fresh()) {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait(hold, fresh);
      }
      if (stopping_.load(std::memory_order_acquire)) return;
      seen = generation_.load(std::memory_order_acquire);
      (*job_)(worker);
      if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        {
          const std::lock_guard<std::mutex> hold(lock_);
        }
        idle_.notify_one();
      }
    }
  }

  int requested_;
  std::mutex lock_;
  std::condition_variable wake_, idle_;
  std::vector<std::thread> threads_;
  const std::function<void(int)>* job_ = nullptr;
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<int> busy_{0};
  std::atomic<bool> stopping_{false};
};

// Runs task(i, worker) for every i in [0, count) on the pool's threads and
// the caller's (on the caller's alone without a pool); worker is 0 on the
// caller's thread and 1 to threads - 1 on the others, for the work areas
// each thread owns. After each task of the caller's, and once at the end,
// finished(n) is called on the caller's thread, n the number of leading
// tasks done (for progress; it never goes down). An exception of a task is
// thrown again on the caller's thread once every thread is done. Only the
// workers below `workers` take tasks.
template <class Task, class Finished>
void shareTasks(WorkerPool* pool, int count, Task&& task, Finished&& finished, int workers = 1 << 30) {
  if (pool == nullptr || pool->threads() == 1 || workers <= 1 || count <= 1) {
    for (int i = 0; i < count; ++i) {
      task(i, 0);
      finished(i + 1);
    }
    if (count <= 0) finished(0);
    return;
  }
  std::atomic<int> next{0};
  std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[static_cast<std::size_t>(count)]);
  for (int i = 0; i < count; ++i) done[static_cast<std::size_t>(i)].store(false, std::memory_order_relaxed);
  std::exception_ptr failure;
  std::mutex failureLock;
  std::atomic<bool> failed{false};
  int leading = 0;
  const std::function<void(int)> job = [&](int worker) {
    if (worker >= workers) return;
    for (;;) {
      if (failed.load(std::memory_order_relaxed)) break;
      const int i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= count) break;
      try {
        task(i, worker);
      } catch (...) {
        const std::lock_guard<std::mutex> hold(failureLock);
        if (!failure) failure = std::current_exception();
        failed.store(true, std::memory_order_relaxed);
      }
      done[static_cast<std::size_t>(i)].store(true, std::memory_order_release);
      if (worker == 0) {
        while (leading < count && done[static_cast<std::size_t>(leading)].load(std::memory_order_acquire)) ++leading;
        try {
          finished(leading);
        } catch (...) {  // a stop asked for in the progress: the others stop too
          const std::lock_guard<std::mutex> hold(failureLock);
          if (!failure) failure = std::current_exception();
          failed.store(true, std::memory_order_relaxed);
        }
      }
    }
  };
  pool->runOnAll(job);
  if (failure) std::rethrow_exception(failure);
  finished(count);
}

// The same for the ranges [begin, end) of `chunk` indices each that cover
// [0, count): task(begin, end, worker).
template <class Task>
void shareRanges(WorkerPool* pool, int count, int chunk, Task&& task) {
  chunk = std::max(chunk, 1);
  const int ranges = (count + chunk - 1) / chunk;
  shareTasks(
      pool, ranges, [&](int r, int worker) { task(r * chunk, std::min(count, (r + 1) * chunk), worker); },
      [](int) {});
}
