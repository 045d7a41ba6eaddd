/*
 * Finds pictures for ActiveX controls and OLE objects and puts them into a copy of the slide's
 * shape tree. Legacy VML is scanned as plain text: the slide's relationships lead to its drawings,
 * the wanted shape's style gives the box, and its imagedata gives the picture id. The result is
 * written as p:pic markup and read back through the ordinary shape reader, so both sources of
 * pictures end as the same model objects. Controls become extra children at the end of the tree,
 * while OLE pictures go inside the existing frame. The tree passed in is never changed.
 */
#include "core/control_previews.hh"

#include <charconv>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "opc/part_name.hh"
#include "opc/relationships.hh"
#include "pml/diagram_data.hh"
#include "pml/namespaces.hh"
#include "pml/shape_id.hh"
#include "pml/shape_tree.hh"
#include "scene/units.hh"
#include "xml/raw_tag.hh"
#include "xml/writer.hh"

namespace quarn::core {

namespace {

constexpr std::string_view kRelationshipsNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A length of a VML style in points: pt, in, cm, mm, pc, px (at 96 per inch)
// or emu; a bare number is in pixels.
// `text` without the white space around it: a style may be broken over
// lines.
std::string_view trimmed(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// The number is read up to the first character that cannot belong to it, and whatever follows has
// to be exactly one known unit in lower case. So "2in" gives 144 points and "300px" gives 225,
// while "auto", "50%" and "2 in" (the unit would be " in") give nothing.
std::optional<double> vml_length(std::string_view value) {
  value = trimmed(value);
  double number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // from_chars also accepts "inf" and "nan", which must not reach the rounding to EMU later on.
  if (error != std::errc{} || !std::isfinite(number)) return std::nullopt;
  const std::string_view unit(end, value.data() + value.size() - end);
  if (unit == "pt") return number;
  if (unit == "in") return number * 72;
  if (unit == "cm") return number * 72 / 2.54;
  if (unit == "mm") return number * 72 / 25.4;
  if (unit == "pc") return number * 12;
  if (unit == "px" || unit.empty()) return number * 0.75;
  if (unit == "emu") return number / scene::kEmuPerPoint;
  return std::nullopt;
}

// The value of the attribute `name` in one start tag held as text, whatever
// its quotes; VML is not always well-formed XML, so no reader is used.
std::optional<std::string_view> loose_attribute(std::string_view tag, std::string_view name) {
  for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
    // White space must stand before the name, or a search for "id" would stop inside "o:spid".
    if (at == 0 || (tag[at - 1] != ' ' && tag[at - 1] != '\t' && tag[at - 1] != '\n' && tag[at - 1] != '\r'))
      continue;
    size_t p = at + name.size();
    while (p < tag.size() && tag[p] == ' ') ++p;
    // A longer name that merely begins with the wanted one has no equals sign here, so the search
    // goes on.
    if (p >= tag.size() || tag[p] != '=') continue;
    ++p;
    while (p < tag.size() && tag[p] == ' ') ++p;
    if (p >= tag.size() || (tag[p] != '"' && tag[p] != '\'')) continue;
    // The value ends at the same kind of quote that opened it, so the other kind may occur inside.
    const size_t close = tag.find(tag[p], p + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return tag.substr(p + 1, close - p - 1);
  }
  return std::nullopt;
}

struct LegacyPreview {
  VmlBox box;
  std::string embed;  // the page's id of the picture
};

// The picture of the VML shape named `wanted` (its o:spid, or its id when it
// has none), in one of the slide's VML drawings.
std::optional<LegacyPreview> legacy_preview(const opc::OpcPackage& package, std::string_view slide_part,
                                            std::string_view wanted) {
  // Drawings are tried in relationship order, and the first shape with the wanted name decides the
  // result. If that shape lacks a usable box or image, the answer is none and later drawings are
  // not searched.
  const opc::RelationshipSet* rels = opc::part_relationships(package, slide_part);
  if (rels == nullptr) return std::nullopt;
  for (const opc::Relationship& rel : rels->relationships) {
    if (rel.rel_type != pml::kVmlDrawingRelationship || opc::relationship_is_external(rel)) continue;
    const auto bytes = opc::part_bytes(package, opc::resolve_relationship_target(slide_part, rel.target));
    if (!bytes) continue;
    const std::string_view vml = *bytes;
    // This text also begins a v:shapetype tag, which the name comparison below passes over unless
    // its id is the wanted one.
    for (size_t at = vml.find("<v:shape"); at != std::string_view::npos; at = vml.find("<v:shape", at + 1)) {
      const size_t tag_end = vml.find('>', at);
      if (tag_end == std::string_view::npos) break;
      const std::string_view tag = vml.substr(at, tag_end + 1 - at);
      const auto spid = loose_attribute(tag, "o:spid");
      // An o:spid hides the id even when only the id would match. A tag with neither compares as
      // an empty optional, which equals no name.
      if ((spid ? spid : loose_attribute(tag, "id")) != wanted) continue;
      const auto style = loose_attribute(tag, "style");
      const auto box = style ? vml_style_box(*style) : std::nullopt;
      // A self-closed shape ends at its own tag, which leaves a body without an image and so no
      // preview. Looking for the end tag instead would run into the next shape and take its
      // picture.
      const size_t end = tag[tag.size() - 2] == '/' ? tag_end : vml.find("</v:shape>", tag_end);
      if (!box || end == std::string_view::npos) return std::nullopt;
      const std::string_view body = vml.substr(tag_end, end - tag_end);
      const size_t image = body.find("<v:imagedata");
      if (image == std::string_view::npos) return std::nullopt;
      // The search is cut at the end of the imagedata tag, so an o:relid on a later element is not
      // taken.
      const auto relid = loose_attribute(body.substr(image, body.find('>', image) - image), "o:relid");
      if (!relid || relid->empty()) return std::nullopt;
      // The o:relid is an id among the drawing's relationships, not the slide's, so it is combined
      // with the id of the relationship that led to the drawing.
      return LegacyPreview{*box, pml::drawing_part_relationship_id(rel.id, *relid)};
    }
  }
  return std::nullopt;
}

std::string preview_picture_xml(uint32_t id, std::string_view name, const LegacyPreview& preview) {
  // Offsets and extents are whole EMU in the markup, so points are scaled and rounded: at 12700
  // EMU per point, 292.25pt becomes 3711575.
  auto emu = [](double points) { return std::to_string(std::llround(points * scene::kEmuPerPoint)); };
  std::string out = "<p:pic><p:nvPicPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"";
  // The name comes decoded from an attribute and may hold quotes or ampersands, so it is escaped
  // again.
  xml::append_escaped_attr(out, name);
  out += "\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=\"" + preview.embed +
         "\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr><a:xfrm><a:off x=\"" +
         emu(preview.box.left) + "\" y=\"" + emu(preview.box.top) + "\"/><a:ext cx=\"" + emu(preview.box.width) +
         "\" cy=\"" + emu(preview.box.height) + "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>"
         "</p:spPr></p:pic>";
  return out;
}

// The shapes of `pictures` (p:pic elements) read as a tree fragment.
std::optional<std::vector<pml::ShapeElement>> read_pictures(std::string_view pictures) {
  // The pictures use the prefixes p, a and r without declaring them, so a throwaway group supplies
  // the declarations. Only its children are returned, and its id 0 never enters a slide.
  const std::string group = "<p:grpSp xmlns:p=\"" + std::string(pml::kPresentationMlNs) + "\" xmlns:a=\"" +
                            std::string(pml::kDrawingMlNs) + "\" xmlns:r=\"" + std::string(kRelationshipsNs) +
                            "\"><p:nvGrpSpPr><p:cNvPr id=\"0\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
                            "<p:grpSpPr/>" + std::string(pictures) + "</p:grpSp>";
  auto read = pml::read_shape_tree_fragment(group);
  if (!read) return std::nullopt;
  return std::move(read->children);
}

// Whether a shape of `shapes`, at any depth, is an OLE object that keeps no
// picture of its own but names a legacy shape.
bool wants_ole_preview(const std::vector<pml::ShapeElement>& shapes) {
  // Mirrors the tests give_ole_previews makes before it looks for a picture, so that a tree or
  // group without a candidate need not be copied or opened for writing. It stops at the first
  // candidate.
  for (const pml::ShapeElement& shape : shapes) {
    if (const pml::GroupShape* group = shape.group()) {
      if (wants_ole_preview(group->children)) return true;
    } else if (const pml::GraphicFrameShape* frame = shape.frame()) {
      const pml::GraphicPayload& payload = frame->graphic.data.payload;
      if (payload.kind == pml::GraphicPayload::Kind::Ole && !payload.fallback_picture &&
          xml::root_attribute_value(payload.xml, "spid")) {
        return true;
      }
    }
  }
  return false;
}

void give_ole_previews(const opc::OpcPackage& package, std::string_view slide_part,
                       std::vector<pml::ShapeElement>& shapes) {
  for (pml::ShapeElement& shape : shapes) {
    // Inspection goes through the const accessor, and the mutable one is called only where a
    // picture may be stored.
    if (const pml::GroupShape* group = std::as_const(shape).group()) {
      if (wants_ole_preview(group->children)) {
        give_ole_previews(package, slide_part, shape.group()->children);
      }
      continue;
    }
    const pml::GraphicFrameShape* frame = std::as_const(shape).frame();
    if (frame == nullptr) continue;
    const pml::GraphicPayload& payload = frame->graphic.data.payload;
    if (payload.kind != pml::GraphicPayload::Kind::Ole || payload.fallback_picture) continue;
    const auto spid = xml::root_attribute_value(payload.xml, "spid");
    if (!spid) continue;
    // An OLE object's spid is already the full shape name, unlike a control's, so it is passed on
    // as it is.
    const auto preview = legacy_preview(package, slide_part, *spid);
    if (!preview) continue;
    // The id 1 and the empty name are fixed because this picture lives inside the frame's payload
    // and is not a shape of the tree.
    auto picture = read_pictures(preview_picture_xml(1, "", *preview));
    if (!picture || picture->size() != 1) continue;
    shape.frame()->graphic.data.payload.fallback_picture = std::move(picture->front());
  }
}

}  // namespace

// Items are split at semicolons and the last one for a side wins, with left and margin-left
// sharing one slot. A later value that cannot be read clears an earlier good one. For example
// "left:10pt;top:1in;width:2in;height:300px" gives 10, 72, 144 and 225 points.
std::optional<VmlBox> vml_style_box(std::string_view style) {
  std::optional<double> left, top, width, height;
  while (!style.empty()) {
    const size_t semi = style.find(';');
    std::string_view item = style.substr(0, semi);
    style = semi == std::string_view::npos ? std::string_view() : style.substr(semi + 1);
    const size_t colon = item.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = trimmed(item.substr(0, colon));
    const std::string_view value = item.substr(colon + 1);
    if (key == "left" || key == "margin-left") left = vml_length(value);
    else if (key == "top" || key == "margin-top") top = vml_length(value);
    else if (key == "width") width = vml_length(value);
    else if (key == "height") height = vml_length(value);
  }
  // Offsets may be negative or zero, but a box without a positive width and height is refused, as
  // nothing could be drawn in it.
  if (!left || !top || !width || !height || !(*width > 0) || !(*height > 0)) return std::nullopt;
  return VmlBox{*left, *top, *width, *height};
}

std::shared_ptr<const pml::GroupShape> add_control_previews(const opc::OpcPackage& package,
                                                            const scene::PageSource& source,
                                                            const std::shared_ptr<const pml::GroupShape>& tree) {
  if (!tree || !source.page) return tree;
  std::string controls;
  // The controls list is not modelled as shapes; it survives among the page's opaque tokens, whose
  // text is gathered here.
  for (const xml::OpaqueToken& token : source.page->common.opaque) {
    if (token.xml.starts_with("<p:controls")) controls += token.xml;
  }
  if (controls.empty()) return tree;
  // A control an alternative branch repeats for older readers is drawn once,
  // from the branch that holds its picture.
  while (auto fallback = xml::find_element_span(controls, "mc:Fallback", 0)) {
    // Erasing shifts everything after it, so each search starts again from the beginning.
    controls.erase(fallback->first, fallback->second - fallback->first);
  }
  pml::UsedShapeIds used = pml::collect_used_shape_ids(*tree);
  std::string pictures;
  size_t from = 0;
  while (const auto span = xml::find_element_span(controls, "p:control", from)) {
    // Moved on before any of the exits below, since a control that is skipped would otherwise be
    // found again without end.
    from = span->second;
    const std::string_view control = std::string_view(controls).substr(span->first, span->second - span->first);
    if (auto picture = xml::find_element_span(control, "p:pic", 0)) {
      pictures += control.substr(picture->first, picture->second - picture->first);
      continue;
    }
    const auto spid = xml::root_attribute_value(control, "spid");
    if (!spid) continue;
    // A control gives only the number of its legacy shape: spid "1026" means the VML shape
    // "_x0000_s1026".
    const auto preview = legacy_preview(package, source.part_name, "_x0000_s" + std::string(*spid));
    if (!preview) continue;
    const auto id = pml::draw_shape_id(used);
    // With no id to be had, the pictures gathered so far are still drawn.
    if (!id) break;
    pictures += preview_picture_xml(*id, xml::root_attribute_value(control, "name").value_or(""), *preview);
  }
  if (pictures.empty()) return tree;
  auto read = read_pictures(pictures);
  // The pictures are read as one fragment, so a failed read leaves out all of them and the slide
  // keeps its plain tree.
  if (!read) return tree;
  // The tree is shared and const, so the pictures are added to a copy that other holders never
  // see.
  auto copy = std::make_shared<pml::GroupShape>(*tree);
  for (pml::ShapeElement& picture : *read) copy->children.push_back(std::move(picture));
  return copy;
}

std::shared_ptr<const pml::GroupShape> add_ole_previews(const opc::OpcPackage& package,
                                                        const scene::PageSource& source,
                                                        const std::shared_ptr<const pml::GroupShape>& tree) {
  if (!tree || !wants_ole_preview(tree->children)) return tree;
  auto copy = std::make_shared<pml::GroupShape>(*tree);
  give_ole_previews(package, source.part_name, copy->children);
  return copy;
}

}  // namespace quarn::core
