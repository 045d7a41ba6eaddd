/*
 * Builds the chart layer's errors and turns them into text. The builders pick the variant
 * alternative and copy their string views into owned strings, so an error can outlive the input it
 * describes. Printing visits the variant, passing wrapped errors on to their own layer's printer.
 */
#include "chart/error.hh"

namespace quarn::chart {

namespace {
// std::visit needs a call for each alternative, so a new error variant does not compile until it
// has an overload here.
struct Printer {
  std::string operator()(const xml::OxmlError& e) const { return xml::to_string(e); }
  std::string operator()(const dml::ShapePropertiesError& e) const {
    return dml::fmt_shape_properties_error(e);
  }
  std::string operator()(const dml::DrawingTextError& e) const { return dml::to_string(e); }
  std::string operator()(const UnexpectedElement& e) const {
    return "unexpected ChartML element: " + e.name;
  }
  std::string operator()(const MissingElement& e) const { return "ChartML requires " + e.what; }
  std::string operator()(const DuplicateElement& e) const {
    return "ChartML contains duplicate " + e.name;
  }
  std::string operator()(const InvalidAttribute& e) const {
    return "ChartML " + e.element + " has invalid @" + e.attribute + ": " + e.value;
  }
  std::string operator()(const InvalidValue& e) const {
    return "ChartML " + e.subject + " has invalid value: " + e.detail;
  }
};
}  // namespace

std::string to_string(const ChartError& e) { return std::visit(Printer{}, e.value()); }

ChartError ooxml_error(xml::OxmlError e) { return ChartError(std::move(e)); }
// Wrapped twice, so a tokenizer failure has the kind Ooxml like other XML errors.
ChartError reader_error(xml::ReaderError e) { return ChartError(xml::OxmlError(std::move(e))); }
ChartError unexpected_element(std::string_view qname) {
  return UnexpectedElement{xml::lossy_utf8(qname)};
}
ChartError missing_element(std::string_view what) { return MissingElement{xml::lossy_utf8(what)}; }
ChartError duplicate_element(std::string_view name) { return DuplicateElement{xml::lossy_utf8(name)}; }
ChartError invalid_attribute(std::string_view element, std::string_view attribute,
                             std::string_view value) {
  return InvalidAttribute{xml::lossy_utf8(element), xml::lossy_utf8(attribute),
                          xml::lossy_utf8(value)};
}
// Only the detail has invalid UTF-8 replaced; the subject is copied byte for byte.
ChartError invalid_value(std::string_view subject, std::string_view detail) {
  return InvalidValue{std::string(subject), xml::lossy_utf8(detail)};
}
ChartError chart_authoring_error(std::string_view message) {
  return InvalidValue{"chart authoring", std::string(message)};
}
ChartError chart_authoring_error_from_string(std::string message) {
  return InvalidValue{"chart authoring", std::move(message)};
}
// For "spPr" the XML layer's error carries the text "closing spPr".
ChartError closing_error(std::string_view qname) {
  return ChartError(xml::OxmlError(xml::MissingElement{"closing " + xml::lossy_utf8(qname)}));
}

}  // namespace quarn::chart
