// An immutable list held once for every record and scope that sees the same
// list (namespace bindings above all: nearly every shape of a deck is read
// in one of a handful of scopes), and the few lists a thread handed out
// last, so that a reader meeting one again shares it instead of copying.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <utility>

namespace quarn::dml {

// A list behind a shared pointer (none for an empty one); `edit` gives a
// holder a copy of its own first whenever another holder still sees the
// list. Compares by value, so whether two holders share a list never shows.
template <class List>
class SharedList {
 public:
  SharedList() = default;
  SharedList(List list)  // NOLINT(google-explicit-constructor)
      : list_(list.empty() ? nullptr : std::make_shared<List>(std::move(list))) {}
  operator const List&() const { return get(); }  // NOLINT
  [[nodiscard]] const List& get() const { return list_ ? *list_ : empty_list(); }
  [[nodiscard]] typename List::const_iterator begin() const { return get().begin(); }
  [[nodiscard]] typename List::const_iterator end() const { return get().end(); }
  [[nodiscard]] bool empty() const { return get().empty(); }
  [[nodiscard]] std::size_t size() const { return get().size(); }
  // The list to change in place, no longer seen by any other holder.
  [[nodiscard]] List& edit() {
    if (!list_) {
      list_ = std::make_shared<List>();
    } else if (list_.use_count() > 1) {
      list_ = std::make_shared<List>(*list_);
    }
    return *list_;
  }
  // Whether both hold the very same list (not merely equal ones).
  [[nodiscard]] bool shares(const SharedList& other) const {
    return list_ != nullptr && list_ == other.list_;
  }
  bool operator==(const SharedList& other) const {
    return list_ == other.list_ || get() == other.get();
  }
  bool operator==(const List& other) const { return get() == other; }

 private:
  static const List& empty_list() {
    static const List kEmpty;
    return kEmpty;
  }
  std::shared_ptr<List> list_;
};

// The last `N` lists kept, the oldest given up first; one thread's own.
template <class List, std::size_t N>
class RecentLists {
 public:
  // The kept list equal to `list`, the one found last asked first (the
  // scope of the element before is the likeliest); null when none is.
  [[nodiscard]] const SharedList<List>* find(const List& list) {
    if (lists_[last_hit_] == list) return &lists_[last_hit_];
    for (std::size_t i = 0; i < N; ++i) {
      if (lists_[i] == list) {
        last_hit_ = i;
        return &lists_[i];
      }
    }
    return nullptr;
  }
  const SharedList<List>& keep(SharedList<List> shared) {
    last_hit_ = oldest_;
    lists_[oldest_] = std::move(shared);
    oldest_ = (oldest_ + 1) % N;
    return lists_[last_hit_];
  }

 private:
  std::array<SharedList<List>, N> lists_;
  std::size_t oldest_ = 0;
  std::size_t last_hit_ = 0;
};

}  // namespace quarn::dml
