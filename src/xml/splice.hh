// The one splice rule for editing part XML.
//
//   ReplacementList edits;
//   edits.push_back({"rId7", span.start, span.end});   // ascending, no overlap
//   auto out = apply_replacements(payload, edits);     // new bytes; payload kept
//
// Ranges are half-open byte ranges of the payload as stored; they may touch
// but never overlap, and every byte outside them is copied verbatim. A module
// passes its own message for a violation; edits that arise out of document
// order are put in order with sort_replacements() first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xml/error.hh"

namespace quarn::xml {

struct Replacement {
  std::string bytes;   // the new text
  uint64_t start = 0;  // first byte replaced
  uint64_t end = 0;    // one past the last byte replaced; start == end inserts
  bool operator==(const Replacement&) const = default;
};
using ReplacementList = std::vector<Replacement>;

inline constexpr std::string_view kRelationshipOverlapMessage =
    "relationship replacement ranges overlap";

// Splices `edits` into `payload` in one pass; the output is allocated once.
// A record that starts before the previous one ended, ends past the payload
// or starts after its own end fails with InvalidValue(`overlap_message`).
[[nodiscard]] Result<std::string> apply_replacements(
    std::string_view payload, const ReplacementList& edits,
    std::string_view overlap_message = kRelationshipOverlapMessage);

// Orders edits by start, keeping list order for equal starts (two insertions
// at one offset land in the order they were made).
void sort_replacements(ReplacementList& edits);

}  // namespace quarn::xml
