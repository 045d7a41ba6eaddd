// The error of every fill reader and of the fill writers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dml/color.hh"
#include "dml/namespaces.hh"
#include "dml/table_box.hh"

namespace quarn::dml {

// Carries one fill failure as a tagged record: kind says which of the other members have meaning,
// and the rest keep their defaults. The factories and converting constructors set kind and payload
// together, so errors should be built through them and not field by field.
struct FillError {
  enum class Kind : std::uint8_t {
    kXml,
    kColor,
    kUnexpectedElement,
    kMissingAttribute,
    kInvalidAttribute,
    kGradientStopOutOfRange,
  };
  // The default kind is kXml while xml is still empty, so test xml before dereferencing it.
  Kind kind = Kind::kXml;
  std::optional<OxmlError> xml;      // kXml
  OptionalBox<ColorError> color;     // kColor
  std::string element;    // UnexpectedElement (qualified name), Missing/Invalid
  std::string attribute;  // Missing/Invalid
  std::string value;      // Invalid
  std::int32_t stop = 0;  // GradientStopOutOfRange

  FillError() = default;
  // Left implicit, like the next one, so an OxmlError or ColorError converts where a FillError is
  // expected.
  FillError(OxmlError e) : kind(Kind::kXml), xml(std::move(e)) {}  // NOLINT
  FillError(ColorError e) : kind(Kind::kColor), color(std::move(e)) {}  // NOLINT

  [[nodiscard]] static FillError unexpected_element(std::string qname);
  [[nodiscard]] static FillError missing_attribute(std::string element,
                                                   std::string attribute);
  [[nodiscard]] static FillError invalid_attribute(std::string element,
                                                   std::string attribute,
                                                   std::string value);
  [[nodiscard]] static FillError stop_out_of_range(std::int32_t pos);
};

[[nodiscard]] std::string fmt_fill_error(const FillError& error);

}  // namespace quarn::dml
