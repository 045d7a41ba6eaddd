// The generated preset table (tools/gen_preset_catalogue.py, run by the
// build over presetShapeDefinitions.xml). Private to preset_catalogue.cc
// and the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quarn::dml::preset_table {

inline constexpr size_t kEntryCount = 187;
inline constexpr size_t kTextCount = 186;
inline constexpr size_t kMinNameLength = 3;
inline constexpr size_t kMaxNameLength = 26;

struct Entry {
  std::string_view name;
  uint16_t text;  // index into kTexts
};

// Definition texts, each one `a:custGeom` element.
extern const std::string_view kTexts[kTextCount];
// Sorted by name length, then by bytes.
extern const Entry kEntries[kEntryCount];
// kEntries[kByLength[n]] .. kEntries[kByLength[n + 1]] have length n.
extern const uint16_t kByLength[kMaxNameLength + 2];
// The notice of the source table, which travels with anything made from it.
extern const char kNotice[];

}  // namespace quarn::dml::preset_table
