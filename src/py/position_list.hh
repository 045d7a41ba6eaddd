// Sorted lists of (key, position) pairs: the owner registry's path index
// within a part. Plain data, with no Python in them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace quarn::py {

// (key, position) pairs in order, looked up by binary search.
using PositionList = std::vector<std::pair<uint64_t, size_t>>;

// The entries of a sorted list with `key`.
[[nodiscard]] std::pair<PositionList::const_iterator, PositionList::const_iterator> positions_of(
    const PositionList& list, uint64_t key);

}  // namespace quarn::py
