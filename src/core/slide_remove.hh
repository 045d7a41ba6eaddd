// Removing a slide with what belongs to it alone, and repairing what
// pointed at it: sections, custom shows, jumps from other slides.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.hh"
#include "core/presentation.hh"
#include "pml/presentation_part.hh"

namespace quarn::core {

// Removes slide `index` with its notes slide, comments part and the media
// nothing else uses, and commits; `p` changes only on success.
[[nodiscard]] Result<void> remove_slide(Presentation& p, uint64_t index);

// The presentation part XML without the custom-show entries (p:sld inside
// p:custShowLst) whose r:id is `relationship_id`; the text of an invalid
// value on unbalanced input.
[[nodiscard]] std::expected<std::string, xml::OxmlError> remove_custom_show_entries(
    std::string_view xml, std::string_view relationship_id);

// What writing the part, taking those entries out of the XML and reading it
// again gives, or the first of those steps' errors.
[[nodiscard]] pml::Result<pml::PresentationPart> presentation_without_custom_show_entries(
    const pml::PresentationPart& part, std::string_view relationship_id);

}  // namespace quarn::core
