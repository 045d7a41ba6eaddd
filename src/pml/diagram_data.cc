// Reading a SmartArt data part: points, connections and the drawing
// relationship id are typed; every other node stays raw at its place, so the
// part is always written back as it was read.
#include <array>
#include <charconv>
#include <string>

#include "dml/text_error.hh"
#include "dml/text_reader.hh"
#include "pml/diagram_data.hh"
#include "pml/diagram_index.hh"
#include "xml/attributes.hh"

namespace quarn::pml {

namespace {

Error diagram_data_invalid(std::string text) { return xml::invalid_value_error(text); }

// Parses the start tag's text again and lays its own namespace declarations over `parent`.
// Children must be resolved in the result: a prefix declared on the element itself is missing from
// `parent`.
Result<NamespaceScope> scope_of(const NamespaceScope& parent, std::string_view start_tag) {
  auto tag = xml::parse_start_tag(start_tag);
  if (!tag) return std::unexpected(diagram_data_invalid("diagram start tag does not read"));
  return diagram_tag_scope(parent, *tag);
}

// The same pairs in the same order, in the list type that dml::read_text_body takes.
dml::BindingList to_binding_list(const NamespaceBindings& bindings) {
  dml::BindingList out;
  out.reserve(bindings.size());
  for (const auto& [prefix, uri] : bindings) out.push_back({prefix, uri});
  return out;
}

// An unsigned 32-bit decimal: one optional "+", then digits only.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  // "+7" reads as 7. A lone "+" becomes empty and is refused next, and "++7" fails the digit test
  // because only one sign is removed.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint32_t value = 0;
  // 4294967295 is the largest value taken; 4294967296 is all digits too, but from_chars reports it
  // as out of range.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A missing type and a written "node" give the same kind; the point's attributes still tell them
// apart. An unknown value is kept word for word in `other`.
DiagramPointType point_type(const std::optional<std::string>& v) {
  using K = DiagramPointType::Kind;
  if (!v || *v == "node") return {K::Node, {}};
  if (*v == "asst") return {K::Asst, {}};
  if (*v == "pres") return {K::Pres, {}};
  return {K::Other, *v};
}

// As with points, a missing type takes the default, here parOf, and an unknown value is kept
// rather than refused.
DiagramConnectionType connection_type(const std::optional<std::string>& v) {
  using K = DiagramConnectionType::Kind;
  if (!v || *v == "parOf") return {K::ParOf, {}};
  if (*v == "presOf") return {K::PresOf, {}};
  if (*v == "presParOf") return {K::PresParOf, {}};
  return {K::Other, *v};
}

Result<bool> diagram_data_is_element(std::string_view raw, const NamespaceScope& scope, std::string_view ns,
                        std::string_view local) {
  return first_element_is(raw, scope, ns, local);
}

// The bindings in force at points' texts, taken once for the points that
// share one scope (usually all of a list's).
struct TextBindings {
  std::optional<NamespaceScope> scope;
  NamespaceBindings snapshot;
  dml::BindingList list;

  // Must be called before `snapshot` or `list` is used for a point. The kept scope is the key:
  // while the next point shares its frame nothing is rebuilt, and a point with another frame
  // replaces all three members together.
  void at(const NamespaceScope& s) {
    if (scope && scope->shares_frame_with(s)) return;
    scope = s;
    snapshot = snapshot_namespace_scope(s);
    list = to_binding_list(snapshot);
  }
};

// Reads the point's own tag first, then walks its children once. Nodes ahead of the text go to
// before_text, the text becomes a typed body plus its raw form, and the nodes behind it go to
// after_text.
Result<DiagramPoint> read_point(std::string_view raw, const NamespaceScope& list_scope, TextBindings& bindings) {
  auto pt = read_diagram_nonempty_element(raw, "pt");
  if (!pt) return std::unexpected(pt.error());
  auto scope = scope_of(list_scope, pt->root);
  if (!scope) return std::unexpected(scope.error());
  auto attrs = tag_attributes(pt->root);
  if (!attrs) return std::unexpected(attrs.error());
  DiagramPoint out;
  auto id = attribute_value(*attrs, "modelId");
  if (!id) return std::unexpected(xml::missing_element_error("modelId"));
  out.model_id = std::move(*id);
  out.point_type = point_type(attribute_value(*attrs, "type"));
  // Moved only now, because modelId and type above are copied out of the same list.
  out.attributes = std::move(*attrs);
  bool after = false;
  for (const auto child : pt->children) {
    // Once a text is held, a further `t` is no longer tested and is kept raw like any other child.
    if (!out.text) {
      auto is_t = diagram_data_is_element(child, *scope, kDiagramNs, "t");
      if (!is_t) return std::unexpected(is_t.error());
      if (*is_t) {
        if (!check_diagram_text(child, *scope)) {
          // A text the model cannot hold stays raw; the point has no text.
          out.before_text.emplace_back(child);
          after = true;
          continue;
        }
        // The text read whole above, so only its start tag is looked at.
        const auto t_tag = xml::parse_start_tag(child);
        if (!t_tag) return std::unexpected(diagram_data_invalid("diagram start tag does not read"));
        // An empty `<dgm:t/>` can pass the check above, but it fails the whole read here instead
        // of staying raw.
        if (t_tag->empty) return std::unexpected(xml::missing_element_error("children of t"));
        auto t_attrs = tag_attributes(t_tag->text);
        if (!t_attrs) return std::unexpected(t_attrs.error());
        // These are the bindings around the `t`, from the point's scope. Declarations on the `t`
        // itself are not among them; they travel in `child` and in its attributes.
        bindings.at(*scope);
        auto body = dml::read_text_body(child, "t", bindings.list);
        if (!body) return std::unexpected(dml::text_error_into_parse_error(body.error()));
        out.text_attributes = std::move(*t_attrs);
        out.text = std::move(*body);
        // Copied, not moved: the next point may share this scope and use the same snapshot again.
        out.text_namespaces = bindings.snapshot;
        out.text_raw = std::string(child);
        after = true;
        continue;
      }
    }
    // The search ends at the first presName found; a prSet without one lets a later prSet be
    // tried. There is no `continue` here, so the prSet still reaches the raw lists below.
    if (!out.pres_name) {
      // Only drawing reads the name: a prSet that does not read names no
      // layout node, and the point stays as it was read.
      if (const auto is_set = diagram_data_is_element(child, *scope, kDiagramNs, "prSet"); is_set && *is_set) {
        if (const auto set_tag = xml::parse_start_tag(child)) {
          if (auto name = tag_attribute(set_tag->text, "presName")) out.pres_name = std::move(*name);
        }
      }
    }
    (after ? out.after_text : out.before_text).emplace_back(child);
  }
  return out;
}

// Needs no scope, since the caller has matched the element and attributes go by exact qualified
// name. Children of the connection are not interpreted; they survive in `raw`.
Result<DiagramConnection> read_connection(std::string_view raw) {
  auto cxn = read_diagram_container(raw, "cxn");
  if (!cxn) return std::unexpected(cxn.error());
  // The order is relied on below: places 0 to 2 are required, 3 is the type, 4 and 5 are the
  // ordinals.
  static constexpr std::string_view kNames[] = {"modelId", "srcId", "destId", "type", "srcOrd", "destOrd"};
  std::optional<std::string> values[std::size(kNames)];
  if (auto ok = tag_attribute_values(cxn->root, kNames, values); !ok) return std::unexpected(ok.error());
  DiagramConnection out;
  std::string* required[] = {&out.model_id, &out.src_id, &out.dest_id};
  // With several ids missing, the error names the first in this order.
  for (int i = 0; i < 3; ++i) {
    if (!values[i]) return std::unexpected(xml::missing_element_error(kNames[i]));
    *required[i] = std::move(*values[i]);
  }
  out.connection_type = connection_type(values[3]);
  // Absent gives nothing and is no error, while a present but unreadable value fails the
  // connection: srcOrd="-1" ends as "invalid diagram srcOrd value -1".
  auto ordinal = [&](int i) -> Result<std::optional<std::uint32_t>> {
    if (!values[i]) return std::optional<std::uint32_t>();
    auto n = parse_u32(*values[i]);
    if (!n) return std::unexpected(diagram_data_invalid("invalid diagram " + std::string(kNames[i]) + " value " + *values[i]));
    return std::optional<std::uint32_t>(*n);
  };
  auto src = ordinal(4);
  if (!src) return std::unexpected(src.error());
  auto dest = ordinal(5);
  if (!dest) return std::unexpected(dest.error());
  // An absent ordinal becomes 0, the same as a written 0; only `raw` keeps the difference.
  out.src_ord = src->value_or(0);
  out.dest_ord = dest->value_or(0);
  out.raw = std::string(raw);
  return out;
}

// The drawing part's `relId`: the first one found under any root `extLst`.
Result<std::optional<std::string>> find_drawing_relationship(
    const std::vector<std::string_view>& children, const NamespaceScope& root_scope) {
  auto lists = filter_diagram_elements(children, root_scope, kDiagramNs, "extLst");
  if (!lists) return std::unexpected(lists.error());
  for (const auto& list_raw : *lists) {
    // Each level is read again with its parent's scope, so declarations made on the extLst or on
    // an ext count for what lies inside it.
    auto list = collect_diagram_elements(list_raw, "extLst", kDiagramNs, root_scope);
    if (!list) return std::unexpected(list.error());
    auto exts = filter_diagram_elements(list->children, list->scope, kDrawingMainNs, "ext");
    if (!exts) return std::unexpected(exts.error());
    for (const auto& ext_raw : *exts) {
      auto ext = collect_diagram_elements(ext_raw, "ext", kDrawingMainNs, list->scope);
      if (!ext) return std::unexpected(ext.error());
      auto id = first_child_attribute(ext->children, ext->scope, kDiagramDrawingNs,
                                      "dataModelExt", "relId");
      if (!id) return std::unexpected(id.error());
      // Tests whether the attribute is present, not what it holds. An ext without it is passed
      // over, and the search goes on through the remaining exts and lists.
      if (*id) return id;
    }
  }
  return std::optional<std::string>();
}

}  // namespace

// With no namespace asked for and an empty scope, only the local name is compared. Readers here
// therefore match the namespace beforehand and derive the element's scope themselves with
// scope_of.
Result<DiagramFragment> read_diagram_container(std::string_view raw, std::string_view local) {
  return collect_diagram_elements(raw, local, std::nullopt, NamespaceScope{});
}

// For "pt" the failure names "children of pt", so one self-closing point makes read_diagram_points
// fail as a whole.
Result<DiagramFragment> read_diagram_nonempty_element(std::string_view raw,
                                                      std::string_view local) {
  auto element = read_diagram_container(raw, local);
  if (element && element->self_closing)
    return std::unexpected(xml::missing_element_error("children of " + std::string(local)));
  return element;
}

// Follows the same number rules as a connection's ordinals, for attributes that are already read.
Result<std::optional<std::uint32_t>> read_diagram_ordinal(const AttributePairs& attrs,
                                                          std::string_view name) {
  const std::string* v = find_attribute(attrs, name);
  if (!v) return std::optional<std::uint32_t>();
  auto n = parse_u32(*v);
  if (!n) return std::unexpected(diagram_data_invalid("invalid diagram " + std::string(name) + " value " + *v));
  return std::optional<std::uint32_t>(*n);
}

// An unbound prefix passes; only one bound to a different namespace fails. The local part
// "element" is a filler, because the resolver takes a qualified name and only the prefix matters.
bool check_fixed_diagram_prefixes(const NamespaceScope& scope) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kFixed{{
      {"dgm:element", kDiagramNs},
      {"a:element", kDrawingMainNs},
      {"r:element", kRelationshipsNs},
  }};
  for (const auto& [qname, uri] : kFixed) {
    auto bound = resolve_element_namespace(scope, qname);
    if (bound && *bound != uri) return false;
  }
  return true;
}

namespace {

// The same checks over a text the active index holds: its elements in any
// order (only the verdict is kept), each scope derived from its parent's.
bool check_indexed_text(const DiagramPartIndex& index, const DiagramPartIndex::Node& t, const NamespaceScope& scope) {
  struct Open {
    const DiagramPartIndex::Node* node;
    NamespaceScope parent;
  };
  // An explicit stack replaces recursion, so deep nesting does not use up the call stack. Each
  // entry owns its parent's scope, which must outlive the entry it was derived in.
  std::vector<Open> pending{{&t, scope}};
  while (!pending.empty()) {
    // Taken out before the pop destroys it, and before the pushes below can move the vector's
    // storage.
    Open open = std::move(pending.back());
    pending.pop_back();
    const auto& n = *open.node;
    const xml::StartTag tag{index.text_of(n).substr(0, n.tag_size), 0, n.name_len, n.kind == xml::EventKind::kEmpty};
    auto own = diagram_tag_scope(open.parent, tag);
    if (!own) return false;
    // Below the text, a scope shared with the parent was checked with it.
    if ((open.node == &t || !own->shares_frame_with(open.parent)) && !check_fixed_diagram_prefixes(*own)) return false;
    auto uri = resolve_element_namespace(*own, tag.name());
    if (open.node == &t) {
      if (local_name(tag.name()) != "t" || !uri || *uri != kDiagramNs) return false;
    } else if (!uri || *uri != kDrawingMainNs) {
      return false;
    }
    // Only elements are queued; character data and other nodes have no namespace to test.
    for (uint32_t c = n.first_child; c != DiagramPartIndex::kNone; c = index.node(c).next_sibling) {
      const auto& child = index.node(c);
      if (child.kind == xml::EventKind::kStart || child.kind == xml::EventKind::kEmpty) pending.push_back({&child, *own});
    }
  }
  return true;
}

}  // namespace

bool check_diagram_text(std::string_view raw, const NamespaceScope& scope) {
  // The index spares tokenizing the text again. It serves only when it knows an element at exactly
  // this text; otherwise the reader below applies the same rules.
  if (const DiagramPartIndex* index = active_diagram_index()) {
    if (const auto* t = index->element_at(raw)) return check_indexed_text(*index, *t, scope);
  }
  xml::Reader reader(raw);
  // Starts from the scope around the text, so prefixes declared further out resolve as they do in
  // the part.
  xml::NamespaceStack stack(scope);
  bool first = true;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return false;
    if (ev->kind == xml::EventKind::kEof) return true;
    if (ev->kind == xml::EventKind::kEnd) {
      stack.pop();
      continue;
    }
    if (!ev->is_element()) continue;
    auto own = stack.derive(ev->tag());
    if (!own || !check_fixed_diagram_prefixes(*own)) return false;
    auto uri = resolve_element_namespace(*own, ev->name());
    // The first element must be the diagram `t` itself; everything after it must be DrawingML, so
    // a nested `dgm:t` is refused.
    if (first) {
      if (local_name(ev->name()) != "t" || !uri || *uri != kDiagramNs) return false;
      first = false;
    } else if (!uri || *uri != kDrawingMainNs) {
      return false;
    }
    // Only a start tag is pushed, to be matched by the pop at its end tag. Pushing an empty
    // element would leave its scope in force for its siblings.
    if (ev->kind == xml::EventKind::kStart && !stack.push(ev->tag())) return false;
  }
}

// All or nothing: the first child that does not read fails the list, and no partial result is
// returned.
Result<DiagramPoints> read_diagram_points(std::string_view raw, const NamespaceScope& root_scope) {
  auto list = read_diagram_container(raw, "ptLst");
  if (!list) return std::unexpected(list.error());
  auto scope = scope_of(root_scope, list->root);
  if (!scope) return std::unexpected(scope.error());
  auto attrs = tag_attributes(list->root);
  if (!attrs) return std::unexpected(attrs.error());
  DiagramPoints out;
  out.attributes = std::move(*attrs);
  // gaps[i] holds the raw nodes before points[i], and the last gap those after the final point.
  // Children space, pt, space, pt give two points and three gaps, the last one empty.
  out.gaps.emplace_back();
  TextBindings bindings;
  for (const auto child : list->children) {
    auto is_pt = diagram_data_is_element(child, *scope, kDiagramNs, "pt");
    if (!is_pt) return std::unexpected(is_pt.error());
    if (!*is_pt) {
      out.gaps.back().emplace_back(child);
      continue;
    }
    auto point = read_point(child, *scope, bindings);
    if (!point) return std::unexpected(point.error());
    out.points.push_back(std::move(*point));
    out.gaps.emplace_back();
  }
  return out;
}

// Same walk as for points, except that a connection takes no scope and no text bindings.
Result<DiagramConnections> read_diagram_connections(std::string_view raw,
                                                    const NamespaceScope& root_scope) {
  auto list = read_diagram_container(raw, "cxnLst");
  if (!list) return std::unexpected(list.error());
  auto scope = scope_of(root_scope, list->root);
  if (!scope) return std::unexpected(scope.error());
  auto attrs = tag_attributes(list->root);
  if (!attrs) return std::unexpected(attrs.error());
  DiagramConnections out;
  out.attributes = std::move(*attrs);
  // The first gap exists before any connection, so an empty list still has one.
  out.gaps.emplace_back();
  for (const auto child : list->children) {
    auto is_cxn = diagram_data_is_element(child, *scope, kDiagramNs, "cxn");
    if (!is_cxn) return std::unexpected(is_cxn.error());
    if (!*is_cxn) {
      out.gaps.back().emplace_back(child);
      continue;
    }
    auto cxn = read_connection(child);
    if (!cxn) return std::unexpected(cxn.error());
    out.connections.push_back(std::move(*cxn));
    out.gaps.emplace_back();
  }
  return out;
}

Result<DiagramDataModel> read_diagram_data_model(std::string_view bytes) {
  // Has to live through the whole read, since check_diagram_text asks for the active index while
  // points are being read.
  ActiveDiagramIndex index(bytes);
  auto root = check_diagram_namespace(bytes, "dataModel");
  if (!root) return std::unexpected(root.error());
  const NamespaceScope& scope = root->scope;
  DiagramDataModel model;
  // A separate pass ahead of the ordered walk, so an unreadable extension list is reported before
  // any ordering error.
  auto drawing = find_drawing_relationship(root->children, scope);
  if (!drawing) return std::unexpected(drawing.error());
  model.drawing_relationship_id = std::move(*drawing);
  auto attrs = tag_attributes(root->root);
  if (!attrs) return std::unexpected(attrs.error());
  // These three declarations are dropped by exact name; other attributes and declarations stay in
  // order. The bindings themselves are still recorded in root_namespaces below.
  for (auto& a : *attrs) {
    if (a.first == "xmlns:dgm" || a.first == "xmlns:a" || a.first == "xmlns:r") continue;
    model.root_attributes.push_back(std::move(a));
  }
  // The connection list is optional. Without this first gap, a model lacking one would break the
  // rule of one more gap than connections.
  model.connection_gaps.emplace_back();
  // Position of the walk: 0 before ptLst, then 1..5 after ptLst, cxnLst,
  // bg, whole and extLst; the modelled elements must come in that order.
  int position = 0;
  bool have_points = false;
  for (const auto child : root->children) {
    auto name = raw_element_in(child, scope, kDiagramNs);
    if (!name) return std::unexpected(name.error());
    // Text, comments and elements of other namespaces stay raw in the current segment and do not
    // advance the walk: a space between ptLst and cxnLst lands in root_segments[1].
    if (!*name) {
      model.root_segments[position].emplace_back(child);
      continue;
    }
    const std::string_view local = **name;
    auto out_of_order = [&](std::string_view what) {
      return diagram_data_invalid("dgm:" + std::string(what) + " is duplicated or out of schema order");
    };
    if (local == "ptLst") {
      if (position > 0) return std::unexpected(out_of_order(local));
      auto points = read_diagram_points(child, scope);
      if (!points) return std::unexpected(points.error());
      model.points = std::move(points->points);
      model.point_list_attributes = std::move(points->attributes);
      model.point_gaps = std::move(points->gaps);
      have_points = true;
      position = 1;
    } else if (local == "cxnLst") {
      // Position 2 or more means a cxnLst was already read, or one of the later elements has
      // passed.
      if (!have_points || position >= 2) return std::unexpected(out_of_order(local));
      auto cxns = read_diagram_connections(child, scope);
      if (!cxns) return std::unexpected(cxns.error());
      model.connections = std::move(cxns->connections);
      model.connection_list_attributes = std::move(cxns->attributes);
      model.connection_gaps = std::move(cxns->gaps);
      position = 2;
    } else if (local == "bg" || local == "whole" || local == "extLst") {
      // The slot is the highest position at which the element may still come. Without a cxnLst, bg
      // arrives at position 1, is stored in slot 2 and moves the walk to 3; whole then fits, while
      // a second bg fails because 3 is greater than 2. After extLst the position is 5, the last of
      // the six segments.
      const int slot = local == "bg" ? 2 : local == "whole" ? 3 : 4;
      if (!have_points || position > slot) return std::unexpected(out_of_order(local));
      model.root_segments[slot].emplace_back(child);
      position = slot + 1;
    } else {
      // An unknown diagram element is neither refused nor counted as a step in the order.
      model.root_segments[position].emplace_back(child);
    }
  }
  // Checked after the walk, so a cxnLst or bg standing without a ptLst has already failed as out
  // of order.
  if (!have_points) return std::unexpected(xml::missing_element_error("dgm:ptLst"));
  model.root_namespaces = snapshot_namespace_scope(scope);
  // The model owns its copy, so it does not depend on `bytes` after the return.
  model.source = std::string(bytes);
  return model;
}

// The typed fields are not consulted, so a change made to them alone does not reach the output.
std::string write_diagram_data_model(const DiagramDataModel& model) { return model.source; }

}  // namespace quarn::pml
