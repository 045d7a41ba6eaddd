/*
 * Converts line and shadow properties into the scene's stroke, line ends and shadow, with lengths
 * turned from EMU into points. A stroke gets its paint first, since a line without one is no
 * stroke at all, and then its width, on which the dash lengths depend. Line ends are worked out
 * separately. A paint or colour that cannot be resolved comes back as an error, distinct from the
 * empty result for nothing to draw.
 */
#include "scene/stroke.hh"

#include <algorithm>
#include <cmath>

#include "scene/colour.hh"
#include "scene/fill_paint.hh"
#include "scene/units.hh"

namespace quarn::scene {
namespace {

// Dash and gap lengths in multiples of the line width, by preset.
std::optional<std::vector<double>> preset_dashes(dml::PresetLineDash dash) {
  using D = dml::PresetLineDash;
  // Lists alternate dash and gap, dash first. At a width of 2, kDashDot becomes 8, 6, 2, 6 once
  // resolve_stroke has scaled it; solid has no list.
  switch (dash) {
    case D::kSolid: return std::nullopt;
    case D::kDot: return std::vector<double>{1, 3};
    case D::kSysDot: return std::vector<double>{1, 1};
    case D::kDash: return std::vector<double>{4, 3};
    case D::kSysDash: return std::vector<double>{3, 1};
    case D::kLgDash: return std::vector<double>{8, 3};
    case D::kDashDot: return std::vector<double>{4, 3, 1, 3};
    case D::kSysDashDot: return std::vector<double>{3, 1, 1, 1};
    case D::kLgDashDot: return std::vector<double>{8, 3, 1, 3};
    case D::kLgDashDotDot: return std::vector<double>{8, 3, 1, 3, 1, 3};
    case D::kSysDashDotDot: return std::vector<double>{3, 1, 1, 1, 1, 1};
  }
  return std::nullopt;
}

std::optional<SceneLineEnd> line_end(const std::optional<dml::LineEnd>& end) {
  if (!end || !end->type || *end->type == dml::LineEndType::kNone) return std::nullopt;
  SceneLineEnd out;
  // The numbers follow the order of the enumerators, so reordering LineEndType or LineEndSize
  // would change what the scene receives.
  out.kind = static_cast<std::uint8_t>(static_cast<int>(*end->type) - 1);
  out.width = static_cast<std::uint8_t>(end->w.value_or(dml::LineEndSize::kMed));
  out.length = static_cast<std::uint8_t>(end->len.value_or(dml::LineEndSize::kMed));
  return out;
}

}  // namespace

std::expected<std::optional<SceneStroke>, StyleResolutionError> resolve_stroke(
    const LayoutContext& context, const dml::LineProperties& line, double width, double height) {
  using Result = std::optional<SceneStroke>;
  if (!line.fill) return Result{};
  auto paint = resolve_fill_paint(context, *line.fill, width, height);
  if (auto* error = std::get_if<StyleResolutionError>(&paint)) return std::unexpected(*error);
  if (std::holds_alternative<NoPaint>(paint)) return Result{};
  SceneStroke out;
  out.paint = std::get<dml::Paint>(std::move(paint));
  // A missing width means 1 point; 25400 EMU gives 2. The dash code below multiplies by this
  // value, so it must be set first.
  out.width = line.w ? *line.w / kEmuPerPoint : 1.0;
  if (line.cap) {
    switch (*line.cap) {
      case dml::LineCap::kRnd: out.cap = 1; break;
      case dml::LineCap::kSq: out.cap = 2; break;
      case dml::LineCap::kFlat: out.cap = 0; break;
    }
  }
  if (line.join) {
    switch (line.join->kind) {
      case dml::LineJoinKind::kMiter:
        // A lim of 150000 gives 1.5 and 50000 is raised to 1; the default limit is also the upper
        // bound.
        out.join = 0;
        // The limit is a ratio in thousandths of a percent (800000 is 8).
        if (line.join->lim) out.miter_limit = std::clamp(*line.join->lim / 100000.0, 1.0, SceneStroke::kDefaultMiterLimit);
        break;
      case dml::LineJoinKind::kRound: out.join = 1; break;
      case dml::LineJoinKind::kBevel: out.join = 2; break;
    }
  }
  if (line.dash) {
    if (const auto* preset = std::get_if<dml::PresetDash>(&*line.dash)) {
      out.dashes = preset_dashes(preset->value);
      if (out.dashes)
        for (double& d : *out.dashes) d *= out.width;
    } else {
      std::vector<double> dashes;
      // Stops are in thousandths of a percent of the line width: d 300000 and sp 100000 at width 2
      // give 6 and 2.
      for (const auto& stop : std::get<dml::CustomDash>(*line.dash).stops) {
        dashes.push_back(stop.d / 100000.0 * out.width);
        dashes.push_back(stop.sp / 100000.0 * out.width);
      }
      out.dashes = std::move(dashes);
    }
  }
  return Result{std::move(out)};
}

// Ignores the fill, so ends are returned even for a line that resolve_stroke finds to have no
// paint.
SceneLineEnds resolve_line_ends(const dml::LineProperties& line) {
  return {line_end(line.head_end), line_end(line.tail_end)};
}

std::expected<SceneShadow, StyleResolutionError> resolve_outer_shadow(
    const LayoutContext& context, const dml::OuterShadow& shadow) {
  SceneShadow out;
  out.colour = dml::Rgba{0, 0, 0, 1};
  if (shadow.color) {
    auto colour = resolve_scene_colour(context, *shadow.color);
    if (!colour) return std::unexpected(colour.error());
    out.colour = *colour;
  }
  const double distance = shadow.dist.value_or(0) / kEmuPerPoint;
  // Angles come in 60000ths of a degree: a dir of 5400000 is 90 degrees, which puts the whole
  // distance into offset_y.
  const double theta = shadow.dir.value_or(0) / 60000.0 * kRadiansPerDegree;
  out.offset_x = distance * std::cos(theta);
  out.offset_y = distance * std::sin(theta);
  out.blur = shadow.blur_rad.value_or(0) / kEmuPerPoint;
  return out;
}

std::expected<std::optional<SceneShadow>, StyleResolutionError> resolve_optional_shadow(
    const LayoutContext& context, const std::optional<dml::OuterShadow>& shadow) {
  if (!shadow) return std::optional<SceneShadow>{};
  auto resolved = resolve_outer_shadow(context, *shadow);
  if (!resolved) return std::unexpected(resolved.error());
  return std::optional<SceneShadow>{*resolved};
}

}  // namespace quarn::scene
