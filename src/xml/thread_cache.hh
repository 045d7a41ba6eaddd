// Scratch and caches a thread keeps between calls, without a destructor for
// the C runtime to register. A `thread_local` object with a destructor makes
// the runtime allocate a record for it on the thread's first use, and when
// that allocation fails the process is ended on the spot. A ThreadCache is
// trivially destructible: its value is built on first use (a failure there
// is an ordinary std::bad_alloc) and joins one list per thread, destroyed
// with the thread. That list's own record is made by
// `prepare_thread_caches()`, which the library's worker threads call before
// they take any work, while a failure can still be refused.
//
//   thread_local xml::ThreadCache<std::string> buffer_cache;
//   std::string& buffer = buffer_cache.get();
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace quarn::xml {

class ThreadCacheEntry {
 public:
  constexpr ThreadCacheEntry() = default;
  ThreadCacheEntry(const ThreadCacheEntry&) = delete;
  ThreadCacheEntry& operator=(const ThreadCacheEntry&) = delete;

 protected:
  // Puts this entry on the thread's list, which calls `destroy` on it when
  // the thread ends.
  void keep_until_thread_ends(void (*destroy)(ThreadCacheEntry&));
  [[nodiscard]] bool kept() const { return destroy_ != nullptr; }

 private:
  friend class ThreadCacheList;
  void (*destroy_)(ThreadCacheEntry&) = nullptr;
  ThreadCacheEntry* next_ = nullptr;
};

template <class T>
class ThreadCache : public ThreadCacheEntry {
 public:
  constexpr ThreadCache() = default;

  // This thread's value, value-initialised on the thread's first call.
  T& get() {
    if (!kept()) {
      ::new (static_cast<void*>(storage_)) T();
      keep_until_thread_ends([](ThreadCacheEntry& entry) {
        std::destroy_at(static_cast<ThreadCache&>(entry).value());
      });
    }
    return *value();
  }

 private:
  T* value() { return std::launder(reinterpret_cast<T*>(storage_)); }

  alignas(T) std::byte storage_[sizeof(T)];
};

// Makes this thread's list of caches now. Called on a new thread before any
// work, when the allocation it needs is known to succeed.
void prepare_thread_caches() noexcept;

}  // namespace quarn::xml
