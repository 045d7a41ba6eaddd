#include "opc/parallel.hh"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <exception>

#include "xml/thread_cache.hh"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__GLIBC__) && defined(__x86_64__)
#include <link.h>

#include <cstddef>

// The loader's entry that returns this thread's block of a module's
// thread-local data, making it on first use (the x86-64 ELF ABI's; what a
// compiled access to a dynamically loaded module's thread_local calls).
extern "C" void* __tls_get_addr(void*);
#endif

namespace quarn::opc {
namespace {

std::atomic<unsigned> g_worker_limit{0};
std::atomic<std::uint64_t> g_min_bytes_per_worker{kMinBytesPerWorker};

// Room a thread takes from its heap and gives back just before it makes its
// per-thread data (a few kilobytes of thread-local blocks and records),
// which the allocator then hands out from that room: nothing has to be
// mapped meanwhile, so no other thread can take the memory first. Below the
// size from which the allocator maps a block apart by default.
constexpr std::size_t kPreparationRoom = 32 * 1024;

// Whether the allocator gave `room` pages of its own instead of a piece of
// the thread's heap, as it does for a thread it could not give a heap: then
// each later block is mapped too, and what the room gave back may be taken
// by another thread first. A mapping is rounded up to whole pages, a piece
// of a heap to a few bytes.
bool mapped_apart([[maybe_unused]] void* room) {
#if defined(__GLIBC__)
  return malloc_usable_size(room) >= kPreparationRoom + 1024;
#else
  return false;
#endif
}

#if defined(__GLIBC__) && defined(__x86_64__)

// Modules whose thread-local block this thread has not yet made, smallest
// id first, up to a batch.
struct UnmadeBlocks {
  std::size_t after = 0;  // ids up to this one are done
  std::size_t count = 0;
  std::array<std::size_t, 16> ids{};
};

int gather_unmade_block(dl_phdr_info* info, std::size_t size, void* data) {
  auto& unmade = *static_cast<UnmadeBlocks*>(data);
  if (size < offsetof(dl_phdr_info, dlpi_tls_data) + sizeof info->dlpi_tls_data) return 1;
  const std::size_t id = info->dlpi_tls_modid;
  if (id <= unmade.after || info->dlpi_tls_data != nullptr) return 0;
  // Insertion into the sorted batch; past its end the largest falls out
  // and comes in a later pass.
  std::size_t at = unmade.count;
  while (at > 0 && unmade.ids[at - 1] > id) --at;
  if (at == unmade.ids.size()) return 0;
  const std::size_t last = std::min(unmade.count, unmade.ids.size() - 1);
  for (std::size_t k = last; k > at; --k) unmade.ids[k] = unmade.ids[k - 1];
  unmade.ids[at] = id;
  unmade.count = std::min(unmade.count + 1, unmade.ids.size());
  return 0;
}

// Makes this thread's block of every loaded module that keeps thread-local
// data, so that no later first touch has to. The loader's lock is not held
// while the blocks are made.
void make_thread_local_blocks() {
  for (UnmadeBlocks unmade;;) {
    unmade.count = 0;
    dl_iterate_phdr(gather_unmade_block, &unmade);
    if (unmade.count == 0) return;
    for (std::size_t k = 0; k < unmade.count; ++k) {
      struct {
        unsigned long module;
        unsigned long offset;
      } index{unmade.ids[k], 0};
      (void)__tls_get_addr(&index);
    }
    unmade.after = unmade.ids[unmade.count - 1];
  }
}

#else

// Elsewhere the blocks are those of this library, made by its first
// thread_local touched (the list of caches), and the C++ runtime's.
void make_thread_local_blocks() { (void)std::uncaught_exceptions(); }

#endif

}  // namespace

bool prepare_thread() noexcept {
  void* room = std::malloc(kPreparationRoom);
  if (room == nullptr) return false;
  const bool own_heap = !mapped_apart(room);
  std::free(room);
  if (!own_heap) return false;
  make_thread_local_blocks();
  xml::prepare_thread_caches();
  return true;
}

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
