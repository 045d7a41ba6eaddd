// `p:cxnSp`: the connector record, its two glued ends, reading and writing.
#include <string>

#include "dml/shape_properties_reading.hh"
#include "pml/namespaces.hh"
#include "pml/shape_readers.hh"
#include "pml/shape_reading.hh"
#include "pml/shape_reading_live.hh"
#include "pml/shape_tree.hh"
#include "xml/attributes.hh"
#include "xml/raw_tag.hh"

namespace quarn::pml {

namespace {

// Bytes between the end of the root's start tag and the start of its end
// tag; empty for an empty-element root.
Result<std::string> inner_bytes(xml::Reader& reader, const xml::Event& start) {
  // Needs the reader to stand just after `start`, since the search for the end tag goes on from
  // there. For a 24-byte start tag at offset 0 with 6 bytes of content, the end tag is found at 30
  // and the result is substr(24, 6).
  if (start.kind == xml::EventKind::kEmpty) return std::string();
  auto close = xml::locate_closing_tag(reader, start.tag());
  if (!close) return std::unexpected(close.error());
  std::size_t from = start.offset + start.raw.size();
  return std::string(reader.input().substr(from, *close - from));
}

// Reads the locks, the two glued ends and the extension list, all optional. `stage` is the lowest
// rank still allowed, and it also tags each unrecognised child so that write_connector can put it
// back between the same neighbours.
Result<NonVisualConnectorProperties> read_connector_properties(std::string_view xml,
                                                               const NamespaceScope& scope) {
  FragmentWalker walk(xml);
  auto root = walk.root(scope);
  if (!root) return std::unexpected(root.error());
  if (!*root) return std::unexpected(xml::missing_element_error("p:cNvCxnSpPr"));
  NonVisualConnectorProperties props;
  if ((*root)->kind == xml::EventKind::kStart) {
    int stage = 0;
    for (;;) {
      auto node = walk.next("closing p:cNvCxnSpPr");
      if (!node) return std::unexpected(node.error());
      if (node->kind == ChildNode::Kind::End) break;
      if (node->kind != ChildNode::Kind::Element) continue;
      bool dml = node->ns && *node->ns == kDrawingMlNs;
      int rank = !dml ? -1
                 : node->local == "cxnSpLocks" ? 0
                 : node->local == "stCxn"      ? 1
                 : node->local == "endCxn"     ? 2
                 : node->local == "extLst"     ? 3
                                               : -1;
      if (rank < 0) {
        // A foreign child after a:stCxn is stored with stage 2, which the writer emits between
        // a:stCxn and a:endCxn.
        push_opaque_token(props.preserved, stage, std::move(node->xml));
        continue;
      }
      if (auto c = check_fixed_prefixes_bound(node->scope, kFixedPrefixesPARMc); !c)
        return std::unexpected(c.error());
      // Ranks may be skipped but not repeated or reversed. After a:stCxn (rank 1) the stage is 2,
      // so a:extLst (3) passes while a second a:stCxn (1) or a late a:cxnSpLocks (0) fails.
      if (rank < stage)
        return std::unexpected(xml::invalid_value_error(
            "p:cNvCxnSpPr children must be a:cxnSpLocks, a:stCxn, a:endCxn, and a:extLst in order"));
      if (rank == 0) props.locks = std::move(node->xml);
      if (rank == 3) props.ext = std::move(node->xml);
      if (rank == 1 || rank == 2) {
        auto ref = read_connection_reference(node->xml);
        if (!ref) return std::unexpected(ref.error());
        (rank == 1 ? props.start_connection : props.end_connection) = std::move(*ref);
      }
      stage = rank + 1;
    }
  }
  // Outside the child loop, so that an empty p:cNvCxnSpPr keeps its attributes too.
  auto attrs = xml::collect_opaque_attributes((*root)->tag(), kFixedPrefixesPARMc);
  if (!attrs) return std::unexpected(attrs.error());
  props.attributes = std::move(*attrs);
  return props;
}

// All three children are required, each once and in order, so a child's rank must equal the stage
// exactly. Unrecognised children may stand anywhere and do not advance it.
Result<ConnectorNonVisual> read_connector_non_visual(std::string_view xml,
                                                     const NamespaceScope& scope) {
  FragmentWalker walk(xml);
  auto root = walk.root(scope);
  if (!root) return std::unexpected(root.error());
  if (!*root) return std::unexpected(xml::missing_element_error("p:nvCxnSpPr"));
  if ((*root)->kind == xml::EventKind::kEmpty)
    return std::unexpected(xml::missing_element_error("p:nvCxnSpPr requires p:cNvPr, p:cNvCxnSpPr, and p:nvPr"));
  ConnectorNonVisual nv;
  int stage = 0;
  for (;;) {
    auto node = walk.next("closing p:nvCxnSpPr");
    if (!node) return std::unexpected(node.error());
    if (node->kind == ChildNode::Kind::End) break;
    if (node->kind != ChildNode::Kind::Element) continue;
    bool pml = node->ns && *node->ns == kPresentationMlNs;
    int rank = !pml ? -1
               : node->local == "cNvPr"      ? 0
               : node->local == "cNvCxnSpPr" ? 1
               : node->local == "nvPr"       ? 2
                                             : -1;
    if (rank < 0) {
      push_opaque_token(nv.preserved, stage, std::move(node->xml));
      continue;
    }
    if (auto c = check_fixed_prefixes_bound(node->scope, kFixedPrefixesPARMc); !c)
      return std::unexpected(c.error());
    // Stricter than the test for p:cNvCxnSpPr, where gaps are allowed: p:cNvPr followed by p:nvPr
    // has rank 2 at stage 1 and fails.
    if (rank != stage)
      return std::unexpected(
          xml::invalid_value_error("p:nvCxnSpPr children must be p:cNvPr, p:cNvCxnSpPr, and p:nvPr in order"));
    if (rank == 1) {
      // Gets the scope of p:nvCxnSpPr, not of the child, because the callee reads the child's
      // start tag again and adds its declarations itself.
      auto props = read_connector_properties(node->xml, walk.root_scope());
      if (!props) return std::unexpected(props.error());
      nv.connector_properties = std::move(*props);
    } else {
      auto raw = read_raw_element(node->xml);
      if (!raw) return std::unexpected(raw.error());
      (rank == 0 ? nv.c_nv_pr : nv.nv_pr) = std::move(*raw);
    }
    stage = rank + 1;
  }
  if (stage < 2) return std::unexpected(xml::missing_element_error(stage == 0 ? "p:cNvCxnSpPr" : "p:cNvCxnSpPr"));
  auto attrs = xml::collect_opaque_attributes((*root)->tag(), kFixedPrefixesPARMc);
  if (!attrs) return std::unexpected(attrs.error());
  nv.attributes = std::move(*attrs);
  // Tested after the attributes, so if both are wrong the attribute error is the one reported.
  if (stage < 3) return std::unexpected(xml::missing_element_error("p:nvPr"));
  return nv;
}

// The id and idx go out first, whatever their place in the source. read_connection_reference keeps
// them out of `attributes`, so the loop does not write them twice; code that builds a reference by
// hand must do the same.
void write_connection_reference(xml::Writer& out, const ConnectionReference& ref,
                                std::string_view name) {
  out.start(name);
  out.attr("id", std::to_string(ref.id));
  out.attr("idx", std::to_string(ref.idx));
  for (const auto& a : ref.attributes) out.attr(a.name, a.value);
  if (!ref.inner.empty()) out.raw_span(ref.inner);
  out.end(name);
}

// Writes attributes only, so it must come straight after out.start. The connector's own attributes
// follow, and XML forbids a repeated attribute, so xmlns:r is left out when the connector declares
// it itself.
void declare_fixed(xml::Writer& out, const ShapeAttributes& attributes) {
  out.attr("xmlns:p", kPresentationMlNs);
  out.attr("xmlns:a", kDrawingMlNs);
  bool own_r = false;
  for (const auto& a : attributes) own_r = own_r || a.name == "xmlns:r";
  if (!own_r) out.attr("xmlns:r", kRelationshipsNs);
  out.attr("xmlns:mc", kMarkupCompatibilityNs);
}

}  // namespace

void write_fixed_declarations(xml::Writer& out, const ShapeAttributes& attributes) {
  declare_fixed(out, attributes);
}

// Gives the bindings that hold within a shape written with the fixed declarations: those four
// first, then the shape's own xmlns attributes in order. A default namespace is entered under the
// empty prefix.
dml::BindingList bindings_inside_shape(const ShapeAttributes& attributes) {
  dml::BindingList in_force = {{"p", std::string(kPresentationMlNs)},
                               {"a", std::string(kDrawingMlNs)},
                               {"r", std::string(kRelationshipsNs)},
                               {"mc", std::string(kMarkupCompatibilityNs)}};
  for (const auto& a : attributes) {
    std::string_view name = a.name;
    if (name == "xmlns") {
      dml::set_binding(in_force, "", a.value);
    } else if (name.starts_with("xmlns:")) {
      // Cuts off the six characters of "xmlns:", so "xmlns:a14" binds "a14".
      dml::set_binding(in_force, name.substr(6), a.value);
    }
  }
  return in_force;
}

// Reads a:stCxn or a:endCxn from its own bytes. The element name is not checked here, since the
// caller has already matched it; it serves only to make the error messages specific.
Result<ConnectionReference> read_connection_reference(std::string_view xml) {
  xml::Reader reader(xml);
  std::optional<xml::Event> root;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(Error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) return std::unexpected(xml::missing_element_error("connector endpoint"));
    if (ev->kind == xml::EventKind::kStart || ev->kind == xml::EventKind::kEmpty) {
      // Copied out because `ev` ends with each round of the loop, while the tag and offset are
      // needed further down.
      root = *ev;
      break;
    }
  }
  auto attrs = xml::collect_attributes(root->tag());
  if (!attrs) return std::unexpected(attrs.error());
  ConnectionReference ref;
  std::string qname = xml::lossy_utf8(root->name());
  // Names are compared whole, so r:id does not pass for id; it ends up among the kept attributes.
  // Both values are required and must parse as unsigned 32-bit numbers.
  for (std::string_view want : {"id", "idx"}) {
    const xml::AttributePair* found = nullptr;
    for (const auto& a : *attrs)
      if (a.name == want) {
        found = &a;
        break;
      }
    if (!found)
      return std::unexpected(xml::invalid_value_error(qname + " requires unqualified @" + std::string(want)));
    auto v = xml::parse_integer<std::uint32_t>(found->value);
    if (!v)
      return std::unexpected(xml::invalid_value_error(qname + " has malformed @" + std::string(want) + ": " +
                                     found->value));
    (want == "id" ? ref.id : ref.idx) = *v;
  }
  // Moves the strings out of `attrs`, so it has to follow the loop that looks up id and idx in
  // them.
  for (auto& a : *attrs)
    if (a.name != "id" && a.name != "idx") ref.attributes.push_back(std::move(a));
  auto inner = inner_bytes(reader, *root);
  if (!inner) return std::unexpected(inner.error());
  ref.inner = std::move(*inner);
  return ref;
}

// Keeps an element as attributes plus the untouched bytes between its tags. The name is not
// stored, so the writer has to supply it, as write_connector does with p:cNvPr and p:nvPr.
Result<RawElement> read_raw_element(std::string_view xml) {
  xml::Reader reader(xml);
  std::optional<xml::Event> root;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(Error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) return std::unexpected(xml::missing_element_error("raw element"));
    if (ev->kind == xml::EventKind::kStart || ev->kind == xml::EventKind::kEmpty) {
      root = *ev;
      break;
    }
  }
  RawElement raw;
  auto attrs = xml::collect_opaque_attributes(root->tag(), kFixedPrefixesPARMc);
  if (!attrs) return std::unexpected(attrs.error());
  raw.attributes = std::move(*attrs);
  // Descriptions and titles keep their line breaks.
  for (std::string_view name : {"descr", "title"}) {
    for (auto& a : raw.attributes)
      if (a.name == name) {
        // Replaces the collected value with one read again from the element's bytes. If that
        // lookup finds nothing, the collected value stays.
        if (auto v = xml::root_attribute_value(xml, name)) a.value = *v;
        break;
      }
  }
  // Stored separately because `content` is an empty string both for an empty-element tag and for a
  // start tag directly followed by its end tag.
  raw.empty = root->kind == xml::EventKind::kEmpty;
  auto inner = inner_bytes(reader, *root);
  if (!inner) return std::unexpected(inner.error());
  raw.content = std::move(*inner);
  return raw;
}

namespace {

// Picks the one child that is read live from the walker's reader, a p:spPr with a start tag. It
// must agree with the choice between the two property readers in read_connector_content.
bool connector_opens_properties(const ChildNode& node) {
  return node.is(kPresentationMlNs, "spPr") && node.event.kind == xml::EventKind::kStart;
}

// The content of a p:cxnSp whose start tag `root` the walker's reader just
// returned; `inherited` as for read_sp_content.
Result<ConnectorShape> read_connector_content(ChildWalker& walk, const xml::Event& root,
                                              const NamespaceBindings* inherited,
                                              BindingsMemo& memo) {
  if (auto c = check_fixed_prefixes_bound(walk.root_scope(), kFixedPrefixesPARMc); !c)
    return std::unexpected(c.error());
  ConnectorShape cxn;
  int stage = 0;
  for (;;) {
    auto node = walk.next("closing p:cxnSp", connector_opens_properties);
    if (!node) return std::unexpected(node.error());
    if (node->kind == ChildNode::Kind::End) break;
    if (node->kind != ChildNode::Kind::Element) continue;
    bool pml = node->ns && *node->ns == kPresentationMlNs;
    int rank = !pml ? -1
               : node->local == "nvCxnSpPr" ? 0
               : node->local == "spPr"      ? 1
               : node->local == "style"     ? 2
               : node->local == "extLst"    ? 3
                                            : -1;
    if (rank < 0) {
      push_opaque_token(cxn.preserved, stage, std::move(node->xml));
      continue;
    }
    if (auto c = check_fixed_prefixes_bound(node->scope, kFixedPrefixesPARMc); !c)
      return std::unexpected(c.error());
    // p:nvCxnSpPr and p:spPr must come at stages 0 and 1. p:style may only follow p:spPr directly,
    // and p:extLst may follow either p:spPr (stage 2) or p:style (stage 3). After p:extLst the
    // stage is 4, so a second one fails.
    bool ok = rank < 2 ? rank == stage : rank == 2 ? stage == 2 : (stage == 2 || stage == 3);
    if (!ok)
      return std::unexpected(xml::invalid_value_error(
          "p:cxnSp children must be p:nvCxnSpPr, p:spPr, optional p:style, and optional p:extLst in order"));
    if (rank == 0) {
      auto nv = read_connector_non_visual(node->xml, walk.root_scope());
      if (!nv) return std::unexpected(nv.error());
      cxn.non_visual = std::move(*nv);
    } else if (rank == 1) {
      // For a start tag the properties are parsed straight from the shared reader, which saves a
      // second pass over their bytes. An empty p:spPr does not match connector_opens_properties
      // and is read from its captured text.
      auto props = node->event.kind == xml::EventKind::kStart
                       ? dml::read_shape_properties_in(walk.reader(), node->event,
                                                       memo.bindings(node->scope))
                       : dml::read_shape_properties(node->xml, memo.bindings(node->scope));
      if (!props) return std::unexpected(shape_properties_error_to_invalid_value(props.error()));
      cxn.shape_properties = std::move(*props);
    } else if (rank == 2) {
      // A style that cannot be read does not fail the connector; `style` just stays unset. The
      // bytes are kept either way, and the move below must come after this read because it empties
      // node->xml.
      if (auto style = read_shape_style(node->xml, walk.root_scope())) cxn.style = std::move(*style);
      cxn.style_xml = std::move(node->xml);
    } else {
      cxn.ext = std::move(node->xml);
    }
    stage = rank + 1;
  }
  // The loop only enforces order, so a missing required child shows up here: stage 0 means nothing
  // recognised was read, stage 1 that only p:nvCxnSpPr was.
  if (stage < 1) return std::unexpected(xml::missing_element_error("p:nvCxnSpPr"));
  if (stage < 2) return std::unexpected(xml::missing_element_error("p:spPr"));
  // The root's attributes are resolved against the bindings inherited from outside when the caller
  // has them, and otherwise against those of the root's own scope.
  auto attrs = collect_root_attributes(root.tag(), kFixedPrefixesPARMc,
                                       inherited ? *inherited : memo.bindings(walk.root_scope()));
  if (!attrs) return std::unexpected(walk.rebased(attrs.error()));
  cxn.attributes = std::move(*attrs);
  return cxn;
}

}  // namespace

// Reads a connector from its own bytes, with `inherited` standing for the declarations around it.
// An empty element is refused before its name is checked, since it cannot hold the two required
// children.
Result<ConnectorShape> read_connector(std::string_view xml, const NamespaceBindings& inherited) {
  xml::Reader reader(xml);
  auto root = read_root_element(reader, new_namespace_scope(inherited));
  if (!root) return std::unexpected(root.error());
  if (!*root) return std::unexpected(xml::missing_element_error("p:cxnSp"));
  // A reference into `root`, which has to outlive the read_connector_content call below.
  const xml::Event& start = (*root)->event;
  if (start.kind == xml::EventKind::kEmpty)
    return std::unexpected(xml::missing_element_error(xml::lossy_utf8(start.name()) + " requires p:nvCxnSpPr and p:spPr"));
  if (!(*root)->is(kPresentationMlNs, "cxnSp"))
    return std::unexpected(xml::unexpected_element_error(start.name()));
  ChildWalker walk(reader, (*root)->scope, 0);
  BindingsMemo memo;
  return read_connector_content(walk, start, &inherited, memo);
}

// For a connector met inside a larger read: works on the caller's reader, whose last event was
// `start`, and on the caller's memo, where read_connector uses a fresh one.
Result<ConnectorShape> read_connector_in(xml::Reader& reader, const xml::Event& start,
                                         const NamespaceScope& scope, BindingsMemo& memo) {
  return read_element_in(reader, start, scope, memo, read_connector_content);
}

// Writes the children in rank order, with the preserved tokens of each stage just before the child
// of that rank, the reverse of how the readers tagged them. Without `declare_namespaces`, the
// surrounding output must already bind p, a, r and mc. On failure `out` is left holding a partial
// element.
Result<void> write_connector(xml::Writer& out, const ConnectorShape& cxn, bool declare_namespaces) {
  out.start("p:cxnSp");
  if (declare_namespaces) declare_fixed(out, cxn.attributes);
  for (const auto& a : cxn.attributes) out.attr(a.name, a.value);
  xml::write_opaque_tokens_at(out, cxn.preserved, 0);
  const auto& nv = cxn.non_visual;
  out.start("p:nvCxnSpPr");
  for (const auto& a : nv.attributes) out.attr(a.name, a.value);
  xml::write_opaque_tokens_at(out, nv.preserved, 0);
  // The name is fixed here, so the element comes out with the p prefix whatever prefix the source
  // used.
  if (auto r = xml::write_raw_element(out, nv.c_nv_pr, "p:cNvPr"); !r) return r;
  xml::write_opaque_tokens_at(out, nv.preserved, 1);
  const auto& props = nv.connector_properties;
  // Written even when it has no attributes or children, because read_connector_non_visual demands
  // it.
  out.start("p:cNvCxnSpPr");
  for (const auto& a : props.attributes) out.attr(a.name, a.value);
  xml::write_opaque_tokens_at(out, props.preserved, 0);
  if (props.locks) out.raw_span(*props.locks);
  xml::write_opaque_tokens_at(out, props.preserved, 1);
  if (props.start_connection) write_connection_reference(out, *props.start_connection, "a:stCxn");
  xml::write_opaque_tokens_at(out, props.preserved, 2);
  if (props.end_connection) write_connection_reference(out, *props.end_connection, "a:endCxn");
  xml::write_opaque_tokens_at(out, props.preserved, 3);
  if (props.ext) out.raw_span(*props.ext);
  // Stage 4 is reached only after a:extLst, so these tokens stood last. The "from" form closes
  // each of the three levels, after the highest rank there: 4 here, 3 for p:nvCxnSpPr and 4 for
  // p:cxnSp.
  xml::write_opaque_tokens_from(out, props.preserved, 4);
  out.end("p:cNvCxnSpPr");
  xml::write_opaque_tokens_at(out, nv.preserved, 2);
  if (auto r = xml::write_raw_element(out, nv.nv_pr, "p:nvPr"); !r) return r;
  xml::write_opaque_tokens_from(out, nv.preserved, 3);
  out.end("p:nvCxnSpPr");
  xml::write_opaque_tokens_at(out, cxn.preserved, 1);
  if (auto r = dml::write_shape_properties(cxn.shape_properties, "p:spPr", out); !r)
    return std::unexpected(shape_properties_error_to_invalid_value(r.error()));
  xml::write_opaque_tokens_at(out, cxn.preserved, 2);
  // The kept bytes are written, not the parsed `style`, so a change to `style` alone does not
  // reach the output.
  if (cxn.style_xml) out.raw_span(*cxn.style_xml);
  xml::write_opaque_tokens_at(out, cxn.preserved, 3);
  if (cxn.ext) out.raw_span(*cxn.ext);
  xml::write_opaque_tokens_from(out, cxn.preserved, 4);
  out.end("p:cxnSp");
  return {};
}

// Declares the namespaces on the root so that the result stands alone as a fragment. If writing
// fails, the partial buffer is dropped and only the error is returned.
Result<std::string> connector_to_xml(const ConnectorShape& connector) {
  std::string buf;
  xml::Writer w(buf);
  if (auto r = write_connector(w, connector, true); !r) return std::unexpected(r.error());
  return buf;
}

}  // namespace quarn::pml
