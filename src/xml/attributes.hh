// Attribute helpers every element reader shares.
//
//   auto v = find_attribute_value(tag, "val");      // exact qualified name
//   if (!v) return std::unexpected(v.error());      // malformed tag or value
//   if (!*v) ... absent ...
//   auto all = collect_attributes(tag);             // owned, decoded, in order
//
// Values are decoded with XML attribute-value normalisation: references
// resolved, a literal TAB, LF or CR read as a space, characters written as
// references ("&#10;") kept. Malformed or repeated attributes fail with the
// XmlAttr error, undecodable values with Xml, non-UTF-8 names with Utf8.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xml/error.hh"
#include "xml/tokenizer.hh"

namespace quarn::xml {

struct AttributePair {
  std::string name;   // qualified name as written
  std::string value;  // decoded
  bool operator==(const AttributePair&) const = default;
};
using AttributePairs = std::vector<AttributePair>;

// Every attribute of the tag in document order; xmlns declarations included.
[[nodiscard]] Result<AttributePairs> collect_attributes(const StartTag& tag,
                                                        XmlVersion version = XmlVersion::k10);
// The same without the attributes whose qualified name is exactly `except`.
[[nodiscard]] Result<AttributePairs> collect_attributes_except(const StartTag& tag,
                                                               std::string_view except,
                                                               XmlVersion version = XmlVersion::k10);

// The decoded value of the first attribute whose qualified name equals
// `qname` byte for byte (no prefix matching: "c:val" is not "val"). Errors
// met before the match are reported; the walk stops at the match.
[[nodiscard]] Result<std::optional<std::string>> find_attribute_value(
    const StartTag& tag, std::string_view qname, XmlVersion version = XmlVersion::k10);

// The decoded value of the first attribute whose local name (after the first
// colon) is `local`, whatever its prefix. Never fails: unparsable attributes
// are skipped, a value that cannot be decoded gives nullopt.
std::optional<std::string> attribute_by_local_name(const StartTag& tag, std::string_view local);

// True when `name` without its prefix (text after the first colon) equals
// `local` byte for byte.
bool local_name_eq(std::string_view name, std::string_view local);

// Text after the first colon, or the whole name.
std::string_view local_name(std::string_view qname);
// Text before the first colon, or empty.
std::string_view name_prefix(std::string_view qname);

// The qualified name of a tag as owned text, invalid UTF-8 as U+FFFD.
std::string owned_utf8_from_bytes(std::string_view bytes);

}  // namespace quarn::xml
