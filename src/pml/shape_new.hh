#pragma once
// New shape-tree elements built in code, in exactly the form the readers
// produce; the caller allocates the shape id.

#include <cstdint>
#include <string>
#include <string_view>

#include "dml/transform.hh"
#include "pml/shape_element.hh"
#include "pml/xml_support.hh"
#include "xml/writer.hh"

namespace quarn::pml {

// The empty text body every new auto shape, text box and placeholder gets.
inline constexpr std::string_view kEmptyShapeTextBody =
    "<p:txBody><a:bodyPr/><a:lstStyle/><a:p/></p:txBody>";

[[nodiscard]] Result<SpShape> new_shape_from_template(std::uint32_t id, std::string_view name,
                                                      std::string_view preset,
                                                      dml::Transform2D transform, bool text_box);
[[nodiscard]] Result<SpShape> new_placeholder_shape(std::uint32_t id, PlaceholderRef placeholder);
[[nodiscard]] Result<PictureShape> new_picture_from_template(std::uint32_t id, std::string_view name,
                                                             std::string_view relationship_id,
                                                             const dml::Transform2D& transform);
// Inside a new p:pic: opens p:nvPicPr and writes its p:cNvPr and the
// aspect-locked p:cNvPicPr; p:nvPr and the rest are the caller's.
void start_new_picture_non_visual(xml::Writer& w, std::uint32_t id, std::string_view name);
[[nodiscard]] Result<ConnectorShape> new_connector_shape(std::uint32_t id, std::string_view name,
                                                         std::string_view preset,
                                                         dml::Transform2D transform);
[[nodiscard]] GroupShape new_group_shape(std::uint32_t id, std::string_view name);
[[nodiscard]] GroupShape new_empty_shape_tree();

// Rename in the raw p:cNvPr, then in the record; unchanged on failure.
[[nodiscard]] Result<void> set_shape_name(NonVisualProperties& block, std::string_view name);
[[nodiscard]] Result<void> set_group_name(GroupShape& group, std::string_view name);
// Whether a raw p:cNvSpPr marks a text box (unprefixed txBox "1" or "true").
[[nodiscard]] bool fragment_is_text_box(std::string_view xml);

}  // namespace quarn::pml
