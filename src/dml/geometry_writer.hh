// Writers of the geometry model back to DrawingML: one `a:custGeom` or
// `a:prstGeom` element each, as a fragment relying on the prefix `a` being
// bound where the caller puts it. Modelled elements are written with `a:`,
// attributes in a fixed order, numbers in their shortest plain form;
// preserved children are copied byte for byte at their positions.
#pragma once

#include <string>

#include "dml/geometry.hh"
#include "dml/geometry_error.hh"

namespace quarn::dml {

[[nodiscard]] GeometryResult<std::string> write_custom_geometry(const CustomGeometry& geometry);
[[nodiscard]] GeometryResult<std::string> write_preset_geometry(const PresetGeometry& geometry);
[[nodiscard]] GeometryResult<std::string> write_geometry(const Geometry& geometry);

// The text of an operand: a number (format_geometry_number) or the name.
std::string guide_operand_text(const GuideOperand& operand);

}  // namespace quarn::dml
