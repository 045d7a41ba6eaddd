// Fills as paints and picture fills as image placements. A fill the scene
// cannot reproduce exactly gives no paint and a short reason instead of an
// approximation; the caller turns the reason into a loss diagnostic.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "dml/fill.hh"
#include "dml/paint.hh"
#include "scene/error.hh"
#include "scene/gradient.hh"
#include "scene/layout_context.hh"
#include "scene/relationship_index.hh"

namespace quarn::scene {

// No paint, with the reason when the fill should have drawn something.
struct NoPaint {
  std::optional<std::string_view> reason;  // one of the fixed reason texts
};

// A fill's paint with its colours resolved and its geometry still to be
// laid over a box: a table cell keeps its fill so, since its row may grow
// to fit its text once the text is laid out.
struct BoxPaint {
  // How the paint follows the box: solid colours, patterns and paints made
  // elsewhere only move with its corner; a path gradient's grid, made over
  // a unit tile, stretches over it; a linear gradient's stops are laid
  // across it at `angle`, or along its top edge for a gradient of no shade.
  enum class Fit : std::uint8_t { Move, Stretch, Linear, AlongTop };
  dml::Paint paint;
  Fit fit = Fit::Move;
  double angle = 0;     // radians, clockwise from the x axis
  bool scaled = false;  // the direction stretches with the box's sides
  bool operator==(const BoxPaint&) const = default;
};

using FillPaintResult = std::variant<dml::Paint, NoPaint, StyleResolutionError>;
using BoxPaintResult = std::variant<BoxPaint, NoPaint, StyleResolutionError>;

// `shape_metric` measures a `shape` path gradient: `Box` on a rectangle,
// `Ellipse` on an ellipse.
[[nodiscard]] BoxPaintResult resolve_box_paint(const LayoutContext& context, const dml::Fill& fill,
                                               PathMetric shape_metric = PathMetric::Box);

// The paint over the box at (x, y); none for a path gradient over a box
// without positive finite sides.
[[nodiscard]] std::optional<dml::Paint> paint_over_box(BoxPaint paint, double x, double y,
                                                       double width, double height);

// The paint over the box at the origin.
[[nodiscard]] FillPaintResult resolve_fill_paint(const LayoutContext& context,
                                                 const dml::Fill& fill, double width,
                                                 double height,
                                                 PathMetric shape_metric = PathMetric::Box);

struct ImageFill {
  std::optional<std::array<double, 4>> source_rect;  // l, t, r, b fractions
  bool tiled = false;
  // Tile: offset (points) and scale (fractions). Stretch with a fill
  // rectangle: the four insets as read, in thousandths of a percent.
  struct TilePlacement {
    double tx = 0, ty = 0, sx = 1, sy = 1;
    bool operator==(const TilePlacement&) const = default;
  };
  struct StretchPlacement {
    std::optional<std::int32_t> l, t, r, b;
    bool operator==(const StretchPlacement&) const = default;
  };
  std::variant<std::monostate, TilePlacement, StretchPlacement> placement;
  std::uint8_t alignment = 0;  // tl t tr l ctr r bl b br
  std::uint8_t flip = 0;       // none x y xy
  std::optional<std::uint32_t> dpi;
  std::uint64_t media_part = 0;
  std::uint64_t media_key = 0;  // 0 when the index holds no key for the part
  double alpha = 1.0;
  bool rotate_with_shape = true;
  std::optional<dml::DuotonePaint> duotone;
  // Why an effect of the picture is not drawn, for the caller's diagnostics.
  std::optional<std::string> dropped_effect;
  bool operator==(const ImageFill&) const = default;
};

struct ImageFillFailure {
  std::string category;
  std::string message;
};

// `label`: "background", "shape" or "picture". `level`: the part whose
// relationships the blip's ids belong to (1 master, 2 layout, 3 slide).
// The context resolves the colours of the picture's duotone.
[[nodiscard]] std::expected<ImageFill, ImageFillFailure> resolve_image_fill(
    const LayoutContext& context, const dml::BlipFill& fill, std::uint8_t level, const RelationshipIndex* index,
    const ImageFailureMaps* failures, std::string_view label);

// A tile's alignment as tl t tr l ctr r bl b br = 0 to 8, tl when absent or
// unknown; its flip as none x y xy = 0 to 3.
[[nodiscard]] std::uint8_t fill_paint_alignment_code(const std::optional<std::string>& algn);
[[nodiscard]] std::uint8_t flip_code(const std::optional<std::string>& flip);

// The laying of a tiled picture, shared by shape fills and chart areas.
// The top-left corner of the tile that alignment `code` (as above; any
// other code is top centre) places in a box of `box_w` × `box_h`, for tiles
// of `tile_w` × `tile_h`, before the fill's offset.
[[nodiscard]] std::array<double, 2> tile_alignment_origin(std::uint8_t code, double box_w, double box_h,
                                                          double tile_w, double tile_h);
// The edge of the first tile at or before `start` in a row of tiles of
// `size` through `anchor`.
[[nodiscard]] double first_tile_edge(double start, double anchor, double size);
// Steps of a tile from the anchor, rounded halves away from zero: their
// parity says which tiles a flip mirrors. Nothing when not representable.
[[nodiscard]] std::optional<std::int64_t> tile_phase(double steps);
// The tile at `edge`, `phase` tiles from the anchor, or the one before it
// when a flip along this axis mirrors that one: the unmirrored tile a
// repeating pattern of the row starts from.
[[nodiscard]] double unmirrored_tile_edge(double edge, std::int64_t phase, double size, bool flipped);

// Edge / 100000 each, an absent edge 0.
[[nodiscard]] std::array<double, 4> relative_rect_fractions(const dml::RelativeRect& rect);

[[nodiscard]] std::string_view level_name(std::uint8_t level);

}  // namespace quarn::scene
