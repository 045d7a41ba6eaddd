// What one walked shape draws: a node with placement, geometry, paints,
// picture and content, nothing, or an unresolved outcome (only theme style
// and colour failures) that the page builder keeps as bare bounds.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "dml/transform.hh"
#include "pml/shape_element.hh"
#include "scene/group_transform.hh"
#include "scene/layout_context.hh"
#include "scene/scene_node.hh"

namespace quarn::scene {

struct NothingToDraw {};

using ShapeContentResult = std::variant<SceneNode, NothingToDraw, StyleResolutionError>;

[[nodiscard]] ShapeContentResult resolve_shape_content(
    const LayoutContext& context, const PageWalkEntry& entry, const SceneResources& resources,
    std::vector<std::string>& diagnostics, std::vector<std::vector<std::uint8_t>>& paragraph_flags);

// The transform a shape or picture placeholder takes: its own a:xfrm, else
// its layout placeholder's, else its master placeholder's (whole, never
// merged field by field).
[[nodiscard]] std::optional<dml::Transform2D> inherit_placeholder_properties(
    const LayoutContext& context, const pml::ShapeElement& shape);
[[nodiscard]] std::optional<dml::Transform2D> inherit_picture_placeholder_properties(
    const LayoutContext& context, const pml::ShapeElement& picture);

// The outline of a shape (a `p:sp`) without geometry of its own that fills
// or strokes an area: its placeholder's, else a rectangle. Without one its
// fill and line would be lost.
[[nodiscard]] dml::OptionalBox<dml::Geometry> inherited_geometry(const LayoutContext& context,
                                                                 const pml::ShapeElement& element);

// Whether the element still draws when one of its extents is zero:
// connectors, and shapes other than a slide-image placeholder (other
// programs write rules and overflowing text containers flat).
[[nodiscard]] bool may_be_flat(const pml::ShapeElement& element);

// The transform an element is placed by: shapes and pictures as above,
// graphic frames and connectors their own, alternate content its chosen
// frame's; none for a group.
[[nodiscard]] std::optional<dml::Transform2D> element_transform(const LayoutContext& context,
                                                                const pml::ShapeElement& element);

}  // namespace quarn::scene
