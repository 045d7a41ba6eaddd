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

ContentTypeLookup::Index index_by_folded_key(const ContentTypeMap& map) {
  ContentTypeLookup::Index index;
  index.reserve(map.size());
  for (const auto& entry : map) {
    auto [it, inserted] = index.try_emplace(ascii_lowercase(entry.first), &entry);
    if (!inserted && entry.first < it->second->first) it->second = &entry;
  }
  return index;
}

std::optional<std::string_view> find_folded(const ContentTypeLookup::Index& index,
                                           std::string_view key) {
  auto it = index.find(ascii_lowercase(key));
  if (it == index.end()) return std::nullopt;
  return std::string_view(it->second->second);
}

// The text after the last "." anywhere in the name, so a "." in a folder
// counts when the file name has none: /a.b/c looks up "b/c".
std::optional<std::string_view> extension_of(std::string_view part_name) {
  std::size_t dot = part_name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return part_name.substr(dot + 1);
}

}  // namespace

ContentTypeLookup::ContentTypeLookup(const ContentTypes& types)
    : overrides_(index_by_folded_key(types.overrides)),
      defaults_(index_by_folded_key(types.defaults)) {}

std::optional<std::string_view> ContentTypeLookup::content_type_of(
    std::string_view part_name) const {
  if (auto o = find_folded(overrides_, part_name)) return o;
  if (auto ext = extension_of(part_name)) return find_folded(defaults_, *ext);
  return std::nullopt;
}

std::optional<std::string_view> content_type_of(const ContentTypes& types,
                                                std::string_view part_name) {
  if (const auto* o = smallest_match(types.overrides, part_name))
    return o->second;
  auto ext = extension_of(part_name);
  if (!ext) return std::nullopt;
  if (const auto* d = smallest_match(types.defaults, *ext)) return d->second;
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

void add_default_content_type(SharedContentTypes& types, std::string_view extension,
                              std::string_view content_type) {
  if (smallest_match(types->defaults, extension)) return;
  add_default_content_type(types.mut(), extension, content_type);
}

void set_override_content_type(SharedContentTypes& types, std::string_view part_name,
                               std::string_view content_type) {
  // Unchanged when exactly one Override matches and already has the type.
  const ContentTypeMap::value_type* only = nullptr;
  std::size_t matches = 0;
  for (const auto& entry : types->overrides) {
    if (ascii_iequal(entry.first, part_name)) {
      only = &entry;
      ++matches;
    }
  }
  if (matches == 1 && only->second == content_type) return;
  set_override_content_type(types.mut(), part_name, content_type);
}

std::optional<std::string> remove_override_content_type(SharedContentTypes& types,
                                                        std::string_view part_name) {
  if (!smallest_match(types->overrides, part_name)) return std::nullopt;
  return remove_override_content_type(types.mut(), part_name);
}

}  // namespace quarn::opc
