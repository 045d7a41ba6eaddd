/*
 * Finds the run of entries with one key in a sorted PositionList; an absent key gives an empty
 * range at its insertion point.
 */
#include "py/position_list.hh"

namespace quarn::py {

std::pair<PositionList::const_iterator, PositionList::const_iterator> positions_of(const PositionList& list,
                                                                                   uint64_t key) {
  auto first = std::lower_bound(list.begin(), list.end(), std::pair<uint64_t, size_t>{key, 0});
  auto last = first;
  while (last != list.end() && last->first == key) ++last;
  return {first, last};
}

}  // namespace quarn::py
