// `p:sp` with its non-visual block, `p:nvPr` and the placeholder `p:ph`.
#include <string>

#include "dml/namespaces.hh"
#include "dml/shape_properties_reading.hh"
#include "dml/shape_record_memo.hh"
#include "dml/text_reader.hh"
#include "dml/text_record_memo.hh"
#include "pml/namespaces.hh"
#include "pml/shape_readers.hh"
#include "pml/shape_reading.hh"
#include "pml/shape_reading_live.hh"
#include "pml/shape_tree.hh"
#include "xml/attributes.hh"

namespace quarn::pml {

namespace {

std::string_view reason_text(xml::ParseIntError e) {
  switch (e) {
    case xml::ParseIntError::kEmpty: return "cannot parse integer from empty string";
    case xml::ParseIntError::kPosOverflow: return "number too large to fit in target type";
    default: return "invalid digit found in string";
  }
}

// The placeholder reference whose start tag `root` the walker's reader just
// returned, in force `scope` (the bindings at p:ph, its own declarations
// included), read through its end tag when it has content.
Result<PlaceholderRef> read_placeholder_ref_in(ChildWalker& walk, const xml::Event& root,
                                               const NamespaceScope& scope, BindingsMemo& memo) {
  PlaceholderRef ref;
  if (root.kind == xml::EventKind::kStart) {
    for (;;) {
      auto node = walk.next("closing p:ph");
      if (!node) return std::unexpected(node.error());
      if (node->kind == ChildNode::Kind::End) break;
      if (node->kind == ChildNode::Kind::Element) ref.children.push_back(std::move(node->xml));
    }
  }
  auto attrs = xml::collect_attributes(root.tag());
  if (!attrs) return std::unexpected(walk.rebased(attrs.error()));
  for (auto& a : *attrs) {
    if (a.name == "type") {
      ref.ph_type = placeholder_type_from_token(a.value);
    } else if (a.name == "idx") {
      auto v = xml::parse_integer<std::uint32_t>(a.value);
      if (!v)
        return std::unexpected(
            xml::invalid_value_error("invalid p:ph@idx " + a.value + ": " + std::string(reason_text(v.error()))));
      ref.idx = *v;
    } else if (!dml::is_namespace_declaration(a.name)) {
      ref.attributes.push_back(std::move(a));
    }
  }
  auto with_decls = collect_root_attributes(root.tag(), kFixedPrefixesPARMc, memo.bindings(scope));
  if (!with_decls) return std::unexpected(walk.rebased(with_decls.error()));
  // Only the added declarations: the tag's own ones are not placeholder values.
  for (auto& a : *with_decls) {
    if (!dml::is_namespace_declaration(a.name)) continue;
    bool present = false;
    for (const auto& b : ref.attributes) present = present || b.name == a.name;
    if (!present) ref.attributes.push_back(std::move(a));
  }
  return ref;
}

// node.is(kPresentationMlNs, name), the local name asked first: it is short
// and tells most children apart, where the namespace is a long URI shared by
// most of them.
bool is_presentation_child(const ChildNode& node, std::string_view name) {
  return node.kind == ChildNode::Kind::Element && node.local == name && node.ns &&
         *node.ns == kPresentationMlNs;
}

bool opens_nv_pr(const ChildNode& node) { return is_presentation_child(node, "nvPr"); }
bool opens_ph(const ChildNode& node) { return is_presentation_child(node, "ph"); }
thread_local bool capture_text_bodies = false;

// A text body with content, read on from the shape's reader unless the old
// road is switched on.
bool opens_text_body(const ChildNode& node) {
  return !capture_text_bodies && node.event.kind == xml::EventKind::kStart &&
         is_presentation_child(node, "txBody");
}

// The non-visual block, non-empty shape properties (an empty one is kept
// written again, as its capture was) and a text body read on.
bool opens_sp_child(const ChildNode& node) {
  return is_presentation_child(node, "nvSpPr") ||
         (is_presentation_child(node, "spPr") && node.event.kind == xml::EventKind::kStart) ||
         opens_text_body(node);
}

// The bytes of the element whose start tag `start` the walker's reader
// returned, read on through its end tag from wherever a reader of it
// stopped (`depth`: the reader's depth just after the start tag): what its
// capture would have been, and the capture's fault where reading on meets
// one.
Result<std::string_view> rest_of_element(ChildWalker& walk, const xml::Event& start,
                                         std::size_t depth) {
  xml::Reader& reader = walk.reader();
  while (reader.depth() >= depth) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(walk.rebased(Error(ev.error())));
    if (ev->kind == xml::EventKind::kEof) break;
  }
  return xml::consumed_element(reader, start);
}

Result<AppNonVisual> read_nv_pr_in(ChildWalker& walk, const xml::Event& root, BindingsMemo& memo);

// p:nvSpPr, its start tag `root` just returned by the walker's reader.
Result<NonVisualProperties> read_nv_sp_pr_in(ChildWalker& walk, const xml::Event& root,
                                             BindingsMemo& memo) {
  if (root.kind == xml::EventKind::kEmpty)
    return std::unexpected(xml::missing_element_error("p:nvSpPr requires p:cNvPr, p:cNvSpPr, and p:nvPr"));
  NonVisualProperties nv;
  auto attrs = xml::collect_opaque_attributes(root.tag(), kFixedPrefixesPARMc);
  if (!attrs) return std::unexpected(walk.rebased(attrs.error()));
  nv.attributes = std::move(*attrs);
  int phase = 0;
  for (;;) {
    auto node = walk.next("closing p:nvSpPr", opens_nv_pr);
    if (!node) return std::unexpected(node.error());
    if (node->kind == ChildNode::Kind::End) break;
    if (node->kind != ChildNode::Kind::Element) continue;
    bool cnvpr = is_presentation_child(*node, "cNvPr");
    bool kind = is_presentation_child(*node, "cNvSpPr");
    bool nvpr = is_presentation_child(*node, "nvPr");
    if (cnvpr) {
      auto name = read_cnvpr_name(node->event.tag());
      if (!name) return std::unexpected(walk.rebased(name.error()));
      nv.name = std::move(*name);
    }
    if (!cnvpr && !kind && !nvpr) {
      push_opaque_token(nv.preserved, phase, std::move(node->xml));
      continue;
    }
    if (auto c = check_fixed_prefixes_bound(node->scope, kFixedPrefixesPAMc); !c)
      return std::unexpected(c.error());
    int want = cnvpr ? 0 : kind ? 1 : 2;
    if (phase != want)
      return std::unexpected(
          xml::invalid_value_error("p:nvSpPr children must be p:cNvPr, p:cNvSpPr, and p:nvPr in order"));
    if (cnvpr) {
      nv.cnvpr = std::move(node->xml).kept();
    } else if (kind) {
      nv.kind_properties = std::move(node->xml).kept();
    } else {
      ChildWalker inner(walk.reader(), node->scope, node->event.offset);
      auto app = read_nv_pr_in(inner, node->event, memo);
      if (!app) return std::unexpected(app.error());
      nv.app_attributes = std::move(app->attributes);
      nv.app_preserved = std::move(app->preserved);
      nv.placeholder = std::move(app->placeholder);
    }
    phase = want + 1;
  }
  if (phase < 3) return std::unexpected(xml::missing_element_error("p:nvPr"));
  return nv;
}

}  // namespace

namespace {

// p:nvPr, its start tag `root` just returned by the walker's reader.
Result<AppNonVisual> read_nv_pr_in(ChildWalker& walk, const xml::Event& root, BindingsMemo& memo) {
  AppNonVisual app;
  auto attrs = xml::collect_opaque_attributes(root.tag(), kFixedPrefixesPARMc);
  if (!attrs) return std::unexpected(walk.rebased(attrs.error()));
  app.attributes = std::move(*attrs);
  if (root.kind == xml::EventKind::kEmpty) return app;
  for (;;) {
    auto node = walk.next("closing p:nvPr", opens_ph);
    if (!node) return std::unexpected(node.error());
    if (node->kind == ChildNode::Kind::End) break;
    if (node->kind != ChildNode::Kind::Element) continue;
    if (is_presentation_child(*node, "ph")) {
      if (app.placeholder) {
        if (auto c = check_fixed_prefixes_bound(node->scope, kFixedPrefixesPAMc); !c)
          return std::unexpected(c.error());
        return std::unexpected(xml::invalid_value_error("duplicate p:ph"));
      }
      // Read where it stands, empty or not: the bindings at p:ph (its own
      // declarations included) are those it would be read again in alone.
      if (auto c = check_fixed_prefixes_bound(node->scope, kFixedPrefixesPAMc); !c)
        return std::unexpected(c.error());
      ChildWalker inner(walk.reader(), node->scope, node->event.offset);
      auto ph = read_placeholder_ref_in(inner, node->event, node->scope, memo);
      if (!ph) return std::unexpected(ph.error());
      app.placeholder = std::move(*ph);
      continue;
    }
    push_opaque_token(app.preserved, app.placeholder ? 1 : 0, std::move(node->xml));
  }
  return app;
}

}  // namespace

Result<AppNonVisual> read_nv_pr(std::string_view xml, const NamespaceScope& scope) {
  xml::Reader reader(xml);
  auto root = read_root_element(reader, scope);
  if (!root) return std::unexpected(root.error());
  if (!*root) return std::unexpected(xml::missing_element_error("p:nvPr"));
  ChildWalker walk(reader, (*root)->scope, 0);
  BindingsMemo memo;
  return read_nv_pr_in(walk, (*root)->event, memo);
}

namespace {

// The content of a p:sp whose start tag `root` the walker's reader just
// returned (a start tag, checked to be p:sp).
// `inherited`: the bindings the kept attributes declare from; none for the
// bindings in force at the p:sp itself.
Result<SpShape> read_sp_content(ChildWalker& walk, const xml::Event& root,
                                const NamespaceBindings* inherited, BindingsMemo& memo) {
  if (auto c = check_fixed_prefixes_bound(walk.root_scope(), kFixedPrefixesPAMc); !c)
    return std::unexpected(c.error());
  SpShape sp;
  bool have_nv = false, have_sppr = false;
  int phase = 0;
  for (;;) {
    auto node = walk.next("closing p:sp", opens_sp_child);
    if (!node) return std::unexpected(node.error());
    if (node->kind == ChildNode::Kind::End) break;
    if (node->kind != ChildNode::Kind::Element) continue;
    bool pml = node->ns && *node->ns == kPresentationMlNs;
    std::string_view local = node->local;
    if (pml && local == "nvSpPr") {
      if (auto c = check_fixed_prefixes_bound(node->scope, kFixedPrefixesPAMc); !c)
        return std::unexpected(c.error());
      if (phase != 0 || have_nv)
        return std::unexpected(xml::invalid_value_error("p:nvSpPr must be the first modelled p:sp child"));
      ChildWalker inner(walk.reader(), node->scope, node->event.offset);
      auto nv = read_nv_sp_pr_in(inner, node->event, memo);
      if (!nv) return std::unexpected(nv.error());
      sp.non_visual = std::move(*nv);
      have_nv = true;
      phase = 1;
    } else if (pml && local == "spPr") {
      if (auto c = check_fixed_prefixes_bound(node->scope, kFixedPrefixesPAMc); !c)
        return std::unexpected(c.error());
      if (phase != 1 || have_sppr)
        return std::unexpected(xml::invalid_value_error("p:spPr must immediately follow p:nvSpPr"));
      auto props = node->event.kind == xml::EventKind::kStart
                       ? dml::read_shape_properties_in(walk.reader(), node->event,
                                                       memo.bindings(node->scope))
                       : dml::read_shape_properties(node->xml, memo.bindings(node->scope));
      if (!props) return std::unexpected(shape_properties_error_to_invalid_value(props.error()));
      sp.shape_properties = std::move(*props);
      have_sppr = true;
      phase = 2;
    } else if (pml && local == "style") {
      if (auto c = check_fixed_prefixes_bound(node->scope, kFixedPrefixesPAMc); !c)
        return std::unexpected(c.error());
      if (phase != 2 || sp.style)
        return std::unexpected(xml::invalid_value_error("p:style must follow p:spPr and precede p:txBody"));
      // A style repeated in the same bindings shares the record read first.
      const std::string_view style_bytes = node->xml.view();
      const NamespaceBindings bindings = snapshot_namespace_scope(walk.root_scope());
      if (auto kept = dml::shape_records::find_other<ShapeStyle>(style_bytes, bindings)) {
        sp.style = Boxed<ShapeStyle>::shared(std::move(kept));
      } else {
        auto style = read_shape_style(style_bytes, walk.root_scope());
        if (!style) return std::unexpected(style.error());
        sp.style = Boxed<ShapeStyle>::shared(
            dml::shape_records::keep_other(style_bytes, bindings, std::move(*style)));
      }
      phase = 3;
    } else if (pml && local == "txBody") {
      // An open body is read on from this reader; where that road gives up,
      // or a check fails first, the rest of it is read as its capture would
      // have been, so the capture's fault still comes first.
      const bool open = opens_text_body(*node);
      const std::size_t depth = walk.reader().depth();
      auto captured = [&]() -> Result<std::string_view> {
        if (!open) return node->xml.view();
        return rest_of_element(walk, node->event, depth);
      };
      const auto refuse = [&](Error fault) -> Result<SpShape> {
        if (auto bytes = captured(); !bytes) return std::unexpected(bytes.error());
        return std::unexpected(std::move(fault));
      };
      if ((phase != 2 && phase != 3) || sp.text_body)
        return refuse(xml::invalid_value_error("p:txBody must follow p:spPr and optional p:style"));
      if (auto c = check_fixed_prefixes_bound(node->scope, kFixedPrefixesPAMc); !c)
        return refuse(c.error());
      const dml::BindingList& bindings = memo.text_bindings(node->scope);
      auto on = open ? dml::read_text_body_on_once(walk.reader(), node->event, "txBody", bindings)
                     : std::nullopt;
      if (on) {
        sp.text_body = Boxed<dml::TextBody>::shared(std::move(*on));
      } else {
        auto bytes = captured();
        if (!bytes) return std::unexpected(bytes.error());
        auto body = dml::read_text_body(*bytes, "txBody", bindings);
        if (!body) return std::unexpected(xml::invalid_value_error(dml::to_string(body.error())));
        sp.text_body = std::move(*body);
      }
      phase = 4;
    } else if (pml && local == "extLst") {
      if (phase < 2 || phase > 4)
        return std::unexpected(xml::invalid_value_error("p:extLst must be the final p:sp child"));
      push_opaque_token(sp.preserved, 4, std::move(node->xml));
      phase = 5;
    } else {
      push_opaque_token(sp.preserved, phase, std::move(node->xml));
    }
  }
  if (!have_nv) return std::unexpected(xml::missing_element_error("p:nvSpPr"));
  if (!have_sppr) return std::unexpected(xml::missing_element_error("p:spPr"));
  auto attrs = collect_root_attributes(root.tag(), kFixedPrefixesPARMc,
                                       inherited ? *inherited : memo.bindings(walk.root_scope()));
  if (!attrs) return std::unexpected(walk.rebased(attrs.error()));
  sp.attributes = std::move(*attrs);
  return sp;
}

}  // namespace

Result<SpShape> read_sp_element(std::string_view xml, const NamespaceBindings& inherited) {
  xml::Reader reader(xml);
  auto root = read_root_element(reader, new_namespace_scope(inherited));
  if (!root) return std::unexpected(root.error());
  if (!*root) return std::unexpected(xml::missing_element_error("p:sp"));
  const xml::Event& start = (*root)->event;
  if (start.kind == xml::EventKind::kEmpty)
    return std::unexpected(xml::missing_element_error(xml::lossy_utf8(start.name()) + " requires p:nvSpPr and p:spPr"));
  if (!(*root)->is(kPresentationMlNs, "sp"))
    return std::unexpected(xml::unexpected_element_error(start.name()));
  ChildWalker walk(reader, (*root)->scope, 0);
  BindingsMemo memo;
  return read_sp_content(walk, start, &inherited, memo);
}

CaptureTextBodiesWhileAlive::CaptureTextBodiesWhileAlive() : ThreadSwitch(capture_text_bodies) {}

Result<Boxed<SpShape>> read_sp_in(xml::Reader& reader, const xml::Event& start,
                                  const NamespaceScope& scope, BindingsMemo& memo) {
  namespace tr = dml::text_reading;
  namespace sr = dml::shape_records;
  if (!tr::record_memo_in_use()) {
    auto read = read_element_in(reader, start, scope, memo, read_sp_content);
    if (!read) return std::unexpected(read.error());
    return Boxed<SpShape>(std::move(*read));
  }
  // Layouts repeat whole shapes byte for byte (the date, footer and number
  // placeholders of each): a repeat in the same bindings, at the same depth,
  // shares the record read first instead of being read and held again.
  const dml::TextElementScope in_force = dml::scope_from_bindings(memo.text_bindings(scope));
  const std::uint64_t context = tr::record_context(reader, tr::RecordRoad::kInPlace);
  const void* const kind = sr::record_kind<SpShape>();
  if (const auto ahead = tr::element_bytes_ahead(reader, start)) {
    if (const auto* kept = tr::find_other_record(kind, *ahead, in_force, context)) {
      if (auto consumed = tr::consume_element(reader, start, *ahead); !consumed) {
        return std::unexpected(xml::invalid_value_error(dml::to_string(consumed.error())));
      }
      return Boxed<SpShape>::shared(static_cast<const sr::RecordOf<SpShape>*>(kept)->box);
    }
  }
  auto read = read_element_in(reader, start, scope, memo, read_sp_content);
  if (!read) return std::unexpected(read.error());
  auto box = dml::OptionalBox<SpShape>::shared(std::move(*read));
  const std::string_view bytes =
      start.kind == xml::EventKind::kEmpty ? start.raw : xml::consumed_element(reader, start);
  const auto* kept = tr::keep_other_record(kind, bytes, in_force, context,
                                           std::make_unique<sr::RecordOf<SpShape>>(box));
  return Boxed<SpShape>::shared(kept != nullptr ? static_cast<const sr::RecordOf<SpShape>*>(kept)->box
                                                : std::move(box));
}

}  // namespace quarn::pml
