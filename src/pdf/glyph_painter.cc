#include "pdf/glyph_painter.hh"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "pdf/raster_painter.hh"

namespace quarn::pdf {

const GlyphFaces::Entry* GlyphFaces::find(text::FontId id) {
  auto it = opened_.find(id);
  if (it == opened_.end()) {
    Entry entry;
    for (const text::FaceDescriptor& d : faces_) {
      if (d.font_id != id) continue;
      entry.descriptor = &d;
      entry.face = FontFace::open(d.data, d.face_index, d.variations);
      break;
    }
    it = opened_.emplace(id, std::move(entry)).first;
  }
  return it->second.face ? &it->second : nullptr;
}

const std::vector<OutlineSegment>& GlyphFaces::Entry::outline(uint16_t glyph) const {
  auto it = outlines.find(glyph);
  if (it == outlines.end()) it = outlines.emplace(glyph, face->outline(glyph)).first;
  return it->second;
}

namespace {

double at(std::span<const double> values, size_t i) { return i < values.size() ? values[i] : 0.0; }

bool finite_matrix(const cairo_matrix_t& m) {
  const double det = m.xx * m.yy - m.xy * m.yx;
  return std::isfinite(m.xx) && std::isfinite(m.xy) && std::isfinite(m.yx) && std::isfinite(m.yy) &&
         std::isfinite(m.x0) && std::isfinite(m.y0) && std::isfinite(det) && det != 0;
}

// Calls `visit(x, y, outline)` for each glyph of the run that has an
// outline, with its origin on the page (offsets applied, pen advanced).
template <class Visit>
void for_each_placed_glyph(const GlyphFaces::Entry& entry, const GlyphRunPlacement& run, Visit&& visit) {
  double pen_x = run.x;
  double pen_y = run.baseline;
  for (size_t i = 0; i < run.glyphs.size(); ++i) {
    const double px = pen_x + at(run.x_offsets, i);
    const double py = pen_y - at(run.y_offsets, i);
    pen_x += at(run.x_advances, i);
    pen_y -= at(run.y_advances, i);
    const auto& outline = entry.outline(run.glyphs[i]);
    if (!outline.empty()) visit(px, py, outline);
  }
}

}  // namespace

void DeviceBox::add(double x, double y) {
  x0 = std::min(x0, x), y0 = std::min(y0, y);
  x1 = std::max(x1, x), y1 = std::max(y1, y);
}

void DeviceBox::add_user_box(const cairo_matrix_t& m, double ux0, double uy0, double ux1, double uy1) {
  const double corners[4][2] = {{ux0, uy0}, {ux1, uy0}, {ux0, uy1}, {ux1, uy1}};
  for (const auto& c : corners) {
    double x = c[0], y = c[1];
    cairo_matrix_transform_point(&m, &x, &y);
    add(x, y);
  }
}

void DeviceBox::unite(const DeviceBox& other) {
  if (other.empty()) return;
  add(other.x0, other.y0);
  add(other.x1, other.y1);
}

void DeviceBox::intersect(const DeviceBox& other) {
  x0 = std::max(x0, other.x0), y0 = std::max(y0, other.y0);
  x1 = std::min(x1, other.x1), y1 = std::min(y1, other.y1);
}

void add_glyph_run_box(const cairo_matrix_t& m, const GlyphFaces::Entry& entry, const GlyphRunPlacement& run,
                       DeviceBox& box) {
  const FontFace& face = *entry.face;
  if (face.units_per_em() == 0 || !std::isfinite(run.size) || run.size <= 0) return;
  const double scale = run.size / face.units_per_em();
  const bool bold = entry.descriptor->synthetic_bold;
  const bool italic = entry.descriptor->synthetic_italic;
  // The bold stroke is in page points: its half width, with room to spare,
  // goes round the glyph's box in the run's own space.
  double grow = bold ? run.size / 24.0 : 0.0;
  if (run.outline && std::isfinite(run.outline->width)) grow = std::max(grow, run.outline->width / 2 + 1);
  for_each_placed_glyph(entry, run, [&](double px, double py, const std::vector<OutlineSegment>& outline) {
    float gx0 = 3.4e38f, gy0 = 3.4e38f, gx1 = -3.4e38f, gy1 = -3.4e38f;
    for (const OutlineSegment& s : outline) {
      const int points = s.kind == OutlineSegment::Cubic  ? 3
                         : s.kind == OutlineSegment::Quad ? 2
                         : s.kind == OutlineSegment::Close ? 0
                                                           : 1;
      for (int k = 0; k < points; ++k) {
        gx0 = std::min(gx0, s.x[k]), gx1 = std::max(gx1, s.x[k]);
        gy0 = std::min(gy0, s.y[k]), gy1 = std::max(gy1, s.y[k]);
      }
    }
    if (!(gx0 <= gx1 && gy0 <= gy1)) return;
    // The glyph's box in the run's space (points, y down), then the shear.
    const double left = px + gx0 * scale - grow, right = px + gx1 * scale + grow;
    const double top = py - gy1 * scale - grow, bottom = py - gy0 * scale + grow;
    cairo_matrix_t g = m;
    if (italic) {
      cairo_matrix_t shear;
      cairo_matrix_init(&shear, 1, 0, -kSyntheticItalicShear, 1, run.x, run.baseline);
      cairo_matrix_multiply(&g, &shear, &m);
      box.add_user_box(g, left - run.x, top - run.baseline, right - run.x, bottom - run.baseline);
    } else {
      box.add_user_box(g, left, top, right, bottom);
    }
  });
  // Drawing may lift a glyph by up to a pixel onto the pixel grid.
  if (!box.empty()) box.y0 -= 1;
}

namespace {

// The baseline of an upright glyph moved up onto the pixel row boundary at
// or above it, so that the glyph's foot is a crisp edge as in the PDF
// viewers, which fit glyphs to the pixel grid, rather than a row of partial
// coverage; a turned, slanted or mirrored placement keeps its position.
double grid_fitted_baseline(cairo_t* cr, double y) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (m.xy != 0 || m.yx != 0 || !(m.yy > 0)) return y;
  const double device = m.yy * y + m.y0;
  const double fitted = (std::floor(device) - m.y0) / m.yy;
  return std::isfinite(fitted) ? fitted : y;
}

}  // namespace

void set_colour(cairo_t* cr, const dml::Rgba& c) {
  cairo_set_source_rgba(cr, quantise_channel(c.red) / 255.0, quantise_channel(c.green) / 255.0,
                        quantise_channel(c.blue) / 255.0, quantise_channel(c.alpha) / 255.0);
}

void draw_glyph_run(cairo_t* cr, const GlyphFaces::Entry& entry, const GlyphRunPlacement& run) {
  const FontFace& face = *entry.face;
  if (face.units_per_em() == 0 || !std::isfinite(run.size) || run.size <= 0) return;
  const double scale = run.size / face.units_per_em();
  // Only a face that lacks the style is emboldened or slanted, as in the
  // PDF: a run asks for bold whatever face serves it, and a bold face
  // stroked again is drawn heavier than the face is.
  const bool bold = entry.descriptor->synthetic_bold;
  const bool italic = entry.descriptor->synthetic_italic;
  set_colour(cr, run.color);
  for_each_placed_glyph(entry, run, [&](double px, double py, const std::vector<OutlineSegment>& outline) {
    py = grid_fitted_baseline(cr, py);
    cairo_save(cr);
    cairo_matrix_t glyph;
    if (italic) {
      cairo_matrix_t shear;
      cairo_matrix_init(&shear, 1, 0, -kSyntheticItalicShear, 1, 0, 0);
      cairo_translate(cr, run.x, run.baseline);
      cairo_transform(cr, &shear);
      cairo_translate(cr, px - run.x, py - run.baseline);
    } else {
      cairo_translate(cr, px, py);
    }
    cairo_scale(cr, scale, -scale);
    cairo_get_matrix(cr, &glyph);
    if (!finite_matrix(glyph)) {
      cairo_restore(cr);
      return;
    }
    cairo_new_path(cr);
    double cx = 0, cy = 0;
    for (const OutlineSegment& s : outline) {
      switch (s.kind) {
        case OutlineSegment::Move: cairo_move_to(cr, s.x[0], s.y[0]); cx = s.x[0]; cy = s.y[0]; break;
        case OutlineSegment::Line: cairo_line_to(cr, s.x[0], s.y[0]); cx = s.x[0]; cy = s.y[0]; break;
        case OutlineSegment::Quad:
          // The quadratic as the cubic with the same curve.
          cairo_curve_to(cr, cx + 2.0 / 3.0 * (s.x[0] - cx), cy + 2.0 / 3.0 * (s.y[0] - cy),
                         s.x[1] + 2.0 / 3.0 * (s.x[0] - s.x[1]), s.y[1] + 2.0 / 3.0 * (s.y[0] - s.y[1]),
                         s.x[1], s.y[1]);
          cx = s.x[1];
          cy = s.y[1];
          break;
        case OutlineSegment::Cubic:
          cairo_curve_to(cr, s.x[0], s.y[0], s.x[1], s.y[1], s.x[2], s.y[2]);
          cx = s.x[2];
          cy = s.y[2];
          break;
        case OutlineSegment::Close: cairo_close_path(cr); break;
      }
    }
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    if (run.outline) {
      // The outline is stroked over the fill, half of it outside the
      // glyph; text without a fill shows the outline alone.
      if (!run.outline->hollow) cairo_fill_preserve(cr);
      cairo_restore(cr);
      cairo_save(cr);
      set_colour(cr, run.outline->color);
      const double width = run.outline->width;
      cairo_set_line_width(cr, std::isfinite(width) && width > 0 ? width : 0);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      if (width > 0) cairo_stroke(cr);
      cairo_new_path(cr);
    } else if (bold) {
      cairo_fill_preserve(cr);
      // The stroke width is in page points, whatever the face's units.
      cairo_restore(cr);
      cairo_save(cr);
      cairo_set_line_width(cr, run.size / 24.0);
      cairo_set_miter_limit(cr, 4);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_stroke(cr);
    } else {
      cairo_fill(cr);
    }
    cairo_restore(cr);
  });
}

}  // namespace quarn::pdf
