// Cell text bodies: reading them under the cell's bindings, and the bodies
// grid edits give the cells they make.
#include "dml/table.hh"
#include "dml/table_grid.hh"
#include "dml/table_reading.hh"
#include "dml/text_reader.hh"

namespace quarn::dml {

using namespace table_detail;

xml::Result<CellTextBody> read_cell_text_body(std::string_view xml,
                                              const NamespaceBindings& bindings) {
  BindingList list;
  for (const auto& [prefix, uri] : bindings) set_binding(list, prefix, uri);
  auto body = read_text_body(xml, "txBody", list);
  if (!body) return std::unexpected(invalid("invalid a:tc/a:txBody: " + to_string(body.error())));
  return CellTextBody::from_model(std::move(*body));
}

CellTextBody new_text_body() {
  // Bodies are never changed in place, so every new cell can share one.
  static const CellTextBody kEmpty = [] {
    TextBody body;
    body.paragraphs.emplace_back();
    return CellTextBody::from_model(std::move(body));
  }();
  return kEmpty;
}

xml::Result<CellTextBody> empty_text_body_like(const CellTextBody& like) {
  const TextBody& from = like.body();
  TextBody body;
  body.body_properties = from.body_properties;
  body.body_properties_source = from.body_properties_source;
  body.list_style = from.list_style;
  body.element_name = from.element_name;
  // The container's own attributes: declarations the copied formatting may use.
  body.attribute_texts = from.attribute_texts;
  TextParagraph paragraph;
  if (!from.paragraphs.empty()) {
    const TextParagraph& first = from.paragraphs.front();
    paragraph.properties = first.properties;
    paragraph.element_name = first.element_name;
    paragraph.attribute_texts = first.attribute_texts;
    const TextRun* run = nullptr;
    for (const TextRunElement& element : first.run_elements) {
      if ((run = std::get_if<TextRun>(&element)) != nullptr) break;
    }
    paragraph.end_paragraph_properties = run ? run->properties : first.end_paragraph_properties;
    if (paragraph.end_paragraph_properties) {
      paragraph.end_paragraph_properties->hlink_click.reset();
      paragraph.end_paragraph_properties->hlink_mouse_over.reset();
    }
  }
  body.paragraphs.push_back(std::move(paragraph));
  return CellTextBody::from_model(std::move(body));
}

}  // namespace quarn::dml
