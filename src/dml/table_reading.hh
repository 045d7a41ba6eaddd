// Reading helpers shared by the table and table-style readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dml/namespaces.hh"
#include "xml/error.hh"
#include "xml/tokenizer.hh"

namespace quarn::dml::table_detail {

// `bindings` with the tag's own declarations applied.
[[nodiscard]] xml::Result<NamespaceBindings> extend_namespace_bindings(
    const NamespaceBindings& bindings, const xml::StartTag& tag);
// The local name when the element resolves to the DrawingML namespace under
// `bindings` plus its own declarations; the empty text otherwise.
[[nodiscard]] xml::Result<std::string_view> drawingml_local_name(
    const xml::StartTag& tag, const NamespaceBindings& bindings);

// "1", "true", "on" / "0", "false", "off"; anything else fails with
// "invalid {element}@{name} boolean: {value}".
[[nodiscard]] xml::Result<bool> parse_table_bool(std::string_view element,
                                                 std::string_view name,
                                                 std::string_view value);
// The optional boolean attribute named exactly `name`.
[[nodiscard]] xml::Result<std::optional<bool>> read_bool_attribute(const xml::StartTag& tag,
                                                                   std::string_view element,
                                                                   std::string_view name);
// A required signed 64-bit attribute: MissingElement "{element}@{name}" or
// "invalid {element}@{name} {value}: {reason}".
[[nodiscard]] xml::Result<std::int64_t> required_int64_attribute(const xml::StartTag& tag,
                                                                 std::string_view element,
                                                                 std::string_view name);

// The first start or empty tag; nullopt at the end of input. Everything
// before it is skipped; syntax errors are returned.
[[nodiscard]] xml::Result<std::optional<xml::Event>> first_element(xml::Reader& reader);
// After a root element: only white space, comments and processing
// instructions; anything else fails with InvalidValue `message`.
[[nodiscard]] xml::Result<void> expect_only_blank_after(xml::Reader& reader,
                                                        std::string_view message);

// Error conversions that keep the inner display text.
[[nodiscard]] OxmlError invalid(std::string message);
[[nodiscard]] OxmlError missing(std::string message);

}  // namespace quarn::dml::table_detail
