#include "pdf/raster_painter.hh"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>

#include "media/media_type.hh"
#include "pdf/glyph_painter.hh"
#include "pdf/image.hh"
#include "pdf/limits.hh"
#include "pdf/jpeg_codec.hh"
#include "pdf/picture_store.hh"

namespace quarn::pdf {

uint64_t raster_extent(double points, double dpi) {
  const double pixels = std::ceil(points * dpi / 72.0);
  if (!(pixels >= 0)) return 0;  // NaN too
  if (pixels >= 4294967295.0) return 4294967295u;
  return uint64_t(pixels);
}

uint8_t quantise_channel(double value) {
  if (!(value > 0)) return 0;
  if (value >= 1) return 255;
  return uint8_t(value * 255.0);
}

namespace {

constexpr uint32_t kMaxRowPixels = 536870911;

using scene::DisplayItem;

PictureKey key_of(const scene::ImageItem& image) {
  const std::string_view bytes = image.bytes.view();
  return {bytes.data(), bytes.size(), image.duotone};
}

struct Painter {
  cairo_t* cr;
  GlyphFaces& faces;
  PictureStore::State& pictures;
  // The device box a group layer would cover were it not cut to its
  // content: the page within every enclosing group's clip. A shadow's blur
  // radius stops at this box's larger side.
  DeviceBox clip_extents;
  // Only the coverage counts (a shadow's silhouette): an opaque picture is
  // its rectangle, and is not decoded.
  bool coverage_only = false;
  // Where the pictures this drawing leaves out are noted.
  scene::PageNoteSink notes;
};

bool usable(const cairo_matrix_t& m) {
  const double det = m.xx * m.yy - m.xy * m.yx;
  return std::isfinite(m.xx) && std::isfinite(m.xy) && std::isfinite(m.yx) && std::isfinite(m.yy) &&
         std::isfinite(m.x0) && std::isfinite(m.y0) && std::isfinite(det) && det != 0;
}

// Whether the path has only finite points and something to draw: a cairo
// error would drop the rest of the page.
bool drawable(const dml::ScenePath& path) {
  bool drawn = false;
  for (const auto& s : path.segments) {
    for (const auto& p : s.points) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    }
    drawn = drawn || s.kind == dml::ScenePathSegmentKind::LineTo || s.kind == dml::ScenePathSegmentKind::CubicTo;
  }
  return drawn;
}

// The path in the context, or false when it is not drawable.
bool build_path(cairo_t* cr, const dml::ScenePath& path) {
  cairo_new_path(cr);
  if (!drawable(path)) return false;
  for (const auto& s : path.segments) {
    using K = dml::ScenePathSegmentKind;
    switch (s.kind) {
      case K::MoveTo: cairo_move_to(cr, s.points[0].x, s.points[0].y); break;
      case K::LineTo: cairo_line_to(cr, s.points[0].x, s.points[0].y); break;
      case K::CubicTo:
        cairo_curve_to(cr, s.points[0].x, s.points[0].y, s.points[1].x, s.points[1].y,
                       s.points[2].x, s.points[2].y);
        break;
      case K::Close: cairo_close_path(cr); break;
    }
  }
  return true;
}

void set_fill_rule(cairo_t* cr, dml::FillRule rule) {
  cairo_set_fill_rule(cr, rule == dml::FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
}

// Offsets clamped, sorted stably, equal offsets collapsed to the last of them.
std::vector<dml::PaintStop> convert_stops(const std::vector<dml::PaintStop>& stops) {
  std::vector<dml::PaintStop> out = stops;
  for (auto& s : out) s.offset = std::isnan(s.offset) ? 0.0 : std::clamp(s.offset, 0.0, 1.0);
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.offset < b.offset; });
  std::vector<dml::PaintStop> collapsed;
  for (const auto& s : out) {
    if (!collapsed.empty() && collapsed.back().offset == s.offset) {
      collapsed.back() = s;
    } else {
      collapsed.push_back(s);
    }
  }
  return collapsed;
}

void add_stops(cairo_pattern_t* pattern, const std::vector<dml::PaintStop>& stops) {
  for (const auto& s : stops) {
    cairo_pattern_add_color_stop_rgba(pattern, s.offset, std::clamp(s.color.red, 0.0, 1.0),
                                      std::clamp(s.color.green, 0.0, 1.0),
                                      std::clamp(s.color.blue, 0.0, 1.0),
                                      std::clamp(s.color.alpha, 0.0, 1.0));
  }
}

// A cairo source for the paint, or nothing (the fill or stroke is left out).
// `region` receives the area a gradient without an extend flag covers.
cairo_pattern_t* paint_pattern(cairo_t* cr, const dml::Paint& paint, dml::ScenePath* region) {
  if (const auto* solid = std::get_if<dml::SolidPaint>(&paint)) {
    const auto& c = solid->color;
    return cairo_pattern_create_rgba(quantise_channel(c.red) / 255.0, quantise_channel(c.green) / 255.0,
                                     quantise_channel(c.blue) / 255.0, quantise_channel(c.alpha) / 255.0);
  }
  auto solid_of = [](const dml::PaintStop& s) {
    return cairo_pattern_create_rgba(quantise_channel(s.color.red) / 255.0,
                                     quantise_channel(s.color.green) / 255.0,
                                     quantise_channel(s.color.blue) / 255.0,
                                     quantise_channel(s.color.alpha) / 255.0);
  };
  if (const auto* linear = std::get_if<dml::LinearGradientPaint>(&paint)) {
    const double nums[] = {linear->start_x, linear->start_y, linear->end_x, linear->end_y};
    for (double v : nums) if (!std::isfinite(v)) return nullptr;
    const auto stops = convert_stops(linear->stops);
    if (stops.empty()) return nullptr;
    if (stops.size() == 1) return solid_of(stops[0]);
    const double ax = linear->end_x - linear->start_x, ay = linear->end_y - linear->start_y;
    if (std::hypot(ax, ay) < 1.0 / 32768) return solid_of(stops.back());
    cairo_pattern_t* p = cairo_pattern_create_linear(linear->start_x, linear->start_y, linear->end_x,
                                                     linear->end_y);
    add_stops(p, stops);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    const double len2 = ax * ax + ay * ay;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (!(linear->extend_start && linear->extend_end) && len2 > 1.1920929e-7 && usable(m)) {
      // The band between the flags' limits, wide enough across the axis to
      // cover every corner of the image mapped back into item space.
      cairo_matrix_invert(&m);
      cairo_surface_t* target = cairo_get_target(cr);
      const double w = cairo_image_surface_get_width(target), h = cairo_image_surface_get_height(target);
      const double corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
      const double len = std::sqrt(len2);
      const double nx = -ay / len, ny = ax / len;
      double tmin = 1e300, tmax = -1e300, nmin = 1e300, nmax = -1e300;
      for (const auto& c : corners) {
        double x = c[0], y = c[1];
        cairo_matrix_transform_point(&m, &x, &y);
        const double t = ((x - linear->start_x) * ax + (y - linear->start_y) * ay) / len2;
        const double n = (x - linear->start_x) * nx + (y - linear->start_y) * ny;
        tmin = std::min(tmin, t); tmax = std::max(tmax, t);
        nmin = std::min(nmin, n); nmax = std::max(nmax, n);
      }
      const double t0 = linear->extend_start ? tmin - 1 : 0.0;
      const double t1 = linear->extend_end ? tmax + 1 : 1.0;
      nmin -= 1;
      nmax += 1;
      auto point = [&](double t, double n) {
        return dml::ScenePoint{linear->start_x + t * ax + n * nx, linear->start_y + t * ay + n * ny};
      };
      region->segments = {dml::ScenePathSegment::move_to(point(t0, nmin)),
                          dml::ScenePathSegment::line_to(point(t1, nmin)),
                          dml::ScenePathSegment::line_to(point(t1, nmax)),
                          dml::ScenePathSegment::line_to(point(t0, nmax)),
                          dml::ScenePathSegment::close()};
    }
    return p;
  }
  if (const auto* radial = std::get_if<dml::RadialGradientPaint>(&paint)) {
    const double nums[] = {radial->start_x, radial->start_y, radial->end_x, radial->end_y, radial->radius};
    for (double v : nums) if (!std::isfinite(v)) return nullptr;
    if (radial->radius < 0) return nullptr;
    const auto stops = convert_stops(radial->stops);
    if (stops.empty()) return nullptr;
    if (stops.size() == 1) return solid_of(stops[0]);
    cairo_pattern_t* p = cairo_pattern_create_radial(radial->start_x, radial->start_y, 0, radial->end_x,
                                                     radial->end_y, radial->radius);
    add_stops(p, stops);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    if (!radial->extend_end) {
      const double r = radial->radius, k = 0.5522847498307936 * r;
      const double cx = radial->end_x, cy = radial->end_y;
      using S = dml::ScenePathSegment;
      region->segments = {
          S::move_to({cx + r, cy}),
          S::cubic_to({cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r}),
          S::cubic_to({cx - k, cy + r}, {cx - r, cy + k}, {cx - r, cy}),
          S::cubic_to({cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r}),
          S::cubic_to({cx + k, cy - r}, {cx + r, cy - k}, {cx + r, cy}),
          S::close()};
    }
    return p;
  }
  if (const auto* grid = std::get_if<dml::GridPatternPaint>(&paint)) {
    if (grid->columns == 0 || grid->rows == 0 || !std::isfinite(grid->tile_width) ||
        !std::isfinite(grid->tile_height) || !std::isfinite(grid->tile_x) ||
        !std::isfinite(grid->tile_y) || !(grid->tile_width > 0) || !(grid->tile_height > 0)) {
      return nullptr;
    }
    cairo_surface_t* cells = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, grid->columns, grid->rows);
    cairo_surface_flush(cells);
    unsigned char* data = cairo_image_surface_get_data(cells);
    const int stride = cairo_image_surface_get_stride(cells);
    const size_t count = std::min<size_t>(grid->cells.size(), size_t(grid->columns) * grid->rows);
    for (size_t i = 0; i < count; ++i) {
      const auto& c = grid->cells[i];
      const double a = std::clamp(std::round(std::clamp(c.alpha, 0.0, 1.0) * 255), 0.0, 255.0);
      auto ch = [&](double v) { return uint32_t(std::clamp(std::round(std::clamp(v, 0.0, 1.0) * a), 0.0, 255.0)); };
      const uint32_t pixel = (uint32_t(a) << 24) | (ch(c.red) << 16) | (ch(c.green) << 8) | ch(c.blue);
      std::memcpy(data + (i / grid->columns) * stride + (i % grid->columns) * 4, &pixel, 4);
    }
    cairo_surface_mark_dirty(cells);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(cells);
    cairo_surface_destroy(cells);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    // Pattern matrices map user space to pattern space: the inverse of
    // "scale to a tile, then move to the tile origin".
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, -grid->tile_x, -grid->tile_y);
    cairo_matrix_t s;
    cairo_matrix_init_scale(&s, grid->columns / grid->tile_width, grid->rows / grid->tile_height);
    cairo_matrix_multiply(&m, &m, &s);
    cairo_pattern_set_matrix(p, &m);
    return p;
  }
  return nullptr;
}

// Fills or strokes the path in the context with the paint; a gradient that
// does not extend is kept to its band.
void draw_with_paint(cairo_t* cr, const dml::Paint& paint, const dml::ScenePath& path, bool stroke) {
  dml::ScenePath region;
  cairo_pattern_t* pattern = paint_pattern(cr, paint, &region);
  if (pattern == nullptr) return;
  cairo_save(cr);
  if (!region.segments.empty()) {
    if (!build_path(cr, region)) {
      cairo_restore(cr);
      cairo_pattern_destroy(pattern);
      return;
    }
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr);
  }
  cairo_set_source(cr, pattern);
  cairo_pattern_destroy(pattern);
  if (build_path(cr, path)) {
    if (stroke) {
      cairo_stroke(cr);
    } else {
      set_fill_rule(cr, path.fill_rule);
      cairo_fill(cr);
    }
  }
  cairo_restore(cr);
}

void set_dash(cairo_t* cr, const std::vector<double>& dashes) {
  if (dashes.size() < 2 || dashes.size() % 2 != 0) return;
  double sum = 0;
  for (double d : dashes) {
    if (!(d >= 0)) return;
    sum += d;
  }
  if (!(sum > 0) || !std::isfinite(sum)) return;
  cairo_set_dash(cr, dashes.data(), int(dashes.size()), 0);
}

void draw_path_item(cairo_t* cr, const scene::PathItem& item) {
  if (item.fill) draw_with_paint(cr, *item.fill, item.path, false);
  if (item.stroke && item.stroke->paint) {
    const auto& s = *item.stroke;
    if (!std::isfinite(s.width) || s.width < 0) return;
    cairo_save(cr);
    cairo_set_line_width(cr, s.width);
    cairo_set_miter_limit(cr, s.usable_miter_limit());
    cairo_set_line_cap(cr, s.cap == 1   ? CAIRO_LINE_CAP_ROUND
                           : s.cap == 2 ? CAIRO_LINE_CAP_SQUARE
                                        : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, s.join == 1   ? CAIRO_LINE_JOIN_ROUND
                            : s.join == 2 ? CAIRO_LINE_JOIN_BEVEL
                                          : CAIRO_LINE_JOIN_MITER);
    if (s.dashes) set_dash(cr, *s.dashes);
    draw_with_paint(cr, *s.paint, item.path, true);
    cairo_restore(cr);
  }
}

void draw_line(cairo_t* cr, const scene::LineSegmentItem& line) {
  const double nums[] = {line.x0, line.y0, line.x1, line.y1, line.thickness};
  for (double v : nums) if (!std::isfinite(v)) return;
  if (line.thickness < 0) return;
  cairo_save(cr);
  cairo_set_line_width(cr, line.thickness);
  cairo_set_miter_limit(cr, 4);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  if (line.dashed) set_dash(cr, {line.dash_on, line.dash_off});
  set_colour(cr, line.color);
  cairo_move_to(cr, line.x0, line.y0);
  cairo_line_to(cr, line.x1, line.y1);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void draw_rect(cairo_t* cr, const scene::RectItem& rect) {
  const float left = float(rect.x), top = float(rect.y);
  const float right = float(rect.x + rect.width), bottom = float(rect.y + rect.height);
  if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom)) return;
  if (right < left || bottom < top) return;
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  set_colour(cr, rect.color);
  cairo_rectangle(cr, left, top, double(right) - left, double(bottom) - top);
  cairo_fill(cr);
  cairo_restore(cr);
}

// How many times a picture of `width` x `height` pixels is halved before
// it is drawn over its rectangle under `m`: as paint_picture halves it for
// a drawing at under a quarter of its pixels, and as often as its sides
// need to fit a cairo image. Decoded at the largest such size its render
// draws it at, it is never held larger.
uint32_t drawing_halvings(const cairo_matrix_t& m, const scene::ImageItem& image, uint32_t width,
                          uint32_t height) {
  double across = std::hypot(m.xx, m.yx) * image.width / width;
  double down = std::hypot(m.xy, m.yy) * image.height / height;
  uint32_t halvings = 0;
  auto halve = [&]() {
    const uint32_t w = (width + 1) / 2, h = (height + 1) / 2;
    across *= double(width) / w;
    down *= double(height) / h;
    width = w, height = h;
    ++halvings;
  };
  while (std::max(across, down) < 0.25 && width > 1 && height > 1) halve();
  while (width > kMaxRasterSide || height > kMaxRasterSide) halve();
  return halvings;
}

// The rectangle of `image` moved to whole device pixels when the context
// draws it upright (no rotation or skew) and it spans at least a pixel each
// way; as it is otherwise.
struct ImageRect {
  double x, y, width, height;
};
ImageRect on_device_pixels(cairo_t* cr, const scene::ImageItem& image) {
  const ImageRect exact{image.x, image.y, image.width, image.height};
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (m.xy != 0 || m.yx != 0 || m.xx == 0 || m.yy == 0) return exact;
  const double x0 = std::round(m.xx * image.x + m.x0), x1 = std::round(m.xx * (image.x + image.width) + m.x0);
  const double y0 = std::round(m.yy * image.y + m.y0), y1 = std::round(m.yy * (image.y + image.height) + m.y0);
  if (x0 == x1 || y0 == y1 || !std::isfinite(x0 + x1 + y0 + y1)) return exact;
  // Back to user space; a mirrored axis swaps which device edge comes first.
  const double u0 = (x0 - m.x0) / m.xx, u1 = (x1 - m.x0) / m.xx;
  const double v0 = (y0 - m.y0) / m.yy, v1 = (y1 - m.y0) / m.yy;
  return {std::min(u0, u1), std::min(v0, v1), std::abs(u1 - u0), std::abs(v1 - v0)};
}

// A picture's rectangle is finite and not empty.
bool placeable(const scene::ImageItem& image) {
  for (double v : {image.x, image.y, image.width, image.height}) {
    if (!std::isfinite(v)) return false;
  }
  return image.width > 0 && image.height > 0;
}

// The picture's size as its header gives it; nothing when it does not read.
std::optional<std::pair<uint32_t, uint32_t>> header_size(std::string_view bytes) {
  const auto info = media::image_pixel_size(bytes);
  if (!info || info->width == 0 || info->height == 0) return std::nullopt;
  return std::pair{info->width, info->height};
}

// Whether a tiling's numbers are finite and its cell and area not empty.
bool placeable(const scene::ImageTiling& t) {
  for (double v : {t.cell_x, t.cell_y, t.cell_width, t.cell_height, t.area_x, t.area_y, t.area_width,
                   t.area_height}) {
    if (!std::isfinite(v)) return false;
  }
  return t.cell_width > 0 && t.cell_height > 0 && t.area_width > 0 && t.area_height > 0;
}

// The tiles of a tiling over its area, each way, as the grid from its
// cell reaches past the area's far edges.
std::pair<double, double> tile_counts(const scene::ImageTiling& t) {
  return {std::ceil((t.area_x + t.area_width - t.cell_x) / t.cell_width),
          std::ceil((t.area_y + t.area_height - t.cell_y) / t.cell_height)};
}

// The pixels of the one cell a tiling of more than a handful of tiles
// repeats from, each way (without its mirrored copies), for a picture of
// `size` pixels drawn under `m`: no more than the page shows of it nor
// than the picture has, within the rasterizer's bounds.
struct TileCell {
  double width = 0, height = 0;
  int copies_x = 1, copies_y = 1;
};
TileCell tile_cell(const scene::ImageItem& image, const cairo_matrix_t& m, std::pair<uint32_t, uint32_t> size) {
  const scene::ImageTiling& t = *image.tiling;
  // Pixels per point of the cell each way: the page's, or the picture's
  // own when that is fewer.
  const double across = std::min(std::hypot(m.xx, m.yx), size.first / image.width);
  const double down = std::min(std::hypot(m.xy, m.yy), size.second / image.height);
  TileCell cell;
  cell.copies_x = t.flip_x ? 2 : 1, cell.copies_y = t.flip_y ? 2 : 1;
  cell.width = std::max(1.0, std::round(t.cell_width * across));
  cell.height = std::max(1.0, std::round(t.cell_height * down));
  if (const double pixels = cell.width * cell.height * cell.copies_x * cell.copies_y;
      !(pixels <= double(kMaxTileCellPixels))) {
    const double k = std::sqrt(double(kMaxTileCellPixels) / pixels);
    cell.width = std::max(1.0, std::floor(cell.width * k));
    cell.height = std::max(1.0, std::floor(cell.height * k));
  }
  cell.width = std::min(cell.width, std::floor(double(kMaxTileCellSide) / cell.copies_x));
  cell.height = std::min(cell.height, std::floor(double(kMaxTileCellSide) / cell.copies_y));
  return cell;
}

// The matrix a tiling's one cell is painted under: its pixels over the
// tiling's coordinates.
cairo_matrix_t cell_matrix(const scene::ImageTiling& t, const TileCell& cell) {
  cairo_matrix_t in_cell;
  cairo_matrix_init_scale(&in_cell, cell.width / t.cell_width, cell.height / t.cell_height);
  return in_cell;
}

// Whether a tiling draws its tiles one by one rather than from one cell.
bool tiles_one_by_one(const scene::ImageTiling& t) {
  const auto [columns, rows] = tile_counts(t);
  return !(columns * rows > 16);
}

// The halvings that take a placeable picture down to the size a drawing of
// `image` under `m` picks its pixels at: the picture's own size when its
// header does not read.
uint32_t picture_halvings(const scene::ImageItem& image, const cairo_matrix_t& m) {
  const auto size = header_size(image.bytes.view());
  if (!size) return 0;
  if (image.tiling && !tiles_one_by_one(*image.tiling)) {
    const cairo_matrix_t in_cell = cell_matrix(*image.tiling, tile_cell(image, m, *size));
    return drawing_halvings(in_cell, image, size->first, size->second);
  }
  return drawing_halvings(m, image, size->first, size->second);
}

// A picture as one drawing paints it: the size it is picked at and, as the
// drawing asks, halved further, each through a surface of the drawing's
// own, let go with it. A picture left out is noted on the page when the
// drawing is made.
class PictureUse {
 public:
  PictureUse(Painter& painter, const scene::ImageItem& image, const cairo_matrix_t& drawn)
      : store_(painter.pictures), image_(image), halvings_(picture_halvings(image, drawn)) {
    DrawnLevel level = stored_level(store_, key_of(image_), halvings_);
    if (level.surface == nullptr) painter.notes.picture_left_out(image_.bytes.view(), level.failure);
    surfaces_.push_back(level.surface);
  }
  ~PictureUse() {
    for (cairo_surface_t* s : surfaces_) {
      if (s != nullptr) cairo_surface_destroy(s);
    }
  }
  PictureUse(const PictureUse&) = delete;
  PictureUse& operator=(const PictureUse&) = delete;

  // The picture halved `more` times past the size it is picked at; nothing
  // when it is left out.
  cairo_surface_t* surface(size_t more = 0) {
    while (surfaces_.size() <= more && surfaces_.back() != nullptr) {
      surfaces_.push_back(stored_level(store_, key_of(image_), halvings_ + uint32_t(surfaces_.size())).surface);
    }
    return more < surfaces_.size() ? surfaces_[more] : nullptr;
  }

 private:
  PictureStore::State& store_;
  const scene::ImageItem& image_;
  uint32_t halvings_;
  std::vector<cairo_surface_t*> surfaces_;
};

// The picture stretched over its rectangle with bilinear smoothing; each
// picture is decoded once per export (items share the media's bytes). A
// picture drawn smaller than its pixels is averaged over the pixels each
// device pixel covers, as PDF viewers show it: bilinear samples would step
// over whole rows and columns below half size, so that thin lines and fine
// detail dropped out, and above it they still land on single pixels by
// turns, so that stripes and fine texture came out as bands of near black
// and near white. A picture drawn at under a quarter is first halved as
// often as its larger scale allows, so that the average never spans more
// than four pixels a side.
//
// A picture drawn upright fills out to the nearest device pixel edges, its
// pixels staying where they fall: pictures laid edge to edge (the tiles of a
// tiled fill, a picture cut into slices) then share each boundary pixel
// whole. Drawn to their exact edges, two antialiased edges that meet each
// cover part of the pixel, and what lies under them shows through as a
// seam.
void paint_picture(cairo_t* cr, PictureUse& picture, const scene::ImageItem& image) {
  cairo_surface_t* surface = picture.surface();
  if (surface == nullptr) return;
  const ImageRect edges = on_device_pixels(cr, image);
  uint32_t width = uint32_t(cairo_image_surface_get_width(surface));
  uint32_t height = uint32_t(cairo_image_surface_get_height(surface));
  cairo_save(cr);
  cairo_translate(cr, image.x, image.y);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  // Device pixels per picture pixel along the picture's two axes.
  double across = std::hypot(m.xx, m.yx) * image.width / width;
  double down = std::hypot(m.xy, m.yy) * image.height / height;
  for (size_t more = 1; std::max(across, down) < 0.25 && width > 1 && height > 1; ++more) {
    cairo_surface_t* half = picture.surface(more);
    if (half == nullptr) break;
    surface = half;
    across *= double(width) / cairo_image_surface_get_width(surface);
    down *= double(height) / cairo_image_surface_get_height(surface);
    width = uint32_t(cairo_image_surface_get_width(surface));
    height = uint32_t(cairo_image_surface_get_height(surface));
  }
  cairo_scale(cr, image.width / width, image.height / height);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr),
                           std::min(across, down) < 1.0 ? CAIRO_FILTER_GOOD : CAIRO_FILTER_BILINEAR);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  const double kx = width / image.width, ky = height / image.height;
  cairo_rectangle(cr, (edges.x - image.x) * kx, (edges.y - image.y) * ky, edges.width * kx, edges.height * ky);
  cairo_fill(cr);
  cairo_restore(cr);
}

void draw_image(Painter& painter, const scene::ImageItem& image) {
  if (image.bytes.empty() || !placeable(image)) return;
  cairo_matrix_t m;
  cairo_get_matrix(painter.cr, &m);
  PictureUse picture(painter, image, m);
  paint_picture(painter.cr, picture, image);
}

// The picture laid in the tile `column` and `row` steps from the tiling's
// cell, mirrored in the tile's box when the flips ask, cut at that box;
// `image` is placed for the cell itself.
void paint_tile(cairo_t* cr, PictureUse& picture, const scene::ImageItem& image, double column, double row) {
  const scene::ImageTiling& t = *image.tiling;
  const double x = t.cell_x + column * t.cell_width, y = t.cell_y + row * t.cell_height;
  const bool fx = t.flip_x && std::fmod(std::abs(column), 2) == 1, fy = t.flip_y && std::fmod(std::abs(row), 2) == 1;
  cairo_save(cr);
  // A picture within its box needs no clip, whose smoothed edge would show
  // as a seam between tiles.
  if (image.x < t.cell_x || image.y < t.cell_y || image.x + image.width > t.cell_x + t.cell_width ||
      image.y + image.height > t.cell_y + t.cell_height) {
    cairo_rectangle(cr, x, y, t.cell_width, t.cell_height);
    cairo_clip(cr);
  }
  cairo_matrix_t mirror;
  cairo_matrix_init(&mirror, fx ? -1 : 1, 0, 0, fy ? -1 : 1, fx ? 2 * x + t.cell_width : 0,
                    fy ? 2 * y + t.cell_height : 0);
  cairo_transform(cr, &mirror);
  scene::ImageItem placed = image;
  placed.x += x - t.cell_x;
  placed.y += y - t.cell_y;
  placed.tiling.reset();
  paint_picture(cr, picture, placed);
  cairo_restore(cr);
}

// How many steps of a tiling's cell one cell of its pattern gathers along
// one axis, and the pixels those take: as many as make a step of at least
// kLeastTileStepPixels on the page. Gathered at the cell's own density
// while that is at most twice the page's (exact copies), at the page's
// when the cell took a whole pixel for less than half of one.
struct Gathering {
  double steps = 1;
  double pixels = 0;
};
Gathering gathering(double cell_pixels, double step_points, double page_density) {
  const double on_page = step_points * page_density;
  if (!(on_page < kLeastTileStepPixels) || !(on_page > 0)) return {1, cell_pixels};
  const double steps = std::ceil(kLeastTileStepPixels / on_page);
  if (cell_pixels <= 2 * on_page) return {steps, steps * cell_pixels};
  return {steps, std::max(1.0, std::round(steps * on_page))};
}

// The cell `cell` of `width` x `height` pixels gathered `across` x `down`
// times into one of `pixels_x` x `pixels_y`; the cell itself when it needs
// no gathering.
cairo_surface_t* gathered_cell(cairo_surface_t* cell, double width, double height, const Gathering& across,
                               const Gathering& down) {
  if (across.steps == 1 && down.steps == 1) return cell;
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(across.pixels), int(down.pixels));
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    cairo_surface_destroy(cell);
    return nullptr;
  }
  cairo_t* painter = cairo_create(out);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(cell);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
  cairo_matrix_t to_cell;
  cairo_matrix_init_scale(&to_cell, width * across.steps / across.pixels, height * down.steps / down.pixels);
  cairo_pattern_set_matrix(pattern, &to_cell);
  cairo_set_source(painter, pattern);
  cairo_set_operator(painter, CAIRO_OPERATOR_SOURCE);
  cairo_paint(painter);
  cairo_pattern_destroy(pattern);
  cairo_destroy(painter);
  cairo_surface_destroy(cell);
  return out;
}

// A tiled picture over its area. A handful of tiles are drawn one by one;
// more come from one cell painted once, at no more pixels than the page
// shows of it nor than the picture has, and repeated by the rasterizer: a
// fine texture over a whole slide costs one cell, not thousands of
// pictures. A cell that would pass the rasterizer's pixel bounds is drawn
// with fewer pixels, a little softer; a tiny one is gathered with its
// neighbours into a cell of a few dozen page pixels, which the rasterizer
// repeats quickly however the shape is turned.
void draw_tiled_image(Painter& painter, const scene::ImageItem& image) {
  cairo_t* cr = painter.cr;
  const scene::ImageTiling& t = *image.tiling;
  if (image.bytes.empty() || !placeable(image) || !placeable(t)) return;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (tiles_one_by_one(t)) {
    const auto [columns, rows] = tile_counts(t);
    PictureUse picture(painter, image, m);
    if (picture.surface() == nullptr) return;
    for (double row = 0; row < rows; ++row) {
      for (double column = 0; column < columns; ++column) paint_tile(cr, picture, image, column, row);
    }
    return;
  }
  // The picture's own pixels, from its header when that reads; the picture
  // is then picked at its own size.
  std::optional<PictureUse> whole;
  std::pair<uint32_t, uint32_t> size;
  if (const auto header = header_size(image.bytes.view())) {
    size = *header;
  } else {
    whole.emplace(painter, image, m);
    cairo_surface_t* surface = whole->surface();
    if (surface == nullptr) return;
    size = {uint32_t(cairo_image_surface_get_width(surface)), uint32_t(cairo_image_surface_get_height(surface))};
  }
  const double page_across = std::hypot(m.xx, m.yx), page_down = std::hypot(m.xy, m.yy);
  const TileCell tile = tile_cell(image, m, size);
  const double width = tile.width, height = tile.height;
  const int copies_x = tile.copies_x, copies_y = tile.copies_y;
  cairo_surface_t* cell = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width) * copies_x,
                                                     int(height) * copies_y);
  if (cairo_surface_status(cell) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(cell);
    painter.notes.picture_left_out(image.bytes.view(), "its tile of " + std::to_string(int(width) * copies_x) +
                                                           " x " + std::to_string(int(height) * copies_y) +
                                                           " pixels did not fit in memory");
    return;
  }
  // The cell's pixels in the tiling's coordinates: each tile of the cell
  // takes whole pixels, so the mirrored copies meet exactly. An upright
  // tile of whole page pixels starts its cell at the page pixel edge at or
  // before its corner, the tiles wrapping round past it, so that its edges
  // stay sharp instead of being resampled between pixels.
  const cairo_matrix_t in_cell = cell_matrix(t, tile);
  const double sx = in_cell.xx, sy = in_cell.yy;
  if (!whole) whole.emplace(painter, image, m);
  PictureUse& picture = *whole;
  if (picture.surface() == nullptr) {
    cairo_surface_destroy(cell);
    return;
  }
  double origin_x = t.cell_x, origin_y = t.cell_y;
  if (m.xy == 0 && m.yx == 0) {
    auto on_page_pixels = [](double& origin, double pixels, double scale, double offset) {
      const double at = scale * origin + offset;
      if (scale > 0 && pixels >= 1 && std::abs(pixels - std::round(pixels)) < 1e-9 && std::isfinite(at)) {
        origin -= (at - std::floor(at)) / scale;
      }
    };
    on_page_pixels(origin_x, t.cell_width * m.xx, m.xx, m.x0);
    on_page_pixels(origin_y, t.cell_height * m.yy, m.yy, m.y0);
  }
  cairo_t* cell_painter = cairo_create(cell);
  cairo_scale(cell_painter, sx, sy);
  cairo_translate(cell_painter, -origin_x, -origin_y);
  for (int row = origin_y < t.cell_y ? -1 : 0; row < copies_y; ++row) {
    for (int column = origin_x < t.cell_x ? -1 : 0; column < copies_x; ++column) {
      paint_tile(cell_painter, picture, image, column, row);
    }
  }
  cairo_destroy(cell_painter);
  const double step_x = t.cell_width * copies_x, step_y = t.cell_height * copies_y;
  const Gathering gathered_x = gathering(width * copies_x, step_x, page_across);
  const Gathering gathered_y = gathering(height * copies_y, step_y, page_down);
  cell = gathered_cell(cell, width * copies_x, height * copies_y, gathered_x, gathered_y);
  if (cell == nullptr) {
    painter.notes.picture_left_out(image.bytes.view(),
                                   "its gathered tile of " + std::to_string(int(gathered_x.pixels)) + " x " +
                                       std::to_string(int(gathered_y.pixels)) + " pixels did not fit in memory");
    return;
  }
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(cell);
  cairo_surface_destroy(cell);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
  cairo_matrix_t to_cell, scale;
  cairo_matrix_init_translate(&to_cell, -origin_x, -origin_y);
  cairo_matrix_init_scale(&scale, gathered_x.pixels / (gathered_x.steps * step_x),
                          gathered_y.pixels / (gathered_y.steps * step_y));
  cairo_matrix_multiply(&to_cell, &to_cell, &scale);
  cairo_pattern_set_matrix(pattern, &to_cell);
  cairo_save(cr);
  cairo_set_source(cr, pattern);
  cairo_rectangle(cr, t.area_x, t.area_y, t.area_width, t.area_height);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_pattern_destroy(pattern);
}

// Whether a picture covers all of its rectangle, told from its header: a
// JPEG, or a PNG with neither alpha nor a transparent colour (a tRNS chunk
// before its image data).
bool covers_its_rectangle(std::string_view bytes) {
  const auto info = media::image_pixel_size(bytes);
  if (!info) return false;
  if (info->format == media::ImageFormat::kJpeg) return true;
  if (info->format != media::ImageFormat::kPng || info->has_alpha) return false;
  for (size_t at = 8; at + 8 <= bytes.size();) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    const uint64_t length = (uint64_t(p[0]) << 24) | (uint64_t(p[1]) << 16) | (uint64_t(p[2]) << 8) | p[3];
    const std::string_view type = bytes.substr(at + 4, 4);
    if (type == "tRNS") return false;
    if (type == "IDAT") return true;
    at += 12 + length;
  }
  return false;
}

// What an opaque picture covers, without its pixels; false when that is
// not its rectangle (a tiled picture cropped to less than its cell), and
// it has to be drawn.
bool fill_picture_rectangle(cairo_t* cr, const scene::ImageItem& image) {
  if (!placeable(image)) return true;
  ImageRect edges = on_device_pixels(cr, image);
  if (const auto& t = image.tiling) {
    if (!placeable(*t)) return true;
    if (image.x > t->cell_x || image.y > t->cell_y || image.x + image.width < t->cell_x + t->cell_width ||
        image.y + image.height < t->cell_y + t->cell_height) {
      return false;
    }
    edges = {t->area_x, t->area_y, t->area_width, t->area_height};
  }
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_rectangle(cr, edges.x, edges.y, edges.width, edges.height);
  cairo_fill(cr);
  return true;
}

// The blur radius in pixels before any limit.
double shadow_radius(const scene::SceneShadow& shadow, const cairo_matrix_t& g) {
  const double k = (std::hypot(g.xx, g.yx) + std::hypot(g.xy, g.yy)) / 2;
  const double radius = std::ceil(std::max(0.0, double(float(shadow.blur)) * k));
  return std::isfinite(radius) ? radius : 0.0;
}

// The whole-pixel offset of a shadow through the group's linear part.
std::pair<double, double> shadow_offset(const scene::SceneShadow& shadow, const cairo_matrix_t& g) {
  auto offset = [](double v) {
    if (std::isnan(v)) return 0.0;
    return std::clamp(std::round(v), -2147483648.0, 2147483647.0);
  };
  return {offset(g.xx * shadow.offset_x + g.xy * shadow.offset_y),
          offset(g.yx * shadow.offset_x + g.yy * shadow.offset_y)};
}

// The box of the path's points (curves stay within their control points),
// grown by `grow` in user space; nothing for a path build_path refuses.
void add_path_box(const dml::ScenePath& path, double grow, const cairo_matrix_t& m, DeviceBox& box) {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  bool drawn = false;
  for (const auto& s : path.segments) {
    for (const auto& p : s.points) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    if (s.kind == dml::ScenePathSegmentKind::LineTo || s.kind == dml::ScenePathSegmentKind::CubicTo) drawn = true;
  }
  if (drawn) box.add_user_box(m, x0 - grow, y0 - grow, x1 + grow, y1 + grow);
}

// Where a run's glyphs go, for painting it and for bounding what it paints.
GlyphRunPlacement run_placement(const scene::GlyphRunItem& run) {
  GlyphRunPlacement placement;
  placement.glyphs = run.glyphs;
  placement.x_advances = run.advances;
  placement.x = run.x;
  placement.baseline = run.baseline;
  placement.size = run.size;
  placement.color = run.color;
  placement.outline = run.outline;
  return placement;
}

GlyphRunPlacement run_placement(const scene::ShapedRunItem& shaped) {
  const auto& r = shaped.run;
  GlyphRunPlacement placement;
  placement.glyphs = r.piece.glyphs;
  placement.x_advances = r.x_advances;
  placement.x_offsets = r.x_offsets;
  placement.y_offsets = r.y_offsets;
  placement.y_advances = r.y_advances;
  placement.x = shaped.x;
  placement.baseline = shaped.baseline;
  placement.size = r.piece.size;
  placement.color = r.piece.color;
  placement.outline = r.piece.attributes.outline;
  return placement;
}

void add_items_box(Painter& painter, std::span<const DisplayItem> items, const cairo_matrix_t& m,
                   DeviceBox& box);

// The group's matrix over `outer`, or nothing when the group is skipped.
std::optional<cairo_matrix_t> group_matrix(const scene::GroupItem& group, const cairo_matrix_t& outer) {
  const auto& t = group.transform;
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.sx, t.ky, t.kx, t.sy, t.tx, t.ty);
  cairo_matrix_t g;
  cairo_matrix_multiply(&g, &m, &outer);
  if (!usable(g)) return std::nullopt;
  return g;
}

double group_opacity(const scene::GroupItem& group) {
  double opacity = group.opacity;
  if (!std::isfinite(opacity)) opacity = 1;
  return double(float(std::clamp(opacity, 0.0, 1.0)));
}

// What a group's children paint within its clip.
DeviceBox content_box(Painter& painter, const scene::GroupItem& group, const cairo_matrix_t& g) {
  DeviceBox content;
  add_items_box(painter, group.children, g, content);
  if (group.clip) {
    DeviceBox clip;
    add_path_box(*group.clip, 0, g, clip);
    content.intersect(clip);
  }
  return content;
}

// What a group paints: its children within its clip, and its shadows.
DeviceBox group_box(Painter& painter, const scene::GroupItem& group, const cairo_matrix_t& g) {
  const DeviceBox content = content_box(painter, group, g);
  if (content.empty()) return {};
  DeviceBox out = content;
  for (const auto& shadow : group.shadows) {
    const double r = std::min(shadow_radius(shadow, g), 32767.0);
    const auto [dx, dy] = shadow_offset(shadow, g);
    out.add(content.x0 - r + dx, content.y0 - r + dy);
    out.add(content.x1 + r + dx, content.y1 + r + dy);
  }
  return out;
}

void add_items_box(Painter& painter, std::span<const DisplayItem> items, const cairo_matrix_t& m,
                   DeviceBox& box) {
  for (const DisplayItem& item : items) {
    if (const auto* rect = std::get_if<scene::RectItem>(&item)) {
      const float left = float(rect->x), top = float(rect->y);
      const float right = float(rect->x + rect->width), bottom = float(rect->y + rect->height);
      if (std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom)) {
        box.add_user_box(m, left, top, right, bottom);
      }
    } else if (const auto* line = std::get_if<scene::LineSegmentItem>(&item)) {
      const double w = line->thickness;
      if (std::isfinite(w) && w >= 0) {
        box.add_user_box(m, std::min(line->x0, line->x1) - w, std::min(line->y0, line->y1) - w,
                         std::max(line->x0, line->x1) + w, std::max(line->y0, line->y1) + w);
      }
    } else if (const auto* path = std::get_if<scene::PathItem>(&item)) {
      if (path->fill) add_path_box(path->path, 0, m, box);
      if (path->stroke && path->stroke->paint && std::isfinite(path->stroke->width) && path->stroke->width >= 0) {
        // Miter joins reach at most the miter limit times the half width.
        add_path_box(path->path, std::max(4.0, path->stroke->usable_miter_limit()) / 2 * path->stroke->width, m, box);
      }
    } else if (const auto* image = std::get_if<scene::ImageItem>(&item)) {
      if (const auto& t = image->tiling) {
        box.add_user_box(m, t->area_x, t->area_y, t->area_x + t->area_width, t->area_y + t->area_height);
      } else {
        box.add_user_box(m, image->x, image->y, image->x + image->width, image->y + image->height);
      }
    } else if (const auto* group = std::get_if<scene::GroupItem>(&item)) {
      const auto g = group_matrix(*group, m);
      if (g && group_opacity(*group) > 0) box.unite(group_box(painter, *group, *g));
    } else if (const auto* list = std::get_if<scene::ItemList>(&item)) {
      add_items_box(painter, list->children, m, box);
    } else if (const auto* run = std::get_if<scene::GlyphRunItem>(&item)) {
      const auto* face = painter.faces.find(run->font);
      if (face == nullptr) continue;
      add_glyph_run_box(m, *face, run_placement(*run), box);
    } else if (const auto* shaped = std::get_if<scene::ShapedRunItem>(&item)) {
      const auto& r = shaped->run;
      if (r.x_advances.size() != r.piece.glyphs.size()) continue;
      const auto* face = painter.faces.find(r.piece.font);
      if (face == nullptr) continue;
      add_glyph_run_box(m, *face, run_placement(*shaped), box);
    }
  }
}

void paint_items(Painter& painter, std::span<const DisplayItem> items);

// Box blur of radius r over each row of a width x height buffer, then over
// each column, the divisor 2r + 1 also at the edges: a value is the sum of
// the inputs from p - min(r, p) up to but excluding min(n, p + r + 1),
// divided with truncation. The sums run along the rows, and down all the
// columns at once, so that the buffer is read in its own order.
void box_blur(std::vector<uint32_t>& values, size_t width, size_t height, uint32_t r) {
  const uint64_t divisor = 2 * uint64_t(r) + 1;
  // A sum of at most 2r + 1 values of 0..255 divided by 2r + 1, looked up:
  // a division per pixel and pass would cost more than the blur.
  std::vector<uint8_t> quotient(255 * divisor + 1);
  for (size_t k = 0; k < 255; ++k) std::fill_n(quotient.begin() + ptrdiff_t(k * divisor), divisor, uint8_t(k));
  quotient.back() = 255;
  std::vector<uint32_t> line(width);
  for (size_t y = 0; y < height; ++y) {
    uint32_t* row = values.data() + y * width;
    std::copy(row, row + width, line.begin());
    uint64_t sum = 0;
    size_t hi = 0;
    for (size_t p = 0; p < width; ++p) {
      const size_t end = std::min<size_t>(width, p + r + 1);
      while (hi < end) sum += line[hi++];
      if (p > r) sum -= line[p - r - 1];
      row[p] = quotient[sum];
    }
  }
  const std::vector<uint32_t> rows = values;
  std::vector<uint64_t> sums(width, 0);
  size_t hi = 0;
  for (size_t p = 0; p < height; ++p) {
    const size_t end = std::min<size_t>(height, p + r + 1);
    for (; hi < end; ++hi) {
      const uint32_t* in = rows.data() + hi * width;
      for (size_t x = 0; x < width; ++x) sums[x] += in[x];
    }
    if (p > r) {
      const uint32_t* out = rows.data() + (p - r - 1) * width;
      for (size_t x = 0; x < width; ++x) sums[x] -= out[x];
    }
    uint32_t* row = values.data() + p * width;
    for (size_t x = 0; x < width; ++x) row[x] = quotient[sums[x]];
  }
}

// A colour channel or alpha within 0..1; nothing of what is not a number.
double unit_value(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

// The shadow's alpha over each value of blurred coverage: round(c x alpha).
std::array<uint8_t, 256> shadow_alphas(double alpha) {
  alpha = unit_value(alpha);
  std::array<uint8_t, 256> out{};
  for (size_t c = 0; c < out.size(); ++c) out[c] = uint8_t(std::clamp(std::round(double(c) * alpha), 0.0, 255.0));
  return out;
}

// The blurred coverage of what a layer holds, over the box of its painted
// pixels grown by the blur radius on every side.
struct Silhouette {
  int left = 0, top = 0;  // the first painted pixel of the layer
  uint32_t r = 0;
  size_t width = 0, height = 0;
  std::vector<uint32_t> coverage;  // 0..255, rows top to bottom
};

std::optional<Silhouette> blurred_silhouette(cairo_surface_t* layer, const scene::SceneShadow& shadow,
                                             const cairo_matrix_t& g, double radius_limit) {
  cairo_surface_flush(layer);
  const int w = cairo_image_surface_get_width(layer), h = cairo_image_surface_get_height(layer);
  const int stride = cairo_image_surface_get_stride(layer);
  const unsigned char* data = cairo_image_surface_get_data(layer);
  int left = w, top = h, right = -1, bottom = -1;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    for (int x = 0; x < w; ++x) {
      if ((row[x] >> 24) != 0) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
  }
  if (right < 0) return std::nullopt;
  Silhouette out;
  out.left = left, out.top = top;
  out.r = uint32_t(std::min<double>(shadow_radius(shadow, g), radius_limit));
  const uint32_t r = out.r;
  const size_t bw = size_t(right - left + 1) + 2 * r, bh = size_t(bottom - top + 1) + 2 * r;
  if (bw > kMaxRowPixels || bh > 32767 || bw > 32767) return std::nullopt;
  out.width = bw, out.height = bh;
  std::vector<uint32_t>& coverage = out.coverage;
  coverage.assign(bw * bh, 0);
  for (int y = top; y <= bottom; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    for (int x = left; x <= right; ++x) {
      coverage[(size_t(y - top) + r) * bw + size_t(x - left) + r] = row[x] >> 24;
    }
  }
  if (r > 0) box_blur(coverage, bw, bh, r);
  return out;
}

// The blurred, offset silhouette of the layer's content, drawn onto `target`
// without the group's own clip.
void draw_shadow(cairo_t* target, cairo_surface_t* layer, const scene::SceneShadow& shadow,
                 const cairo_matrix_t& g, double radius_limit) {
  const auto silhouette = blurred_silhouette(layer, shadow, g, radius_limit);
  if (!silhouette) return;
  const size_t bw = silhouette->width, bh = silhouette->height;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(bw), int(bh));
  cairo_surface_flush(s);
  unsigned char* out = cairo_image_surface_get_data(s);
  const int out_stride = cairo_image_surface_get_stride(s);
  const auto alphas = shadow_alphas(shadow.colour.alpha);
  const double cr = unit_value(shadow.colour.red), cg = unit_value(shadow.colour.green),
               cb = unit_value(shadow.colour.blue);
  // The premultiplied pixel of each alpha.
  std::array<uint32_t, 256> pixels{};
  for (size_t a = 0; a < pixels.size(); ++a) {
    auto ch = [&](double c) { return uint32_t(std::clamp(std::round(c * double(a)), 0.0, 255.0)); };
    pixels[a] = (uint32_t(a) << 24) | (ch(cr) << 16) | (ch(cg) << 8) | ch(cb);
  }
  for (size_t y = 0; y < bh; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(out + y * out_stride);
    for (size_t x = 0; x < bw; ++x) row[x] = pixels[alphas[silhouette->coverage[y * bw + x]]];
  }
  cairo_surface_mark_dirty(s);
  const auto [dx, dy] = shadow_offset(shadow, g);
  const double r = silhouette->r;
  cairo_save(target);
  cairo_identity_matrix(target);
  // A group layer may start inside the page (its device offset).
  double ox = 0, oy = 0;
  cairo_surface_get_device_offset(layer, &ox, &oy);
  cairo_set_source_surface(target, s, dx + silhouette->left - r - ox, dy + silhouette->top - r - oy);
  cairo_pattern_set_filter(cairo_get_source(target), CAIRO_FILTER_NEAREST);
  cairo_paint(target);
  cairo_restore(target);
  cairo_surface_destroy(s);
}

// Keeps what follows within `box` (device space) below and to the right of
// `origin`, so that a group layer pushed next is no larger than what it
// holds. The layer keeps the corner it has without the box: the painting
// arithmetic (gradients, picture sampling) runs on the same coordinates
// and gives the same pixels.
void clip_to_box(cairo_t* cr, const DeviceBox& box, const DeviceBox& origin) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  cairo_identity_matrix(cr);
  // Two pixels of room for anti-aliasing and curve flattening.
  const double x1 = std::ceil(box.x1) + 2, y1 = std::ceil(box.y1) + 2;
  cairo_rectangle(cr, origin.x0, origin.y0, std::max(0.0, x1 - origin.x0), std::max(0.0, y1 - origin.y0));
  cairo_clip(cr);
  cairo_set_matrix(cr, &m);
}

void paint_group(Painter& painter, const scene::GroupItem& group) {
  cairo_t* cr = painter.cr;
  cairo_matrix_t outer;
  cairo_get_matrix(cr, &outer);
  const auto found = group_matrix(group, outer);
  if (!found) return;
  const cairo_matrix_t g = *found;
  const double opacity = group_opacity(group);
  if (opacity == 0) return;
  const bool layered = opacity < 1 || !group.shadows.empty();
  // A layer covers what the group can paint, not the whole page: the
  // pixels outside it are the same either way.
  std::optional<DeviceBox> bound;
  if (layered) {
    const DeviceBox box = group_box(painter, group, g);
    if (box.empty()) return;  // nothing to paint, no shadow to cast
    if (std::isfinite(box.x0) && std::isfinite(box.y0) && std::isfinite(box.x1) && std::isfinite(box.y1) &&
        box.x1 - box.x0 < 65536 && box.y1 - box.y0 < 65536) {
      bound = box;
    }
  }
  const DeviceBox enclosing = painter.clip_extents;
  const double radius_limit = std::max(enclosing.x1 - enclosing.x0, enclosing.y1 - enclosing.y0);
  cairo_save(cr);
  if (bound) clip_to_box(cr, *bound, enclosing);
  if (layered) cairo_push_group(cr);
  cairo_set_matrix(cr, &g);
  if (group.clip) {
    if (!build_path(cr, *group.clip)) {
      if (layered) cairo_pattern_destroy(cairo_pop_group(cr));
      cairo_restore(cr);
      return;
    }
    set_fill_rule(cr, group.clip->fill_rule);
    // The clip's extents as cairo keeps them: the path's box in device
    // space, rounded out to whole pixels.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_identity_matrix(cr);
    cairo_path_extents(cr, &x0, &y0, &x1, &y1);
    cairo_set_matrix(cr, &g);
    painter.clip_extents.intersect(DeviceBox{std::floor(x0), std::floor(y0), std::ceil(x1), std::ceil(y1)});
    cairo_clip(cr);
  }
  paint_items(painter, group.children);
  painter.clip_extents = enclosing;
  if (layered) {
    cairo_pattern_t* content = cairo_pop_group(cr);
    // The layer is painted back under the identity matrix: its pattern must
    // map device space straight onto the layer (whose own offset places it),
    // not through the group's matrix that was current when it was popped.
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    cairo_pattern_set_matrix(content, &identity);
    // The group's clip went with the popped state: shadows are cut only by
    // the clips of the enclosing groups.
    cairo_restore(cr);
    cairo_save(cr);
    if (bound) clip_to_box(cr, *bound, enclosing);
    cairo_identity_matrix(cr);
    cairo_surface_t* layer = nullptr;
    cairo_pattern_get_surface(content, &layer);
    if (!group.shadows.empty() && layer != nullptr &&
        cairo_surface_get_type(layer) == CAIRO_SURFACE_TYPE_IMAGE) {
      cairo_push_group(cr);
      for (const auto& shadow : group.shadows) draw_shadow(cr, layer, shadow, g, radius_limit);
      cairo_set_source(cr, content);
      cairo_paint(cr);
      cairo_pattern_t* combined = cairo_pop_group(cr);
      cairo_set_source(cr, combined);
      cairo_paint_with_alpha(cr, opacity);
      cairo_pattern_destroy(combined);
    } else {
      cairo_set_source(cr, content);
      cairo_paint_with_alpha(cr, opacity);
    }
    cairo_pattern_destroy(content);
  }
  cairo_restore(cr);
}

void paint_items(Painter& painter, std::span<const DisplayItem> items) {
  cairo_t* cr = painter.cr;
  for (const DisplayItem& item : items) {
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return;
    if (const auto* rect = std::get_if<scene::RectItem>(&item)) {
      draw_rect(cr, *rect);
    } else if (const auto* line = std::get_if<scene::LineSegmentItem>(&item)) {
      draw_line(cr, *line);
    } else if (const auto* path = std::get_if<scene::PathItem>(&item)) {
      draw_path_item(cr, *path);
    } else if (const auto* image = std::get_if<scene::ImageItem>(&item)) {
      if (painter.coverage_only && !image->bytes.empty() && covers_its_rectangle(image->bytes.view()) &&
          fill_picture_rectangle(cr, *image)) {
        continue;
      }
      if (image->tiling) {
        draw_tiled_image(painter, *image);
      } else {
        draw_image(painter, *image);
      }
    } else if (const auto* group = std::get_if<scene::GroupItem>(&item)) {
      paint_group(painter, *group);
    } else if (const auto* list = std::get_if<scene::ItemList>(&item)) {
      paint_items(painter, list->children);
    } else if (const auto* run = std::get_if<scene::GlyphRunItem>(&item)) {
      const auto* face = painter.faces.find(run->font);
      if (face == nullptr) continue;
      draw_glyph_run(cr, *face, run_placement(*run));
    } else if (const auto* shaped = std::get_if<scene::ShapedRunItem>(&item)) {
      const auto& r = shaped->run;
      if (r.x_advances.size() != r.piece.glyphs.size()) continue;
      const auto* face = painter.faces.find(r.piece.font);
      if (face == nullptr) continue;
      draw_glyph_run(cr, *face, run_placement(*shaped));
    }
    // Link areas paint nothing.
  }
}

// The halvings each picture of `items` is picked at when paint_items draws
// them under `m`, noted in `planned`. Groups that paint nothing are passed
// over; one that paints only what others cover is not, and a picture it
// draws larger than elsewhere is decoded at that size.
void plan_items(std::span<const DisplayItem> items, const cairo_matrix_t& m, PlannedLevels& planned) {
  for (const DisplayItem& item : items) {
    if (const auto* image = std::get_if<scene::ImageItem>(&item)) {
      if (image->bytes.empty() || !placeable(*image) || (image->tiling && !placeable(*image->tiling))) continue;
      planned[key_of(*image)] |= level_bit(picture_halvings(*image, m));
    } else if (const auto* group = std::get_if<scene::GroupItem>(&item)) {
      const auto g = group_matrix(*group, m);
      if (!g || group_opacity(*group) == 0 || (group->clip && !drawable(*group->clip))) continue;
      plan_items(group->children, *g, planned);
    } else if (const auto* list = std::get_if<scene::ItemList>(&item)) {
      plan_items(list->children, m, planned);
    }
  }
}

// The matrix a page drawn at `dpi` starts from: points to pixels.
cairo_matrix_t page_matrix(double dpi) {
  const double s = double(float(dpi / 72.0));
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, s, s);
  return m;
}

// The matrix shadow_masks paints a group's children under, or nothing when
// it paints none.
std::optional<cairo_matrix_t> shadow_group_matrix(const scene::GroupItem& group, const scene::ItemTransform& outer,
                                                  double dpi) {
  cairo_matrix_t placed, parent;
  cairo_matrix_init(&placed, outer.sx, outer.ky, outer.kx, outer.sy, outer.tx, outer.ty);
  const cairo_matrix_t scale = page_matrix(dpi);
  cairo_matrix_multiply(&parent, &placed, &scale);
  const auto found = group_matrix(group, parent);
  if (!found || group_opacity(group) == 0) return std::nullopt;
  return found;
}

}  // namespace

void PictureStore::plan(const scene::RenderedPage& page, double dpi) {
  PlannedLevels planned;
  plan_items(page.items, page_matrix(dpi), planned);
  add_planned(*state_, planned);
}

void PictureStore::plan_shadows(const scene::GroupItem& group, const scene::ItemTransform& outer, double dpi) {
  const auto g = shadow_group_matrix(group, outer, dpi);
  if (group.shadows.empty() || !g || (group.clip && !drawable(*group.clip))) return;
  PlannedLevels planned;
  plan_items(group.children, *g, planned);
  add_planned(*state_, planned);
}

struct PagePainter::State {
  State(std::span<const text::FaceDescriptor> descriptors, std::shared_ptr<PictureStore> store)
      : faces(descriptors), pictures(std::move(store)) {}
  GlyphFaces faces;
  std::shared_ptr<PictureStore> pictures;
  std::vector<uint8_t> pixels;
};

PagePainter::PagePainter(std::span<const text::FaceDescriptor> faces, std::shared_ptr<PictureStore> pictures)
    : state_(std::make_unique<State>(faces, pictures ? std::move(pictures) : std::make_shared<PictureStore>())) {}

PagePainter::~PagePainter() = default;

std::optional<PixelView> PagePainter::paint(const scene::RenderedPage& page, double dpi, bool transparent,
                                            scene::PageNoteSink notes) {
  const uint64_t width = raster_extent(page.width, dpi), height = raster_extent(page.height, dpi);
  if (width == 0 || height == 0 || width > kMaxRowPixels || height > 4294967295u) return std::nullopt;
  if (width > kMaxRasterSide || height > kMaxRasterSide) return std::nullopt;
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, int(width));
  if (stride <= 0) return std::nullopt;
  // One buffer for every page: fresh page-sized allocations cost more in
  // page faults than the painting of a plain slide.
  std::vector<uint8_t>& pixels = state_->pixels;
  const size_t bytes = size_t(stride) * height;
  if (pixels.size() < bytes) pixels.resize(bytes);
  if (transparent) std::memset(pixels.data(), 0, bytes);
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, int(width), int(height), stride);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  cairo_t* cr = cairo_create(surface);
  if (!transparent) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  }
  const double s = double(float(dpi / 72.0));
  cairo_scale(cr, s, s);
  if (page.background) {
    draw_with_paint(cr, *page.background, dml::rectangle_path(0, 0, page.width, page.height), false);
  }
  state_->pictures->plan(page, dpi);
  Painter painter{cr, state_->faces, *state_->pictures->state_, DeviceBox{0, 0, double(width), double(height)}, false,
                  notes};
  paint_items(painter, page.items);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  return PixelView{pixels.data(), size_t(stride), uint32_t(width), uint32_t(height)};
}

std::vector<ShadowMask> PagePainter::shadow_masks(const scene::GroupItem& group, const scene::ItemTransform& outer,
                                                  double page_width, double page_height, double dpi) {
  std::vector<ShadowMask> masks(group.shadows.size());
  const uint64_t width = raster_extent(page_width, dpi), height = raster_extent(page_height, dpi);
  if (masks.empty() || width == 0 || height == 0 || width > kMaxRasterSide || height > kMaxRasterSide) return masks;
  const auto found = shadow_group_matrix(group, outer, dpi);
  if (!found) return masks;
  const cairo_matrix_t g = *found;
  state_->pictures->plan_shadows(group, outer, dpi);
  const DeviceBox page{0, 0, double(width), double(height)};
  // The content is painted into a layer over what it covers of the page,
  // as `paint` paints it into the group's layer.
  Painter probe{nullptr, state_->faces, *state_->pictures->state_, page, false, {}};
  DeviceBox content = content_box(probe, group, g);
  content.intersect(page);
  if (content.empty()) return masks;
  const double x0 = std::floor(content.x0), y0 = std::floor(content.y0);
  const double x1 = std::min(double(width), std::ceil(content.x1) + 2);
  const double y1 = std::min(double(height), std::ceil(content.y1) + 2);
  if (!(x1 > x0 && y1 > y0)) return masks;
  cairo_surface_t* layer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(x1 - x0), int(y1 - y0));
  if (cairo_surface_status(layer) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(layer);
    return masks;
  }
  cairo_surface_set_device_offset(layer, -x0, -y0);
  cairo_t* cr = cairo_create(layer);
  cairo_set_matrix(cr, &g);
  bool drawn = true;
  if (group.clip) {
    drawn = build_path(cr, *group.clip);
    if (drawn) {
      set_fill_rule(cr, group.clip->fill_rule);
      cairo_clip(cr);
    }
  }
  if (drawn) {
    // A silhouette's losses are the picture's own page's to name.
    Painter painter{cr, state_->faces, *state_->pictures->state_, page, true, {}};
    paint_items(painter, group.children);
  }
  cairo_destroy(cr);
  const double radius_limit = std::max(page.x1, page.y1);
  for (size_t i = 0; i < masks.size() && drawn; ++i) {
    const scene::SceneShadow& shadow = group.shadows[i];
    const auto silhouette = blurred_silhouette(layer, shadow, g, radius_limit);
    if (!silhouette) continue;
    ShadowMask& mask = masks[i];
    const auto [dx, dy] = shadow_offset(shadow, g);
    mask.left = int64_t(x0 + dx) + silhouette->left - int64_t(silhouette->r);
    mask.top = int64_t(y0 + dy) + silhouette->top - int64_t(silhouette->r);
    mask.width = uint32_t(silhouette->width);
    mask.height = uint32_t(silhouette->height);
    const auto alphas = shadow_alphas(shadow.colour.alpha);
    mask.alpha.resize(silhouette->coverage.size());
    for (size_t k = 0; k < mask.alpha.size(); ++k) mask.alpha[k] = alphas[silhouette->coverage[k]];
  }
  cairo_surface_destroy(layer);
  return masks;
}

Pixmap pixmap_of(const PixelView& view) {
  Pixmap out;
  out.width = view.width;
  out.height = view.height;
  out.rgba.resize(size_t(view.width) * view.height * 4);
  for (uint32_t y = 0; y < view.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(view.data + size_t(y) * view.stride);
    uint8_t* o = out.rgba.data() + size_t(y) * view.width * 4;
    for (uint32_t x = 0; x < view.width; ++x) {
      const uint32_t p = row[x];
      o[4 * x] = uint8_t(p >> 16), o[4 * x + 1] = uint8_t(p >> 8), o[4 * x + 2] = uint8_t(p);
      o[4 * x + 3] = uint8_t(p >> 24);
    }
  }
  return out;
}

std::optional<Pixmap> render_page_pixmap(const scene::RenderedPage& page,
                                         std::span<const text::FaceDescriptor> faces, double dpi,
                                         bool transparent) {
  PagePainter painter(faces);
  auto view = painter.paint(page, dpi, transparent);
  if (!view) return std::nullopt;
  return pixmap_of(*view);
}

}  // namespace quarn::pdf
