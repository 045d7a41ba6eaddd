// The build list (`p:bldLst`): how each animated shape is built.

#include "pml/namespaces.hh"
#include "pml/timing_readers.hh"
#include "pml/timing_values.hh"

namespace quarn::pml {

// Reads the build list into one BuildEntry per presentation child. read_build_list walks the
// children and resolves their namespaces, and read_build_entry fills an entry from the attributes
// of a single start tag. Content nested in a child is skipped. Apart from an unreadable spid, an
// attribute that fails to parse fails the entry, and with it the whole list.
Result<BuildEntry> read_build_entry(const Tag& tag) {
  auto attrs = collect_attributes(tag);
  if (!attrs) return std::unexpected(attrs.error());
  BuildEntry entry;
  // The element name is the only record of which sort of build this is; it is not checked against
  // a list of known names.
  entry.kind = xml::lossy_utf8(local_name(tag.qname));
  // Writes out only on success, so after a failed spid entry.shape_id stays empty while
  // unread_shape_id carries the error text.
  auto u32 = [&](std::string_view name, std::optional<std::uint32_t>& out) -> Result<void> {
    auto value = parse_optional_u32_attribute(find_attribute(*attrs, name), name);
    if (!value) return std::unexpected(value.error());
    out = *value;
    return {};
  };
  auto boolean = [&](std::string_view name, std::optional<bool>& out) -> Result<void> {
    auto value = parse_optional_bool_attribute(find_attribute(*attrs, name), name);
    if (!value) return std::unexpected(value.error());
    out = *value;
    return {};
  };
  // A spid no shape can have ("-1", which some writers give a shape they
  // could not map) leaves the entry without a shape, kept as written.
  if (auto ok = u32("spid", entry.shape_id); !ok) entry.unread_shape_id = xml::to_string(ok.error());
  if (auto ok = u32("grpId", entry.group_id); !ok) return std::unexpected(ok.error());
  if (const std::string* build = find_attribute(*attrs, "build")) entry.build = *build;
  if (auto ok = u32("bldLvl", entry.build_level); !ok) return std::unexpected(ok.error());
  if (auto ok = boolean("rev", entry.reverse); !ok) return std::unexpected(ok.error());
  // parse_time_value is called only when the attribute exists, so advance_after keeps its default
  // for an entry without advAuto.
  if (const std::string* advance = find_attribute(*attrs, "advAuto")) {
    auto value = parse_time_value(advance);
    if (!value) return std::unexpected(value.error());
    entry.advance_after = *value;
  }
  if (auto ok = boolean("animBg", entry.animate_background); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = boolean("autoUpdateAnimBg", entry.auto_update_animated_background); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = boolean("uiExpand", entry.ui_expand); !ok) return std::unexpected(ok.error());
  return entry;
}

// An empty p:bldLst gives an empty vector, not an error. Entries keep document order, and repeated
// shapes are not merged.
Result<std::vector<BuildEntry>> read_build_list(std::string_view text,
                                                const NamespaceScope& parent) {
  std::vector<BuildEntry> entries;
  EventReader reader(text);
  auto root = first_element(reader);
  if (!root) return std::unexpected(root.error());
  if (root->kind != EventKind::Start) return entries;
  auto scope = child_namespace_scope(parent, root->tag);
  if (!scope) return std::unexpected(scope.error());
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    // Input that ends before the closing tag still returns the entries gathered so far.
    if (event->kind == EventKind::Eof) return entries;
    if (event->kind == EventKind::End) {
      if (local_name(event->name) == "bldLst") return entries;
      continue;
    }
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
    auto child_scope = child_namespace_scope(*scope, event->tag);
    if (!child_scope) return std::unexpected(child_scope.error());
    // Elements of other namespaces add no entry, but their content must still be skipped below.
    if (element_in_namespace(*child_scope, event->tag.qname, kPresentationMlNs)) {
      auto entry = read_build_entry(event->tag);
      if (!entry) return std::unexpected(entry.error());
      entries.push_back(std::move(*entry));
    }
    if (event->kind == EventKind::Start) {
      // The loop does not track depth. Without this skip, presentation elements nested inside an
      // entry would be added as entries of their own.
      auto skipped = reader.capture(*event);
      if (!skipped) return std::unexpected(skipped.error());
    }
  }
}

}  // namespace quarn::pml
