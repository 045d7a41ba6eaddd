// The error of every geometry operation: reading, the catalogue, guide
// evaluation, path building and connection sites. Printed by
// fmt_geometry_error; wrapping layers print it unchanged.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quarn::dml {

enum class GeometryErrorKind : uint8_t {
  Xml,                    // text: the message itself
  UnexpectedElement,      // text: the name
  MissingAttribute,       // text: element; attribute
  InvalidAttribute,       // text: element; attribute; value
  MissingPathList,
  EmptyFormula,
  EmptyOperand,
  UnknownPreset,          // text: the name
  UnknownOperation,       // text: the operation token
  OperationArity,         // text: the operation; expected; got
  UnknownGuide,           // text: the name
  DuplicateGuide,         // text: the name
  UnknownAdjustOverride,  // text: the name
  DivisionByZero,
  NonFiniteValue,         // text: what was not finite
  NoCurrentPoint,
  NonPositiveArcRadii,
  TooManyArcSegments,
};

struct GeometryError {
  GeometryErrorKind kind = GeometryErrorKind::Xml;
  std::string text;       // message, name, element, operation or what
  std::string attribute;  // MissingAttribute, InvalidAttribute
  std::string value;      // InvalidAttribute
  uint64_t expected = 0;  // OperationArity
  uint64_t got = 0;       // OperationArity

  bool operator==(const GeometryError&) const = default;

  static GeometryError xml(std::string message);
  static GeometryError unexpected_element(std::string name);
  static GeometryError missing_attribute(std::string element, std::string attribute);
  static GeometryError invalid_attribute(std::string element, std::string attribute,
                                         std::string value);
  static GeometryError missing_path_list();
  static GeometryError empty_formula();
  static GeometryError empty_operand();
  static GeometryError unknown_preset(std::string name);
  static GeometryError unknown_operation(std::string op);
  static GeometryError operation_arity(std::string op, uint64_t expected, uint64_t got);
  static GeometryError unknown_guide(std::string name);
  static GeometryError duplicate_guide(std::string name);
  static GeometryError unknown_adjust_override(std::string name);
  static GeometryError division_by_zero();
  static GeometryError non_finite_value(std::string what);
  static GeometryError no_current_point();
  static GeometryError non_positive_arc_radii();
  static GeometryError too_many_arc_segments();
};

// The printed text, e.g. "guide operation MulDiv expects 3 arguments, got 2".
std::string fmt_geometry_error(const GeometryError& e);
inline std::string to_string(const GeometryError& e) { return fmt_geometry_error(e); }

template <class T>
using GeometryResult = std::expected<T, GeometryError>;

}  // namespace quarn::dml
