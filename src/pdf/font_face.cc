/*
 * Opens one face in two ways over the same bytes: as an SfntFace for raw tables, and as a HarfBuzz
 * font for what depends on the variation coordinates. `open` does all the setup and then freezes
 * the font, which the const methods query afterwards. Outlines come back through draw callbacks
 * that append to a DrawSink.
 */
#include "pdf/font_face.hh"

#include <hb-ot.h>
#include <hb.h>

#include <cmath>

namespace quarn::pdf {

namespace {

struct DrawSink {
  std::vector<OutlineSegment> segments;
};

void move_to(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
  static_cast<DrawSink*>(data)->segments.push_back({OutlineSegment::Move, {x}, {y}});
}
void line_to(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
  static_cast<DrawSink*>(data)->segments.push_back({OutlineSegment::Line, {x}, {y}});
}
void quadratic_to(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float cx, float cy, float x,
                  float y, void*) {
  // Control points come first and the end point last, so the end point is x[1], y[1] here and
  // x[2], y[2] for a cubic.
  static_cast<DrawSink*>(data)->segments.push_back({OutlineSegment::Quad, {cx, x}, {cy, y}});
}
void cubic_to(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x,
              float c2y, float x, float y, void*) {
  static_cast<DrawSink*>(data)->segments.push_back(
      {OutlineSegment::Cubic, {c1x, c2x, x}, {c1y, c2y, y}});
}
void close_path(hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*) {
  static_cast<DrawSink*>(data)->segments.push_back({OutlineSegment::Close, {}, {}});
}

hb_draw_funcs_t* draw_funcs() {
  // The static is initialised once, even when threads race here, and the table then serves every
  // outline.
  static hb_draw_funcs_t* funcs = [] {
    hb_draw_funcs_t* f = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(f, move_to, nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(f, line_to, nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(f, quadratic_to, nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(f, cubic_to, nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(f, close_path, nullptr, nullptr);
    hb_draw_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

void release_bytes(void* user_data) { delete static_cast<text::FontBytes*>(user_data); }

}  // namespace

std::unique_ptr<FontFace> FontFace::open(const text::FontBytes& data, uint32_t face_index,
                                         std::span<const text::VariationSetting> variations) {
  auto sfnt = text::parse_sfnt_face(data.bytes(), face_index);
  // Font code divides by units_per_em to reach thousandths of an em, so a face with zero is
  // refused here.
  if (!sfnt || sfnt->units_per_em == 0) return nullptr;
  std::unique_ptr<FontFace> face(new FontFace());
  face->data_ = data;
  face->sfnt_ = std::move(*sfnt);
  if (!variations.empty()) {
    const auto axes = face->sfnt_.variation_axes();
    if (axes.empty() || axes.size() >= 64) return nullptr;
    for (const auto& v : variations) {
      if (!std::isfinite(v.value)) return nullptr;
    }
    face->variations_.assign(variations.begin(), variations.end());
  }
  // The blob points into the font bytes without copying them, so it gets a FontBytes handle of its
  // own, which release_bytes deletes when the last reference goes.
  hb_blob_t* blob = hb_blob_create_or_fail(reinterpret_cast<const char*>(data.data()),
                                           unsigned(data.size()), HB_MEMORY_MODE_READONLY,
                                           new text::FontBytes(data), release_bytes);
  if (blob == nullptr) return nullptr;
  face->face_ = hb_face_create(blob, face_index);
  // The face holds its own reference to the blob, so ours is dropped at once.
  hb_blob_destroy(blob);
  face->font_ = hb_font_create(face->face_);
  const int scale = int(face->sfnt_.units_per_em);
  // With the scale equal to units per em, HarfBuzz positions are font units: an advance of 1229
  // units comes back as 1229.
  hb_font_set_scale(face->font_, scale, scale);
  if (!face->variations_.empty()) {
    std::vector<hb_variation_t> settings;
    for (const auto& v : face->variations_) settings.push_back({v.tag, v.value});
    hb_font_set_variations(face->font_, settings.data(), unsigned(settings.size()));
  }
  hb_font_make_immutable(face->font_);
  return face;
}

FontFace::~FontFace() {
  // Both pointers are still null when `open` gives up before creating them.
  if (font_) hb_font_destroy(font_);
  if (face_) hb_face_destroy(face_);
}

uint16_t FontFace::nominal_glyph(char32_t c) const {
  hb_codepoint_t glyph = 0;
  // Glyph ids above 0xFFFF would wrap in the 16-bit result, so they count as missing.
  if (!hb_font_get_nominal_glyph(font_, c, &glyph) || glyph > 0xFFFF) return 0;
  return uint16_t(glyph);
}

uint32_t FontFace::advance(uint16_t glyph) const {
  if (glyph >= glyph_count()) return 0;
  const hb_position_t a = hb_font_get_glyph_h_advance(font_, glyph);
  // Advances outside 0..65535 are reported as 0, not clamped.
  return a < 0 || a > 65535 ? 0 : uint32_t(a);
}

std::vector<OutlineSegment> FontFace::outline(uint16_t glyph) const {
  DrawSink sink;
  hb_font_get_glyph_shape(font_, glyph, draw_funcs(), &sink);
  // A member of a local is not moved implicitly; without std::move the vector would be copied.
  return std::move(sink.segments);
}

float FontFace::metrics_delta(uint32_t tag) const {
  if (!is_variable() || variations_.empty()) return 0;
  return hb_ot_metrics_get_variation(font_, hb_ot_metrics_tag_t(tag));
}

}  // namespace quarn::pdf
