// The chart layer's error, as a value.
//
// Every chart reader, check and projection returns std::expected<T,
// ChartError>. Print with to_string(); the three wrapping variants print
// exactly what the wrapped error prints.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "dml/shape_properties.hh"
#include "dml/text_error.hh"
#include "xml/error.hh"

namespace quarn::chart {

struct UnexpectedElement { std::string name; };
struct MissingElement { std::string what; };
struct DuplicateElement { std::string name; };
struct InvalidAttribute { std::string element, attribute, value; };
struct InvalidValue { std::string subject, detail; };

class ChartError {
 public:
  // Variants in their fixed order.
  enum class Kind : uint8_t {
    Ooxml, ShapeProperties, TextBody, UnexpectedElement, MissingElement,
    DuplicateElement, InvalidAttribute, InvalidValue,
  };
  using Value = std::variant<xml::OxmlError, dml::ShapePropertiesError, dml::DrawingTextError,
                             UnexpectedElement, MissingElement, DuplicateElement,
                             InvalidAttribute, InvalidValue>;

  ChartError(xml::OxmlError e) : value_(std::move(e)) {}                // NOLINT
  ChartError(dml::ShapePropertiesError e) : value_(std::move(e)) {}     // NOLINT
  ChartError(dml::DrawingTextError e) : value_(std::move(e)) {}         // NOLINT
  ChartError(UnexpectedElement e) : value_(std::move(e)) {}             // NOLINT
  ChartError(MissingElement e) : value_(std::move(e)) {}                // NOLINT
  ChartError(DuplicateElement e) : value_(std::move(e)) {}              // NOLINT
  ChartError(InvalidAttribute e) : value_(std::move(e)) {}              // NOLINT
  ChartError(InvalidValue e) : value_(std::move(e)) {}                  // NOLINT

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  const Value& value() const { return value_; }
  template <class T> const T* get() const { return std::get_if<T>(&value_); }

 private:
  Value value_;
};

// The printed text: "ChartML requires c:ptCount" and so on.
std::string to_string(const ChartError& e);

template <class T>
using Result = std::expected<T, ChartError>;

// Builders; names become text with invalid UTF-8 replaced by U+FFFD.
ChartError ooxml_error(xml::OxmlError e);
ChartError reader_error(xml::ReaderError e);
ChartError unexpected_element(std::string_view qname);
ChartError missing_element(std::string_view what);
ChartError duplicate_element(std::string_view name);
ChartError invalid_attribute(std::string_view element, std::string_view attribute,
                             std::string_view value);
ChartError invalid_value(std::string_view subject, std::string_view detail);
// InvalidValue with the subject "chart authoring".
ChartError chart_authoring_error(std::string_view message);
ChartError chart_authoring_error_from_string(std::string message);
// The XML layer's MissingElement "closing {qname}": input ended inside it.
ChartError closing_error(std::string_view qname);

inline constexpr std::string_view kMissingValue = "<missing>";

}  // namespace quarn::chart
