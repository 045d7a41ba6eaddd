// `p:graphicFrame`: a table, chart, diagram, OLE object or other graphic.
// Only the frame transform, identity and the payload's kind and references
// are typed; the payload itself travels as the bytes read.
#include <deque>
#include <set>
#include <string>

#include "dml/table.hh"
#include "pml/namespaces.hh"
#include "pml/shape_readers.hh"
#include "pml/shape_reading.hh"
#include "pml/shape_tree.hh"
#include "xml/attributes.hh"
#include "xml/decode.hh"

namespace quarn::pml {

namespace {

Error invalid(std::string_view text) { return xml::invalid_value_error(text); }
Error missing(std::string_view text) { return xml::missing_element_error(text); }

bool is_declaration(std::string_view name) {
  return name == "xmlns" || name.starts_with("xmlns:");
}
std::string_view declared_prefix(std::string_view name) {
  return name == "xmlns" ? std::string_view() : name.substr(6);
}

bool is_compatibility_list(std::string_view local) {
  return local == "Ignorable" || local == "Requires" || local == "MustUnderstand" ||
         local == "ProcessContent" || local == "PreserveElements" || local == "PreserveAttributes";
}

}  // namespace

// The inherited bindings that the fragment uses and does not declare itself.
// Each tag's attributes are checked and decoded as collect_attributes does
// (the same faults, in the same order) but looked at in place, without
// making an owned list of every tag's attributes.
Result<NamespaceBindings> collect_needed_bindings(std::string_view fragment,
                                                  const NamespaceBindings& inherited) {
  std::set<std::string, std::less<>> used;
  std::vector<std::vector<std::string>> frames;
  auto note = [&](std::string_view prefix) {
    for (const auto& f : frames)
      for (const auto& d : f)
        if (d == prefix) return;
    // Most prefixes repeat: look before making a node.
    if (used.find(prefix) == used.end()) used.emplace(prefix);
  };
  struct Seen {
    std::string_view name;
    std::string_view value;
  };
  std::vector<Seen> seen;
  std::string scratch;
  // Values that needed decoding into the scratch buffer, kept for the tag.
  std::deque<std::string> decoded;
  xml::Reader reader(fragment);
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(Error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) break;
    if (ev->kind == xml::EventKind::kEnd) {
      if (!frames.empty()) frames.pop_back();
      continue;
    }
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) continue;
    xml::StartTag tag = ev->tag();
    seen.clear();
    decoded.clear();
    for (xml::Attributes it(tag);;) {
      auto a = it.next();
      if (!a) return std::unexpected(Error(a.error()));
      if (!*a) break;
      const xml::Attribute& at = **a;
      if (auto u = xml::check_utf8(at.name); !u) return std::unexpected(Error(u.error()));
      auto v = xml::decode_attribute(at.raw_value, scratch, xml::XmlVersion::k10,
                                     at.value_offset);
      if (!v) return std::unexpected(Error(v.error()));
      std::string_view value = *v;
      if (!scratch.empty() && value.data() == scratch.data()) value = decoded.emplace_back(value);
      seen.push_back({at.name, value});
    }
    frames.emplace_back();
    for (const auto& a : seen)
      if (is_declaration(a.name)) frames.back().emplace_back(declared_prefix(a.name));
    note(xml::name_prefix(tag.name()));
    for (const auto& a : seen) {
      if (is_declaration(a.name)) continue;
      if (a.name.find(':') != std::string::npos) note(xml::name_prefix(a.name));
      bool list = is_compatibility_list(local_name(a.name));
      std::string_view v = a.value;
      std::size_t i = 0;
      while (i < v.size()) {
        while (i < v.size() && (v[i] == ' ' || v[i] == '\t' || v[i] == '\n' || v[i] == '\r')) ++i;
        std::size_t j = i;
        while (j < v.size() && v[j] != ' ' && v[j] != '\t' && v[j] != '\n' && v[j] != '\r') ++j;
        if (j > i) {
          std::string_view token = v.substr(i, j - i);
          std::size_t c = token.find(':');
          if (c != std::string_view::npos) note(token.substr(0, c));
          else if (list) note(token);
        }
        i = j;
      }
    }
    if (ev->kind == xml::EventKind::kEmpty) frames.pop_back();
  }
  NamespaceBindings out;
  for (const auto& b : inherited)
    if (used.count(b.first)) out.push_back(b);
  return out;
}

namespace {

Result<RawNonVisualProperties> read_frame_non_visual(std::string_view xml,
                                                     const NamespaceScope& scope) {
  return read_raw_non_visual(xml, scope, "nvGraphicFramePr", true);
}

Result<GraphicPayload> read_graphic_payload(const std::string& uri, const ChildNode& node,
                                            std::optional<std::string>& chart_id) {
  GraphicPayload payload;
  payload.xml = node.xml;
  NamespaceBindings bindings = snapshot_namespace_scope(node.scope);
  if (uri == kTableNs) {
    payload.kind = GraphicPayload::Kind::Table;
    auto needed = collect_needed_bindings(node.xml, bindings);
    if (!needed) return std::unexpected(needed.error());
    auto table = dml::read_table(node.xml, *needed);
    if (!table) return std::unexpected(table.error());
    payload.table = TableBox(std::move(*table));
  } else if (uri == kChartNs) {
    payload.kind = GraphicPayload::Kind::Chart;
    if (node.is(kChartNs, "chart")) {
      xml::StartTag tag = node.event.tag();
      for (xml::Attributes it(tag);;) {
        auto a = it.next();
        if (!a) return std::unexpected(Error(a.error()));
        if (!*a) break;
        if (local_name((*a)->name) != "id") continue;
        auto ns = xml::resolve_attribute_namespace(node.scope, (*a)->name);
        if (!ns || *ns != kRelationshipsNs) continue;
        auto v = xml::required_relationship_attribute(tag, node.scope, "id");
        if (!v) return std::unexpected(v.error());
        chart_id = std::move(*v);
        break;
      }
    }
  } else if (uri == kDiagramNs) {
    payload.kind = GraphicPayload::Kind::Diagram;
    auto rel = collect_diagram_elements(node.xml, "relIds", kDiagramNs,
                                        new_namespace_scope(bindings));
    if (!rel) return std::unexpected(rel.error());
    DiagramReference ref;
    std::string* slots[4] = {&ref.dm, &ref.lo, &ref.qs, &ref.cs};
    const char* names[4] = {"dm", "lo", "qs", "cs"};
    auto tag = xml::parse_start_tag(rel->root);
    if (!tag) return std::unexpected(missing("relIds"));
    for (int i = 0; i < 4; ++i) {
      auto v = xml::required_relationship_attribute(*tag, rel->scope, names[i]);
      if (!v) return std::unexpected(v.error());
      *slots[i] = std::move(*v);
    }
    ref.payload = node.xml;
    ref.bindings = std::move(bindings);
    payload.diagram = std::move(ref);
  } else if (uri == kOleNs) {
    payload.kind = GraphicPayload::Kind::Ole;
    // The fallback picture is a convenience; a payload we cannot read it
    // from is still kept and written back whole.
    xml::Reader reader(node.xml);
    for (;;) {
      auto ev = reader.next();
      if (!ev || ev->kind == xml::EventKind::kEof) break;
      if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) continue;
      if (local_name(ev->name()) != "pic") continue;
      if (ev->kind == xml::EventKind::kEmpty) break;
      auto sub = xml::capture_subtree(reader, *ev);
      if (!sub) break;
      if (auto pic = read_pic_element(sub->xml, bindings)) {
        payload.fallback_picture.emplace();
        (*payload.fallback_picture)->value.emplace<Boxed<PictureShape>>(std::move(*pic));
      }
      break;
    }
  }
  return payload;
}

Result<GraphicData> read_graphic_data(std::string_view xml, const NamespaceScope& scope) {
  FragmentWalker walk(xml);
  auto root = walk.root(scope);
  if (!root) return std::unexpected(root.error());
  if (!*root) return std::unexpected(missing("a:graphicData"));
  if ((*root)->kind == xml::EventKind::kEmpty) return std::unexpected(missing("a:graphicData payload"));
  GraphicData data;
  auto all = xml::collect_attributes((*root)->tag());
  if (!all) return std::unexpected(all.error());
  bool have_uri = false;
  for (auto& a : *all)
    if (a.name == "uri" && !have_uri) {
      data.uri = a.value;
      have_uri = true;
    }
  if (!have_uri) return std::unexpected(missing("a:graphicData@uri"));
  auto attrs = xml::collect_opaque_attributes((*root)->tag(), kFixedPrefixesPARMc);
  if (!attrs) return std::unexpected(attrs.error());
  for (auto& a : *attrs)
    if (a.name != "uri") data.attributes.push_back(std::move(a));
  bool have_payload = false;
  for (;;) {
    auto node = walk.next("closing a:graphicData");
    if (!node) return std::unexpected(node.error());
    if (node->kind == ChildNode::Kind::End) break;
    if (node->kind == ChildNode::Kind::Element && !have_payload) {
      auto payload = read_graphic_payload(data.uri, *node, data.chart_relationship_id);
      if (!payload) return std::unexpected(payload.error());
      data.payload = std::move(*payload);
      have_payload = true;
      continue;
    }
    push_opaque_token(data.preserved, have_payload ? 1 : 0, std::move(node->xml));
  }
  if (!have_payload) return std::unexpected(missing("a:graphicData payload"));
  return data;
}

Result<GraphicElement> read_graphic_element(std::string_view xml, const NamespaceScope& scope) {
  FragmentWalker walk(xml);
  auto root = walk.root(scope);
  if (!root) return std::unexpected(root.error());
  if (!*root) return std::unexpected(missing("a:graphic"));
  if ((*root)->kind == xml::EventKind::kEmpty) return std::unexpected(missing("a:graphicData"));
  GraphicElement graphic;
  auto attrs = xml::collect_opaque_attributes((*root)->tag(), kFixedPrefixesPARMc);
  if (!attrs) return std::unexpected(attrs.error());
  graphic.attributes = std::move(*attrs);
  bool have_data = false;
  for (;;) {
    auto node = walk.next("closing a:graphic");
    if (!node) return std::unexpected(node.error());
    if (node->kind == ChildNode::Kind::End) break;
    if (node->is(kDrawingMlNs, "graphicData")) {
      if (auto c = check_fixed_prefixes_bound(node->scope, kFixedPrefixesPARMc); !c)
        return std::unexpected(c.error());
      if (have_data) return std::unexpected(invalid("duplicate a:graphicData"));
      auto data = read_graphic_data(node->xml, walk.root_scope());
      if (!data) return std::unexpected(data.error());
      graphic.data = std::move(*data);
      have_data = true;
      continue;
    }
    push_opaque_token(graphic.preserved, have_data ? 1 : 0, std::move(node->xml));
  }
  if (!have_data) return std::unexpected(missing("a:graphicData"));
  return graphic;
}

}  // namespace

Result<GraphicFrameShape> read_graphic_frame(std::string_view xml,
                                             const NamespaceBindings& inherited) {
  auto needed = collect_needed_bindings(xml, inherited);
  if (!needed) return std::unexpected(needed.error());
  FragmentWalker walk(xml);
  auto root = walk.root(new_namespace_scope(*needed));
  if (!root) return std::unexpected(root.error());
  if (!*root) return std::unexpected(missing("p:graphicFrame"));
  if ((*root)->kind == xml::EventKind::kEmpty)
    return std::unexpected(missing(xml::lossy_utf8((*root)->name()) +
                                   " requires p:nvGraphicFramePr, p:xfrm, and a:graphic"));
  if (!walk.root_is(kPresentationMlNs, "graphicFrame"))
    return std::unexpected(xml::unexpected_element_error((*root)->name()));
  if (auto c = check_fixed_prefixes_bound(walk.root_scope(), kFixedPrefixesPARMc); !c)
    return std::unexpected(c.error());
  GraphicFrameShape frame;
  int stage = 0;
  for (;;) {
    auto node = walk.next("closing p:graphicFrame");
    if (!node) return std::unexpected(node.error());
    if (node->kind == ChildNode::Kind::End) break;
    int rank = node->is(kPresentationMlNs, "nvGraphicFramePr") ? 0
               : node->is(kPresentationMlNs, "xfrm")           ? 1
               : node->is(kDrawingMlNs, "graphic")             ? 2
               : node->is(kPresentationMlNs, "extLst")         ? 3
                                                               : -1;
    if (rank < 0) {
      push_opaque_token(frame.preserved, stage, std::move(node->xml));
      continue;
    }
    if (auto c = check_fixed_prefixes_bound(node->scope, kFixedPrefixesPARMc); !c)
      return std::unexpected(c.error());
    static constexpr std::string_view kOrder[4] = {
        "p:nvGraphicFramePr must be the first modelled graphic-frame child",
        "p:xfrm must immediately follow p:nvGraphicFramePr",
        "a:graphic must immediately follow p:xfrm",
        "p:extLst must follow a:graphic and occur at most once",
    };
    if (rank != stage) return std::unexpected(invalid(kOrder[rank]));
    if (rank == 0) {
      auto nv = read_frame_non_visual(node->xml, walk.root_scope());
      if (!nv) return std::unexpected(nv.error());
      frame.non_visual = std::move(*nv);
    } else if (rank == 1) {
      auto xfrm = dml::read_transform2d(node->xml, snapshot_namespace_scope(node->scope));
      if (!xfrm) return std::unexpected(invalid(dml::fmt_transform_error(xfrm.error())));
      frame.transform = std::move(*xfrm);
    } else if (rank == 2) {
      auto graphic = read_graphic_element(node->xml, walk.root_scope());
      if (!graphic) return std::unexpected(graphic.error());
      frame.graphic = std::move(*graphic);
    } else {
      frame.ext_list = std::move(node->xml);
    }
    stage = rank + 1;
  }
  if (stage < 3) return std::unexpected(missing(stage == 2 ? "a:graphic" : stage == 1 ? "p:xfrm" : "a:graphic"));
  auto attrs = collect_root_attributes((*root)->tag(), {"p", "a"}, *needed);
  if (!attrs) return std::unexpected(attrs.error());
  frame.root_attributes = std::move(*attrs);
  return frame;
}

Result<void> write_graphic_frame(xml::Writer& out, const GraphicFrameShape& frame,
                                 bool declare_namespaces) {
  out.start("p:graphicFrame");
  if (declare_namespaces) {
    out.attr("xmlns:p", kPresentationMlNs);
    out.attr("xmlns:a", kDrawingMlNs);
  }
  for (const auto& a : frame.root_attributes) out.attr(a.name, a.value);
  xml::write_opaque_tokens_at(out, frame.preserved, 0);
  out.start("p:nvGraphicFramePr");
  for (const auto& a : frame.non_visual.attributes) out.attr(a.name, a.value);
  for (const auto& c : frame.non_visual.children) out.raw_span(c);
  out.end("p:nvGraphicFramePr");
  xml::write_opaque_tokens_at(out, frame.preserved, 1);
  if (auto r = dml::write_transform2d(out, frame.transform, "p:xfrm"); !r)
    return std::unexpected(invalid(dml::fmt_transform_error(r.error())));
  xml::write_opaque_tokens_at(out, frame.preserved, 2);
  const auto& g = frame.graphic;
  out.start("a:graphic");
  for (const auto& a : g.attributes) out.attr(a.name, a.value);
  xml::write_opaque_tokens_at(out, g.preserved, 0);
  out.start("a:graphicData");
  out.attr("uri", g.data.uri);
  for (const auto& a : g.data.attributes) out.attr(a.name, a.value);
  xml::write_opaque_tokens_at(out, g.data.preserved, 0);
  if (g.data.payload.table) {
    auto table = dml::write_table(**g.data.payload.table);
    if (!table) return std::unexpected(table.error());
    out.raw_span(*table);
  } else {
    out.raw_span(g.data.payload.xml);
  }
  xml::write_opaque_tokens_from(out, g.data.preserved, 1);
  out.end("a:graphicData");
  xml::write_opaque_tokens_from(out, g.preserved, 1);
  out.end("a:graphic");
  xml::write_opaque_tokens_at(out, frame.preserved, 3);
  if (frame.ext_list) out.raw_span(*frame.ext_list);
  xml::write_opaque_tokens_from(out, frame.preserved, 4);
  out.end("p:graphicFrame");
  return {};
}

Result<std::string> graphic_frame_to_xml(const GraphicFrameShape& frame) {
  std::string buf;
  xml::Writer w(buf);
  if (auto r = write_graphic_frame(w, frame, true); !r) return std::unexpected(r.error());
  return buf;
}

}  // namespace quarn::pml
