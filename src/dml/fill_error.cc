/*
 * Builds fill errors whose kind and fields agree, and turns an error into text. Each factory sets
 * the kind together with the fields that fmt_fill_error reads for it; XML and colour errors go to
 * their own formatters.
 */
#include "dml/fill_error.hh"

namespace quarn::dml {

FillError FillError::unexpected_element(std::string qname) {
  FillError e;
  e.kind = Kind::kUnexpectedElement;
  e.element = std::move(qname);
  return e;
}

FillError FillError::missing_attribute(std::string element, std::string attribute) {
  FillError e;
  e.kind = Kind::kMissingAttribute;
  e.element = std::move(element);
  e.attribute = std::move(attribute);
  return e;
}

FillError FillError::invalid_attribute(std::string element, std::string attribute,
                                       std::string value) {
  FillError e;
  e.kind = Kind::kInvalidAttribute;
  e.element = std::move(element);
  e.attribute = std::move(attribute);
  e.value = std::move(value);
  return e;
}

FillError FillError::stop_out_of_range(std::int32_t pos) {
  FillError e;
  e.kind = Kind::kGradientStopOutOfRange;
  e.stop = pos;
  return e;
}

std::string fmt_fill_error(const FillError& e) {
  using K = FillError::Kind;
  switch (e.kind) {
    case K::kXml:
      // A default-constructed FillError has this kind and no xml, so it formats as empty text.
      return e.xml ? fmt_oxml_error(*e.xml) : std::string();
    case K::kColor:
      return e.color ? fmt_color_error(*e.color) : std::string();
    case K::kUnexpectedElement:
      return "unexpected DrawingML fill element: " + e.element;
    case K::kMissingAttribute:
      return "DrawingML " + e.element + " requires @" + e.attribute;
    case K::kInvalidAttribute:
      return "DrawingML " + e.element + " has invalid @" + e.attribute + ": " + e.value;
    case K::kGradientStopOutOfRange:
      // A stop of 100001 ends the message with ": 100001".
      return "DrawingML gradient stop is outside 0 to 100000: " + std::to_string(e.stop);
  }
  // Reached just for a value outside the enumerators. Without a default label, compilers that
  // check enum switches can point out a new Kind lacking a case.
  return {};
}

}  // namespace quarn::dml
