/*
 * Reads strings off a single shape element, changing nothing in it. Each function asks the element
 * for one kind after another and treats a null answer as "not this kind". Alternative text and
 * title share one lookup, which searches a connector's parsed attributes and, for other kinds, the
 * raw p:cNvPr text.
 */
#include "core/shape_readouts.hh"

#include "dml/table.hh"
#include "dml/text_ops.hh"
#include "pml/shape_tree.hh"
#include "xml/raw_tag.hh"

namespace quarn::core {

Result<std::string> serialize_shape_xml(const pml::ShapeElement& element) {
  // Returned before the writer is called, so alternate content is never written anew and cannot
  // fail here.
  if (const auto* alternate = element.alternate()) return std::string(alternate->bytes());
  auto written = pml::shape_element_to_xml(element);
  if (!written) {
    return std::unexpected(PresentationError::shape_mutation("serialize shape", xml::to_string(written.error())));
  }
  return std::move(*written);
}

std::optional<std::string> shape_plain_text(const pml::ShapeElement& element) {
  if (const auto* sp = element.sp()) {
    if (!sp->text_body) return std::nullopt;
    return dml::paragraphs_plain_text((*sp->text_body)->paragraphs);
  }
  const auto* frame = element.frame();
  if (frame == nullptr) return std::nullopt;
  const auto& payload = frame->graphic.data.payload;
  // A frame holding something other than a table gives none, while a table without rows gives an
  // empty string.
  if (payload.kind != pml::GraphicPayload::Kind::Table || !payload.table) return std::nullopt;
  std::string text;
  const auto& rows = (**payload.table).rows;
  for (size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) text += '\n';
    const auto& cells = rows[r].cells;
    for (size_t c = 0; c < cells.size(); ++c) {
      // The tab is added even when the cell has no text body, so columns keep their places: cells
      // "a", none, "b" give "a\t\tb".
      if (c > 0) text += '\t';
      if (cells[c].text_body) text += dml::paragraphs_plain_text(cells[c].text_body->body().paragraphs);
    }
  }
  return text;
}

std::optional<std::string_view> shape_cnvpr_text(const pml::ShapeElement& element) {
  if (const auto* sp = element.sp()) return sp->non_visual.cnvpr.view();
  if (const auto* pic = element.pic()) return pic->non_visual.cnvpr.view();
  const pml::RawNonVisualProperties* raw = nullptr;
  if (const auto* frame = element.frame()) raw = &frame->non_visual;
  if (const auto* group = element.group()) raw = &group->non_visual;
  // The index is stored apart from the children, so it is checked against their count before use.
  if (raw == nullptr || !raw->cnvpr_index || *raw->cnvpr_index >= raw->children.size()) {
    return std::nullopt;
  }
  // The view does not own its text; use it only while the element lives unchanged.
  return std::string_view(raw->children[*raw->cnvpr_index]);
}

namespace {

std::optional<std::string> cnvpr_attribute(const pml::ShapeElement& element, std::string_view name) {
  // Connectors are handled first because shape_cnvpr_text gives none for them.
  if (const auto* connector = element.cxn()) {
    for (const auto& pair : connector->non_visual.c_nv_pr.attributes) {
      if (pair.name == name) return pair.value;
    }
    return std::nullopt;
  }
  const std::optional<std::string_view> cnvpr = shape_cnvpr_text(element);
  if (!cnvpr) return std::nullopt;
  return xml::root_attribute_value(*cnvpr, name);
}

}  // namespace

std::optional<std::string> read_shape_alt_text(const pml::ShapeElement& element) {
  return cnvpr_attribute(element, "descr");
}

std::optional<std::string> read_shape_alt_title(const pml::ShapeElement& element) {
  return cnvpr_attribute(element, "title");
}

}  // namespace quarn::core
