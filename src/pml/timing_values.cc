/*
 * Turns attribute text into numbers, booleans and times, and checks element names for the timing
 * and transition readers. Callers pass a pointer to the value, null when the attribute is absent,
 * and each parser decides what absence means before looking at the text. The numeric parsers share
 * parse_decimal, which reports only success or failure, and their callers word the error.
 */
#include "pml/timing_values.hh"

#include <string>

namespace quarn::pml {

std::optional<std::uint64_t> parse_decimal(std::string_view text,
                                           std::uint64_t max) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so `value` never overflows. With max 4294967295 and value
    // 429496729, digit 5 gives a limit of 429496729 and passes, while digit 6 gives 429496728 and
    // fails. `max` must be at least 9, or the subtraction could wrap.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

Error invalid_attribute_value(std::string_view name, std::string_view text) {
  std::string message = "invalid @";
  message.append(name).append(" value ").append(text);
  return xml::invalid_value_error(message);
}

Result<std::optional<std::uint32_t>> parse_optional_u32_attribute(
    const std::string* value, std::string_view name) {
  // Absence succeeds with an empty optional, whereas an attribute present with empty text is an
  // error.
  if (value == nullptr) return std::optional<std::uint32_t>{};
  auto parsed = parse_decimal(*value, UINT32_MAX);
  if (!parsed) return std::unexpected(invalid_attribute_value(name, *value));
  return std::optional<std::uint32_t>{static_cast<std::uint32_t>(*parsed)};
}

Result<std::uint32_t> parse_required_u32_attribute(const std::string* value,
                                                   std::string_view name) {
  if (value == nullptr) {
    return std::unexpected(
        xml::missing_element_error("@" + std::string(name)));
  }
  auto parsed = parse_decimal(*value, UINT32_MAX);
  if (!parsed) return std::unexpected(invalid_attribute_value(name, *value));
  return static_cast<std::uint32_t>(*parsed);
}

Result<std::optional<bool>> parse_optional_bool_attribute(
    const std::string* value, std::string_view name) {
  if (value == nullptr) return std::optional<bool>{};
  // The match is exact: "True" or " 1" falls through to the error.
  if (*value == "true" || *value == "1") return std::optional<bool>{true};
  if (*value == "false" || *value == "0") return std::optional<bool>{false};
  return std::unexpected(invalid_attribute_value(name, *value));
}

Result<TimeValue> parse_time_value(const std::string* value) {
  // A missing value and the word "indefinite" become the same result, so callers cannot tell them
  // apart. "+250" gives 250 ms.
  if (value == nullptr || *value == "indefinite") return TimeValue::forever();
  auto parsed = parse_decimal(*value, UINT64_MAX);
  if (!parsed) {
    return std::unexpected(
        xml::invalid_value_error("invalid timing duration " + *value));
  }
  return TimeValue::ms(*parsed);
}

bool is_presentation_element(const NamespaceScope& scope,
                             std::string_view qname) {
  // A name whose namespace does not resolve counts as not PresentationML, not as an error of its
  // own.
  auto ns = resolve_element_namespace(scope, qname);
  return ns && *ns == kPresentationMlNs;
}

Result<void> expect_presentation_element(const Tag& tag,
                                         const NamespaceScope& scope,
                                         std::string_view expected) {
  if (local_name(tag.qname) != expected ||
      !is_presentation_element(scope, tag.qname)) {
    return std::unexpected(xml::unexpected_element_error(tag.qname));
  }
  return {};
}

}  // namespace quarn::pml
