// The error of the DrawingML text model: every reader and writer of text
// bodies, paragraph properties and run properties returns it.
//
// Printed texts come from one table (to_string); wrapped lower errors print
// their own text unchanged. Errors own their texts, so they outlive the XML
// they were raised over.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "dml/color.hh"
#include "dml/fill_error.hh"
#include "dml/table_box.hh"
#include "xml/error.hh"

namespace quarn::dml {

struct DrawingTextError {
  // Fixed order; the kinds of the colour and fill layers sit between the XML
  // kind and the text kinds.
  enum class Kind : std::uint8_t {
    kXml,                    // the wrapped OxmlError's text
    kColor,                  // the wrapped ColorError's text
    kFill,                   // the wrapped FillError's text
    kUnexpectedElement,      // "unexpected DrawingML text element: {}"
    kMissingAttribute,       // "DrawingML {} requires @{}"
    kMissingBodyProperties,  // "DrawingML txBody requires bodyPr"
    kMissingParagraph,       // "DrawingML txBody requires at least one p"
    kDuplicateElement,       // "DrawingML text contains duplicate {}"
    kInvalidAttribute,       // "DrawingML {} has invalid @{}: {}"
  };

  Kind kind = Kind::kXml;
  std::optional<xml::OxmlError> xml;  // kXml
  // The wrapped errors are boxed: every reader's result has room for its
  // error, so one held by value made each result, and the stack frames of
  // the readers that keep several, hundreds of bytes larger.
  OptionalBox<ColorError> color;      // kColor
  OptionalBox<FillError> fill;        // kFill
  std::string text;       // UnexpectedElement, DuplicateElement
  std::string element;    // MissingAttribute, InvalidAttribute
  std::string attribute;  // MissingAttribute, InvalidAttribute
  std::string value;      // InvalidAttribute
};

template <class T>
using TextResult = std::expected<T, DrawingTextError>;

// Display text.
[[nodiscard]] std::string to_string(const DrawingTextError& e);

[[nodiscard]] DrawingTextError text_xml_error(xml::OxmlError e);
[[nodiscard]] DrawingTextError text_color_error(ColorError e);
[[nodiscard]] DrawingTextError text_fill_error(FillError e);
[[nodiscard]] DrawingTextError unexpected_text_element_error(std::string_view name);
[[nodiscard]] DrawingTextError missing_text_attribute_error(std::string_view element,
                                                            std::string_view attribute);
[[nodiscard]] DrawingTextError duplicate_element_error(std::string_view name);
[[nodiscard]] DrawingTextError invalid_text_attribute_error(std::string_view element,
                                                            std::string_view attribute,
                                                            std::string_view value);
[[nodiscard]] DrawingTextError missing_body_properties_error();
[[nodiscard]] DrawingTextError missing_paragraph_error();
// "closing DrawingML {name}" as the XML layer's MissingElement.
[[nodiscard]] DrawingTextError missing_closing_error(std::string_view name);
// The XML layer's MissingElement carrying `name` as given.
[[nodiscard]] DrawingTextError missing_text_element_error(std::string_view name);

// A text failure met while a part is read or written: InvalidValue carrying
// the display text.
[[nodiscard]] xml::OxmlError text_error_into_parse_error(const DrawingTextError& e);

// Lifts any lower error convertible to OxmlError into the Xml kind.
template <class T, class E>
[[nodiscard]] TextResult<T> lift_xml(std::expected<T, E> r) {
  if (!r) return std::unexpected(text_xml_error(xml::OxmlError(std::move(r.error()))));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*r);
  }
}

}  // namespace quarn::dml
