// The fonts of one render: the built-in faces, the presentation's embedded
// fonts when it asks for them, and the caller's fonts, with the system's
// fonts as the script fallback's last resort. Caller fonts the font code
// refuses leave the render going, with a notice saying why.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "core/error.hh"
#include "opc/package.hh"
#include "pml/presentation_part.hh"
#include "text/font_database.hh"

namespace quarn::core {

// The caller's borrowed (name, data) pairs as owned inputs, same order.
std::vector<text::FontInput> own_font_input_pairs(
    std::span<const std::pair<std::string_view, std::string_view>> pairs);

struct RenderFonts {
  text::FontDatabase database;
  // Notices of the set-up, reported after the render's own diagnostics.
  std::vector<std::string> notices;
};

// One source per distinct embedded font part (part names compared without
// ASCII case), carrying every typeface name that refers to it; the bytes
// stay those of the part.
[[nodiscard]] Result<std::vector<text::FontSource>> embedded_font_sources(
    const opc::OpcPackage& package, std::string_view presentation_part_name,
    const pml::PresentationPart& part);

[[nodiscard]] Result<RenderFonts> resolve_fonts(const opc::OpcPackage& package,
                                                std::string_view presentation_part_name,
                                                const pml::PresentationPart& part,
                                                const std::vector<text::FontInput>& inputs);

}  // namespace quarn::core
