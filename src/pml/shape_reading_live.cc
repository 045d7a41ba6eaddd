/*
 * Turns a reader's event stream into nodes for the shape readers: an element's children one at a
 * time, or a fragment's root, with names resolved in the scope in force at them. ChildWalker
 * passes each request to read_child_node and shifts only the faults, so successful nodes keep the
 * reader's own offsets. All of these functions advance the one reader they are given, so a child
 * left open must be read through its end tag before the next sibling is asked for. BindingsMemo
 * sits beside this and saves flattening the same scope frame again.
 */
#include "pml/shape_reading_live.hh"

#include "xml/opaque.hh"
#include "xml/fault_origin.hh"

namespace quarn::pml {

BindingsMemo::Entry& BindingsMemo::entry(const NamespaceScope& scope) {
  for (Entry& e : entries_)
    if (e.used && e.scope.shares_frame_with(scope)) return e;
  // Slots are refilled in turn, and a hit does not move next_. With frames A, B, C and D held,
  // next_ is back at 0, so a fifth frame replaces A even if A was just used.
  Entry& e = entries_[next_];
  next_ = (next_ + 1) % entries_.size();
  e.scope = scope;
  e.bindings = snapshot_namespace_scope(scope);
  // The slot may still hold the text list of the frame it served before, which text_bindings would
  // otherwise return for the new one.
  e.text.reset();
  e.used = true;
  return e;
}

const NamespaceBindings& BindingsMemo::bindings(const NamespaceScope& scope) {
  return entry(scope).bindings;
}

const dml::BindingList& BindingsMemo::text_bindings(const NamespaceScope& scope) {
  Entry& e = entry(scope);
  if (!e.text) {
    dml::BindingList list;
    list.reserve(e.bindings.size());
    for (const auto& [prefix, uri] : e.bindings) list.push_back({prefix, uri});
    e.text = std::move(list);
  }
  return *e.text;
}

Error ChildWalker::rebased(Error fault) const { return xml::counted_from(std::move(fault), origin_); }

Result<ChildNode> ChildWalker::next(std::string_view closing, OpenChild open) {
  auto node = read_child_node(reader_, root_scope_, closing, open);
  // One object returned on both roads, so the node is not moved out again.
  if (!node) node.error() = rebased(std::move(node.error()));
  return node;
}

Result<ChildNode> read_child_node(xml::Reader& reader, const NamespaceScope& parent,
                                  std::string_view closing, OpenChild open) {
  auto ev = reader.next();
  if (!ev) return std::unexpected(Error(ev.error()));
  ChildNode node;
  switch (ev->kind) {
    case xml::EventKind::kEof:
      return std::unexpected(xml::missing_element_error(closing));
    case xml::EventKind::kEnd:
      node.kind = ChildNode::Kind::End;
      node.event = *ev;
      return node;
    case xml::EventKind::kStart:
    case xml::EventKind::kEmpty: {
      // The child's own declarations apply to its own name, so its scope must exist before the
      // namespace is resolved.
      auto scope = xml::child_namespace_scope(parent, ev->tag());
      if (!scope) return std::unexpected(scope.error());
      node.kind = ChildNode::Kind::Element;
      node.event = *ev;
      node.scope = std::move(*scope);
      node.local = local_name(ev->name());
      node.ns = xml::resolve_element_namespace(node.scope, ev->name());
      // The predicate sees kind, event, scope, local and ns already set, but xml still empty; it
      // stays empty if the child is left open.
      if (open && open(node)) {
        // Left open: the caller reads it on from the reader.
      } else if (ev->kind == xml::EventKind::kEmpty) {
        // Written again an empty tag is "<", its content and "/>": the very
        // bytes read, so they are kept as a view of the input.
        node.xml = ChildBytes(ev->raw);
      } else {
        auto sub = xml::capture_subtree(reader, *ev);
        if (!sub) return std::unexpected(sub.error());
        node.xml = ChildBytes(sub->xml);
      }
      return node;
    }
    default:
      node.kind = ChildNode::Kind::Other;
      node.event = *ev;
      node.xml = ChildBytes(ev->raw);
      return node;
  }
}

Result<std::optional<RootElement>> read_root_element(xml::Reader& reader,
                                                     const NamespaceScope& parent) {
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(Error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) return std::optional<RootElement>();
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) continue;
    auto scope = xml::child_namespace_scope(parent, ev->tag());
    if (!scope) return std::unexpected(scope.error());
    RootElement root;
    root.event = *ev;
    root.scope = std::move(*scope);
    root.local = local_name(ev->name());
    root.ns = xml::resolve_element_namespace(root.scope, ev->name());
    return std::optional<RootElement>(std::move(root));
  }
}

Error finish_element(xml::Reader& reader, std::size_t depth, Error fault) {
  // If depth was 3 after the start tag, this reads until the depth is 2; an element already closed
  // reads nothing more.
  while (reader.depth() >= depth) {
    auto ev = reader.next();
    if (!ev) return Error(ev.error());
    if (ev->kind == xml::EventKind::kEof) break;
  }
  return fault;
}

}  // namespace quarn::pml
