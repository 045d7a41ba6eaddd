// Shared pieces of the three document-property part readers and writers:
// element text collection, trimming, number texts and value escaping.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "xml/error.hh"
#include "xml/tokenizer.hh"
#include "xml/writer.hh"

namespace quarn::core {

inline constexpr std::string_view kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

// The text of the element whose start tag `reader` just returned, up to its
// end tag: character data and CDATA as written, character references and
// the five predefined entities resolved, any other entity reference kept as
// its literal text, and the text of nested elements included.
[[nodiscard]] xml::Result<std::string> collect_element_text(xml::Reader& reader,
                                                            const xml::Event& start);

// Skips the rest of the element whose start tag `reader` just returned and
// gives the offset just past its end tag.
[[nodiscard]] xml::Result<uint64_t> skip_element(xml::Reader& reader, const xml::Event& start);

// `text` without Unicode white space at both ends.
[[nodiscard]] std::string_view trim_unicode_space(std::string_view text);

// A signed 32-bit decimal integer: optional sign, digits, nothing else.
[[nodiscard]] std::optional<int32_t> parse_i32(std::string_view text);

// The decimal text of a signed 32-bit integer: no plus sign, no grouping.
[[nodiscard]] std::string format_i32(int32_t value);

// "1"/"true" and "0"/"false", case-sensitive.
[[nodiscard]] std::optional<bool> parse_xsd_bool(std::string_view text);

// & < > ' " as the five predefined entities and TAB, LF, CR as character
// references: a literal CR would read back as LF in text, and all three as
// spaces in an attribute value, so only this form survives a round trip.
// Good for element text and attribute values alike.
[[nodiscard]] std::string escape_property_value(std::string_view text);

// <qname>escaped text</qname>, never collapsed to an empty-element tag.
void write_text_element(xml::Writer& writer, std::string_view qname, std::string_view text);

// An attribute whose value is escaped by escape_property_value.
void write_escaped_property_attr(xml::Writer& writer, std::string_view qname, std::string_view value);

}  // namespace quarn::core
