/*
 * Opens a part by skipping to its first element, building that element's scope from an empty one,
 * and checking name and namespace, then emptiness, then prefixes before its attributes are kept.
 * The remaining helpers copy elements, read flags from collected attributes and turn scopes into
 * binding lists. They hold no state of their own; what carries over between reading calls is the
 * position of the EventReader. The table of p, a and r serves both the check at reading and the
 * bindings assumed for a written root, so the two agree.
 */
#include "pml/slide_reader_support.hh"

#include "pml/namespaces.hh"

namespace quarn::pml {
namespace {

struct FixedPrefix {
  std::string_view prefix;
  std::string_view uri;
};
// slide_reader_support_is_fixed_declaration spells out the same three prefixes by hand, as does
// the root start tag in the slide writer, so a change here has to be made in those places too.
constexpr FixedPrefix kFixedPrefixes[] = {
    {"p", kPresentationMlNs}, {"a", kDrawingMlNs}, {"r", kRelationshipsNs}};

bool slide_reader_support_is_fixed_declaration(std::string_view name) {
  return name == "xmlns:p" || name == "xmlns:a" || name == "xmlns:r";
}

}  // namespace

Result<void> check_fixed_prefixes_bound(const NamespaceScope& scope) {
  for (const auto& fixed : kFixedPrefixes) {
    auto bound = scope.lookup(fixed.prefix);
    // An unbound prefix passes, since the writer's declaration cannot change the meaning of
    // anything then. A different binding has to fail: slices kept as written go out again under
    // the fixed declarations, where their p, a or r names would silently move to another
    // namespace.
    if (bound && *bound != fixed.uri) {
      return std::unexpected(xml::invalid_value_error(
          "xmlns:" + std::string(fixed.prefix) + " conflicts with the fixed writer namespace"));
    }
  }
  return {};
}

Result<AttributePairs> collect_opaque_attributes(const Tag& tag) {
  auto all = collect_attributes(tag);
  if (!all) return std::unexpected(all.error());
  AttributePairs out;
  out.reserve(all->size());
  for (auto& pair : *all) {
    // The written root declares these three itself, and a kept copy would repeat an attribute name
    // within one tag, which XML forbids.
    if (!slide_reader_support_is_fixed_declaration(pair.first)) out.push_back(std::move(pair));
  }
  return out;
}

Result<std::optional<Event>> first_part_element(EventReader& reader) {
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof) return std::optional<Event>();
    if (event->kind == EventKind::Start || event->kind == EventKind::Empty) {
      return std::optional<Event>(*event);
    }
  }
}

Result<PartRoot> open_slide_part_root(EventReader& reader, std::string_view qname) {
  auto first = first_part_element(reader);
  if (!first) return std::unexpected(first.error());
  if (!*first) return std::unexpected(xml::missing_element_error(qname));
  const Event& root = **first;
  auto scope = child_namespace_scope(NamespaceScope{}, root.tag);
  if (!scope) return std::unexpected(scope.error());
  // The prefix is free: for "p:sld", a root x:sld passes if x is bound to the PresentationML
  // namespace.
  if (local_name(root.tag.qname) != local_name(qname) ||
      !element_in_namespace(*scope, root.tag.qname, kPresentationMlNs)) {
    return std::unexpected(xml::unexpected_element_error(root.tag.qname));
  }
  if (root.kind == EventKind::Empty) {
    return std::unexpected(xml::missing_element_error(std::string(qname) + " requires p:cSld"));
  }
  if (auto fixed = check_fixed_prefixes_bound(*scope); !fixed) {
    return std::unexpected(fixed.error());
  }
  auto attributes = collect_opaque_attributes(root.tag);
  if (!attributes) return std::unexpected(attributes.error());
  return PartRoot{root, std::move(*scope), std::move(*attributes)};
}

Result<std::string_view> copy_element(EventReader& reader, const Event& event) {
  // An empty-element tag is already the whole element, so the reader stays where it is.
  if (event.kind == EventKind::Empty) return event.raw;
  return reader.capture(event);
}

Result<xml::OpaqueTokens> read_element_children_verbatim(EventReader& reader,
                                                         std::string_view local) {
  xml::OpaqueTokens tokens;
  auto keep = [&](std::string_view bytes) -> Result<void> {
    xml::push_opaque_token(tokens, 0, std::string(bytes));
    return {};
  };
  // Both callbacks feed the same list, so elements and the text between them stay in reading order
  // although every position is 0.
  auto walk = for_each_copied_element(
      reader, local, "mapping element", [&](const CopiedChild& child) { return keep(child.copy); },
      [&](const Event& event) { return keep(event.raw); });
  if (!walk) return std::unexpected(walk.error());
  return tokens;
}

Result<std::optional<bool>> read_bool_attribute(const AttributePairs& attributes,
                                                std::string_view name) {
  const std::string* value = find_attribute(attributes, name);
  if (!value) return std::optional<bool>();
  if (*value == "1" || *value == "true") return std::optional<bool>(true);
  if (*value == "0" || *value == "false") return std::optional<bool>(false);
  return std::unexpected(xml::invalid_value_error("invalid boolean @" + std::string(name) +
                                                  " value " + *value));
}

void remove_attribute(AttributePairs& attributes, std::string_view name) {
  std::erase_if(attributes, [&](const auto& pair) { return pair.first == name; });
}

dml::BindingList binding_list(const NamespaceScope& scope) {
  dml::BindingList list;
  for (auto& [prefix, uri] : snapshot_namespace_scope(scope)) {
    dml::set_binding(list, prefix, uri);
  }
  return list;
}

dml::BindingList written_root_bindings(const AttributePairs& root_attributes) {
  dml::BindingList list;
  for (const auto& fixed : kFixedPrefixes) dml::set_binding(list, fixed.prefix, fixed.uri);
  // Follows the order of the written start tag, fixed declarations first. The default namespace
  // goes in under the empty prefix; "xmlns:v" loses its first six characters and goes in under
  // "v".
  for (const auto& [name, value] : root_attributes) {
    if (name == "xmlns") dml::set_binding(list, "", value);
    if (name.starts_with("xmlns:")) dml::set_binding(list, name.substr(6), value);
  }
  return list;
}

Error duplicate_error(std::string_view what) {
  return xml::invalid_value_error("duplicate PresentationML " + std::string(what));
}

}  // namespace quarn::pml
