/*
 * Builds geometry errors and turns them into messages. Each factory goes through make, which sets
 * the kind and the main text, and then adds any further fields that kind needs. fmt_geometry_error
 * reads back the same fields, so a factory and its case in the switch must agree on what text,
 * attribute, value and the two counts hold.
 */
#include "dml/geometry_error.hh"

#include <utility>

namespace quarn::dml {

namespace {

// Fields not set here keep their defaults, empty strings and zero counts. Equality compares every
// field, so two errors of one kind match only if their details match too, and leftover data in an
// unused field would break that.
GeometryError make(GeometryErrorKind kind, std::string text = {}) {
  GeometryError e;
  e.kind = kind;
  e.text = std::move(text);
  return e;
}

}  // namespace

GeometryError GeometryError::xml(std::string message) {
  return make(GeometryErrorKind::Xml, std::move(message));
}
GeometryError GeometryError::unexpected_element(std::string name) {
  return make(GeometryErrorKind::UnexpectedElement, std::move(name));
}
// The element goes into text and only the attribute into its own field. The two parameters have
// the same type, so swapping them at a call compiles but prints the names the wrong way round.
GeometryError GeometryError::missing_attribute(std::string element, std::string attribute) {
  GeometryError e = make(GeometryErrorKind::MissingAttribute, std::move(element));
  e.attribute = std::move(attribute);
  return e;
}
// For element "a:pt", attribute "x" and value "1q", the printed text is "DrawingML a:pt has
// invalid @x: 1q".
GeometryError GeometryError::invalid_attribute(std::string element, std::string attribute,
                                               std::string value) {
  GeometryError e = make(GeometryErrorKind::InvalidAttribute, std::move(element));
  e.attribute = std::move(attribute);
  e.value = std::move(value);
  return e;
}
GeometryError GeometryError::missing_path_list() { return make(GeometryErrorKind::MissingPathList); }
GeometryError GeometryError::empty_formula() { return make(GeometryErrorKind::EmptyFormula); }
GeometryError GeometryError::empty_operand() { return make(GeometryErrorKind::EmptyOperand); }
GeometryError GeometryError::unknown_preset(std::string name) {
  return make(GeometryErrorKind::UnknownPreset, std::move(name));
}
GeometryError GeometryError::unknown_operation(std::string op) {
  return make(GeometryErrorKind::UnknownOperation, std::move(op));
}
// The counts are stored as given and not compared here; the caller decides that they differ.
// Expected comes before got.
GeometryError GeometryError::operation_arity(std::string op, uint64_t expected, uint64_t got) {
  GeometryError e = make(GeometryErrorKind::OperationArity, std::move(op));
  e.expected = expected;
  e.got = got;
  return e;
}
GeometryError GeometryError::unknown_guide(std::string name) {
  return make(GeometryErrorKind::UnknownGuide, std::move(name));
}
GeometryError GeometryError::duplicate_guide(std::string name) {
  return make(GeometryErrorKind::DuplicateGuide, std::move(name));
}
GeometryError GeometryError::unknown_adjust_override(std::string name) {
  return make(GeometryErrorKind::UnknownAdjustOverride, std::move(name));
}
GeometryError GeometryError::division_by_zero() { return make(GeometryErrorKind::DivisionByZero); }
// Takes a description of the quantity, not the number itself, because the message prints this text
// after "non-finite value: ".
GeometryError GeometryError::non_finite_value(std::string what) {
  return make(GeometryErrorKind::NonFiniteValue, std::move(what));
}
GeometryError GeometryError::no_current_point() { return make(GeometryErrorKind::NoCurrentPoint); }
GeometryError GeometryError::non_positive_arc_radii() {
  return make(GeometryErrorKind::NonPositiveArcRadii);
}
GeometryError GeometryError::too_many_arc_segments() {
  return make(GeometryErrorKind::TooManyArcSegments);
}

// The switch has no default label, which lets a compiler warn when a new GeometryErrorKind has no
// case. A new kind needs an enumerator, a factory and a case here.
std::string fmt_geometry_error(const GeometryError& e) {
  switch (e.kind) {
    case GeometryErrorKind::Xml:
      // Returned without a prefix, so the message must make sense by itself. A default-constructed
      // GeometryError also lands here and prints as an empty string.
      return e.text;
    case GeometryErrorKind::UnexpectedElement:
      return "unexpected custom geometry element: " + e.text;
    case GeometryErrorKind::MissingAttribute:
      return "DrawingML " + e.text + " requires @" + e.attribute;
    case GeometryErrorKind::InvalidAttribute:
      return "DrawingML " + e.text + " has invalid @" + e.attribute + ": " + e.value;
    case GeometryErrorKind::MissingPathList:
      return "custom geometry requires a path list";
    case GeometryErrorKind::EmptyFormula:
      return "empty guide formula";
    case GeometryErrorKind::EmptyOperand:
      return "empty guide operand";
    case GeometryErrorKind::UnknownPreset:
      return "unknown DrawingML preset geometry: " + e.text;
    case GeometryErrorKind::UnknownOperation:
      return "unknown guide operation: " + e.text;
    case GeometryErrorKind::OperationArity:
      return "guide operation " + e.text + " expects " + std::to_string(e.expected) +
             " arguments, got " + std::to_string(e.got);
    case GeometryErrorKind::UnknownGuide:
      return "unknown guide: " + e.text;
    case GeometryErrorKind::DuplicateGuide:
      return "duplicate guide: " + e.text;
    case GeometryErrorKind::UnknownAdjustOverride:
      return "unknown adjust override: " + e.text;
    case GeometryErrorKind::DivisionByZero:
      return "division by zero";
    case GeometryErrorKind::NonFiniteValue:
      return "non-finite value: " + e.text;
    case GeometryErrorKind::NoCurrentPoint:
      return "path command requires a current point";
    case GeometryErrorKind::NonPositiveArcRadii:
      return "arc radii must be positive";
    case GeometryErrorKind::TooManyArcSegments:
      return "arc sweep requires too many segments";
  }
  // Reached only when kind holds a value outside the listed enumerators; the result is then an
  // empty string.
  return {};
}

}  // namespace quarn::dml
