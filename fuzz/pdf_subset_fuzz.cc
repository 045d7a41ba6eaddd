// The font side of PDF output over arbitrary font bytes: the face opened
// for output, its ligature table, and a subset of its first glyphs in a
// scrambled order, with and without a variation coordinate.
#include <cstddef>
#include <cstdint>
#include <span>

#include "pdf/font_face.hh"
#include "pdf/glyph_usage.hh"
#include "pdf/subset.hh"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarn;
  const auto bytes = text::FontBytes::view_static(std::span<const uint8_t>(data, size));
  const text::VariationSetting weight{text::sfnt_tag('w', 'g', 'h', 't'), 700};
  for (bool varied : {false, true}) {
    auto face = pdf::FontFace::open(bytes, 0, varied ? std::span(&weight, 1) : std::span<const text::VariationSetting>());
    if (!face) continue;
    (void)pdf::read_ligature_table(face->table(text::sfnt_tag('G', 'S', 'U', 'B')));
    pdf::SubsetGlyphMap map;
    for (uint16_t g : {3, 1, 7, 2, 5}) {
      if (g < face->glyph_count()) map.number(g);
    }
    (void)pdf::subset_font_program(*face, map);
  }
  return 0;
}
