// Pictures that reach a page's display list but that a back-end does not
// draw, each named by its part with the reason, so that a picture never
// leaves a page without a line saying so: those the bytes show will not be
// drawn as soon as the pages are rendered, and those a back-end meets
// while it draws once it has.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "opc/package.hh"
#include "scene/display_list.hh"
#include "scene/page_notes.hh"

namespace quarn::core {

// Adds "{page}: picture {part} is left out: {reason}" for each distinct
// picture of each page that is not drawn, as far as the bytes foresee it;
// `page_label` names page i of the document ("slide 3"), and the document
// keeps the names for the lines added once it is drawn. Each distinct
// picture is judged once.
void append_picture_diagnostics(const opc::OpcPackage& package, scene::RenderDocument& document,
                                const std::function<std::string(size_t)>& page_label);

// Adds the same line for each picture a back-end left out while it drew
// the document (`notes`, from the PDF writer or the raster painter), once
// per picture and page, unless the render's own line already names it
// there; and "{page}: font '{family}' has no glyph ids left for copies: {n}
// glyphs read as the text they draw elsewhere" for each page and face whose
// PDF text the font program had no room to keep as drawn there. Pages are
// named as append_picture_diagnostics named them.
void append_page_notes(const opc::OpcPackage& package, const scene::PageNotes& notes,
                       scene::RenderDocument& document);

}  // namespace quarn::core
