// The baseline of a shape-properties model read from a source: what the
// writer makes of it as read, under "a:spPr". A later write equal to it shows
// the model unchanged, so the source goes back. Reading does not write it;
// the model's `baseline_xml` holds the bindings it was read in instead and
// the baseline is made from the source, read again there, when needed.
#pragma once

#include <optional>
#include <string>

#include "dml/shape_properties.hh"

namespace quarn::dml {

// The baseline; empty for a model built in code.
[[nodiscard]] ShapePropertiesResult<std::string> shape_properties_baseline(
    const ShapeProperties& model);
// The bindings in scope at the parent of the element a model was read
// from, as kept for its baseline; nothing once the baseline is made, or for
// a model built in code.
[[nodiscard]] std::optional<NamespaceBindings> shape_properties_parent_bindings(
    const ShapeProperties& model);

}  // namespace quarn::dml
