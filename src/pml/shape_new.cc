/*
 * Builds the records for new shapes, text boxes, placeholders, pictures, connectors and groups,
 * and renames existing shapes and groups. Most records are filled in field by field, while a
 * picture is written out as XML and passed through read_pic_element. Shapes and groups hold their
 * name twice, in the raw p:cNvPr and in a typed field, so code that sets one must set the other.
 * Ids come from the caller, and nothing here checks that they are unique.
 */
#include "pml/shape_new.hh"

#include "dml/fill.hh"
#include "dml/geometry_error.hh"
#include "dml/preset_catalogue.hh"
#include "dml/text_reader.hh"
#include "pml/namespaces.hh"
#include "pml/shape_name.hh"
#include "pml/shape_reading.hh"
#include "pml/shape_tree.hh"
#include "xml/attributes.hh"
#include "xml/writer.hh"

namespace quarn::pml {

namespace {

// The geometry is resolved first, so a refused preset returns its error before any property is
// filled in.
Result<dml::ShapeProperties> new_shape_properties(std::string_view preset,
                                                  dml::Transform2D transform, bool no_fill) {
  auto geometry = dml::new_preset_geometry(preset);
  if (!geometry) return std::unexpected(xml::invalid_value_error(dml::fmt_geometry_error(geometry.error())));
  dml::ShapeProperties props;
  props.xfrm = std::move(transform);
  props.geometry = std::move(*geometry);
  // Without no_fill the fill stays at its default; a text box is the one caller that asks for an
  // explicit NoFill.
  if (no_fill) props.fill = dml::NoFill{};
  return props;
}

// The typed text body of a new shape: one empty paragraph.
Result<dml::TextBody> empty_text_body() {
  static constexpr std::string_view kTemplate =
      "<a:txBody xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
      "<a:bodyPr/><a:lstStyle/><a:p/></a:txBody>";
  // The bindings passed are empty, so the template has to declare the a prefix itself.
  auto body = dml::read_text_body(kTemplate, "txBody", {});
  if (!body) return std::unexpected(xml::invalid_value_error(dml::to_string(body.error())));
  return std::move(*body);
}

// Writes the id alone. Callers add the name afterwards through the rename functions, which fill
// the raw and typed copies together.
std::string cnvpr_with_id(std::uint32_t id) {
  std::string out;
  xml::Writer w(out);
  w.start("p:cNvPr");
  w.attr("id", std::to_string(id));
  w.end("p:cNvPr");
  return out;
}

}  // namespace

// The typed name is assigned last, so a refused edit returns before the two copies can differ.
Result<void> set_shape_name(NonVisualProperties& block, std::string_view name) {
  auto renamed = dml::edit_kept_bytes(
      block.cnvpr, [&](std::string& cnvpr) { return rewrite_cnvpr_name(cnvpr, name); });
  if (!renamed) return renamed;
  block.name = std::string(name);
  return {};
}

Result<void> set_group_name(GroupShape& group, std::string_view name) {
  auto& nv = group.non_visual;
  // The index is optional and may be out of range: with three children, an index of 3 is reported
  // as a missing p:cNvPr.
  if (!nv.cnvpr_index || *nv.cnvpr_index >= nv.children.size())
    return std::unexpected(xml::missing_element_error("p:cNvPr"));
  // The rewrite works on a copy, which replaces the child only once it has succeeded.
  std::string cnvpr = nv.children[*nv.cnvpr_index];
  if (auto r = rewrite_cnvpr_name(cnvpr, name); !r) return r;
  nv.children[*nv.cnvpr_index] = std::move(cnvpr);
  nv.name = std::string(name);
  return {};
}

// text_box decides two things: NoFill in the properties and txBox="1" on p:cNvSpPr. Otherwise both
// kinds are built alike.
Result<SpShape> new_shape_from_template(std::uint32_t id, std::string_view name,
                                        std::string_view preset, dml::Transform2D transform,
                                        bool text_box) {
  auto props = new_shape_properties(preset, std::move(transform), text_box);
  if (!props) return std::unexpected(props.error());
  auto body = empty_text_body();
  if (!body) return std::unexpected(body.error());
  SpShape sp;
  sp.shape_properties = std::move(*props);
  sp.text_body = std::move(*body);
  sp.non_visual.cnvpr = dml::KeptBytes(cnvpr_with_id(id));
  sp.non_visual.kind_properties =
      dml::KeptBytes(text_box ? R"(<p:cNvSpPr txBox="1"/>)" : "<p:cNvSpPr/>");
  // This must follow the cnvpr assignment, because renaming rewrites the tag already stored there.
  if (auto r = set_shape_name(sp.non_visual, name); !r) return std::unexpected(r.error());
  return sp;
}

// The shape properties keep their defaults, so no transform or geometry is set here. Id 5 gives
// the name "Placeholder 5" in both the raw and typed copies.
Result<SpShape> new_placeholder_shape(std::uint32_t id, PlaceholderRef placeholder) {
  auto body = empty_text_body();
  if (!body) return std::unexpected(body.error());
  SpShape sp;
  sp.text_body = std::move(*body);
  std::string name = "Placeholder " + std::to_string(id);
  std::string cnvpr;
  xml::Writer w(cnvpr);
  w.start("p:cNvPr");
  w.attr("id", std::to_string(id));
  w.attr("name", name);
  w.end("p:cNvPr");
  sp.non_visual.cnvpr = dml::KeptBytes(std::move(cnvpr));
  sp.non_visual.kind_properties = dml::KeptBytes("<p:cNvSpPr/>");
  sp.non_visual.placeholder = std::move(placeholder);
  sp.non_visual.name = std::move(name);
  return sp;
}

// p:nvPicPr is left open on return, so the caller must end it after p:nvPr. The caller's outer
// element must also bind the p and a prefixes.
void start_new_picture_non_visual(xml::Writer& w, std::uint32_t id, std::string_view name) {
  w.start("p:nvPicPr");
  w.start("p:cNvPr");
  w.attr("id", std::to_string(id));
  w.attr("name", name);
  w.end("p:cNvPr");
  w.start("p:cNvPicPr");
  w.start("a:picLocks");
  w.attr("noChangeAspect", "1");
  w.end("a:picLocks");
  w.end("p:cNvPicPr");
}

Result<PictureShape> new_picture_from_template(std::uint32_t id, std::string_view name,
                                               std::string_view relationship_id,
                                               const dml::Transform2D& transform) {
  auto xfrm = dml::transform_to_xml(transform);
  if (!xfrm) return std::unexpected(xml::invalid_value_error(dml::fmt_transform_error(xfrm.error())));
  std::string text;
  xml::Writer w(text);
  w.start("p:pic");
  // The finished text is read with no inherited bindings, so the root must declare each prefix
  // used below.
  w.attr("xmlns:p", kPresentationMlNs);
  w.attr("xmlns:a", kDrawingMlNs);
  w.attr("xmlns:r", kRelationshipsNs);
  start_new_picture_non_visual(w, id, name);
  w.empty("p:nvPr");
  w.end("p:nvPicPr");
  w.start("p:blipFill");
  w.start("a:blip");
  w.attr("r:embed", relationship_id);
  w.end("a:blip");
  w.start("a:stretch");
  w.empty("a:fillRect");
  w.end("a:stretch");
  w.end("p:blipFill");
  w.start("p:spPr");
  // The transform is already serialised XML, hence the raw write; it has to precede the geometry
  // in p:spPr.
  w.raw_span(*xfrm);
  w.start("a:prstGeom");
  w.attr("prst", "rect");
  w.empty("a:avLst");
  w.end("a:prstGeom");
  w.end("p:spPr");
  w.end("p:pic");
  return read_pic_element(text, {});
}

Result<ConnectorShape> new_connector_shape(std::uint32_t id, std::string_view name,
                                           std::string_view preset, dml::Transform2D transform) {
  auto props = new_shape_properties(preset, std::move(transform), false);
  if (!props) return std::unexpected(props.error());
  ConnectorShape cxn;
  cxn.shape_properties = std::move(*props);
  // A connector keeps these as an attribute list instead of raw bytes, so the name is stored
  // directly without set_shape_name.
  cxn.non_visual.c_nv_pr.attributes = {{"id", std::to_string(id)}, {"name", std::string(name)}};
  cxn.non_visual.c_nv_pr.empty = true;
  cxn.non_visual.nv_pr.empty = true;
  return cxn;
}

GroupShape new_group_shape(std::uint32_t id, std::string_view name) {
  GroupShape g;
  g.non_visual.children = {cnvpr_with_id(id), "<p:cNvGrpSpPr/>", "<p:nvPr/>"};
  // Must be set before the rename below, which finds p:cNvPr through this index; it matches the
  // first entry in children.
  g.non_visual.cnvpr_index = 0;
  g.non_visual.id = id;
  // Names built by the callers are plain text; a refused one leaves the
  // group unnamed rather than failing.
  (void)set_group_name(g, name);
  return g;
}

// The typed id and name repeat what the raw p:cNvPr literal says, so change them together.
GroupShape new_empty_shape_tree() {
  GroupShape g;
  g.non_visual.children = {R"(<p:cNvPr id="1" name=""/>)", "<p:cNvGrpSpPr/>", "<p:nvPr/>"};
  g.non_visual.cnvpr_index = 0;
  g.non_visual.id = 1;
  g.non_visual.name = std::string();
  return g;
}

// Only the first element's tag decides. Nodes before it are skipped, and empty input, a parse
// error or unreadable attributes all give false.
bool fragment_is_text_box(std::string_view xml) {
  xml::Reader reader(xml);
  for (;;) {
    auto ev = reader.next();
    if (!ev || ev->kind == xml::EventKind::kEof) return false;
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) continue;
    auto attrs = xml::collect_attributes(ev->tag());
    if (!attrs) return false;
    // The match is exact: txBox="true" gives true, while "TRUE", "0" or an absent attribute gives
    // false.
    for (const auto& a : *attrs)
      if (a.name == "txBox") return a.value == "1" || a.value == "true";
    return false;
  }
}

}  // namespace quarn::pml
