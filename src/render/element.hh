// One resolved shape of a page drawn into one group: its picture fill,
// its picture, table or ready-made group content, its geometry filled and
// stroked, its line ends, then its text; placed by the shape transform and
// casting its shadow.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "render/error.hh"
#include "render/picture_fill.hh"
#include "render/shape_transform.hh"
#include "render/table_drawing.hh"
#include "render/text_input.hh"
#include "render/text_layout.hh"
#include "scene/display_list.hh"
#include "scene/geometry.hh"
#include "text/font_database.hh"

namespace quarn::render {

struct NoContent {};
struct PictureContent {
  PictureFill fill;
};
using ElementContent =
    std::variant<NoContent, TextFrameInput, PictureContent, TableInput, scene::GroupItem>;

// Geometry kinds: 0 and 1 explicit paths, 2 and above the node's box; 4
// marks a shape drawn as its bounds only.
struct ElementNode {
  uint8_t geometry_kind = 2;
  std::vector<dml::ScenePath> paths;
  std::vector<scene::PathPaint> path_paints;  // one per path, or empty: all alike
  std::optional<FrameRect> text_rect;
  ShapePlacement placement;  // offset, size, rotation, flips, parent map
  std::optional<dml::Paint> fill;
  std::optional<scene::SceneStroke> line;
  std::optional<PictureFill> picture_fill;
  scene::SceneLineEnds line_ends;
  std::optional<scene::SceneShadow> shadow;
  ElementContent content;
};

// Where the ends of the path sit and the direction they point (outwards);
// an end without a segment of non-zero length is absent.
struct PathEnds {
  std::optional<EndAnchor> head;
  std::optional<EndAnchor> tail;
};
PathEnds path_end_anchors(const std::vector<dml::ScenePath>& paths);

// A text frame's lines as the render laid them out at width factor 1,
// without their display items: for reports that read them back.
struct RenderedTextFrame {
  FrameRect frame;  // the usable box
  LaidOutText layout;
  // The font notes laying this frame out records on its own: its shaping
  // diagnostics, then the approximation notes it would record after a reset.
  std::vector<std::string> diagnostics;
};

// `directions` holds one direction list per text body of the node (one
// for a shape, one per cell for a table). `text_frame`, when given,
// receives the lines of a text-frame node.
[[nodiscard]] RenderResult<scene::GroupItem> render_element(
    const MediaMap& media, const ElementNode& node, text::FontDatabase& fonts,
    uint64_t slide_number, const std::vector<std::vector<uint8_t>>& directions,
    std::vector<std::string>& diagnostics, std::optional<RenderedTextFrame>* text_frame = nullptr);

// A deep copy of a ready-made group without recursion.
scene::GroupItem copy_group(const scene::GroupItem& group);

}  // namespace quarn::render
