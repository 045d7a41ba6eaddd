// Reading one diagram fragment: its root checked by name and namespace, its
// child nodes kept raw, one level at a time. The graphic-frame reader takes
// a frame's diagram references with it.
#include <string>

#include "pml/shape_readers.hh"
#include "pml/xml_support.hh"
#include "xml/attributes.hh"
#include "xml/opaque.hh"

namespace quarn::pml {

namespace {

Error invalid(std::string_view text) { return xml::invalid_value_error(text); }

bool is_xml_space(std::string_view text) {
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

}  // namespace

Result<DiagramFragment> collect_diagram_elements(std::string_view xml, std::string_view root_name,
                                                 std::optional<std::string_view> ns,
                                                 const NamespaceScope& parent) {
  xml::Reader reader(xml);
  bool first_event = true;
  bool doctype_seen = false;
  std::optional<xml::Event> root;
  while (!root) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(Error(ev.error()));
    bool was_first = first_event;
    first_event = false;
    switch (ev->kind) {
      case xml::EventKind::kEof:
        return std::unexpected(xml::missing_element_error(root_name));
      case xml::EventKind::kDecl:
        if (!was_first) return std::unexpected(invalid("content is not allowed outside the diagram root"));
        break;
      case xml::EventKind::kDocType:
        if (doctype_seen) return std::unexpected(invalid("content is not allowed outside the diagram root"));
        doctype_seen = true;
        break;
      case xml::EventKind::kComment:
      case xml::EventKind::kPi:
        break;
      case xml::EventKind::kText:
        if (!is_xml_space(ev->raw))
          return std::unexpected(invalid("content is not allowed outside the diagram root"));
        break;
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty:
        root = *ev;
        break;
      default:
        return std::unexpected(invalid("content is not allowed outside the diagram root"));
    }
  }
  auto scope = xml::child_namespace_scope(parent, root->tag());
  if (!scope) return std::unexpected(scope.error());
  bool name_ok = local_name(root->name()) == root_name;
  if (name_ok && ns) {
    auto uri = xml::resolve_element_namespace(*scope, root->name());
    name_ok = uri && *uri == *ns;
  }
  if (!name_ok) return std::unexpected(xml::unexpected_element_error(root->name()));
  DiagramFragment out;
  out.root = std::string(root->raw);
  out.scope = *scope;
  out.self_closing = root->kind == xml::EventKind::kEmpty;
  if (!out.self_closing) {
    for (;;) {
      auto ev = reader.next();
      if (!ev) return std::unexpected(Error(ev.error()));
      if (ev->kind == xml::EventKind::kEof)
        return std::unexpected(xml::missing_element_error("closing diagram root"));
      if (ev->kind == xml::EventKind::kEnd) break;
      if (ev->kind == xml::EventKind::kDecl || ev->kind == xml::EventKind::kDocType)
        return std::unexpected(invalid("diagram XML declaration or document type is inside the root"));
      if (ev->kind == xml::EventKind::kStart) {
        auto sub = xml::capture_subtree(reader, *ev);
        if (!sub) return std::unexpected(sub.error());
        out.children.emplace_back(sub->xml);
      } else if (ev->kind == xml::EventKind::kEmpty) {
        out.children.push_back(xml::serialize_empty_tag(ev->tag()));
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
    if (ev->kind == xml::EventKind::kText && is_xml_space(ev->raw)) continue;
    return std::unexpected(invalid("content is not allowed after the diagram root"));
  }
  return out;
}

}  // namespace quarn::pml
