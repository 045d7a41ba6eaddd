// Lookup and edits of the content-type maps. The part reader and writer are
// in content_types_xml.cc.
#include "opc/content_types.hh"

#include <algorithm>
#include <vector>

#include "opc/ascii_case.hh"

namespace quarn::opc {

namespace {

// The smallest key (as a byte string) equal to `key` ignoring ASCII case.
const ContentTypeMap::value_type* smallest_match(const ContentTypeMap& map,
                                                 std::string_view key) {
  const ContentTypeMap::value_type* best = nullptr;
  for (const auto& entry : map) {
    if (ascii_iequal(entry.first, key) && (!best || entry.first < best->first))
      best = &entry;
  }
  return best;
}

std::vector<std::string> matching_keys(const ContentTypeMap& map,
                                       std::string_view key) {
  std::vector<std::string> keys;
  for (const auto& entry : map)
    if (ascii_iequal(entry.first, key)) keys.push_back(entry.first);
  std::ranges::sort(keys);
  return keys;
}

}  // namespace

std::optional<std::string_view> content_type_of(const ContentTypes& types,
                                                std::string_view part_name) {
  if (const auto* o = smallest_match(types.overrides, part_name))
    return o->second;
  // The text after the last "." anywhere in the name, so a "." in a folder
  // counts when the file name has none: /a.b/c looks up "b/c".
  std::size_t dot = part_name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  if (const auto* d = smallest_match(types.defaults, part_name.substr(dot + 1)))
    return d->second;
  return std::nullopt;
}

void add_default_content_type(ContentTypes& types, std::string_view extension,
                              std::string_view content_type) {
  if (smallest_match(types.defaults, extension)) return;
  types.defaults.emplace(std::string(extension), std::string(content_type));
}

void set_override_content_type(ContentTypes& types, std::string_view part_name,
                               std::string_view content_type) {
  std::vector<std::string> keys = matching_keys(types.overrides, part_name);
  if (keys.empty()) {
    types.overrides.emplace(std::string(part_name), std::string(content_type));
    return;
  }
  types.overrides[keys.front()] = std::string(content_type);
  for (std::size_t i = 1; i < keys.size(); ++i) types.overrides.erase(keys[i]);
}

std::optional<std::string> remove_override_content_type(
    ContentTypes& types, std::string_view part_name) {
  std::vector<std::string> keys = matching_keys(types.overrides, part_name);
  if (keys.empty()) return std::nullopt;
  std::string removed = std::move(types.overrides.at(keys.front()));
  for (const std::string& key : keys) types.overrides.erase(key);
  return removed;
}

}  // namespace quarn::opc
