// Pictures that reach a page's display list but that neither back-end
// draws, each named by its part with the reason, so that a picture never
// leaves a page without a line saying so.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "opc/package.hh"
#include "scene/display_list.hh"

namespace quarn::core {

// Adds "{page}: picture {part} is left out: {reason}" for each distinct
// picture of each page that is not drawn; `page_label` names page i of the
// document ("slide 3"). Each distinct picture is judged once.
void append_picture_diagnostics(const opc::OpcPackage& package, scene::RenderDocument& document,
                                const std::function<std::string(size_t)>& page_label);

}  // namespace quarn::core
