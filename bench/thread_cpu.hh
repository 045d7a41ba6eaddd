// The calling thread's processor time. Benches time their work with it: on
// a machine shared with other work, wall time mostly measures the waiting.
#pragma once

#include <time.h>

#include <chrono>
#include <cstdint>

namespace quarn::bench {

// A std::chrono clock over the same reading, for code written against clocks.
struct ThreadCpuClock {
  using rep = int64_t;
  using period = std::nano;
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<ThreadCpuClock, duration>;
  static constexpr bool is_steady = true;
  static time_point now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return time_point(duration(int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec));
  }
};

inline double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double thread_cpu_ms() { return thread_cpu_seconds() * 1e3; }

}  // namespace quarn::bench
