#include "opc/parallel.hh"

#include <algorithm>

namespace quarn::opc {
namespace {

std::atomic<unsigned> g_worker_limit{0};
std::atomic<std::uint64_t> g_min_bytes_per_worker{kMinBytesPerWorker};

}  // namespace

unsigned worker_count() {
  if (unsigned limit = g_worker_limit.load(std::memory_order_relaxed)) return limit;
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 1u, kMaxWorkers);
}

void set_worker_limit(unsigned limit, std::uint64_t min_bytes_per_worker) {
  g_worker_limit.store(limit, std::memory_order_relaxed);
  g_min_bytes_per_worker.store(min_bytes_per_worker, std::memory_order_relaxed);
}

unsigned workers_for(std::uint64_t bytes) {
  const std::uint64_t per_worker = g_min_bytes_per_worker.load(std::memory_order_relaxed);
  if (per_worker == 0) return std::min(kMaxWorkers, worker_count());
  const std::uint64_t useful =
      std::min(bytes / per_worker + 1, kWorkersForAnySize + bytes / kBytesPerExtraWorker);
  return static_cast<unsigned>(std::min<std::uint64_t>(useful, worker_count()));
}

}  // namespace quarn::opc
