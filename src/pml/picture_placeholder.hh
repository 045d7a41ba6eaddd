#pragma once
// Putting an image into a picture placeholder: the placeholder p:sp becomes
// a p:pic that keeps its identity (p:cNvPr), its p:ph reference, shape
// properties, style and kept children. Refused when the placeholder holds
// anything a picture cannot carry.

#include <string_view>

#include "dml/transform.hh"
#include "pml/shape_element.hh"
#include "pml/xml_support.hh"

namespace quarn::pml {

[[nodiscard]] Result<ShapeElement> fill_picture_placeholder(const SpShape& placeholder,
                                                            std::string_view image_relationship_id,
                                                            const dml::Transform2D& transform);

}  // namespace quarn::pml
