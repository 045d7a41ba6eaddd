// Lookup and edits of the content-type maps. The part reader and writer are
// in content_types_xml.cc.
#include "opc/content_types.hh"

#include <iterator>

namespace quarn::opc {

namespace {

// The text after the last "." anywhere in the name, so a "." in a folder
// counts when the file name has none: /a.b/c looks up "b/c".
std::optional<std::string_view> extension_of(std::string_view part_name) {
  std::size_t dot = part_name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return part_name.substr(dot + 1);
}

}  // namespace

std::optional<std::string_view> content_type_of(const ContentTypes& types,
                                                std::string_view part_name) {
  if (auto o = types.overrides.smallest_match(part_name); o != types.overrides.end())
    return o->second;
  auto ext = extension_of(part_name);
  if (!ext) return std::nullopt;
  if (auto d = types.defaults.smallest_match(*ext); d != types.defaults.end()) return d->second;
  return std::nullopt;
}

void add_default_content_type(ContentTypes& types, std::string_view extension,
                              std::string_view content_type) {
  auto [first, last] = types.defaults.matches(extension);
  if (first != last) return;
  types.defaults.emplace(std::string(extension), std::string(content_type));
}

void set_override_content_type(ContentTypes& types, std::string_view part_name,
                               std::string_view content_type) {
  ContentTypeMap& overrides = types.overrides;
  auto keep = overrides.smallest_match(part_name);
  if (keep == overrides.end()) {
    overrides.emplace(std::string(part_name), std::string(content_type));
    return;
  }
  keep->second = std::string(content_type);
  // Only the other case variants of the name go; erasing leaves `keep`,
  // and so its key, in place.
  for (auto [it, last] = overrides.matches(part_name); it != last;)
    it = it == keep ? std::next(it) : overrides.erase(it);
}

std::optional<std::string> remove_override_content_type(
    ContentTypes& types, std::string_view part_name) {
  auto smallest = types.overrides.smallest_match(part_name);
  if (smallest == types.overrides.end()) return std::nullopt;
  std::string removed = std::move(smallest->second);
  types.overrides.erase_matches(part_name);
  return removed;
}

void add_default_content_type(SharedContentTypes& types, std::string_view extension,
                              std::string_view content_type) {
  auto [first, last] = types->defaults.matches(extension);
  if (first != last) return;
  add_default_content_type(types.mut(), extension, content_type);
}

void set_override_content_type(SharedContentTypes& types, std::string_view part_name,
                               std::string_view content_type) {
  // Unchanged when exactly one Override matches and already has the type.
  auto [first, last] = types->overrides.matches(part_name);
  if (first != last && std::next(first) == last && first->second == content_type) return;
  set_override_content_type(types.mut(), part_name, content_type);
}

std::optional<std::string> remove_override_content_type(SharedContentTypes& types,
                                                        std::string_view part_name) {
  auto [first, last] = types->overrides.matches(part_name);
  if (first == last) return std::nullopt;
  return remove_override_content_type(types.mut(), part_name);
}

}  // namespace quarn::opc
