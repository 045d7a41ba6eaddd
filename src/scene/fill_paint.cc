/*
 * Turns fills into paints in two steps, so that colours can be resolved before the final box is
 * known. First resolve_box_paint gives a paint tagged with a fit, a reason for drawing nothing, or
 * an error; then paint_over_box lays that paint over a position and size as the fit says.
 * resolve_fill_paint runs both steps at the origin. Picture fills go through resolve_image_fill
 * instead, which finds the media part and returns placement data or a failure. The tile helpers
 * are plain arithmetic, and no mutable state is kept between calls.
 */
#include "scene/fill_paint.hh"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "dml/blip_duotone.hh"
#include "scene/colour.hh"
#include "scene/gradient.hh"
#include "scene/pattern_tiles.hh"
#include "scene/units.hh"

namespace quarn::scene {
namespace {

// Cells per side of the grid a path gradient is sampled into. The count is fixed while the grid
// stretches, so a larger box gets larger cells, not more of them.
constexpr std::uint16_t kPathGridCells = 128;
constexpr std::uint16_t kPatternCells = 64;
constexpr double kPatternTilePoints = 8;

// Binary search, so the table must stay sorted by name in string_view order. lower_bound gives the
// first entry not less than the name, which may be a different one, hence the equality check.
const PatternTile* find_pattern(std::string_view name) {
  auto it = std::lower_bound(kPatternTiles.begin(), kPatternTiles.end(), name,
                             [](const PatternTile& t, std::string_view n) { return t.name < n; });
  if (it == kPatternTiles.end() || it->name != name) return nullptr;
  return &*it;
}

// Interpolates each channel, alpha included, from `bg` at s = 0 to `fg` at s = 1, without
// clamping.
dml::Rgba fill_paint_mix(const dml::Rgba& bg, const dml::Rgba& fg, double s) {
  return {bg.red + (fg.red - bg.red) * s, bg.green + (fg.green - bg.green) * s,
          bg.blue + (fg.blue - bg.blue) * s, bg.alpha + (fg.alpha - bg.alpha) * s};
}

// An absent colour falls back to black on white, but a colour that is present and fails to resolve
// is an error for the whole fill.
BoxPaintResult pattern_paint(const LayoutContext& context, const dml::PatternFill& fill) {
  const PatternTile* tile = fill.prst ? find_pattern(*fill.prst) : nullptr;
  if (tile == nullptr) return NoPaint{"pattern without supported preset"};
  dml::Rgba fg{0, 0, 0, 1}, bg{1, 1, 1, 1};
  // An scRGB or HSL colour is kept as written inside its wrapper.
  if (const auto colour = dml::color_or_kept(fill.fg, fill.fg_opaque)) {
    auto c = resolve_scene_colour(context, *colour);
    if (!c) return c.error();
    fg = *c;
  }
  if (const auto colour = dml::color_or_kept(fill.bg, fill.bg_opaque)) {
    auto c = resolve_scene_colour(context, *colour);
    if (!c) return c.error();
    bg = *c;
  }
  const dml::Rgba half = fill_paint_mix(bg, fg, 0.5);
  std::vector<dml::Rgba> cells;
  cells.reserve(kPatternCells * kPatternCells);
  for (int r = 0; r < kPatternCells; ++r) {
    // Each character of the 8 by 8 tile covers 8 by 8 cells, so cell row 17 reads tile row 2.
    // Changing kPatternCells means changing the divisor here and for the columns.
    const std::string_view row = tile->rows[static_cast<std::size_t>(r / 8)];
    for (int c = 0; c < kPatternCells; ++c) {
      const char k = row[static_cast<std::size_t>(c / 8)];
      cells.push_back(k == '#' ? fg : k == '+' ? half : bg);
    }
  }
  auto paint = dml::pattern_grid_paint(0, 0, kPatternTilePoints, kPatternTilePoints, kPatternCells,
                                       kPatternCells, std::move(cells));
  if (!paint) return NoPaint{"pattern without supported preset"};
  return BoxPaint{std::move(*paint)};
}

// Linear and path gradients share the checks and the stop colours, then part: a linear one keeps
// its stops and an angle until the box is known, while a path one is sampled at once into a grid
// over a unit tile.
BoxPaintResult gradient_paint(const LayoutContext& context, const dml::GradientFill& g,
                              PathMetric shape_metric) {
  // Only an explicit false is turned away; an absent flag compares unequal to false and goes on.
  if (g.rot_with_shape == false) return NoPaint{"gradient independent of shape rotation"};
  if (auto reason = undrawn_gradient_form(g)) return NoPaint{*reason};
  const dml::PathShade* path = g.shade ? std::get_if<dml::PathShade>(&*g.shade) : nullptr;
  std::vector<dml::PaintStop> stops;
  stops.reserve(g.stops.size());
  for (const auto& stop : g.stops) {
    const auto kept = dml::color_or_kept(stop.color, stop.opaque);
    if (!kept) return NoPaint{"gradient stop without colour"};
    auto colour = resolve_scene_colour(context, *kept);
    if (!colour) return colour.error();
    // Positions are in thousandths of a percent: 50000 becomes 0.5.
    stops.push_back({*colour, stop.pos / 100000.0});
  }
  if (stops.empty()) return NoPaint{"gradient without concrete stops"};
  if (path == nullptr) {
    BoxPaint out{dml::linear_gradient_paint(0, 0, 0, 0, build_gradient_stops(std::move(stops)))};
    // When the helper returns some other kind of paint, the fit must stay Move, because the Linear
    // and AlongTop cases of paint_over_box take a LinearGradientPaint out of the variant and would
    // throw.
    if (!std::holds_alternative<dml::LinearGradientPaint>(out.paint)) return out;
    out.fit = g.shade ? BoxPaint::Fit::Linear : BoxPaint::Fit::AlongTop;
    if (g.shade) {
      const auto& lin = std::get<dml::LinearShade>(*g.shade);
      // Angles come in 60000ths of a degree: 5400000 is 90 degrees, which points down the page
      // once in radians.
      out.angle = lin.ang / 60000.0 * kRadiansPerDegree;
      out.scaled = lin.scaled == true;
    }
    return out;
  }
  // Must come before the cells are sampled, since they are computed from these stops.
  sort_paint_stops(stops);
  PathMetric metric = PathMetric::Box;
  if (path->path == dml::GradientPathKind::kCircle) metric = PathMetric::Circle;
  // Only a `shape` path follows the caller's metric; a circle has its own, and the remaining kinds
  // are measured as a box.
  if (path->path == dml::GradientPathKind::kShape) metric = shape_metric;
  std::vector<dml::Rgba> cells =
      path_gradient_cells(stops, path->fill_to_rect, metric, kPathGridCells, kPathGridCells, g.tile_rect);
  auto paint = dml::pattern_grid_paint(0, 0, 1, 1, kPathGridCells, kPathGridCells, std::move(cells));
  if (!paint) return NoPaint{"path gradient without positive finite extent"};
  return BoxPaint{std::move(*paint), BoxPaint::Fit::Stretch};
}

}  // namespace

// The index in kNames is the code, and tile_alignment_origin splits it into column and row, so the
// order of the names must not change.
std::uint8_t fill_paint_alignment_code(const std::optional<std::string>& algn) {
  static constexpr std::string_view kNames[] = {"tl", "t", "tr", "l", "ctr", "r", "bl", "b", "br"};
  if (algn)
    for (std::uint8_t i = 0; i < 9; ++i)
      if (kNames[i] == *algn) return i;
  return 0;
}

std::uint8_t flip_code(const std::optional<std::string>& flip) {
  if (!flip) return 0;
  if (*flip == "x") return 1;
  if (*flip == "y") return 2;
  if (*flip == "xy") return 3;
  return 0;
}

// The code is row times 3 plus column. For code 5 (`r`), a 100 by 50 box and a 20 by 10 tile,
// column 2 and row 1 give (80, 20). A tile larger than the box gets negative centred or far-side
// origins, so it overhangs.
std::array<double, 2> tile_alignment_origin(std::uint8_t code, double box_w, double box_h, double tile_w,
                                            double tile_h) {
  if (code > 8) code = 1;
  const double column[3] = {0, (box_w - tile_w) / 2, box_w - tile_w};
  const double row[3] = {0, (box_h - tile_h) / 2, box_h - tile_h};
  return {column[code % 3], row[code / 3]};
}

// fmod keeps the sign of its first operand, so a start before the anchor needs one size added.
// With start 3, anchor 10 and size 4, the remainder -3 becomes 1 and the edge is 2, in line with 6
// and 10. The size must not be zero, or the result is NaN.
double first_tile_edge(double start, double anchor, double size) {
  double rem = std::fmod(start - anchor, size);
  if (rem < 0) rem += size;
  return start - rem;
}

// A step count of -2.5 gives -3. NaN and infinities give nothing, so they never reach the integer
// conversion.
std::optional<std::int64_t> tile_phase(double steps) {
  const double r = std::round(steps);
  if (!std::isfinite(r) || std::fabs(r) > 9223372036854775807.0) return std::nullopt;
  return std::int64_t(r);
}

// An odd phase marks a mirrored tile, and the test holds for negative phases too. With edge 20,
// phase 3 and size 10, a flipped row starts from 10 and an unflipped one from 20.
double unmirrored_tile_edge(double edge, std::int64_t phase, double size, bool flipped) {
  return flipped && (phase & 1) != 0 ? edge - size : edge;
}

std::string_view level_name(std::uint8_t level) {
  switch (level) {
    case kOwnerMaster: return "master";
    case kOwnerLayout: return "layout";
    case kOwnerSlide: return "slide";
    case kOwnerTheme: return "theme";
    default: return "background";
  }
}

// The variant's alternatives are tried in turn and the last line assumes a pattern, so a new kind
// of fill needs its own branch before it or std::get throws.
BoxPaintResult resolve_box_paint(const LayoutContext& context, const dml::Fill& fill,
                                 PathMetric shape_metric) {
  // No reason is given, because drawing nothing is what this fill asks for; the other NoPaint
  // results carry one.
  if (std::holds_alternative<dml::NoFill>(fill)) return NoPaint{};
  if (std::holds_alternative<dml::BlipFill>(fill)) return NoPaint{"picture fill media"};
  if (const auto* solid = std::get_if<dml::SolidFill>(&fill)) {
    // An scRGB or HSL colour is kept as written and read here.
    const auto kept = dml::color_or_kept(solid->color, solid->opaque);
    if (!kept) return NoPaint{"solid fill without colour"};
    auto colour = resolve_scene_colour(context, *kept);
    if (!colour) return colour.error();
    return BoxPaint{dml::SolidPaint{*colour}};
  }
  if (const auto* gradient = std::get_if<dml::GradientFill>(&fill))
    return gradient_paint(context, *gradient, shape_metric);
  return pattern_paint(context, std::get<dml::PatternFill>(fill));
}

// Takes the box by value and moves its paint out, so a caller that lays the same fill over several
// boxes passes a copy each time. Only the Stretch case can return nothing.
std::optional<dml::Paint> paint_over_box(BoxPaint box, double x, double y, double width,
                                         double height) {
  dml::Paint& paint = box.paint;
  switch (box.fit) {
    case BoxPaint::Fit::Stretch: {
      auto& grid = std::get<dml::GridPatternPaint>(paint);
      // Written as !(width > 0) so that NaN would fail as well as zero and negative sides.
      if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height) ||
          !(width > 0) || !(height > 0))
        return std::nullopt;
      grid.tile_x = x;
      grid.tile_y = y;
      grid.tile_width = width;
      grid.tile_height = height;
      // `paint` is a reference into the parameter, so without std::move the return would copy the
      // whole grid.
      return std::move(paint);
    }
    case BoxPaint::Fit::Linear: {
      // The stops run across the box's whole extent along the direction,
      // from the side where the direction enters to where it leaves.
      double dx = std::cos(box.angle), dy = std::sin(box.angle);
      // Scaling bends the direction towards the longer side. At 45 degrees on a 100 by 50 box it
      // becomes the diagonal, and the line runs from corner (0, 0) to (100, 50); unscaled it stays
      // at 45 degrees and runs from (12.5, -12.5) to (87.5, 62.5).
      if (box.scaled) {
        dx *= width;
        dy *= height;
      }
      const double length = std::hypot(dx, dy);
      // A scaled direction on a box with no extent has length zero; skipping the division avoids
      // NaN and leaves both ends at the centre.
      if (length > 0) {
        dx /= length;
        dy /= length;
      }
      // Half the box's projection onto the unit direction, so the first and last stops fall level
      // with its outermost corners.
      const double half = (width * std::fabs(dx) + height * std::fabs(dy)) / 2;
      auto& linear = std::get<dml::LinearGradientPaint>(paint);
      linear.start_x = x + width / 2 - half * dx;
      linear.start_y = y + height / 2 - half * dy;
      linear.end_x = x + width / 2 + half * dx;
      linear.end_y = y + height / 2 + half * dy;
      return std::move(paint);
    }
    case BoxPaint::Fit::AlongTop: {
      auto& linear = std::get<dml::LinearGradientPaint>(paint);
      linear.start_x = x;
      linear.start_y = linear.end_y = y;
      linear.end_x = x + width;
      return std::move(paint);
    }
    case BoxPaint::Fit::Move: break;
  }
  // Shifts the coordinates the paint already has; width and height play no part. A solid has no
  // position and falls through both branches, and a further paint type must have start and end
  // points to compile here.
  std::visit(
      [&](auto& p) {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, dml::GridPatternPaint>) {
          p.tile_x += x;
          p.tile_y += y;
        } else if constexpr (!std::is_same_v<P, dml::SolidPaint>) {
          p.start_x += x;
          p.start_y += y;
          p.end_x += x;
          p.end_y += y;
        }
      },
      paint);
  return std::move(paint);
}

// `width` and `height` matter only for fits other than Move. A NoPaint reason or an error from the
// first step is passed on unchanged.
FillPaintResult resolve_fill_paint(const LayoutContext& context, const dml::Fill& fill,
                                   double width, double height, PathMetric shape_metric) {
  BoxPaintResult resolved = resolve_box_paint(context, fill, shape_metric);
  if (auto* none = std::get_if<NoPaint>(&resolved)) return *none;
  if (auto* error = std::get_if<StyleResolutionError>(&resolved)) return std::move(*error);
  BoxPaint& box = std::get<BoxPaint>(resolved);
  // At the origin a paint that only moves stays as it is.
  if (box.fit == BoxPaint::Fit::Move) return std::move(box.paint);
  auto paint = paint_over_box(std::move(box), 0, 0, width, height);
  if (!paint) return NoPaint{"path gradient without positive finite extent"};
  return std::move(*paint);
}

std::array<double, 4> relative_rect_fractions(const dml::RelativeRect& rect) {
  auto f = [](const std::optional<std::int32_t>& v) { return v ? *v / 100000.0 : 0.0; };
  return {f(rect.l), f(rect.t), f(rect.r), f(rect.b)};
}

namespace {

// Both colours of the blip's duotone, or nothing when one does not resolve
// (a phClr no style stood in for, a scheme name the theme lacks).
std::optional<dml::DuotonePaint> resolve_duotone(const LayoutContext& context,
                                                 std::string_view fragment) {
  auto duotone = dml::read_duotone(fragment);
  if (!duotone) return std::nullopt;
  auto dark = resolve_scene_colour(context, duotone->dark);
  auto light = resolve_scene_colour(context, duotone->light);
  if (!dark || !light) return std::nullopt;
  return dml::DuotonePaint{*dark, *light};
}

}  // namespace

// The checks run from the fill outwards: blip, embedded id, index, known render failures, then the
// part lookup. Each failure has a short category and a fuller message, and the first one met is
// returned. Any label other than "shape" or "picture" gets the background categories.
std::expected<ImageFill, ImageFillFailure> resolve_image_fill(const LayoutContext& context,
                                                              const dml::BlipFill& fill,
                                                              std::uint8_t level,
                                                              const RelationshipIndex* index,
                                                              const ImageFailureMaps* failures,
                                                              std::string_view label) {
  const std::string l(label);
  std::string missing = "missing background blip", external = "external background media";
  if (label == "shape") {
    missing = "missing shape picture blip";
    external = "external shape picture media";
  } else if (label == "picture") {
    missing = "missing picture blip";
    external = "external picture media";
  }
  if (!fill.blip) return std::unexpected(ImageFillFailure{missing, l + " fill has no modelled embedded blip"});
  const dml::Blip& blip = *fill.blip;
  // A linked picture is reported with its relationship id; a blip with neither id nor link shares
  // the category but has its own message.
  if (!blip.embed) {
    if (blip.link)
      return std::unexpected(ImageFillFailure{
          external, "external " + l + " relationship `" + *blip.link + "` is unsupported"});
    return std::unexpected(ImageFillFailure{external, l + " blip has no embedded relationship"});
  }
  if (index == nullptr)
    return std::unexpected(ImageFillFailure{"image media pending relationship resolution",
                                            l + " image media pending relationship resolution"});
  // The maps are stored from level 1 at index 0, so the range check guards the subtraction and the
  // array access; other levels skip this step.
  if (failures != nullptr && level >= 1 && level <= 3) {
    const auto& map = (*failures)[level - 1];
    if (auto it = map.find(*blip.embed); it != map.end())
      return std::unexpected(ImageFillFailure{
          "image render failure",
          l + " image relationship `" + *blip.embed + "` " + it->second});
  }
  auto part = relationship_part_index(*index, level, *blip.embed);
  if (!part)
    return std::unexpected(ImageFillFailure{
        "missing image relationship", "missing " + std::string(level_name(level)) + " " + l +
                                          " image relationship `" + *blip.embed + "`"});
  ImageFill out;
  if (fill.src_rect) out.source_rect = relative_rect_fractions(*fill.src_rect);
  // With no mode, or a stretch without a fill rectangle, the placement stays monostate.
  if (fill.mode) {
    if (const auto* tile = std::get_if<dml::TileMode>(&*fill.mode)) {
      out.tiled = true;
      ImageFill::TilePlacement p;
      p.tx = tile->tx ? *tile->tx / kEmuPerPoint : 0;
      p.ty = tile->ty ? *tile->ty / kEmuPerPoint : 0;
      // An absent scale means full size, while an absent offset means zero: 50000 gives a scale of
      // 0.5.
      p.sx = tile->sx ? *tile->sx / 100000.0 : 1.0;
      p.sy = tile->sy ? *tile->sy / 100000.0 : 1.0;
      out.placement = p;
      out.alignment = fill_paint_alignment_code(tile->algn);
      out.flip = flip_code(tile->flip);
    } else if (const auto& stretch = std::get<dml::StretchMode>(*fill.mode); stretch.fill_rect) {
      out.placement = ImageFill::StretchPlacement{stretch.fill_rect->l, stretch.fill_rect->t,
                                                  stretch.fill_rect->r, stretch.fill_rect->b};
    }
  }
  // A dpi of zero is treated like an absent one.
  if (fill.dpi && *fill.dpi != 0) out.dpi = fill.dpi;
  out.media_part = *part;
  out.media_key = relationship_media_key(*index, *part).value_or(0);
  out.alpha = blip.alpha_mod_fix ? *blip.alpha_mod_fix / 100000.0 : 1.0;
  out.rotate_with_shape = fill.rot_with_shape.value_or(true);
  // A duotone that cannot be resolved is not a failure: the image is still returned, with the loss
  // noted in dropped_effect.
  if (const auto at = dml::find_duotone(blip)) {
    out.duotone = resolve_duotone(context, blip.opaque[*at].xml);
    if (!out.duotone) out.dropped_effect = l + " duotone without resolvable colours drawn without it";
  }
  return out;
}

}  // namespace quarn::scene
