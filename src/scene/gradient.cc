#include "scene/gradient.hh"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "scene/colour.hh"

namespace quarn::scene {
namespace {

constexpr double kEaseExponent = 1.875;
constexpr int kEasedSamples = 256;

bool offset_less(const dml::PaintStop& a, const dml::PaintStop& b) {
  // IEEE 754 total order: -0 before +0, NaNs placed by their sign.
  auto key = [](double d) {
    std::int64_t bits;
    static_assert(sizeof bits == sizeof d);
    std::memcpy(&bits, &d, sizeof d);
    return bits < 0 ? bits ^ INT64_MAX : bits;
  };
  return key(a.offset) < key(b.offset);
}

bool is_eased(const std::vector<dml::PaintStop>& s) {
  if (s.size() == 2) return s[0].offset == 0 && s[1].offset == 1;
  if (s.size() == 3) return s[0].offset == 0 && s[2].offset == 1 && s[0].color == s[2].color;
  return false;
}

double ease(double from, double to, double t) {
  const double e = to >= from ? 1 - std::pow(1 - t, kEaseExponent) : std::pow(t, kEaseExponent);
  return from + (to - from) * e;
}

// A path gradient's distances along one axis of its grid: from 0 at the
// edge of the centre region, whose span the two insets give as fractions
// of the box, to 1 at the box's edge on that side. Most boxes are symmetric
// about the region, and every cell inside it has distance 0, so there are
// far fewer distinct distances than cells.
struct AxisDistances {
  std::vector<double> values;          // the distinct distances
  std::vector<std::uint16_t> index;    // per cell, its distance's place
};

AxisDistances axis_distances(std::uint16_t count, double low_inset, double high_inset,
                             double tile_low_inset, double tile_high_inset) {
  // Insets that cross meet halfway. They may lie outside the box (themes
  // put a glow's centre above the page).
  double low = low_inset, high = 1 - high_inset;
  const double start = tile_low_inset, end = 1 - tile_high_inset;
  if (low > high) low = high = (low + high) / 2;
  AxisDistances out;
  out.index.resize(count);
  for (std::uint16_t k = 0; k < count; ++k) {
    // A cell centre lies strictly inside the box, so a side it lies beyond
    // the region on is never of zero width.
    const double p = (k + 0.5) / count;
    const double d = p < low ? (low - p) / (low - start) : p > high ? (p - high) / (end - high) : 0.0;
    auto it = std::find(out.values.begin(), out.values.end(), d);
    out.index[k] = static_cast<std::uint16_t>(it - out.values.begin());
    if (it == out.values.end()) out.values.push_back(d);
  }
  return out;
}

}  // namespace

void sort_paint_stops(std::vector<dml::PaintStop>& stops) {
  if (stops.size() < 2) return;
  std::stable_sort(stops.begin(), stops.end(), offset_less);
}

dml::Rgba sample_gradient_colour(const std::vector<dml::PaintStop>& stops, double x) {
  if (stops.empty()) return dml::Rgba{0, 0, 0, 1};
  x = std::clamp(x, 0.0, 1.0);
  if (x <= stops.front().offset) return stops.front().color;
  for (std::size_t k = 0; k + 1 < stops.size(); ++k) {
    const dml::PaintStop& a = stops[k];
    const dml::PaintStop& b = stops[k + 1];
    if (!(x <= b.offset)) continue;
    const double span = b.offset - a.offset;
    double t = span > 0 ? (x - a.offset) / span : 1.0;
    t = std::clamp(t, 0.0, 1.0);
    const dml::Rgba& p = a.color;
    const dml::Rgba& q = b.color;
    if (is_eased(stops)) {
      return dml::Rgba{ease(p.red, q.red, t), ease(p.green, q.green, t), ease(p.blue, q.blue, t),
                       p.alpha + (q.alpha - p.alpha) * t};
    }
    return dml::Rgba{p.red + (q.red - p.red) * t, p.green + (q.green - p.green) * t,
                     p.blue + (q.blue - p.blue) * t, p.alpha + (q.alpha - p.alpha) * t};
  }
  return stops.back().color;
}

std::vector<dml::PaintStop> build_gradient_stops(std::vector<dml::PaintStop> stops) {
  sort_paint_stops(stops);
  if (!is_eased(stops)) return stops;
  std::vector<dml::PaintStop> out;
  out.reserve(kEasedSamples + 1 + stops.size());
  for (int i = 0; i <= kEasedSamples; ++i) {
    const double offset = static_cast<double>(i) / kEasedSamples;
    out.push_back({sample_gradient_colour(stops, offset), offset});
  }
  out.insert(out.end(), stops.begin(), stops.end());
  sort_paint_stops(out);
  return out;
}

bool tiles_gradient(const std::optional<dml::RelativeRect>& rect) {
  if (!rect) return false;
  for (const auto& inset : {rect->l, rect->t, rect->r, rect->b}) {
    if (inset.value_or(0) != 0) return true;
  }
  return false;
}

bool tile_covers_box(const std::optional<dml::RelativeRect>& rect) {
  if (!rect) return true;
  for (const auto& inset : {rect->l, rect->t, rect->r, rect->b}) {
    if (inset.value_or(0) > 0) return false;
  }
  return true;
}

std::optional<std::string_view> undrawn_gradient_form(const dml::GradientFill& g) {
  if (g.flip) {
    if (*g.flip == "x") return "horizontal gradient flip";
    if (*g.flip == "y") return "vertical gradient flip";
    if (*g.flip == "xy") return "horizontal and vertical gradient flip";
  }
  if (!tiles_gradient(g.tile_rect)) return std::nullopt;
  const bool path = g.shade && std::holds_alternative<dml::PathShade>(*g.shade);
  if (!path || !tile_covers_box(g.tile_rect)) return "gradient tile rectangle";
  return std::nullopt;
}

std::vector<dml::Rgba> path_gradient_cells(const std::vector<dml::PaintStop>& stops,
                                           const std::optional<dml::RelativeRect>& focus,
                                           PathMetric metric, std::uint16_t columns,
                                           std::uint16_t rows,
                                           const std::optional<dml::RelativeRect>& tile) {
  const dml::RelativeRect none;
  const dml::RelativeRect& rect = focus ? *focus : none;
  // Only a tile that covers the box widens the gradient; a smaller one is
  // never passed here.
  const dml::RelativeRect& extent = tile && tile_covers_box(tile) ? *tile : none;
  auto inset = [](const std::optional<std::int32_t>& edge) { return edge ? *edge / 100000.0 : 0.0; };
  const AxisDistances across =
      axis_distances(columns, inset(rect.l), inset(rect.r), inset(extent.l), inset(extent.r));
  const AxisDistances down =
      axis_distances(rows, inset(rect.t), inset(rect.b), inset(extent.t), inset(extent.b));
  // Colours are sampled once per distinct distance (a box): the larger
  // distance is one of the two, so each axis's samples serve; or once per
  // distinct pair of distances (a circle or an ellipse).
  const std::size_t width = across.values.size();
  std::vector<dml::Rgba> samples;
  if (metric == PathMetric::Box) {
    for (double u : across.values) samples.push_back(sample_gradient_colour(stops, u));
    for (double v : down.values) samples.push_back(sample_gradient_colour(stops, v));
  } else {
    // A circle reaches its end in the corners, an ellipse on the outline.
    const double corner = metric == PathMetric::Circle ? std::sqrt(2.0) : 1.0;
    samples.reserve(width * down.values.size());
    for (double v : down.values)
      for (double u : across.values)
        samples.push_back(sample_gradient_colour(stops, std::sqrt(u * u + v * v) / corner));
  }
  std::vector<dml::Rgba> cells;
  cells.reserve(std::size_t{columns} * rows);
  for (std::uint16_t r = 0; r < rows; ++r) {
    const std::size_t j = down.index[r];
    for (std::uint16_t c = 0; c < columns; ++c) {
      const std::size_t i = across.index[c];
      if (metric != PathMetric::Box) {
        cells.push_back(samples[j * width + i]);
      } else {
        cells.push_back(across.values[i] >= down.values[j] ? samples[i] : samples[width + j]);
      }
    }
  }
  return cells;
}

std::expected<std::vector<dml::PaintStop>, StyleResolutionError> resolve_gradient_stops(
    const LayoutContext& context, const dml::GradientFill& gradient) {
  std::vector<dml::PaintStop> out;
  for (const auto& stop : gradient.stops) {
    if (!stop.color) continue;
    auto colour = resolve_scene_colour(context, *stop.color);
    if (!colour) return std::unexpected(colour.error());
    out.push_back({*colour, stop.pos / 100000.0});
  }
  return out;
}

}  // namespace quarn::scene
