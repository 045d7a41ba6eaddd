#include "dml/shape_properties_equality.hh"

namespace quarn::dml {

namespace {

// Either std::optional or OptionalBox.
template <class Optional, class Eq>
bool optional_equal(const Optional& a, const Optional& b, Eq eq) {
  if (a.has_value() != b.has_value()) return false;
  return !a || eq(*a, *b);
}

bool geometry_equal(const Geometry& a, const Geometry& b) {
  // The record's equality compares literals as numbers, texts by bytes and
  // kept children by position and bytes, stopping at the first difference.
  return a == b;
}

}  // namespace

bool effect_list_equal(const EffectList& a, const EffectList& b) { return a == b; }

bool shape_properties_equal(const ShapeProperties& a, const ShapeProperties& b) {
  return optional_equal(a.xfrm, b.xfrm, transform2d_equal) &&
         optional_equal(a.geometry, b.geometry, geometry_equal) &&
         optional_equal(a.fill, b.fill, fill_eq) &&
         optional_equal(a.line, b.line, line_properties_equal) &&
         optional_equal(a.effects, b.effects, effect_list_equal) &&
         a.attributes == b.attributes && opaque_tokens_equal(a.opaque, b.opaque);
}

}  // namespace quarn::dml
