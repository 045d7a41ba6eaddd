/*
 * Turns a picture placeholder shape into a p:pic element showing a given image. The shape is first
 * checked for content a picture cannot hold, and its non-visual properties are rewritten under
 * picture names. The new element is then written as text from the shape's own parts plus a blip
 * fill taken from a template picture, and read back into the typed model. A refusal at any step
 * returns an error and leaves the input shape untouched.
 */
#include "pml/picture_placeholder.hh"

#include <algorithm>
#include <array>

#include "dml/fill.hh"
#include "dml/namespaces.hh"
#include "dml/text_writer.hh"
#include "pml/namespaces.hh"
#include "pml/shape_new.hh"
#include "pml/shape_reading.hh"
#include "pml/shape_tree.hh"
#include "xml/attributes.hh"
#include "xml/writer.hh"

namespace quarn::pml {

namespace {

// Empty text passes as well.
bool picture_placeholder_is_xml_space(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// The scope of the placeholder's surroundings: canonical p, a and r, then
// the declarations it carries on p:sp and on its non-visual block.
Result<NamespaceScope> placeholder_scope(const SpShape& sp) {
  NamespaceBindings base = {{"a", std::string(kDrawingMlNs)},
                            {"p", std::string(kPresentationMlNs)},
                            {"r", std::string(kRelationshipsNs)}};
  // The name loses its six-character "xmlns:", so xmlns:x binds x, and a plain xmlns binds the
  // empty prefix.
  for (const auto* list : {&sp.attributes, &sp.non_visual.attributes})
    for (const auto& a : *list)
      if (dml::is_namespace_declaration(a.name))
        base.emplace_back(a.name == "xmlns" ? std::string() : a.name.substr(6), a.value);
  return new_namespace_scope(base);
}

// The text body may hold an empty a:bodyPr, an optional empty a:lstStyle
// and one empty a:p, nothing else: a picture has no place for text.
Result<void> check_text_body_is_empty(std::string_view body, const NamespaceScope& scope) {
  const Error refused = xml::invalid_value_error("picture placeholder text body contains source that a picture cannot retain");
  xml::Reader reader(body);
  // Holds one scope more than the number of open elements; the bottom entry is the surroundings
  // and is never popped in balanced input.
  std::vector<NamespaceScope> scopes{scope};
  // The stage records the last child accepted: 1 after a:bodyPr, 2 after a:lstStyle, 3 after a:p.
  // A body with a:bodyPr and a:p goes 0, 1, 3; a second a:p finds stage 3 and is refused.
  int depth = 0, stage = 0;
  bool root_seen = false;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(Error(ev.error()));
    switch (ev->kind) {
      case xml::EventKind::kEof:
        // Reaching the end is not enough: the paragraph must have been seen, so a body with
        // a:bodyPr alone is refused.
        if (!root_seen || depth != 0 || stage != 3) return std::unexpected(refused);
        return {};
      case xml::EventKind::kText:
        if (!picture_placeholder_is_xml_space(ev->raw)) return std::unexpected(refused);
        break;
      case xml::EventKind::kEnd:
        --depth;
        scopes.pop_back();
        break;
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty: {
        auto s = xml::child_namespace_scope(scopes.back(), ev->tag());
        if (!s) return std::unexpected(s.error());
        auto ns = xml::resolve_element_namespace(*s, ev->name());
        std::string_view local = local_name(ev->name());
        if (depth == 0) {
          if (root_seen || local != "txBody" || !ns ||
              (*ns != kDrawingMlNs && *ns != kPresentationMlNs))
            return std::unexpected(refused);
          root_seen = true;
        } else if (depth == 1) {
          if (!ns || *ns != kDrawingMlNs) return std::unexpected(refused);
          if (local == "bodyPr" && stage == 0) stage = 1;
          else if (local == "lstStyle" && stage == 1) stage = 2;
          else if (local == "p" && (stage == 1 || stage == 2)) stage = 3;
          else return std::unexpected(refused);
        } else {
          // Any element below the children is refused, which is what keeps the properties, the
          // list style and the paragraph empty.
          return std::unexpected(refused);
        }
        auto attrs = xml::collect_attributes(ev->tag());
        if (!attrs) return std::unexpected(attrs.error());
        // Namespace declarations carry no content of their own; any other attribute would be lost
        // with the body.
        for (const auto& a : *attrs)
          if (!dml::is_namespace_declaration(a.name)) return std::unexpected(refused);
        // An empty element has no end event, so opening a level for it would leave depth and
        // scopes out of step.
        if (ev->kind == xml::EventKind::kStart) {
          ++depth;
          scopes.push_back(std::move(*s));
        }
        break;
      }
      default:
        return std::unexpected(refused);
    }
  }
}

// p:cNvSpPr becomes p:cNvPicPr and its a:spLocks a:picLocks, by renaming
// the elements in place; attributes a picture has no place for are refused.
Result<std::string> rewrite_kind_properties(std::string_view raw, const NamespaceScope& scope) {
  // Lock attributes that are kept. Another unprefixed attribute on a:spLocks causes a refusal, and
  // on p:cNvSpPr any unprefixed attribute does.
  static constexpr std::array<std::string_view, 6> kPictureLocks = {
      "noGrp", "noRot", "noSelect", "noMove", "noResize", "noChangeAspect"};
  // One splice into the raw text: the byte position of a qualified name, its old length and its
  // replacement.
  struct Rename {
    std::uint64_t at;
    std::size_t length;
    std::string name;
  };
  std::vector<Rename> renames;
  struct Open {
    NamespaceScope scope;
    // Remembered from the start tag so that the matching end tag is renamed alike.
    std::optional<std::string> new_name;
  };
  // The bottom entry stands for the surroundings, so the depth of a new element is the stack size
  // less one: 0 for the root, 1 for its children.
  std::vector<Open> open{{scope, std::nullopt}};
  xml::Reader reader(raw);
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(Error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) break;
    if (ev->kind == xml::EventKind::kEnd) {
      if (open.back().new_name) {
        std::string_view qname = ev->name();
        std::string name = std::string(xml::name_prefix(qname));
        if (!name.empty()) name += ':';
        name += *open.back().new_name;
        // Skips the two characters that open an end tag; the start tag below skips one. The prefix
        // in use is kept, so p:cNvSpPr becomes p:cNvPicPr.
        renames.push_back({ev->offset + 2, qname.size(), std::move(name)});
      }
      open.pop_back();
      continue;
    }
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) continue;
    auto s = xml::child_namespace_scope(open.back().scope, ev->tag());
    if (!s) return std::unexpected(s.error());
    auto ns = xml::resolve_element_namespace(*s, ev->name());
    std::string_view local = local_name(ev->name());
    std::size_t depth = open.size() - 1;
    std::optional<std::string> new_name;
    bool locks = false;
    if (depth == 0 && ns && *ns == kPresentationMlNs && local == "cNvSpPr") new_name = "cNvPicPr";
    if (depth == 1 && ns && *ns == kDrawingMlNs && local == "spLocks") {
      new_name = "picLocks";
      locks = true;
    }
    if (new_name) {
      if (auto u = xml::check_utf8(ev->raw); !u) return std::unexpected(Error(u.error()));
      auto attrs = xml::collect_attributes(ev->tag());
      if (!attrs) return std::unexpected(attrs.error());
      for (const auto& a : *attrs) {
        // Declarations and prefixed attributes pass through unchanged.
        if (dml::is_namespace_declaration(a.name) || a.name.find(':') != std::string::npos) continue;
        bool allowed = locks && std::find(kPictureLocks.begin(), kPictureLocks.end(), a.name) !=
                                    kPictureLocks.end();
        if (!allowed)
          return std::unexpected(xml::invalid_value_error("picture placeholder has an unrepresentable owned attribute " + a.name));
      }
      std::string name = std::string(xml::name_prefix(ev->name()));
      if (!name.empty()) name += ':';
      name += *new_name;
      renames.push_back({ev->offset + 1, ev->name().size(), std::move(name)});
    }
    if (ev->kind == xml::EventKind::kStart) open.push_back({std::move(*s), std::move(new_name)});
  }
  std::string out(raw);
  // Applied from the back, because each new name is one byte longer than the old and would shift
  // the positions of the splices after it.
  std::sort(renames.begin(), renames.end(), [](const Rename& a, const Rename& b) { return a.at > b.at; });
  for (const auto& r : renames) out.replace(r.at, r.length, r.name);
  return out;
}

}  // namespace

Result<ShapeElement> fill_picture_placeholder(const SpShape& sp, std::string_view image_relationship_id,
                                              const dml::Transform2D& transform) {
  const auto& nv = sp.non_visual;
  if (!nv.placeholder || placeholder_type_of(*nv.placeholder).kind != PlaceholderKind::Picture)
    return std::unexpected(xml::invalid_value_error("fill picture requires a picture placeholder"));
  for (const auto& a : sp.attributes) {
    // The new element binds r to the relationships namespace for its image reference, so a shape
    // that binds r to anything else is refused.
    if (a.name == "xmlns:r" && a.value != kRelationshipsNs)
      return std::unexpected(xml::invalid_value_error("fill picture cannot preserve a foreign root relationship binding"));
    // p:pic has no attributes of its own: useBgFill and the like would be
    // written onto an element that cannot hold them. Declarations and
    // prefixed (extension) attributes travel.
    if (!dml::is_namespace_declaration(a.name) && a.name.find(':') == std::string::npos)
      return std::unexpected(xml::invalid_value_error("picture placeholder has a shape attribute a picture cannot carry: " + a.name));
  }
  auto scope = placeholder_scope(sp);
  if (!scope) return std::unexpected(scope.error());
  if (sp.text_body) {
    // Judged on what the writer emits for the model, read with the bindings
    // it was written for.
    dml::BindingList in_force = bindings_inside_shape(sp.attributes);
    auto body = dml::write_text_body(**sp.text_body, "p:txBody", in_force);
    if (!body) return std::unexpected(dml::text_error_into_parse_error(body.error()));
    NamespaceBindings pairs;
    // The strings are moved out, so this must follow the writing of the body, which uses the same
    // list.
    for (auto& b : in_force) pairs.emplace_back(std::move(b.prefix), std::move(b.uri));
    if (auto r = check_text_body_is_empty(*body, new_namespace_scope(pairs)); !r)
      return std::unexpected(r.error());
  }
  auto kind = rewrite_kind_properties(nv.kind_properties.view(), *scope);
  if (!kind) return std::unexpected(kind.error());
  auto id = find_raw_attribute_value(nv.cnvpr.view());
  if (!id) return std::unexpected(xml::invalid_value_error("placeholder has no shape id"));
  // Only the blip fill and the fallback geometry are taken from the template; the non-visual block
  // is written from the placeholder itself.
  auto tmpl = new_picture_from_template(*id, nv.name.value_or(""), image_relationship_id, transform);
  if (!tmpl) return std::unexpected(tmpl.error());
  if (!tmpl->blip_fill) return std::unexpected(xml::missing_element_error("picture blip fill"));

  std::string text;
  xml::Writer w(text);
  w.start("p:pic");
  w.attr("xmlns:p", kPresentationMlNs);
  w.attr("xmlns:a", kDrawingMlNs);
  w.attr("xmlns:r", kRelationshipsNs);
  w.attr("xmlns:mc", kMarkupCompatibilityNs);
  for (const auto& a : sp.attributes) w.attr(a.name, a.value);
  // Preserved tokens go back by position: 0 before the non-visual block, 1 after it, 2 after the
  // shape properties, and 3 onwards at the end.
  xml::write_opaque_tokens_at(w, sp.preserved, 0);
  if (auto r = write_non_visual_props(w, nv, *kind); !r) return std::unexpected(r.error());
  xml::write_opaque_tokens_at(w, sp.preserved, 1);
  if (auto r = dml::write_blip_fill(w, "p:blipFill", *tmpl->blip_fill); !r)
    return std::unexpected(fill_error_to_invalid_value(r.error()));
  // Works on a copy, so the source shape keeps its own transform. The given transform replaces any
  // the shape had, while geometry set on the shape wins over the template's.
  dml::ShapeProperties props = sp.shape_properties;
  props.xfrm = transform;
  if (!props.geometry) props.geometry = tmpl->shape_properties.geometry;
  if (auto r = dml::write_shape_properties(props, "p:spPr", w); !r)
    return std::unexpected(shape_properties_error_to_invalid_value(r.error()));
  xml::write_opaque_tokens_at(w, sp.preserved, 2);
  if (sp.style)
    if (auto r = write_shape_style(w, **sp.style); !r) return std::unexpected(r.error());
  xml::write_opaque_tokens_from(w, sp.preserved, 3);
  w.end("p:pic");
  // The root declares the namespaces it needs, so the text is read with an empty outer scope.
  // Going through the reader means the result has passed the same checks as any p:pic it accepts.
  auto picture = read_pic_element(text, {});
  if (!picture) return std::unexpected(picture.error());
  return ShapeElement{std::move(*picture)};
}

}  // namespace quarn::pml
