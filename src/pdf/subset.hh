// Our TrueType subsetter: glyph n of the program is the face glyph that the
// numbering gave CID n, so an identity CID-to-glyph map draws it; glyphs
// that only composites use follow the last CID. A glyph numbered twice is
// copied, with the advance its copy was numbered with. glyf faces without
// coordinates keep their records and hinting; faces at variation
// coordinates and CFF faces get the outlines drawn at those coordinates,
// as quadratic contours.
#pragma once

#include <cstdint>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "pdf/glyph_usage.hh"

namespace quarn::pdf {

class FontFace;

// Nothing when the face cannot become a TrueType program.
[[nodiscard]] std::optional<std::string> subset_font_program(const FontFace& face,
                                                             const SubsetGlyphMap& glyphs);

// How many glyphs the program of `glyphs` numbers after them so that the
// composites among them find their components: those, at any depth, that
// `glyphs` lacks. None for a face whose outlines the program draws.
[[nodiscard]] size_t component_glyph_count(const FontFace& face, std::span<const uint16_t> glyphs);

}  // namespace quarn::pdf
