#pragma once
// The few attribute value grammars the timing readers share: unsigned
// 32-bit numbers, booleans and times, with one set of messages. Values come
// as collect_attributes delivers them; nothing is trimmed or case-folded.

#include <cstdint>
#include <optional>
#include <string_view>

#include "pml/namespaces.hh"
#include "pml/timing.hh"
#include "pml/xml_support.hh"

namespace quarn::pml {

// An optional single "+" then one or more ASCII digits, at most `max`.
[[nodiscard]] std::optional<std::uint64_t> parse_decimal(std::string_view text,
                                                         std::uint64_t max);

// "invalid @{name} value {text}"
[[nodiscard]] Error invalid_attribute_value(std::string_view name,
                                            std::string_view text);

[[nodiscard]] Result<std::optional<std::uint32_t>> parse_optional_u32_attribute(
    const std::string* value, std::string_view name);
[[nodiscard]] Result<std::uint32_t> parse_required_u32_attribute(
    const std::string* value, std::string_view name);
[[nodiscard]] Result<std::optional<bool>> parse_optional_bool_attribute(
    const std::string* value, std::string_view name);
// Absent reads as indefinite.
[[nodiscard]] Result<TimeValue> parse_time_value(const std::string* value);

// The tag is `expected` in the PresentationML namespace, resolved in `scope`
// (the element's own scope); otherwise UnexpectedElement with its name.
[[nodiscard]] Result<void> expect_presentation_element(
    const Tag& tag, const NamespaceScope& scope, std::string_view expected);

// True when `qname` resolves in `scope` to the PresentationML namespace.
[[nodiscard]] bool is_presentation_element(const NamespaceScope& scope,
                                           std::string_view qname);

}  // namespace quarn::pml
