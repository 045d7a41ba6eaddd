#pragma once
// Edits of the presentation's embedded-font list and the root switches
// about embedded fonts.

#include <cstdint>
#include <optional>
#include <string_view>

#include "pml/presentation_part.hh"

namespace quarn::pml {

// The parsed entry of `typeface` for the caller to change (the list is
// marked edited), none when no entry names it.
[[nodiscard]] Result<EmbeddedFontEntry*> embedded_font_entry_for_typeface(PresentationPart& part,
                                                                          std::string_view typeface);

// Adds an entry for a typeface the list does not name yet, moved into the
// list's namespace context; a part without a list gains one.
[[nodiscard]] Result<void> insert_embedded_font_entry(PresentationPart& part,
                                                      EmbeddedFontEntry entry);

// "true"/"1" or "false"/"0" after trimming; "invalid embedded font Boolean
// {}: {}" otherwise.
[[nodiscard]] Result<std::optional<bool>> bool_attribute_in_pairs(const AttributePairs& pairs,
                                                                  std::string_view name);
void set_root_bool_attribute(PresentationPart& part, std::string_view name,
                             std::optional<bool> value);
// firstSlideNum; "invalid firstSlideNum: {}" when it is not an unsigned
// 32-bit decimal.
[[nodiscard]] Result<std::optional<std::uint32_t>> first_slide_number(const AttributePairs& pairs);

}  // namespace quarn::pml
