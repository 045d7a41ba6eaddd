/*
 * Builds the text layer's error values and turns them into messages. Each factory sets the kind
 * and fills the fields that to_string reads for that kind, so the two must change together. Errors
 * from the XML, colour and fill layers are carried whole inside the text error and formatted by
 * their own layer.
 */
#include "dml/text_error.hh"

namespace quarn::dml {

std::string to_string(const DrawingTextError& e) {
  using K = DrawingTextError::Kind;
  switch (e.kind) {
    // The nested error is optional even when the kind says XML, so a fixed phrase stands in when
    // it is absent; colour and fill work the same way.
    case K::kXml: return e.xml ? xml::to_string(*e.xml) : std::string("XML error");
    case K::kColor: return e.color ? fmt_color_error(*e.color) : std::string("colour error");
    case K::kFill: return e.fill ? fmt_fill_error(*e.fill) : std::string("fill error");
    case K::kUnexpectedElement: return "unexpected DrawingML text element: " + e.text;
    case K::kMissingAttribute: return "DrawingML " + e.element + " requires @" + e.attribute;
    case K::kMissingBodyProperties: return "DrawingML txBody requires bodyPr";
    case K::kMissingParagraph: return "DrawingML txBody requires at least one p";
    case K::kDuplicateElement: return "DrawingML text contains duplicate " + e.text;
    case K::kInvalidAttribute:
      // Element "text source", attribute "token" and value "missing quote" give "DrawingML text
      // source has invalid @token: missing quote".
      return "DrawingML " + e.element + " has invalid @" + e.attribute + ": " + e.value;
  }
  // Reached only when kind holds none of the values handled above.
  return "DrawingML text error";
}

DrawingTextError text_xml_error(xml::OxmlError e) {
  DrawingTextError t;
  t.kind = DrawingTextError::Kind::kXml;
  t.xml = std::move(e);
  return t;
}

DrawingTextError text_color_error(ColorError e) {
  DrawingTextError t;
  t.kind = DrawingTextError::Kind::kColor;
  t.color = std::move(e);
  return t;
}

DrawingTextError text_fill_error(FillError e) {
  DrawingTextError t;
  t.kind = DrawingTextError::Kind::kFill;
  t.fill = std::move(e);
  return t;
}

namespace {
// The view is copied into the error, which may outlive the caller's buffer.
DrawingTextError with_text(DrawingTextError::Kind kind, std::string_view text) {
  DrawingTextError t;
  t.kind = kind;
  t.text = std::string(text);
  return t;
}
}  // namespace

DrawingTextError unexpected_text_element_error(std::string_view name) {
  return with_text(DrawingTextError::Kind::kUnexpectedElement, name);
}

DrawingTextError missing_text_attribute_error(std::string_view element,
                                              std::string_view attribute) {
  DrawingTextError t;
  t.kind = DrawingTextError::Kind::kMissingAttribute;
  t.element = std::string(element);
  t.attribute = std::string(attribute);
  return t;
}

DrawingTextError duplicate_element_error(std::string_view name) {
  return with_text(DrawingTextError::Kind::kDuplicateElement, name);
}

DrawingTextError invalid_text_attribute_error(std::string_view element,
                                              std::string_view attribute,
                                              std::string_view value) {
  DrawingTextError t;
  t.kind = DrawingTextError::Kind::kInvalidAttribute;
  t.element = std::string(element);
  t.attribute = std::string(attribute);
  t.value = std::string(value);
  return t;
}

DrawingTextError missing_body_properties_error() {
  DrawingTextError t;
  t.kind = DrawingTextError::Kind::kMissingBodyProperties;
  return t;
}

DrawingTextError missing_paragraph_error() {
  DrawingTextError t;
  t.kind = DrawingTextError::Kind::kMissingParagraph;
  return t;
}

DrawingTextError missing_closing_error(std::string_view name) {
  // A missing end tag is reported as an ordinary missing element whose name carries the
  // explanation: "p" becomes "closing DrawingML p".
  return text_xml_error(xml::MissingElement{"closing DrawingML " + std::string(name)});
}

DrawingTextError missing_text_element_error(std::string_view name) {
  return text_xml_error(xml::MissingElement{std::string(name)});
}

xml::OxmlError text_error_into_parse_error(const DrawingTextError& e) {
  // Only the message survives this conversion; the kind and the separate fields can no longer be
  // inspected by the receiver.
  return xml::InvalidValue{to_string(e)};
}

}  // namespace quarn::dml
