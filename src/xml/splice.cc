/*
 * Rebuilds a byte string with ranges swapped for new text, walking the edit list twice: the first
 * pass checks order and bounds and sums the growth, the second copies.
 */
#include "xml/splice.hh"

#include <algorithm>

namespace quarn::xml {

Result<std::string> apply_replacements(std::string_view payload, const ReplacementList& edits,
                                       std::string_view overlap_message) {
  if (edits.empty()) return std::string(payload);
  const uint64_t size = payload.size();
  uint64_t cursor = 0;
  uint64_t grow = 0;
  for (const auto& r : edits) {
    if (r.start < cursor || r.end > size || r.start > r.end)
      return std::unexpected(invalid_value_error(overlap_message));
    cursor = r.end;
    uint64_t range = r.end - r.start;
    // Shrinking edits are not subtracted, so the reserve is an upper bound: on "abcdef", {"XY", 1,
    // 2} and {"", 4, 5} reserve 7 bytes for "aXYcdf".
    if (r.bytes.size() > range) {
      uint64_t extra = r.bytes.size() - range;
      grow = (grow + extra < grow) ? UINT64_MAX : grow + extra;  // saturate
    }
  }
  std::string out;
  out.reserve(static_cast<size_t>(std::min<uint64_t>(size + grow, out.max_size())));
  cursor = 0;
  for (const auto& r : edits) {
    // The first pass proved cursor <= r.start, so this difference cannot wrap.
    out.append(payload.data() + cursor, static_cast<size_t>(r.start - cursor));
    out += r.bytes;
    cursor = r.end;
  }
  out.append(payload.data() + cursor, static_cast<size_t>(size - cursor));
  return out;
}

void sort_replacements(ReplacementList& edits) {
  std::stable_sort(edits.begin(), edits.end(),
                   [](const Replacement& a, const Replacement& b) { return a.start < b.start; });
}

}  // namespace quarn::xml
