// One drawable shape of a page, and the services a scene build may be given.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "dml/paint.hh"
#include "scene/display_list.hh"
#include "scene/error.hh"
#include "scene/fill_paint.hh"
#include "scene/geometry.hh"
#include "scene/stroke.hh"
#include "scene/table.hh"
#include "scene/text_body.hh"

namespace quarn::scene {

// A chart's drawing as the chart service made it, in the frame's own
// coordinates; the scene carries it without looking inside.
struct ChartDrawing {
  std::shared_ptr<const GroupItem> payload;
  bool operator==(const ChartDrawing&) const = default;
};

enum class GeometryKind : std::uint8_t { Paths = 0, None = 1, Bounds = 4 };

struct SceneNode {
  std::optional<SceneShadow> shadow;
  std::optional<ImageFill> picture_fill;
  GeometryKind geometry_kind = GeometryKind::None;
  SceneGeometry geometry;  // Paths only
  std::optional<SceneStroke> line;
  std::variant<std::monostate, TextFrameInput, ImageFill, ChartDrawing, SceneTable> content;
  std::optional<dml::Paint> fill;
  double frame[6] = {1, 0, 0, 1, 0, 0};  // unit x axis, unit y axis, translation
  double offset[2] = {0, 0};
  double extent[2] = {0, 0};
  double rotation = 0;
  std::optional<std::string> category;
  bool flip_h = false;
  bool flip_v = false;
  SceneLineEnds line_ends;
};

struct ChartAnswer {
  ChartDrawing drawing;
  std::optional<std::string> category;
  bool bounds_only = false;  // the category is then present
};

// Draws charts natively when a deck driver provides it.
class ChartService {
 public:
  virtual ~ChartService() = default;
  // `fallback_picture` is the alternate content's first picture, if any.
  [[nodiscard]] virtual std::expected<ChartAnswer, StyleResolutionError> render_chart_fallback(
      const LayoutContext& context, const pml::GraphicFrameShape& frame,
      const pml::ShapeElement* fallback_picture, std::uint8_t level, double width, double height,
      std::vector<std::string>& diagnostics) const = 0;
};

struct SceneResources {
  const RelationshipIndex* relationships = nullptr;
  const ChartService* charts = nullptr;
};

}  // namespace quarn::scene
