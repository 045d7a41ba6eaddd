// Independent work of one call spread over a few threads created for that
// call and joined before it returns: no pool outlives the call, and a
// machine with one core (or a limit of one) runs everything in order on
// the calling thread. Each task writes only its own result slot; callers
// then read the slots in order, so what they report (the first error in
// document order) does not depend on which thread finished first.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

namespace quarn::opc {

// More threads than this gain little on a deck's few dozen parts and cost
// memory for their stacks and allocator arenas.
inline constexpr unsigned kMaxWorkers = 8;
// Work below this many bytes per thread costs more to hand out than it
// saves: starting a thread is tens of microseconds.
inline constexpr std::uint64_t kMinBytesPerWorker = 32 * 1024;
// Each thread costs resident memory of its own (its stack, an allocator
// arena, what it holds while reading) that a deck of a few megabytes
// notices: threads past the first kWorkersForAnySize are added only for
// larger work, one per further kBytesPerExtraWorker.
inline constexpr unsigned kWorkersForAnySize = 4;
inline constexpr std::uint64_t kBytesPerExtraWorker = 2 * 1024 * 1024;

// The threads a call may use: the machine's cores up to kMaxWorkers, or the
// limit set below.
[[nodiscard]] unsigned worker_count();
// 1 keeps every call on its own thread; 0 returns to the machine's count.
// `min_bytes_per_worker` below kMinBytesPerWorker lets tests spread tiny
// inputs. For benches and tests comparing the two.
void set_worker_limit(unsigned limit, std::uint64_t min_bytes_per_worker = kMinBytesPerWorker);

// The threads worth using for `bytes` of work (every thread allowed when
// the minimum per thread is 0).
[[nodiscard]] unsigned workers_for(std::uint64_t bytes);

// Makes this thread's per-thread data while a failure can still be refused
// (false: the thread has no heap of its own to make it from, or too little
// memory is left). The C runtime makes a library's thread-local block on
// the thread's first touch of it, and the C++ runtime its exception state
// on the thread's first throw; when either allocation fails the process is
// ended, with no error to report. Once this has returned true, every
// allocation the thread makes fails as an exception or an error value.
// Each worker thread calls it before any work, the caller before it starts
// them (a worker's failure is rethrown on it), the module's import for the
// importing thread.
[[nodiscard]] bool prepare_thread() noexcept;

// Runs task(i, worker) for every i in [0, n) on up to `workers` threads,
// the caller among them; `worker` (below `workers`) names the thread, for
// state kept per thread. An exception from a task is rethrown here once all
// threads are joined (the first one caught), as it would be had the tasks
// run in order; a thread the system refuses to start, or that cannot be
// prepared, leaves its share to the others (all of it to the caller when
// the caller cannot be prepared).
template <class Task>
void run_indexed_by_worker(std::size_t n, unsigned workers, Task&& task) {
  if (workers <= 1 || n <= 1 || !prepare_thread()) {
    for (std::size_t i = 0; i < n; ++i) task(i, 0u);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  std::atomic_flag failure_taken;
  auto drain = [&](unsigned worker) {
    try {
      for (std::size_t i = next++; i < n && !failed.load(std::memory_order_relaxed); i = next++) {
        task(i, worker);
      }
    } catch (...) {
      if (!failure_taken.test_and_set()) failure = std::current_exception();
      failed = true;
    }
  };
  // Set by a thread that could not be prepared: memory is short, so no
  // further thread is started.
  std::atomic<bool> refused{false};
  std::vector<std::thread> threads;
  const unsigned extra = static_cast<unsigned>(std::min<std::size_t>(workers, n)) - 1;
  try {
    threads.reserve(extra);
    for (unsigned t = 1; t <= extra && !refused.load(std::memory_order_relaxed); ++t) {
      threads.emplace_back([&drain, &refused, t] {
        if (prepare_thread()) {
          drain(t);
        } else {
          refused.store(true, std::memory_order_relaxed);
        }
      });
    }
  } catch (...) {
    // Fewer threads than asked for: the ones started and the caller share
    // the work.
  }
  drain(0);
  for (std::thread& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
}

// The indices [0, n) largest `size_of(i)` first, ties in order. Handing the
// big tasks out first keeps one late large task from leaving a single thread
// working alone at the end.
template <class SizeOf>
[[nodiscard]] std::vector<std::size_t> largest_first(std::size_t n, SizeOf&& size_of) {
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return size_of(a) > size_of(b); });
  return order;
}

// The same for tasks that keep no state per thread.
template <class Task>
void run_indexed(std::size_t n, unsigned workers, Task&& task) {
  run_indexed_by_worker(n, workers, [&](std::size_t i, unsigned) { task(i); });
}

}  // namespace quarn::opc
