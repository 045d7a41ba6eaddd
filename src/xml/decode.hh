// Decoding raw attribute values and text on demand.
//
//   std::string scratch;                      // reuse across calls
//   auto v = decode_attribute(attr.raw_value, scratch);
//   if (!v) return std::unexpected(OxmlError(v.error()));
//   use(*v);                                  // view into raw or into scratch
//
// Values without references or line-end characters come back as the raw view
// itself; otherwise the decoded text is built in `scratch`. Input must be
// UTF-8. Only the five predefined entities and character references are
// known; no DTD entity is ever expanded.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "xml/error.hh"
#include "xml/tokenizer.hh"

namespace quarn::xml {

// Attribute-value normalisation of XML 1.0: references resolved, each literal
// TAB, LF or CR read as one space (a literal CR LF pair as one space); with
// XML 1.1 also a literal NEL or LINE SEPARATOR (and CR NEL). Characters
// written as references are kept, so "&#10;" reads as a line feed. No
// trimming or space collapsing. `base` is the raw value's payload offset,
// used in error positions.
[[nodiscard]] std::expected<std::string_view, ReaderError> decode_attribute(
    std::string_view raw, std::string& scratch, XmlVersion version = XmlVersion::k10,
    uint64_t base = 0);

// Character data: references resolved, line ends normalised (CR LF and a lone
// CR read as LF; with XML 1.1 also NEL and LINE SEPARATOR).
[[nodiscard]] std::expected<std::string_view, ReaderError> decode_text(
    std::string_view raw, std::string& scratch, XmlVersion version = XmlVersion::k10,
    uint64_t base = 0);

// Appends the character a reference name stands for ("amp", "#10", "#x1F").
[[nodiscard]] std::expected<void, ReaderError> append_reference(
    std::string_view name, std::string& out, XmlVersion version = XmlVersion::k10,
    uint64_t offset = 0);

// The code point of a character reference name ("#10", "#x1F"), or nullopt
// when it is not a well-formed reference to a Unicode scalar value.
std::optional<uint32_t> char_reference_value(std::string_view name);

}  // namespace quarn::xml
