#pragma once
// The drawing a data part names (its `dataModelExt` relationship): the
// shapes the authoring application laid out for the diagram, DrawingML
// under the diagram-drawing namespace, in the frame's own coordinates.
// Read as an ordinary group so that a frame the engine cannot draw still
// shows what the file holds.

#include <string>
#include <string_view>

#include "pml/diagram_data.hh"
#include "pml/shape_element.hh"
#include "pml/xml_support.hh"

namespace quarn::smartart {

using pml::kDiagramDrawingRelationship;

// The root `drawing` with its shape tree as a group; the shapes keep the
// ids the part gives them (usually all 0). `drawing_id` is the id under
// which the page names the drawing: its picture fills then name their
// pictures as the page knows them (pml::drawing_part_relationship_id).
// Without one they are left out.
[[nodiscard]] pml::Result<pml::GroupShape> read_stored_drawing(std::string_view bytes,
                                                               std::string_view drawing_id = {});

// The shape tree's text as the presentation reader takes it: `prefix` (the
// drawing namespace's) renamed to "p", text rectangles left out, picture
// fills (under `drawing_ml_prefix`, DrawingML's; empty for the default
// namespace) renamed to the page's ids of their pictures, or left out
// without a `drawing_id`, and an empty `p:nvPr` added to each non-visual
// block without one.
[[nodiscard]] std::string presentation_tree_text(std::string_view tree, std::string_view prefix,
                                                 std::string_view drawing_ml_prefix = "a",
                                                 std::string_view drawing_id = {});

// Sets the `id` of an element's own non-visual properties.
[[nodiscard]] bool set_element_shape_id(pml::ShapeElement& element, uint32_t id);

}  // namespace quarn::smartart
