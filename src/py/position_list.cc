#include "py/position_list.hh"

#include <vector>

namespace quarn::py {

std::pair<PositionList::const_iterator, PositionList::const_iterator> positions_of(const PositionList& list,
                                                                                   uint64_t key) {
  auto first = std::lower_bound(list.begin(), list.end(), std::pair<uint64_t, size_t>{key, 0});
  auto last = first;
  while (last != list.end() && last->first == key) ++last;
  return {first, last};
}

size_t merge_positions(PositionList& list, PositionList& added) {
  std::sort(added.begin(), added.end());
  size_t written = added.size();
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
    written += run;
    w -= run;
    i -= run;
    list[--w] = added[j - 1];
  }
  return written;
}

size_t replace_positions(PositionList& list, PositionList& gone, PositionList& added) {
  size_t written = 0;
  if (!gone.empty()) {
    std::vector<size_t> at;
    at.reserve(gone.size());
    for (const auto& entry : gone) {
      auto found = std::lower_bound(list.begin(), list.end(), entry);
      if (found != list.end() && *found == entry) at.push_back(size_t(found - list.begin()));
    }
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    if (!at.empty()) {
      size_t kept = at.front();
      size_t next = 0;
      for (size_t i = at.front(); i < list.size(); ++i) {
        if (next < at.size() && at[next] == i) {
          ++next;
          continue;
        }
        list[kept++] = list[i];
        ++written;
      }
      written += at.size();
      list.resize(kept);
    }
  }
  return written + merge_positions(list, added);
}

size_t shift_positions(PositionList& list, size_t a, size_t b, size_t d) {
  size_t written = 0;
  if (b == a) {
    if (d == b) return 0;
    for (auto& entry : list) {
      if (entry.second >= a) {
        entry.second = entry.second - b + d;
        ++written;
      }
    }
    return written;
  }
  size_t kept = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const size_t p = list[i].second;
    if (p >= a && p < b) {
      ++written;
      continue;
    }
    const size_t at = p < a ? p : p - b + d;
    if (at != p || kept != i) ++written;
    list[kept++] = {list[i].first, at};
  }
  list.resize(kept);
  return written;
}

}  // namespace quarn::py
