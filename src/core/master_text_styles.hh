// The three list styles of a master's p:txStyles (title, body, other),
// read level by level and edited by splicing one a:lvlNpPr into the master
// part: every other byte of the part stays as it was.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/error.hh"
#include "core/presentation.hh"
#include "dml/text_paragraph_properties.hh"

namespace quarn::core {

// Level `level` (1-9) of style "title", "body" or "other" of master
// `master`; null when the master has no text styles or the style no such
// level. Refusals are InvalidShapeMutation "master text style".
[[nodiscard]] Result<const dml::TextParagraphProperties*> select_master_text_level(
    const Presentation& p, uint64_t master, std::string_view style, uint32_t level);

// Sets that level to `properties` and commits; an equal value changes
// nothing. `p` changes only on success.
[[nodiscard]] Result<void> edit_master_text_style(Presentation& p, uint64_t master,
                                                  std::string_view style, uint32_t level,
                                                  const dml::TextParagraphProperties& properties);

[[nodiscard]] PresentationError master_style_owner_absent_error();

}  // namespace quarn::core
