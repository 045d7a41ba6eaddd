// Handout pages: the slides laid out in a grid of 1, 2, 3, 4, 6 or 9 per
// page on pages of the notes size, each framed and numbered. Decks without
// a handout master get the neutral one, which draws nothing of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "core/error.hh"
#include "opc/package.hh"
#include "scene/deck_pages.hh"
#include "scene/display_list.hh"
#include "text/font_database.hh"

namespace quarn::core {

// `layout` indexes 1, 2, 3, 4, 6, 9 slides per page (0 to 5); `read`
// offers models of the package's parts already read (`read_parts_of`).
[[nodiscard]] Result<scene::RenderDocument> export_handout_pages(
    const opc::OpcPackage& package, uint32_t layout, const std::vector<text::FontInput>& fonts,
    scene::ReadParts read = {});

}  // namespace quarn::core
