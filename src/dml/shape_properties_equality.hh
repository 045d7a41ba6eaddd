// Semantic equality of shape properties: what the editing code uses to see
// that an edit changes nothing. Structural and ordered; the namespaces in
// scope and the kept source and baseline texts do not take part.
#pragma once

#include "dml/effect.hh"
#include "dml/shape_properties.hh"

namespace quarn::dml {

// Both absent, or both present and equal: the outer shadow (every field,
// its colour, attributes and kept children), then the list's attributes
// and kept children.
[[nodiscard]] bool effect_list_equal(const EffectList& a, const EffectList& b);

// Transform, geometry (same kind and equal fields), fill, line, effects,
// the start tag's attributes (namespace declarations included) and the
// kept children by position and bytes.
[[nodiscard]] bool shape_properties_equal(const ShapeProperties& a, const ShapeProperties& b);

}  // namespace quarn::dml
