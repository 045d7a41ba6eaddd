// Sorted lists of (key, registry position) pairs: the owner registry's
// indexes. Plain data, with no Python in them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quarn::py {

// (key, registry position) pairs in order, looked up by binary search: a
// splice shifts the positions in one pass over an array.
using PositionList = std::vector<std::pair<uint64_t, size_t>>;

// The entries of a sorted list with `key`.
[[nodiscard]] std::pair<PositionList::const_iterator, PositionList::const_iterator> positions_of(
    const PositionList& list, uint64_t key);
// Adds `added` (in any order) to a sorted list; throws std::bad_alloc when
// the list cannot grow.
// Returns how many entries were written (added or moved).
size_t merge_positions(PositionList& list, PositionList& added);
// Removes the entries of `gone` (key and position pairs, each in the
// list) and adds `added`: the entries move only from the first removed
// one on, and added keys above every key of the list (new owner ids) are
// appended. Throws std::bad_alloc when the list cannot grow.
size_t replace_positions(PositionList& list, PositionList& gone, PositionList& added);
// Gives every entry the position `moved` returns for it, dropping those
// it returns none for; the list stays sorted.
template <class Moved>
size_t move_positions(PositionList& list, Moved&& moved) {
  size_t kept = 0, written = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::optional<size_t> at = moved(list[i].second);
    if (!at || *at != list[i].second || kept != i) ++written;
    if (!at) continue;
    list[kept++] = {list[i].first, *at};
  }
  list.resize(kept);
  // Entries of one key keep the order of their positions.
  if (!std::is_sorted(list.begin(), list.end())) {
    std::sort(list.begin(), list.end());
    written = list.size();
  }
  return written;
}
// Gives a sorted list the positions of a registry whose records [a, b)
// were replaced by d - a others: positions in [a, b) leave, those from b
// on move to d on. The order is kept, so the list stays sorted.
// Returns how many entries were rewritten or dropped.
size_t shift_positions(PositionList& list, size_t a, size_t b, size_t d);

}  // namespace quarn::py
