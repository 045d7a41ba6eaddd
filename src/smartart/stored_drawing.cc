#include "smartart/stored_drawing.hh"

#include <charconv>
#include <cstdint>
#include <optional>

#include "pml/diagram_data.hh"
#include "pml/namespaces.hh"
#include "pml/shape_tree.hh"
#include "xml/attributes.hh"
#include "xml/error.hh"
#include "xml/raw_tag.hh"
#include "xml/tokenizer.hh"

namespace quarn::smartart {

namespace {

bool tag_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether the tag name starting at `name` carries no prefix.
bool unprefixed_tag(std::string_view text, size_t name) {
  if (name >= text.size() || text[name] == '!' || text[name] == '?') return false;
  for (size_t at = name; at < text.size(); ++at) {
    const char c = text[at];
    if (c == ':') return false;
    if (c == '>' || c == '/' || tag_space(c)) return at > name;
  }
  return false;
}

// Every start and end tag under `prefix` renamed to the presentation
// prefix: each "<prefix:" and "</prefix:" of the text, in one pass. An
// empty prefix (the drawing namespace is the default one) renames every
// unprefixed tag.
std::string rename_prefix(std::string_view text, std::string_view prefix) {
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    size_t name = at + 1;
    if (name < text.size() && text[name] == '/') ++name;
    if (prefix.empty()) {
      if (!unprefixed_tag(text, name)) continue;
      out.append(text.substr(copied, name - copied));
      out += "p:";
      copied = name;
      continue;
    }
    if (text.substr(name, prefix.size()) != prefix || name + prefix.size() >= text.size() ||
        text[name + prefix.size()] != ':')
      continue;
    out.append(text.substr(copied, name - copied));
    out += 'p';
    copied = name + prefix.size();
  }
  out.append(text.substr(copied));
  return out;
}

// Drops every `<name …/>` or `<name …>…</name>` (never nested in itself).
std::string drop_elements(std::string text, std::string_view name) {
  size_t at = 0;
  while (const auto span = xml::find_element_span(text, name, at)) {
    text.erase(span->first, span->second - span->first);
    at = span->first;
  }
  return text;
}

// Each relationship attribute (`…:embed`, `…:link`) inside the picture
// fills named `fill` gets the page's id of what it names: the drawing's id
// goes before its value.
std::string rename_fill_relationships(std::string text, std::string_view fill, std::string_view drawing_id) {
  const std::string prefix = pml::drawing_part_relationship_id(drawing_id, "");
  size_t at = 0;
  while (const auto span = xml::find_element_span(text, fill, at)) {
    size_t end = span->second;
    for (std::string_view attribute : {":embed=", ":link="}) {
      for (size_t found = text.find(attribute, span->first); found != std::string::npos && found < end;
           found = text.find(attribute, found + attribute.size())) {
        const size_t quote = found + attribute.size();
        if (quote >= end || (text[quote] != '"' && text[quote] != '\'')) continue;
        text.insert(quote + 1, prefix);
        end += prefix.size();
      }
    }
    at = end;
  }
  return text;
}

// The integer value of attribute `name` on the first tag of `element`; 0
// when it is absent or not a whole number.
int64_t tag_number(std::string_view element, std::string_view name) {
  const auto value = xml::root_attribute_value(element, name);
  if (!value) return 0;
  int64_t n = 0;
  const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), n);
  return error == std::errc() && end == value->data() + value->size() ? n : 0;
}

// The first `<name …>` element of `element` as text, or empty.
std::string_view child_span(std::string_view element, std::string_view name) {
  const auto span = xml::find_element_span(element, name);
  return span ? element.substr(span->first, span->second - span->first) : std::string_view();
}

// A shape with a text rectangle of its own (txXfrm) keeps its outline, and
// its text moves to a box of its own at that rectangle, drawn right after
// it: with the shape's style, which colours the text, and no outline of its
// own to draw. The rectangle's rotation counts from the shape's, so that
// text in a turned shape can stand upright. `prefix` is the drawing namespace's, `a`
// DrawingML's (either may be empty for the default namespace).
std::string split_text_boxes(std::string text, std::string_view prefix, std::string_view drawing_ml_prefix) {
  const std::string d = prefix.empty() ? std::string() : std::string(prefix) + ":";
  const std::string a = drawing_ml_prefix.empty() ? std::string() : std::string(drawing_ml_prefix) + ":";
  size_t at = 0;
  while (const auto span = xml::find_element_span(text, d + "sp", at)) {
    std::string shape = text.substr(span->first, span->second - span->first);
    const auto box = xml::find_element_span(shape, d + "txXfrm");
    const auto body = xml::find_element_span(shape, d + "txBody");
    if (!box || !body || body->second > box->first) {
      at = span->second;
      continue;
    }
    const std::string_view transform(std::string_view(shape).substr(box->first, box->second - box->first));
    const std::string_view off = child_span(transform, a + "off"), ext = child_span(transform, a + "ext");
    int64_t turn = (tag_number(child_span(shape, a + "xfrm"), "rot") + tag_number(transform, "rot")) % 21600000;
    if (turn < 0) turn += 21600000;
    std::string moved = "<" + d + "sp><" + d + "nvSpPr><" + d + "cNvPr id=\"0\" name=\"\"/><" + d +
                        "cNvSpPr txBox=\"1\"/></" + d + "nvSpPr><" + d + "spPr><" + a + "xfrm rot=\"" +
                        std::to_string(turn) + "\"><" + a + "off x=\"" + std::to_string(tag_number(off, "x")) +
                        "\" y=\"" + std::to_string(tag_number(off, "y")) + "\"/><" + a + "ext cx=\"" +
                        std::to_string(tag_number(ext, "cx")) + "\" cy=\"" + std::to_string(tag_number(ext, "cy")) +
                        "\"/></" + a + "xfrm><" + a + "noFill/><" + a + "ln><" + a + "noFill/></" + a + "ln><" + a +
                        "effectLst/></" + d + "spPr>";
    moved += child_span(shape, d + "style");
    moved += std::string_view(shape).substr(body->first, body->second - body->first);
    moved += "</" + d + "sp>";
    shape.erase(box->first, box->second - box->first);
    shape.erase(body->first, body->second - body->first);
    shape += moved;
    text.replace(span->first, span->second - span->first, shape);
    at = span->first + shape.size();
  }
  return text;
}

// The text rectangle has no place in a PresentationML shape. A picture fill
// names a relationship of the drawing part: renamed to the page's id of it
// when the page's id of the drawing is known, else left out.
std::string drop_text_transforms(std::string text, std::string_view drawing_ml_prefix, std::string_view drawing_id) {
  const std::string fill = drawing_ml_prefix.empty() ? "blipFill" : std::string(drawing_ml_prefix) + ":blipFill";
  text = drop_elements(std::move(text), "p:txXfrm");
  if (drawing_id.empty()) return drop_elements(std::move(text), fill);
  return rename_fill_relationships(std::move(text), fill, drawing_id);
}

// A shape's non-visual block needs its application properties.
std::string add_application_properties(std::string text) {
  for (std::string_view block : {"nvSpPr", "nvGrpSpPr", "nvCxnSpPr", "nvPicPr", "nvGraphicFramePr"}) {
    const std::string open = "<p:" + std::string(block) + ">", close = "</p:" + std::string(block) + ">";
    // Built anew rather than inserted into: the text is read once per block.
    std::string out;
    size_t copied = 0;
    size_t at = 0;
    while ((at = text.find(open, at)) != std::string::npos) {
      const size_t end = text.find(close, at);
      if (end == std::string::npos) break;
      if (std::string_view(text).substr(at, end - at).find("<p:nvPr") == std::string_view::npos) {
        if (out.empty()) out.reserve(text.size() + 256);
        out.append(text, copied, end - copied);
        out += "<p:nvPr/>";
        copied = end;
      }
      at = end;
    }
    if (copied == 0) continue;
    out.append(text, copied);
    text = std::move(out);
  }
  return text;
}

xml::OxmlError unreadable(std::string what) { return xml::invalid_value_error(std::move(what)); }

}  // namespace

std::string presentation_tree_text(std::string_view tree, std::string_view prefix,
                                   std::string_view drawing_ml_prefix, std::string_view drawing_id) {
  return add_application_properties(
      drop_text_transforms(rename_prefix(tree, prefix), drawing_ml_prefix, drawing_id));
}

pml::Result<pml::GroupShape> read_stored_drawing(std::string_view bytes, std::string_view drawing_id) {
  auto root = pml::collect_diagram_elements(bytes, "drawing", pml::kDiagramDrawingNs, pml::NamespaceScope{});
  if (!root) return std::unexpected(root.error());
  auto trees = pml::filter_diagram_elements(root->children, root->scope, pml::kDiagramDrawingNs, "spTree");
  if (!trees) return std::unexpected(trees.error());
  if (trees->empty()) return std::unexpected(unreadable("stored SmartArt drawing has no shape tree"));
  // The prefix the drawing namespace is bound to inside the tree, and the one
  // DrawingML is (none for the default namespace): a, unless the part binds
  // it otherwise. The tree's own start tag may declare them, and its
  // declarations go with its children into the group.
  auto tree_element = pml::collect_diagram_elements(trees->front(), "spTree", pml::kDiagramDrawingNs, root->scope);
  if (!tree_element) return std::unexpected(tree_element.error());
  const pml::NamespaceBindings scope = pml::snapshot_namespace_scope(tree_element->scope);
  // The tree's tags carry the drawing namespace's prefix (none when it is
  // the default namespace), whatever else binds it.
  xml::Reader tree_tag(tree_element->root);
  const auto tree_start = tree_tag.next();
  if (!tree_start || !tree_start->is_element()) {
    return std::unexpected(unreadable("stored SmartArt drawing has no shape tree"));
  }
  const std::string prefix(xml::name_prefix(tree_start->name()));
  std::optional<std::string> drawing_ml_prefix;
  for (const auto& [name, uri] : scope) {
    if (uri == pml::kDrawingMlNs && (!drawing_ml_prefix || name == "a")) drawing_ml_prefix = name;
  }
  const std::string dml_prefix = drawing_ml_prefix.value_or("a");
  std::string tree = presentation_tree_text(split_text_boxes(std::string(trees->front()), prefix, dml_prefix), prefix,
                                            dml_prefix, drawing_id);
  // The tree becomes a group that declares what it uses.
  const size_t open_end = tree.find('>');
  const size_t close = tree.rfind("</p:spTree>");
  if (!tree.starts_with("<p:spTree") || open_end == std::string::npos || close == std::string::npos ||
      tree[open_end - 1] == '/') {
    return std::unexpected(unreadable("stored SmartArt drawing has no shape tree"));
  }
  std::string group = "<p:grpSp xmlns:p=\"" + std::string(pml::kPresentationMlNs) + "\"";
  for (const auto& [name, uri] : scope) {
    if (name == "p" || name == prefix) continue;
    group += name.empty() ? " xmlns=\"" : " xmlns:" + name + "=\"";
    group += uri + "\"";
  }
  group += ">";
  group += std::string_view(tree).substr(open_end + 1, close - open_end - 1);
  group += "</p:grpSp>";
  return pml::read_shape_tree_fragment(group);
}

namespace {

// Replaces the value of the `id` attribute in one start tag held as text;
// false when it has none.
bool rewrite_id(std::string& tag, uint32_t id) {
  return xml::root_attribute_value(tag, "id") && xml::set_raw_tag_attribute(tag, "id", std::to_string(id));
}

}  // namespace

bool set_element_shape_id(pml::ShapeElement& element, uint32_t id) {
  const auto rewrite = [id](std::string& tag) { return rewrite_id(tag, id); };
  if (auto* sp = element.sp()) return dml::edit_kept_bytes(sp->non_visual.cnvpr, rewrite);
  if (auto* pic = element.pic()) return dml::edit_kept_bytes(pic->non_visual.cnvpr, rewrite);
  if (auto* cxn = element.cxn()) {
    for (auto& [name, value] : cxn->non_visual.c_nv_pr.attributes) {
      if (name == "id") {
        value = std::to_string(id);
        return true;
      }
    }
    return false;
  }
  if (auto* group = element.group()) {
    auto& nv = group->non_visual;
    if (!nv.cnvpr_index || *nv.cnvpr_index >= nv.children.size()) return false;
    if (!rewrite_id(nv.children[*nv.cnvpr_index], id)) return false;
    nv.id = id;
    return true;
  }
  return false;
}

}  // namespace quarn::smartart
