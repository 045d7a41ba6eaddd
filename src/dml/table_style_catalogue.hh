// The built-in table style catalogue: 74 well-known style ids, each built
// from its family's recipe and its accent colours.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::dml {

struct BuiltinTableStyleEntry {
  std::string_view style_id;  // braced GUID, upper case
  std::uint8_t family;        // 0 to 12
  std::uint8_t accent;        // 0 for the plain variant
};

inline constexpr std::size_t kBuiltinTableStyleCount = 74;
[[nodiscard]] const BuiltinTableStyleEntry* builtin_table_style_entries();
// The entry whose id equals `style_id` byte for byte.
[[nodiscard]] const BuiltinTableStyleEntry* find_builtin_table_style(std::string_view style_id);
[[nodiscard]] std::string builtin_table_style_name(const BuiltinTableStyleEntry& entry);
// The children of the style's a:tblStyle element, in schema order.
[[nodiscard]] std::string build_builtin_table_style_xml(std::uint8_t family, std::uint8_t accent);
// The whole a:tblStyle element as the catalogue reads it.
[[nodiscard]] std::string builtin_table_style_xml(const BuiltinTableStyleEntry& entry);

}  // namespace quarn::dml
