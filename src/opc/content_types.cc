// Lookup and edits of the content-type maps. The part reader and writer are
// in content_types_xml.cc.
#include "opc/content_types.hh"

#include <algorithm>
#include <iterator>

#include "opc/part_name.hh"

namespace quarn::opc {

namespace {

// The text after the last "." anywhere in the name, so a "." in a folder
// counts when the file name has none: /a.b/c looks up "b/c".
std::optional<std::string_view> extension_of(std::string_view part_name) {
  std::size_t dot = part_name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return part_name.substr(dot + 1);
}

// The Override of a part name that it spells with other escapes (a space
// as "%20", or the reverse). Either spelling of such a name holds an
// escape, a space or a byte past ASCII, so a name without one is answered
// at once: ordinary lookups cost no walk of the overrides.
const std::string* escaped_override(const ContentTypes& types, std::string_view part_name) {
  if (!has_escaped_spellings(part_name)) return nullptr;
  const std::string folded = folded_part_name(part_name);
  const std::string* best = nullptr;
  const std::string* best_key = nullptr;
  for (const auto& [key, type] : types.overrides) {
    if (folded_part_name(key) == folded && (best_key == nullptr || key < *best_key)) {
      best_key = &key;
      best = &type;
    }
  }
  return best;
}

}  // namespace

std::optional<std::string_view> content_type_of(const ContentTypes& types,
                                                std::string_view part_name) {
  if (auto o = types.overrides.smallest_match(part_name); o != types.overrides.end())
    return o->second;
  if (const auto* o = escaped_override(types, part_name)) return *o;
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

namespace {

// The smallest of the keys matching `key` ignoring ASCII case stays and
// takes the type, the others go; with none the key is stored as passed.
void set_entry(ContentTypeMap& map, std::string_view key, std::string_view content_type) {
  auto keep = map.smallest_match(key);
  if (keep == map.end()) {
    map.emplace(std::string(key), std::string(content_type));
    return;
  }
  keep->second = std::string(content_type);
  // Only the other case variants of the key go; erasing leaves `keep`,
  // and so its key, in place.
  for (auto [it, last] = map.matches(key); it != last;)
    it = it == keep ? std::next(it) : map.erase(it);
}

std::optional<std::string> remove_entries(ContentTypeMap& map, std::string_view key) {
  auto smallest = map.smallest_match(key);
  if (smallest == map.end()) return std::nullopt;
  std::string removed = std::move(smallest->second);
  map.erase_matches(key);
  return removed;
}

}  // namespace

void set_default_content_type(ContentTypes& types, std::string_view extension,
                              std::string_view content_type) {
  set_entry(types.defaults, extension, content_type);
}

std::optional<std::string> remove_default_content_type(ContentTypes& types,
                                                       std::string_view extension) {
  return remove_entries(types.defaults, extension);
}

void set_override_content_type(ContentTypes& types, std::string_view part_name,
                               std::string_view content_type) {
  set_entry(types.overrides, part_name, content_type);
}

std::optional<std::string> remove_override_content_type(
    ContentTypes& types, std::string_view part_name) {
  return remove_entries(types.overrides, part_name);
}

namespace {

// Past this many logged keys the log is dropped and a comparison walks every
// entry, which then costs no more than walking the log would.
bool log_too_long(const ContentTypes& types, size_t logged) {
  return logged > 64 + (types.defaults.size() + types.overrides.size()) / 4;
}

}  // namespace

void SharedContentTypes::restart_log() {
  base_ = value_.share();
  touched_defaults_.clear();
  touched_overrides_.clear();
}

std::optional<SharedContentTypes::Touched> SharedContentTypes::touched_since(
    const std::shared_ptr<const ContentTypes>& base) const {
  if (!base_ || base_ != base) return std::nullopt;
  return Touched{&touched_defaults_, &touched_overrides_};
}

ContentTypes& SharedContentTypes::change(bool override_key, std::string_view key) {
  ContentTypes& value = value_.mut();
  if (base_) {
    (override_key ? touched_overrides_ : touched_defaults_).emplace_back(key);
    if (log_too_long(value, touched_defaults_.size() + touched_overrides_.size())) {
      base_.reset();
      touched_defaults_.clear();
      touched_overrides_.clear();
    }
  }
  return value;
}

void add_default_content_type(SharedContentTypes& types, std::string_view extension,
                              std::string_view content_type) {
  auto [first, last] = types->defaults.matches(extension);
  if (first != last) return;
  add_default_content_type(types.change(false, extension), extension, content_type);
}

void set_default_content_type(SharedContentTypes& types, std::string_view extension,
                              std::string_view content_type) {
  // Unchanged when exactly one Default matches and already has the type.
  auto [first, last] = types->defaults.matches(extension);
  if (first != last && std::next(first) == last && first->second == content_type) return;
  set_default_content_type(types.change(false, extension), extension, content_type);
}

std::optional<std::string> remove_default_content_type(SharedContentTypes& types,
                                                       std::string_view extension) {
  auto [first, last] = types->defaults.matches(extension);
  if (first == last) return std::nullopt;
  return remove_default_content_type(types.change(false, extension), extension);
}

void set_override_content_type(SharedContentTypes& types, std::string_view part_name,
                               std::string_view content_type) {
  // Unchanged when exactly one Override matches and already has the type.
  auto [first, last] = types->overrides.matches(part_name);
  if (first != last && std::next(first) == last && first->second == content_type) return;
  set_override_content_type(types.change(true, part_name), part_name, content_type);
}

std::optional<std::string> remove_override_content_type(SharedContentTypes& types,
                                                        std::string_view part_name) {
  auto [first, last] = types->overrides.matches(part_name);
  if (first == last) return std::nullopt;
  return remove_override_content_type(types.change(true, part_name), part_name);
}

}  // namespace quarn::opc
