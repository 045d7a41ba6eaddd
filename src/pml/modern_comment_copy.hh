#pragma once
// Making a copied slide's modern comments consistent with the presentation
// they are copied into: fresh comment and reply ids, the destination's
// author ids (assignees included), and anchors that name the new slide and
// the ids its shapes received. Nothing else in the list changes.

#include <cstdint>
#include <map>
#include <string>

#include "pml/modern_comments.hh"
#include "pml/xml_support.hh"

namespace quarn::pml {

using TextMap = std::map<std::string, std::string, std::less<>>;

// Replaces `text` by its mapped value when the map holds it.
void remap_text_in_place(std::string& text, const TextMap& map);

// Ids the maps lack stay as they are, except assignees, which must all map.
// On failure the list is left partly rewritten: callers discard it.
[[nodiscard]] Result<void> retarget_copied_modern_comments(
    ModernCommentList& list, const TextMap& comment_ids, const TextMap& author_ids,
    std::uint32_t slide_id, const std::map<std::uint32_t, std::uint32_t>& shape_ids);

}  // namespace quarn::pml
