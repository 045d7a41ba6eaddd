#include "pml/text_edits.hh"

#include <algorithm>

namespace quarn::pml {

Result<std::string> apply_sorted_edits(std::string_view text, std::vector<TextEdit> edits) {
  std::stable_sort(edits.begin(), edits.end(),
                   [](const TextEdit& a, const TextEdit& b) { return a.start < b.start; });
  std::size_t previous_end = 0;
  std::size_t grown = text.size();
  for (const TextEdit& edit : edits) {
    if (edit.start < previous_end || edit.start > edit.end || edit.end > text.size()) {
      return std::unexpected(xml::invalid_value_error("overlapping classic XML edit"));
    }
    previous_end = edit.end;
    grown += edit.replacement.size();
  }
  // Built front to back from the sorted, disjoint ranges: the same result as
  // replacing from the last edit to the first, in one pass.
  std::string out;
  out.reserve(grown);
  std::size_t at = 0;
  for (const TextEdit& edit : edits) {
    out.append(text.substr(at, edit.start - at));
    out.append(edit.replacement);
    at = edit.end;
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace quarn::pml
