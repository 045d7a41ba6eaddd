/*
 * Remembers, for the whole process, whether a shared source is in the writer's fresh form. Both
 * free functions skip null sources and go to a single mutex-guarded table, which store sweeps of
 * dead entries as it grows.
 */
#include "opc/writer_form.hh"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace quarn::opc {
namespace {

// By address; each entry holds its source weakly, so that an answer never
// outlives the source it was given for.
class WriterForms {
 public:
  std::optional<bool> find(const std::shared_ptr<const void>& source) {
    std::lock_guard lock(mutex_);
    auto it = known_.find(source.get());
    if (it == known_.end()) return std::nullopt;
    auto held = it->second.first.lock();
    // An expired entry locks to null, which never equals the non-null source, so a new object at a
    // reused address gets no stale answer.
    if (held != source) return std::nullopt;
    return it->second.second;
  }
  void store(const std::shared_ptr<const void>& source, bool fresh) {
    std::lock_guard lock(mutex_);
    known_.insert_or_assign(source.get(), std::pair{std::weak_ptr<const void>(source), fresh});
    if (known_.size() < prune_at_) return;
    std::erase_if(known_, [](const auto& entry) { return entry.second.first.expired(); });
    // Doubling keeps sweeps rare: if 100 entries survive, the next sweep waits for 200.
    prune_at_ = std::max<size_t>(64, 2 * known_.size());
  }

 private:
  std::mutex mutex_;
  std::unordered_map<const void*, std::pair<std::weak_ptr<const void>, bool>> known_;
  size_t prune_at_ = 64;
};

WriterForms& writer_forms() {
  static WriterForms forms;
  return forms;
}

}  // namespace

std::optional<bool> known_writer_form(const std::shared_ptr<const void>& source) {
  if (!source) return std::nullopt;
  return writer_forms().find(source);
}

void record_writer_form(const std::shared_ptr<const void>& source, bool fresh) {
  if (source) writer_forms().store(source, fresh);
}

}  // namespace quarn::opc
