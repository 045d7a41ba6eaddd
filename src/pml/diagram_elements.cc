// The raw-element services of the diagram readers: each child node is a text
// of its own, and its first element is looked at without reading the rest.
#include <string>

#include "pml/diagram_data.hh"
#include "pml/diagram_index.hh"
#include "xml/attributes.hh"

namespace quarn::pml {

namespace {

// The first start or empty-element tag of `raw`, or nothing when the text
// holds none (character data, a comment, a processing instruction).
Result<std::optional<xml::StartTag>> first_tag(std::string_view raw) {
  if (const DiagramPartIndex* index = active_diagram_index()) {
    if (const auto* node = index->element_at(raw))
      return std::optional<xml::StartTag>(
          xml::StartTag{raw.substr(0, node->tag_size), 0, node->name_len, node->kind == xml::EventKind::kEmpty});
  }
  xml::Reader reader(raw);
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(Error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) return std::optional<xml::StartTag>();
    if (ev->is_element()) return std::optional<xml::StartTag>(ev->tag());
  }
}

}  // namespace

std::optional<std::string> attribute_value(const AttributePairs& attrs, std::string_view qname) {
  if (const std::string* v = find_attribute(attrs, qname)) return *v;
  return std::nullopt;
}

Result<AttributePairs> tag_attributes(std::string_view start_tag) {
  auto tag = xml::parse_start_tag(start_tag);
  if (!tag) return std::unexpected(xml::invalid_value_error("diagram start tag does not read"));
  auto attrs = xml::collect_attributes(*tag);
  if (!attrs) return std::unexpected(attrs.error());
  AttributePairs out;
  out.reserve(attrs->size());
  for (auto& a : *attrs) out.emplace_back(std::move(a.name), std::move(a.value));
  return out;
}

Result<DiagramFragment> check_diagram_namespace(std::string_view bytes, std::string_view local) {
  auto root = collect_diagram_elements(bytes, local, kDiagramNs, NamespaceScope{});
  if (!root) return std::unexpected(root.error());
  if (root->self_closing)
    return std::unexpected(xml::missing_element_error("children of " + std::string(local)));
  return root;
}

Result<std::optional<std::string>> raw_element_local_name(std::string_view raw) {
  auto tag = first_tag(raw);
  if (!tag) return std::unexpected(tag.error());
  if (!*tag) return std::optional<std::string>();
  return std::optional<std::string>(std::string(local_name((*tag)->name())));
}

Result<std::optional<std::string>> raw_element_namespace(std::string_view raw,
                                                         const NamespaceScope& scope) {
  auto tag = first_tag(raw);
  if (!tag) return std::unexpected(tag.error());
  if (!*tag) return std::optional<std::string>();
  auto own = diagram_tag_scope(scope, **tag);
  if (!own) return std::unexpected(own.error());
  auto uri = resolve_element_namespace(*own, (*tag)->name());
  if (!uri) return std::optional<std::string>();
  return std::optional<std::string>(std::string(*uri));
}

Result<bool> first_element_is(std::string_view raw, const NamespaceScope& scope,
                              std::string_view ns, std::string_view local) {
  auto tag = first_tag(raw);
  if (!tag) return std::unexpected(tag.error());
  if (!*tag || pml::local_name((*tag)->name()) != local) return false;
  auto own = diagram_tag_scope(scope, **tag);
  if (!own) return std::unexpected(own.error());
  auto uri = resolve_element_namespace(*own, (*tag)->name());
  return uri && *uri == ns;
}

Result<std::vector<std::string_view>> filter_diagram_elements(const std::vector<std::string_view>& children,
                                                         const NamespaceScope& scope,
                                                         std::string_view ns,
                                                         std::string_view local) {
  std::vector<std::string_view> out;
  for (const auto& child : children) {
    auto is = first_element_is(child, scope, ns, local);
    if (!is) return std::unexpected(is.error());
    if (*is) out.push_back(child);
  }
  return out;
}

Result<std::optional<std::string>> first_child_attribute(const std::vector<std::string_view>& children,
                                                         const NamespaceScope& scope,
                                                         std::string_view ns,
                                                         std::string_view local,
                                                         std::string_view attr) {
  for (const auto& child : children) {
    auto is = first_element_is(child, scope, ns, local);
    if (!is) return std::unexpected(is.error());
    if (!*is) continue;
    auto element = collect_diagram_elements(child, local, ns, scope);
    if (!element) return std::unexpected(element.error());
    auto attrs = tag_attributes(element->root);
    if (!attrs) return std::unexpected(attrs.error());
    return attribute_value(*attrs, attr);
  }
  return std::optional<std::string>();
}

}  // namespace quarn::pml
