// A list a thread gathers into again and again, for results handed over at
// their exact size: no room left over from growing, and no allocation per
// growth step. A list grown past a few dozen entries by a rare large input
// is let go when the gathering ends, so no thread keeps it for its life.
#pragma once

#include <cstddef>
#include <iterator>
#include <vector>

namespace quarn::xml {

template <class T>
class ReusedList {
 public:
  static constexpr std::size_t kKeptCapacity = 64;

  // `list` is emptied first; it must not be in use by another gathering.
  explicit ReusedList(std::vector<T>& list) : list_(list) { list_.clear(); }
  ~ReusedList() {
    if (list_.capacity() > kKeptCapacity) {
      std::vector<T>().swap(list_);
    } else {
      list_.clear();
    }
  }
  ReusedList(const ReusedList&) = delete;
  ReusedList& operator=(const ReusedList&) = delete;

  std::vector<T>& operator*() { return list_; }
  std::vector<T>* operator->() { return &list_; }

  // What was gathered, moved into a list of its exact size.
  [[nodiscard]] std::vector<T> exact() {
    return std::vector<T>(std::make_move_iterator(list_.begin()), std::make_move_iterator(list_.end()));
  }

 private:
  std::vector<T>& list_;
};

}  // namespace quarn::xml
