// One face opened for PDF output: the sfnt tables read by our own reader,
// and a HarfBuzz font at the face's variation coordinates for character
// lookups, advances and outlines.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "text/font_database.hh"
#include "text/sfnt.hh"

struct hb_face_t;
struct hb_font_t;

namespace quarn::pdf {

// One outline segment in font units, y up.
struct OutlineSegment {
  enum Kind : uint8_t { Move, Line, Quad, Cubic, Close } kind = Close;
  float x[3] = {0, 0, 0};
  float y[3] = {0, 0, 0};
};

class FontFace {
 public:
  // Nothing when the bytes do not parse at the index, or a coordinate is
  // not finite or cannot apply (a face without axes, or with 64 or more).
  // Coordinates for tags the face has no axis for are ignored.
  static std::unique_ptr<FontFace> open(const text::FontBytes& data, uint32_t face_index,
                                        std::span<const text::VariationSetting> variations);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  [[nodiscard]] const text::SfntFace& sfnt() const { return sfnt_; }
  [[nodiscard]] std::span<const uint8_t> table(uint32_t tag) const { return sfnt_.table(tag); }
  [[nodiscard]] uint16_t units_per_em() const { return sfnt_.units_per_em; }
  [[nodiscard]] uint16_t glyph_count() const { return sfnt_.glyph_count; }
  [[nodiscard]] bool is_variable() const { return !table(text::sfnt_tag('f', 'v', 'a', 'r')).empty(); }
  [[nodiscard]] bool has_variations() const { return !variations_.empty(); }
  [[nodiscard]] std::span<const text::VariationSetting> variations() const { return variations_; }

  // The glyph the Unicode character map gives, 0 when none does.
  [[nodiscard]] uint16_t nominal_glyph(char32_t c) const;
  // Advance in font units at the coordinates; 0 beyond the glyph count.
  [[nodiscard]] uint32_t advance(uint16_t glyph) const;
  // The outline at the coordinates, in font units.
  [[nodiscard]] std::vector<OutlineSegment> outline(uint16_t glyph) const;
  // The MVAR delta of a metrics tag at the coordinates (0 without one).
  [[nodiscard]] float metrics_delta(uint32_t tag) const;

 private:
  FontFace() = default;
  text::FontBytes data_;
  text::SfntFace sfnt_;
  std::vector<text::VariationSetting> variations_;
  hb_face_t* face_ = nullptr;
  hb_font_t* font_ = nullptr;
};

}  // namespace quarn::pdf
