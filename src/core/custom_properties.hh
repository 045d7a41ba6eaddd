// The custom properties part (docProps/custom.xml): named, typed properties.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "xml/error.hh"

namespace quarn::core {

inline constexpr std::string_view kCustomPropertiesNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties";
inline constexpr std::string_view kVariantTypesNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
inline constexpr std::string_view kCustomPropertiesRelationshipType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties";
inline constexpr std::string_view kCustomPropertiesContentType =
    "application/vnd.openxmlformats-officedocument.custom-properties+xml";
inline constexpr std::string_view kCustomPropertiesPartName = "/docProps/custom.xml";

namespace custom_value {
struct Lpstr { std::string text; bool operator==(const Lpstr&) const = default; };
struct Lpwstr { std::string text; bool operator==(const Lpwstr&) const = default; };
struct I4 { int32_t value = 0; bool operator==(const I4&) const = default; };
// Compared by bits, so a NaN read twice compares equal to itself.
struct R8 {
  double value = 0;
  bool operator==(const R8& other) const;
};
struct Bool { bool value = false; bool operator==(const Bool&) const = default; };
struct Filetime { std::string text; bool operator==(const Filetime&) const = default; };
struct Empty { bool operator==(const Empty&) const = default; };
// Any other variant-types element, kept as its XML text.
struct Raw { std::string xml; bool operator==(const Raw&) const = default; };
}  // namespace custom_value

using CustomValue =
    std::variant<custom_value::Lpstr, custom_value::Lpwstr, custom_value::I4, custom_value::R8,
                 custom_value::Bool, custom_value::Filetime, custom_value::Empty,
                 custom_value::Raw>;

// "lpstr", "lpwstr", "i4", "r8", "bool", "filetime", "empty", "raw".
[[nodiscard]] std::string_view custom_value_kind(const CustomValue& value);

struct CustomPropertyEntry {
  std::string fmtid;
  int32_t pid = 0;
  std::optional<std::string> name;
  CustomValue value;
  bool operator==(const CustomPropertyEntry&) const = default;
};

struct CustomPropertiesData {
  std::vector<CustomPropertyEntry> entries;
  // The root's prefixed namespace declarations but xmlns:vt, as written.
  std::vector<std::pair<std::string, std::string>> namespace_declarations;
  bool operator==(const CustomPropertiesData&) const = default;
};

[[nodiscard]] xml::Result<CustomPropertiesData> read_custom_properties(std::string_view bytes);
[[nodiscard]] xml::Result<std::string> write_custom_properties(const CustomPropertiesData& data);

// The shortest decimal text that reads back as `value`, without exponent;
// NaN, INF and -INF for the non-finite values.
[[nodiscard]] std::string format_r8(double value);

}  // namespace quarn::core
