// The run shared by the fit services: every text owner of a built package
// that autofit could act on, measured once per page that draws it, and the
// fonts those measurements use.
#pragma once

#include <string_view>
#include <vector>

#include "core/error.hh"
#include "core/fit_owners.hh"
#include "core/presentation.hh"
#include "opc/package.hh"
#include "text/font_database.hh"

namespace quarn::core {

// Owners sorted by part, path and cell. Slides' own trees, their layouts
// and masters are measured slide by slide (each layout, master and theme
// parsed once); layouts, masters and notes masters that no slide draws
// give owners for their autofit text; text in other XML parts gives
// opaque owners.
[[nodiscard]] Result<std::vector<TextOwner>> run_text_fit(const opc::OpcPackage& package);

// The owners run_text_fit lists in slide part `slide_part`, measured as it
// measures them: a slide's own shapes are drawn on its page alone, so only
// that page is laid out. None when no slide has that part.
[[nodiscard]] Result<std::vector<TextOwner>> run_slide_text_fit(const opc::OpcPackage& package,
                                                                std::string_view slide_part);

// The fonts of a fit run, set up the way a render sets them up, with the
// contribution trace reset.
[[nodiscard]] Result<text::FontDatabase> setup_fit_fonts(const opc::OpcPackage& package,
                                                         const std::vector<text::FontInput>& fonts);

}  // namespace quarn::core
