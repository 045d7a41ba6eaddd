#pragma once
// Byte-level operations on the start tag that opens a fragment of XML:
// setting or removing one attribute while copying every other byte, and
// finding where a start tag begins from the reader position just past it.
// Transition and timing edits use them to change bytes in place.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "pml/xml_support.hh"

namespace quarn::pml {

// Sets (value present) or removes (absent) the first attribute named exactly
// `name` in the start tag at the front of `source`, which ends at
// `tag_end` (one past its ">"). Bytes from `tag_end` on are copied unread.
[[nodiscard]] Result<std::string> set_start_tag_attribute(
    std::string_view source, std::size_t tag_end, std::string_view name,
    std::optional<std::string_view> value);

// The value escaped for writing between quotes of kind `quote`; TAB, LF
// and CR become character references so they survive a read.
[[nodiscard]] std::string escape_attribute_value(std::string_view value,
                                                 char quote);

// (offset of the "<" that opens the tag ending at `end`, end).
[[nodiscard]] Result<std::pair<std::size_t, std::size_t>> locate_start_tag(
    std::string_view source, std::size_t end);

}  // namespace quarn::pml
