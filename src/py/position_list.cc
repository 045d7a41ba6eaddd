#include "py/position_list.hh"

namespace quarn::py {

std::pair<PositionList::const_iterator, PositionList::const_iterator> positions_of(const PositionList& list,
                                                                                   uint64_t key) {
  auto first = std::lower_bound(list.begin(), list.end(), std::pair<uint64_t, size_t>{key, 0});
  auto last = first;
  while (last != list.end() && last->first == key) ++last;
  return {first, last};
}

void merge_positions(PositionList& list, PositionList& added) {
  std::sort(added.begin(), added.end());
  size_t i = list.size();
  list.resize(list.size() + added.size());
  // Merged from the back into the room just made: no buffer the size of
  // the list (the standard in-place merge asks for one), and only entries
  // after the first added one move, a run at a time (the entries are plain
  // pairs: each run is one block copy).
  size_t w = list.size();
  for (size_t j = added.size(); j > 0; --j) {
    const auto above = std::upper_bound(list.begin(), list.begin() + ptrdiff_t(i), added[j - 1]);
    const size_t run = i - size_t(above - list.begin());
    std::move_backward(above, list.begin() + ptrdiff_t(i), list.begin() + ptrdiff_t(w));
    w -= run;
    i -= run;
    list[--w] = added[j - 1];
  }
}

}  // namespace quarn::py
