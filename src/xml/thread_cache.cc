#include "xml/thread_cache.hh"

namespace quarn::xml {

// The one object per thread whose destructor the C runtime records.
class ThreadCacheList {
 public:
  constexpr ThreadCacheList() = default;
  ThreadCacheList(const ThreadCacheList&) = delete;
  ThreadCacheList& operator=(const ThreadCacheList&) = delete;
  // Latest first; an entry is taken off before it is destroyed, so a
  // destructor that builds another cache only adds to what is left.
  ~ThreadCacheList() {
    while (ThreadCacheEntry* entry = head_) {
      head_ = entry->next_;
      auto* destroy = entry->destroy_;
      entry->destroy_ = nullptr;
      entry->next_ = nullptr;
      destroy(*entry);
    }
  }

  void push(ThreadCacheEntry& entry) {
    entry.next_ = head_;
    head_ = &entry;
  }

 private:
  ThreadCacheEntry* head_ = nullptr;
};

namespace {

ThreadCacheList& this_thread_caches() {
  thread_local ThreadCacheList list;
  return list;
}

}  // namespace

void ThreadCacheEntry::keep_until_thread_ends(void (*destroy)(ThreadCacheEntry&)) {
  this_thread_caches().push(*this);
  destroy_ = destroy;
}

void prepare_thread_caches() noexcept { (void)this_thread_caches(); }

}  // namespace quarn::xml
