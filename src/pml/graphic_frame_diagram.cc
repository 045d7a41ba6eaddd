// Reading one diagram fragment: its root checked by name and namespace, its
// child nodes kept raw, one level at a time. The graphic-frame reader takes
// a frame's diagram references with it.
#include <string>

#include "pml/diagram_index.hh"
#include "pml/shape_readers.hh"
#include "pml/xml_support.hh"
#include "xml/attributes.hh"
#include "xml/opaque.hh"

namespace quarn::pml {

namespace {

bool graphic_frame_diagram_is_xml_space(std::string_view text) {
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

// The root and scope checks every reading makes, in the same order.
Result<DiagramFragment> checked_root(const xml::StartTag& tag, bool empty, std::string_view root_name,
                                     std::optional<std::string_view> ns, const NamespaceScope& parent) {
  auto scope = diagram_tag_scope(parent, tag);
  if (!scope) return std::unexpected(scope.error());
  bool name_ok = local_name(tag.name()) == root_name;
  if (name_ok && ns) {
    auto uri = xml::resolve_element_namespace(*scope, tag.name());
    name_ok = uri && *uri == *ns;
  }
  if (!name_ok) return std::unexpected(xml::unexpected_element_error(tag.name()));
  DiagramFragment out;
  out.root = tag.text;
  out.scope = std::move(*scope);
  out.self_closing = empty;
  return out;
}

// A text that is one whole element of the active part index: its children
// come from the index, the text is not read again.
// `offset` is where the element stands in the text being read, as a reader
// of that text would report it.
Result<DiagramFragment> indexed_fragment(const DiagramPartIndex& index, const DiagramPartIndex::Node& node,
                                         uint64_t offset, std::string_view root_name,
                                         std::optional<std::string_view> ns, const NamespaceScope& parent) {
  const bool empty = node.kind == xml::EventKind::kEmpty;
  const xml::StartTag tag{index.text_of(node).substr(0, node.tag_size), offset, node.name_len, empty};
  auto out = checked_root(tag, empty, root_name, ns, parent);
  if (!out || empty) return out;
  size_t count = 0;
  for (uint32_t c = node.first_child; c != DiagramPartIndex::kNone; c = index.node(c).next_sibling) ++count;
  out->children.reserve(count);
  for (uint32_t c = node.first_child; c != DiagramPartIndex::kNone;) {
    const auto& child = index.node(c);
    if (child.kind == xml::EventKind::kDecl || child.kind == xml::EventKind::kDocType)
      return std::unexpected(xml::invalid_value_error("diagram XML declaration or document type is inside the root"));
    out->children.push_back(index.text_of(child));
    c = child.next_sibling;
  }
  return out;
}

// One node before the diagram root, read from the index or the text alike:
// a declaration only first, one document type, comments, instructions and
// white space pass; true when the node is the root itself.
Result<bool> opens_root(xml::EventKind kind, std::string_view text, bool was_first, bool& doctype_seen) {
  switch (kind) {
    case xml::EventKind::kDecl:
      if (!was_first) break;
      return false;
    case xml::EventKind::kDocType:
      if (doctype_seen) break;
      doctype_seen = true;
      return false;
    case xml::EventKind::kComment:
    case xml::EventKind::kPi:
      return false;
    case xml::EventKind::kText:
      if (!graphic_frame_diagram_is_xml_space(text)) break;
      return false;
    case xml::EventKind::kStart:
    case xml::EventKind::kEmpty:
      return true;
    default:
      break;
  }
  return std::unexpected(xml::invalid_value_error("content is not allowed outside the diagram root"));
}

// The whole indexed part: what comes before and after the root is checked
// as the reading below checks it, in the same order.
Result<DiagramFragment> indexed_part(const DiagramPartIndex& index, std::string_view root_name,
                                     std::optional<std::string_view> ns, const NamespaceScope& parent) {
  bool first_event = true;
  bool doctype_seen = false;
  const DiagramPartIndex::Node* root = nullptr;
  uint32_t at = index.first_top_level();
  while (!root) {
    if (at == DiagramPartIndex::kNone) return std::unexpected(xml::missing_element_error(root_name));
    const auto& n = index.node(at);
    const bool was_first = first_event;
    first_event = false;
    auto opens = opens_root(n.kind, index.text_of(n), was_first, doctype_seen);
    if (!opens) return std::unexpected(std::move(opens.error()));
    if (*opens) root = &n;
    at = n.next_sibling;
  }
  auto out = indexed_fragment(index, *root, root->begin, root_name, ns, parent);
  if (!out) return out;
  for (; at != DiagramPartIndex::kNone; at = index.node(at).next_sibling) {
    const auto& n = index.node(at);
    if (n.kind == xml::EventKind::kComment || n.kind == xml::EventKind::kPi) continue;
    if (n.kind == xml::EventKind::kText && graphic_frame_diagram_is_xml_space(index.text_of(n))) continue;
    return std::unexpected(xml::invalid_value_error("content is not allowed after the diagram root"));
  }
  return out;
}

}  // namespace

Result<DiagramFragment> collect_diagram_elements(std::string_view xml, std::string_view root_name,
                                                 std::optional<std::string_view> ns,
                                                 const NamespaceScope& parent) {
  if (const DiagramPartIndex* index = active_diagram_index()) {
    if (index->holds_whole(xml)) return indexed_part(*index, root_name, ns, parent);
    if (const auto* node = index->element_at(xml)) return indexed_fragment(*index, *node, 0, root_name, ns, parent);
  }
  xml::Reader reader(xml);
  bool first_event = true;
  bool doctype_seen = false;
  std::optional<xml::Event> root;
  while (!root) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(Error(ev.error()));
    bool was_first = first_event;
    first_event = false;
    if (ev->kind == xml::EventKind::kEof) return std::unexpected(xml::missing_element_error(root_name));
    auto opens = opens_root(ev->kind, ev->raw, was_first, doctype_seen);
    if (!opens) return std::unexpected(std::move(opens.error()));
    if (*opens) root = *ev;
  }
  auto checked = checked_root(root->tag(), root->kind == xml::EventKind::kEmpty, root_name, ns, parent);
  if (!checked) return checked;
  DiagramFragment& out = *checked;
  if (!out.self_closing) {
    for (;;) {
      auto ev = reader.next();
      if (!ev) return std::unexpected(Error(ev.error()));
      if (ev->kind == xml::EventKind::kEof)
        return std::unexpected(xml::missing_element_error("closing diagram root"));
      if (ev->kind == xml::EventKind::kEnd) break;
      if (ev->kind == xml::EventKind::kDecl || ev->kind == xml::EventKind::kDocType)
        return std::unexpected(xml::invalid_value_error("diagram XML declaration or document type is inside the root"));
      if (ev->kind == xml::EventKind::kStart) {
        auto sub = xml::capture_subtree(reader, *ev);
        if (!sub) return std::unexpected(sub.error());
        out.children.push_back(sub->xml);
      } else {
        out.children.emplace_back(ev->raw);
      }
    }
  }
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(Error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) break;
    if (ev->kind == xml::EventKind::kComment || ev->kind == xml::EventKind::kPi) continue;
    if (ev->kind == xml::EventKind::kText && graphic_frame_diagram_is_xml_space(ev->raw)) continue;
    return std::unexpected(xml::invalid_value_error("content is not allowed after the diagram root"));
  }
  return checked;
}

}  // namespace quarn::pml
