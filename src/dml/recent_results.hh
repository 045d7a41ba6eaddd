// The last few results a thread worked out, each kept with all it depends
// on, so that a repeat is not worked out again. Once full, a new entry takes
// the place of the oldest.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace quarn::dml {

template <class Entry, std::size_t Capacity>
class RecentResults {
 public:
  // The first entry `matches` accepts, or nullptr.
  template <class Match>
  [[nodiscard]] const Entry* find(Match&& matches) const {
    for (const Entry& entry : entries_) {
      if (matches(entry)) return &entry;
    }
    return nullptr;
  }
  template <class Match>
  [[nodiscard]] Entry* find(Match&& matches) {
    for (Entry& entry : entries_) {
      if (matches(entry)) return &entry;
    }
    return nullptr;
  }
  // Keeps `entry` and gives it back as kept.
  Entry& keep(Entry entry) {
    if (entries_.size() < Capacity) {
      entries_.push_back(std::move(entry));
      return entries_.back();
    }
    Entry& slot = entries_[oldest_];
    slot = std::move(entry);
    oldest_ = (oldest_ + 1) % Capacity;
    return slot;
  }

 private:
  std::vector<Entry> entries_;
  std::size_t oldest_ = 0;
};

}  // namespace quarn::dml
