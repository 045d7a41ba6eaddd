// Writing shape-tree records back as PresentationML. Kept attributes,
// tokens and raw children go back where they were read; tokens recorded
// past an element's last slot are written at its end rather than dropped.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "dml/effect.hh"
#include "dml/fill.hh"
#include "dml/namespaces.hh"
#include "dml/text_writer.hh"
#include "dml/transform.hh"
#include "pml/limits.hh"
#include "pml/namespaces.hh"
#include "pml/shape_reading.hh"
#include "pml/shape_tree.hh"

namespace quarn::pml {

namespace {

// The bytes of a tree's last write that a new write of the same root may
// copy, and the spans this write records.
struct ShapeTreeReuse {
  std::string_view previous_bytes;
  const WrittenShapeSpans* previous = nullptr;
  WrittenShapeSpans* made = nullptr;
  std::size_t cursor = 0;  // where the last hit was: edits mostly keep the order

  // Copies the last write's bytes of `record` to `out`, with the spans of
  // the members inside them; false when the last write did not list it.
  bool copy(xml::Writer& out, const void* record) {
    if (record == nullptr || previous == nullptr) return false;
    const auto& children = previous->children;
    for (std::size_t n = 0; n < children.size(); ++n) {
      const std::size_t i = (cursor + n) % children.size();
      if (children[i].record != record) continue;
      cursor = i + 1;
      const WrittenShapeSpans::Child& whole = children[i];
      // A group's members are listed just before it, each inside its span.
      std::size_t first = i;
      while (first > 0 && children[first - 1].begin >= whole.begin &&
             children[first - 1].begin + children[first - 1].size <= whole.begin + whole.size) {
        --first;
      }
      const std::size_t at = out.buffer().size();
      for (std::size_t k = first; k < i; ++k) {
        made->children.push_back({children[k].record, at + (children[k].begin - whole.begin), children[k].size});
      }
      carry_text_bodies(whole.begin, whole.size, at);
      out.raw_span(previous_bytes.substr(whole.begin, whole.size));
      return true;
    }
    return false;
  }

  // Lists the last write's text bodies inside its bytes from `begin`, `size`
  // long, as copied to `at`.
  void carry_text_bodies(std::size_t begin, std::size_t size, std::size_t at) {
    const auto& bodies = previous->text_bodies;
    auto it = std::ranges::lower_bound(bodies, begin, {}, &WrittenShapeSpans::TextBody::begin);
    for (; it != bodies.end() && it->begin + it->size <= begin + size; ++it) {
      made->text_bodies.push_back({it->record, at + (it->begin - begin), it->size, it->in_force, it->in_shape});
    }
  }

  // Copies the last write's bytes of text body `body`, written inside a
  // shape with `in_force`, to `out`; false when the last write did not list
  // it so.
  bool copy_text_body(xml::Writer& out, const dml::TextBody& body, const dml::BindingList& in_force) {
    if (previous == nullptr) return false;
    const auto& bodies = previous->text_bodies;
    for (std::size_t n = 0; n < bodies.size(); ++n) {
      const std::size_t i = (body_cursor + n) % bodies.size();
      if (bodies[i].record != &body || !bodies[i].in_force || *bodies[i].in_force != in_force) continue;
      std::string_view bytes = previous_bytes.substr(bodies[i].begin, bodies[i].size);
      if (bodies[i].in_shape) {
        auto found = only_child_named(bytes, body.element_name);
        if (!found) continue;
        bytes = *found;
      }
      body_cursor = i + 1;
      out.raw_span(bytes);
      return true;
    }
    return false;
  }

  // The bytes of the one child named `name` of the element `element` holds;
  // nothing when it has none or more, or does not read.
  static std::optional<std::string_view> only_child_named(std::string_view element, std::string_view name) {
    xml::Reader r(element);
    std::optional<std::string_view> found;
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t open_at = kNone;
    for (;;) {
      auto ev = r.next();
      if (!ev) return std::nullopt;
      switch (ev->kind) {
        case xml::EventKind::kEof: return found;
        case xml::EventKind::kStart:
          if (r.depth() == 2 && ev->name() == name) {
            if (found) return std::nullopt;
            open_at = ev->offset;
          }
          break;
        case xml::EventKind::kEmpty:
          if (r.depth() == 1 && ev->name() == name) {
            if (found) return std::nullopt;
            found = element.substr(ev->offset, ev->raw.size());
          }
          break;
        case xml::EventKind::kEnd:
          if (open_at != kNone && r.depth() == 1) {
            found = element.substr(open_at, r.offset() - open_at);
            open_at = kNone;
          }
          break;
        default: break;
      }
    }
  }
  std::size_t body_cursor = 0;
};

Result<void> write_sp_at(xml::Writer& out, const SpShape& sp, bool declare_namespaces, ShapeTreeReuse* reuse);

Result<void> write_group_at(xml::Writer& out, GroupRootKind kind, const GroupShape& group,
                            bool declare_namespaces, std::uint32_t depth,
                            ShapeTreeReuse* reuse = nullptr);

Result<void> write_child(xml::Writer& out, const ShapeElement& element, bool declare_namespaces,
                         std::uint32_t container_depth, ShapeTreeReuse* reuse = nullptr) {
  switch (element.kind()) {
    case ShapeElement::Kind::Sp: return write_sp_at(out, *element.sp(), declare_namespaces, reuse);
    case ShapeElement::Kind::Pic: return write_pic_shape(out, *element.pic(), declare_namespaces);
    case ShapeElement::Kind::GraphicFrame:
      return write_graphic_frame(out, *element.frame(), declare_namespaces);
    case ShapeElement::Kind::Group:
      return write_group_at(out, GroupRootKind::GrpSp, *element.group(), declare_namespaces,
                            container_depth + 1);
    case ShapeElement::Kind::CxnSp: return write_connector(out, *element.cxn(), declare_namespaces);
    case ShapeElement::Kind::AlternateContent:
      out.raw_span(element.alternate()->bytes());
      return {};
  }
  return {};
}

Result<void> write_group_at(xml::Writer& out, GroupRootKind kind, const GroupShape& group,
                            bool declare_namespaces, std::uint32_t depth, ShapeTreeReuse* reuse) {
  // Recursion follows the records' nesting, which the reader and every edit
  // keep within kMaxShapeNesting; refuse deeper records all the same.
  if (depth > kMaxShapeNesting) return std::unexpected(shape_nesting_error(depth));
  std::string_view name = kind == GroupRootKind::SpTree ? "p:spTree" : "p:grpSp";
  out.start(name);
  if (declare_namespaces) write_fixed_declarations(out, group.attributes);
  for (const auto& a : group.attributes) out.attr(a.name, a.value);
  // The records inside carry the declarations in force where they were
  // read, the root's among them: written once, here.
  std::vector<std::pair<std::string_view, std::string_view>> declared;
  if (declare_namespaces) {
    // The fixed prefixes first, as write_fixed_declarations binds them; an
    // r of the root's own comes with its attributes.
    declared = {{"xmlns:p", kPresentationMlNs}, {"xmlns:a", kDrawingMlNs}, {"xmlns:mc", kMarkupCompatibilityNs}};
    const bool own_r = std::ranges::any_of(group.attributes, [](const auto& a) { return a.name == "xmlns:r"; });
    if (!own_r) declared.emplace_back("xmlns:r", kRelationshipsNs);
    for (const auto& a : group.attributes) {
      if (dml::is_namespace_declaration(a.name)) declared.emplace_back(a.name, a.value);
    }
    out.declared_inside(&declared);
  }
  // Not left pointing at the list should the write fail part way.
  struct Forget {
    xml::Writer& out;
    bool armed;
    ~Forget() {
      if (armed) out.declared_inside(nullptr);
    }
  } forget{out, !declared.empty()};
  for (const auto& c : group.before_non_visual) out.raw_span(c);
  out.start("p:nvGrpSpPr");
  for (const auto& a : group.non_visual.attributes) out.attr(a.name, a.value);
  for (const auto& c : group.non_visual.children) out.raw_span(c);
  out.end("p:nvGrpSpPr");
  for (const auto& c : group.before_group_properties) out.raw_span(c);
  const auto& gp = group.group_properties;
  out.start("p:grpSpPr");
  for (const auto& a : gp.attributes) out.attr(a.name, a.value);
  if (gp.xfrm)
    if (auto r = dml::write_transform2d(out, *gp.xfrm, "a:xfrm"); !r)
      return std::unexpected(xml::invalid_value_error(dml::fmt_transform_error(r.error())));
  for (const auto& c : gp.preserved)
    if (!c.after_effects) out.raw_span(c.xml);
  if (gp.effects)
    if (auto r = dml::write_effect_list(out, *gp.effects); !r)
      return std::unexpected(xml::invalid_value_error(dml::fmt_effect_error(r.error())));
  for (const auto& c : gp.preserved)
    if (c.after_effects) out.raw_span(c.xml);
  out.end("p:grpSpPr");
  for (std::size_t i = 0; i < group.children.size(); ++i) {
    xml::write_opaque_tokens_at(out, group.preserved, i);
    if (reuse == nullptr) {
      if (auto r = write_child(out, group.children[i], false, depth); !r) return r;
      continue;
    }
    // A child's bytes depend on its record alone: the start tag open before
    // it is closed first, so that its span holds the child and nothing else.
    out.raw_span({});
    const std::size_t begin = out.buffer().size();
    const void* record = group.children[i].shared_record();
    if (reuse->copy(out, record)) {
      ++reuse->made->copied;
    } else if (const GroupShape* inner = group.children[i].group()) {
      // A group written again copies the members it shares with the last
      // write, as the root does: one member moved in a large group writes
      // that member alone.
      ++reuse->made->written;
      if (auto r = write_group_at(out, GroupRootKind::GrpSp, *inner, false, depth + 1, reuse); !r) return r;
    } else {
      ++reuse->made->written;
      if (auto r = write_child(out, group.children[i], false, depth, reuse); !r) return r;
    }
    reuse->made->children.push_back({record, begin, out.buffer().size() - begin});
  }
  xml::write_opaque_tokens_from(out, group.preserved, group.children.size());
  out.end(name);
  return {};
}

template <class F>
Result<std::string> to_fragment(F&& write) {
  std::string buf;
  xml::Writer w(buf);
  if (auto r = write(w); !r) return std::unexpected(r.error());
  return buf;
}

}  // namespace

void write_placeholder_ref(xml::Writer& out, const PlaceholderRef& ref) {
  out.start("p:ph");
  if (ref.ph_type) out.attr("type", placeholder_type_token(*ref.ph_type));
  if (ref.idx) out.attr("idx", std::to_string(*ref.idx));
  for (const auto& a : ref.attributes) out.attr(a.name, a.value);
  for (const auto& c : ref.children) out.raw_span(c);
  out.end("p:ph");
}

Result<void> write_non_visual_props(xml::Writer& out, const NonVisualProperties& nv,
                                    std::optional<std::string_view> kind_properties) {
  std::string_view name = kind_properties ? "p:nvPicPr" : "p:nvSpPr";
  out.start(name);
  for (const auto& a : nv.attributes) out.attr(a.name, a.value);
  xml::write_opaque_tokens_at(out, nv.preserved, 0);
  out.raw_span(nv.cnvpr.view());
  xml::write_opaque_tokens_at(out, nv.preserved, 1);
  out.raw_span(kind_properties ? *kind_properties : nv.kind_properties.view());
  xml::write_opaque_tokens_at(out, nv.preserved, 2);
  out.start("p:nvPr");
  for (const auto& a : nv.app_attributes) out.attr(a.name, a.value);
  xml::write_opaque_tokens_at(out, nv.app_preserved, 0);
  if (nv.placeholder) write_placeholder_ref(out, *nv.placeholder);
  xml::write_opaque_tokens_from(out, nv.app_preserved, 1);
  out.end("p:nvPr");
  xml::write_opaque_tokens_from(out, nv.preserved, 3);
  out.end(name);
  return {};
}

namespace {

// The shape's text body, copied from the last write when it wrote this body
// with the same declarations in force, written otherwise; listed in the
// spans of the write when there is one.
Result<void> write_sp_text_body(xml::Writer& out, const SpShape& sp, ShapeTreeReuse* reuse) {
  dml::BindingList in_force = bindings_inside_shape(sp.attributes);
  const dml::TextBody& body = **sp.text_body;
  // Closes the shape's start tag if it is still open, so that the span
  // holds the body alone.
  if (reuse != nullptr) out.raw_span({});
  const std::size_t begin = out.buffer().size();
  if (reuse != nullptr && reuse->copy_text_body(out, body, in_force)) {
    ++reuse->made->text_bodies_copied;
  } else if (auto r = dml::write_named_text_body(body, out, "p:txBody", in_force); !r) {
    return std::unexpected(dml::text_error_into_parse_error(r.error()));
  }
  if (reuse != nullptr && sp.text_body->shares()) {
    reuse->made->text_bodies.push_back({&body, begin, out.buffer().size() - begin,
                                         std::make_shared<const dml::BindingList>(std::move(in_force))});
  }
  return {};
}

Result<void> write_sp_at(xml::Writer& out, const SpShape& sp, bool declare_namespaces, ShapeTreeReuse* reuse) {
  out.start("p:sp");
  if (declare_namespaces) write_fixed_declarations(out, sp.attributes);
  for (const auto& a : sp.attributes) out.attr(a.name, a.value);
  xml::write_opaque_tokens_at(out, sp.preserved, 0);
  if (auto r = write_non_visual_props(out, sp.non_visual); !r) return r;
  xml::write_opaque_tokens_at(out, sp.preserved, 1);
  if (auto r = dml::write_shape_properties(sp.shape_properties, "p:spPr", out); !r)
    return std::unexpected(shape_properties_error_to_invalid_value(r.error()));
  xml::write_opaque_tokens_at(out, sp.preserved, 2);
  if (sp.style)
    if (auto r = write_shape_style(out, **sp.style); !r) return r;
  xml::write_opaque_tokens_at(out, sp.preserved, 3);
  if (sp.text_body)
    if (auto r = write_sp_text_body(out, sp, reuse); !r) return r;
  xml::write_opaque_tokens_from(out, sp.preserved, 4);
  out.end("p:sp");
  return {};
}

}  // namespace

Result<void> write_sp_shape(xml::Writer& out, const SpShape& sp, bool declare_namespaces) {
  return write_sp_at(out, sp, declare_namespaces, nullptr);
}

Result<void> write_pic_shape(xml::Writer& out, const PictureShape& pic, bool declare_namespaces) {
  out.start("p:pic");
  if (declare_namespaces) write_fixed_declarations(out, pic.attributes);
  for (const auto& a : pic.attributes) out.attr(a.name, a.value);
  xml::write_opaque_tokens_at(out, pic.preserved, 0);
  if (auto r = write_non_visual_props(out, pic.non_visual, pic.non_visual.kind_properties.view()); !r)
    return r;
  xml::write_opaque_tokens_at(out, pic.preserved, 1);
  if (pic.blip_fill)
    if (auto r = dml::write_blip_fill(out, "p:blipFill", *pic.blip_fill); !r)
      return std::unexpected(fill_error_to_invalid_value(r.error()));
  xml::write_opaque_tokens_at(out, pic.preserved, 2);
  if (auto r = dml::write_shape_properties(pic.shape_properties, "p:spPr", out); !r)
    return std::unexpected(shape_properties_error_to_invalid_value(r.error()));
  xml::write_opaque_tokens_from(out, pic.preserved, 3);
  out.end("p:pic");
  return {};
}

Result<void> write_shape_element(xml::Writer& out, const ShapeElement& element,
                                 bool declare_namespaces) {
  return write_child(out, element, declare_namespaces, 0);
}

Result<void> write_group_shape(xml::Writer& out, GroupRootKind kind, const GroupShape& group,
                               bool declare_namespaces) {
  return write_group_at(out, kind, group, declare_namespaces, kind == GroupRootKind::SpTree ? 0 : 1);
}

Result<void> write_shape_tree_reusing(xml::Writer& out, const GroupShape& root,
                                      std::string_view previous_bytes,
                                      const WrittenShapeSpans* previous, WrittenShapeSpans& made) {
  made.children.clear();
  made.children.reserve(root.children.size());
  made.written = 0;
  made.copied = 0;
  ShapeTreeReuse reuse{previous_bytes, previous, &made};
  return write_group_at(out, GroupRootKind::SpTree, root, true, 0, &reuse);
}

Result<std::string> shape_to_xml(const SpShape& shape) {
  return to_fragment([&](xml::Writer& w) { return write_sp_shape(w, shape, true); });
}

Result<std::string> picture_to_xml(const PictureShape& picture) {
  return to_fragment([&](xml::Writer& w) { return write_pic_shape(w, picture, true); });
}

Result<std::string> group_to_xml(const GroupShape& group) {
  auto depth = check_shape_tree_depth(group.children);
  if (!depth) return std::unexpected(depth.error());
  if (*depth + 1 > kMaxShapeNesting) return std::unexpected(shape_nesting_error(*depth + 1));
  return to_fragment(
      [&](xml::Writer& w) { return write_group_shape(w, GroupRootKind::GrpSp, group, true); });
}

Result<std::string> shape_tree_to_xml(const GroupShape& root) {
  if (auto depth = check_shape_tree_depth(root.children); !depth)
    return std::unexpected(depth.error());
  return to_fragment(
      [&](xml::Writer& w) { return write_group_shape(w, GroupRootKind::SpTree, root, true); });
}

Result<std::string> shape_element_to_xml(const ShapeElement& element) {
  if (const auto* g = element.group()) return group_to_xml(*g);
  return to_fragment([&](xml::Writer& w) { return write_shape_element(w, element, true); });
}

}  // namespace quarn::pml
