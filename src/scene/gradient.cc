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

bool is_centred_fill_rect(const std::optional<dml::RelativeRect>& rect) {
  return rect && rect->l == 50000 && rect->t == 50000 && rect->r == 50000 && rect->b == 50000;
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
