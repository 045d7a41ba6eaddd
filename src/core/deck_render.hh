// Every slide of a package rendered, hidden ones included, in slide-list
// order: the deck's fonts set up once, each slide resolved into a page
// scene (layouts, masters and themes parsed once and shared), the pictures
// they reach gathered once by content, and the pages drawn and checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.hh"
#include "opc/package.hh"
#include "scene/display_list.hh"
#include "text/font_database.hh"

namespace quarn::core {

[[nodiscard]] Result<scene::RenderDocument> render_slides_document(
    const opc::OpcPackage& package, const std::vector<text::FontInput>& fonts);

}  // namespace quarn::core
