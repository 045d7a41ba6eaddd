// Glyph runs drawn from their outlines onto a cairo context: no shaping and
// no hinting here, the glyphs and positions arrive placed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "pdf/font_face.hh"
#include "scene/display_list.hh"
#include "text/font_database.hh"

typedef struct _cairo cairo_t;
typedef struct _cairo_matrix cairo_matrix_t;

namespace quarn::pdf {

// tan 12° as a 32-bit float: parts above the baseline lean right.
inline constexpr double kSyntheticItalicShear = 0.21255656;

// Faces opened once per export, by font id, with the outlines of the
// glyphs drawn so far; a face that does not open stays absent and its runs
// are left undrawn.
class GlyphFaces {
 public:
  explicit GlyphFaces(std::span<const text::FaceDescriptor> faces) : faces_(faces) {}
  struct Entry {
    const text::FaceDescriptor* descriptor = nullptr;
    std::unique_ptr<FontFace> face;
    mutable std::unordered_map<uint16_t, std::vector<OutlineSegment>> outlines;
    const std::vector<OutlineSegment>& outline(uint16_t glyph) const;
  };
  const Entry* find(text::FontId id);

 private:
  std::span<const text::FaceDescriptor> faces_;
  std::map<text::FontId, Entry> opened_;
};

// A box in device pixels grown to hold points mapped from user space; it
// bounds what a group's content can touch, so that the group's layer need
// not cover the whole page.
struct DeviceBox {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;

  [[nodiscard]] bool empty() const { return !(x0 <= x1 && y0 <= y1); }
  void add(double x, double y);
  // The four corners of the user-space box through `m`.
  void add_user_box(const cairo_matrix_t& m, double ux0, double uy0, double ux1, double uy1);
  void unite(const DeviceBox& other);
  void intersect(const DeviceBox& other);
};

struct GlyphRunPlacement {
  std::span<const uint16_t> glyphs;
  std::span<const double> x_advances;
  std::span<const double> x_offsets;  // may be shorter than the glyphs: 0 for the rest
  std::span<const double> y_offsets;  // upwards
  std::span<const double> y_advances;  // upwards
  double x = 0;
  double baseline = 0;
  double size = 0;
  dml::Rgba color;
  std::optional<text::TextOutline> outline;  // stroked over the glyphs
};

// The context's source: the colour with each channel quantised as pages
// store it.
void set_colour(cairo_t* cr, const dml::Rgba& c);

// Draws under the context's current matrix and clip.
void draw_glyph_run(cairo_t* cr, const GlyphFaces::Entry& face, const GlyphRunPlacement& run);

// Grows `box` by what draw_glyph_run would cover under the matrix `m`:
// each glyph's outline points, and the synthetic bold stroke or the text
// outline around them.
void add_glyph_run_box(const cairo_matrix_t& m, const GlyphFaces::Entry& face, const GlyphRunPlacement& run,
                       DeviceBox& box);

}  // namespace quarn::pdf
