// Byte-range splices into a relationships part.
#include <algorithm>

#include "opc/relationships_edit.hh"

namespace quarn::opc {

std::expected<std::string, OpcError> apply_relationships_edits(
    std::string_view xml, std::vector<RelationshipsEdit> edits) {
  // Stable: edits that start at one offset keep the order the caller gave,
  // so two insertions at one place come out in that order.
  std::ranges::stable_sort(edits, {}, &RelationshipsEdit::start);
  std::uint64_t previous_end = 0;
  std::uint64_t out_size = xml.size();
  for (const RelationshipsEdit& edit : edits) {
    if (edit.start < previous_end || edit.end < edit.start ||
        edit.end > xml.size())
      return std::unexpected(OpcError::invalid_relationship());
    previous_end = edit.end;
    out_size = out_size - (edit.end - edit.start) + edit.replacement.size();
  }
  // Every offset refers to the input, so one forward pass over the sorted,
  // disjoint edits gives the same bytes as applying them last to first.
  std::string out;
  out.reserve(out_size);
  std::uint64_t at = 0;
  for (const RelationshipsEdit& edit : edits) {
    out.append(xml.substr(at, edit.start - at));
    out.append(edit.replacement);
    at = edit.end;
  }
  out.append(xml.substr(at));
  return out;
}

}  // namespace quarn::opc
