// What every fill reader stands on: attribute readers, relative rectangles,
// the collector of unmodelled attributes and the verbatim child reader.
#pragma once

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dml/fill.hh"
#include "dml/fill_error.hh"
#include "xml/tokenizer.hh"
#include "xml/writer.hh"

namespace quarn::dml {

template <class T>
using FillResult = std::expected<T, FillError>;

// The element's `a` prefix, when it has one, must name DrawingML.
[[nodiscard]] FillResult<void> check_fill_prefix(const xml::StartTag& tag);
[[nodiscard]] FillError fill_reader_error(const xml::ReaderError& e);

[[nodiscard]] FillError invalid_attribute_error(const xml::StartTag& tag,
                                                std::string_view attribute,
                                                std::string_view raw_value);

// "true"/"1", "false"/"0"; anything else is InvalidAttribute.
[[nodiscard]] FillResult<std::optional<bool>> read_optional_bool_attribute(
    const xml::StartTag& tag, std::string_view local);
[[nodiscard]] FillResult<std::optional<std::int32_t>> read_optional_int_attribute(
    const xml::StartTag& tag, std::string_view local);
[[nodiscard]] FillResult<std::optional<std::int64_t>> read_optional_i64_attribute(
    const xml::StartTag& tag, std::string_view local);
// The raw text must equal one of `allowed`.
[[nodiscard]] FillResult<std::optional<std::string>> read_enumerated_attribute(
    const xml::StartTag& tag, std::string_view local,
    std::initializer_list<std::string_view> allowed);

// Every attribute in order except unprefixed names in `excluded`; prefixed
// names are always kept.
[[nodiscard]] FillResult<AttributePairs> collect_unmodelled_attributes(
    const xml::StartTag& tag, std::initializer_list<std::string_view> excluded);

[[nodiscard]] FillResult<RelativeRect> relative_rect_from_attributes(
    const xml::StartTag& tag);
// A relative rectangle element, start or empty: its attributes and, for a
// start tag, its children as tokens.
[[nodiscard]] FillResult<RelativeRect> read_relative_rect(xml::Reader& reader,
                                                          const xml::Event& start);
// Every child element of `start` as a token at position 0.
[[nodiscard]] FillResult<OpaqueTokens> read_opaque_children(xml::Reader& reader,
                                                            const xml::Event& start);

// "closing a:{local}" as a missing-element error.
[[nodiscard]] OxmlError missing_closing(std::string_view local);

void write_relative_rect(xml::Writer& w, std::string_view name, const RelativeRect& rect);

// Decimal text of a signed 32-bit value, "-" for negatives, no leading zeros.
[[nodiscard]] std::string format_i32(std::int32_t value);

// Calls `visit` for each child element of `start` (text, comments and
// processing instructions are passed over); an element left open fails as
// "missing closing a:{closing}".
template <class Visit>
FillResult<void> for_each_fill_child(xml::Reader& reader, const xml::Event& start,
                                     std::string_view closing, Visit visit) {
  return walk_child_elements<FillError>(reader, start, visit,
                                        [&] { return missing_closing(closing); });
}

}  // namespace quarn::dml
