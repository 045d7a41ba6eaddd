#pragma once
// Byte-range edits of one text, applied together. Comment copies rewrite
// attribute values and insert elements this way, so every byte outside the
// edited ranges stays as it was.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pml/xml_support.hh"

namespace quarn::pml {

struct TextEdit {
  std::size_t start = 0;
  std::size_t end = 0;  // exclusive; equal to start for an insertion
  std::string replacement;
};

// Applies the edits as if sorted by start (stable among equal starts).
// Overlapping edits, or edits that reach past the text, fail with
// "overlapping classic XML edit" and nothing is applied; touching edits and
// several insertions at one offset are fine.
[[nodiscard]] Result<std::string> apply_sorted_edits(std::string_view text,
                                                     std::vector<TextEdit> edits);

}  // namespace quarn::pml
