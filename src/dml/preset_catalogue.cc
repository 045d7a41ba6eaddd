/*
 * Finds preset shape definitions by exact name in a constant table and edits a preset's adjust
 * values. The lookup also decides which names a new preset may take. Adjust values live in the
 * geometry's own guide list, so changing them never touches the table.
 */
#include "dml/preset_catalogue.hh"

#include <algorithm>
#include <array>
#include <cmath>

#include "dml/preset_catalogue_table.hh"

namespace quarn::dml {

namespace {

std::array<std::string_view, preset_table::kEntryCount> sorted_names() {
  std::array<std::string_view, preset_table::kEntryCount> names;
  for (size_t i = 0; i < names.size(); ++i) names[i] = preset_table::kEntries[i].name;
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::optional<std::string_view> preset_geometry_definition(std::string_view name) {
  using namespace preset_table;
  // This check comes first because the length indexes kByLength, where entries n and n + 1 bound
  // the run of names of length n.
  if (name.size() < kMinNameLength || name.size() > kMaxNameLength) return std::nullopt;
  for (size_t i = kByLength[name.size()]; i < kByLength[name.size() + 1]; ++i) {
    if (kEntries[i].name == name) return kTexts[kEntries[i].text];
  }
  return std::nullopt;
}

std::span<const std::string_view> preset_geometry_names() {
  // Sorted once, on the first call; static storage keeps the returned span valid.
  static const auto names = sorted_names();
  return names;
}

std::string_view preset_catalogue_notice() { return preset_table::kNotice; }

GeometryResult<PresetGeometry> new_preset_geometry(std::string_view name) {
  if (!preset_geometry_definition(name)) {
    return std::unexpected(GeometryError::unknown_preset(std::string(name)));
  }
  PresetGeometry geometry;
  geometry.preset = std::string(name);
  geometry.adjust_list = GuideList{};
  return geometry;
}

GeometryResult<void> set_adjust_value(PresetGeometry& geometry, std::string_view name,
                                      double value) {
  // Checked before any change, so a refused value leaves the geometry as it was.
  if (!std::isfinite(value)) {
    return std::unexpected(GeometryError::non_finite_value(std::string(name)));
  }
  if (!geometry.adjust_list) geometry.adjust_list = GuideList{};
  GuideList& list = *geometry.adjust_list;
  for (auto& guide : list.guides) {
    // Only the first guide of this name is rewritten, whatever formula it held.
    if (guide.name == name) {
      guide.operation = GuideOperation::Val;
      guide.operands = {GuideOperand::literal(value)};
      return {};
    }
  }
  const uint64_t old_count = list.guides.size();
  list.guides.push_back(GeometryGuide{std::string(name), GuideOperation::Val,
                                      {GuideOperand::literal(value)}});
  list.guide_children.emplace_back();
  // Content that followed the last guide keeps following it.
  for (auto& token : list.preserved) {
    // With two guides before the insertion, a token at position 2 moves to 3 and one at 1 stays.
    if (token.position >= old_count) ++token.position;
  }
  return {};
}

}  // namespace quarn::dml
