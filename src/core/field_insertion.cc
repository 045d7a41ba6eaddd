/*
 * Appends a text field to one paragraph of a slide shape or table cell, working on a copy of the
 * presentation that is committed as the last step. The new id is minted against the ids already in
 * use, then an index path is followed through the copy's shape tree to the owner of the text.
 * Errors return early, so a refused edit leaves only the copy altered.
 */
#include "core/field_insertion.hh"

#include "core/build.hh"
#include "core/field_ids.hh"
#include "dml/table.hh"
#include "pml/shape_element.hh"

namespace quarn::core {
namespace {

constexpr const char* kFieldInsertionOperation = "Paragraph.add_field";

PresentationError field_insertion_refused(const char* reason) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidSlideMutation, kFieldInsertionOperation, reason);
}

// The element the path reaches through groups, or null.
pml::ShapeElement* walk(pml::GroupShape& tree, const IndexPath& path) {
  if (path.empty()) return nullptr;
  std::vector<pml::ShapeElement>* shapes = &tree.children;
  pml::ShapeElement* element = nullptr;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] >= shapes->size()) return nullptr;
    element = &(*shapes)[path[i]];
    // The last index may land on an element of any kind, but each one before it must name a group:
    // path {2, 0} takes the third top-level shape, fails unless it is a group, then takes that
    // group's first child.
    if (i + 1 == path.size()) break;
    pml::GroupShape* group = element->group();
    if (group == nullptr) return nullptr;
    shapes = &group->children;
  }
  return element;
}

// The table of a graphic frame, when it holds one.
dml::TableModel* frame_table(pml::ShapeElement& element) {
  pml::GraphicFrameShape* frame = element.frame();
  if (frame == nullptr || !frame->graphic.data.payload.table) return nullptr;
  return &**frame->graphic.data.payload.table;
}

}  // namespace

// The empty run makes room at the end of run_elements, and the field then overwrites it there.
void append_field_to_paragraph(dml::TextParagraph& paragraph, dml::TextField field) {
  (void)dml::append_text_run(paragraph, "");
  paragraph.run_elements.back() = dml::BoxedField(std::move(field));
}

PresentationError paragraph_index_absent_error() { return field_insertion_refused("paragraph index is absent"); }

Result<std::string> add_field_core(Presentation& p, uint64_t slide, const IndexPath& path,
                                   std::optional<std::pair<uint64_t, uint64_t>> cell,
                                   uint64_t paragraph, std::string_view type,
                                   std::optional<std::string_view> text) {
  if (slide >= p.slides->size()) {
    return std::unexpected(PresentationError(error_fields::UnknownSlideIndex{slide, p.slides->size()}));
  }
  auto ids = collect_field_ids(p);
  if (!ids) return std::unexpected(std::move(ids.error()));
  auto field = insert_field(type, text, *ids);
  if (!field) return std::unexpected(std::move(field.error()));
  // Copied after the ids were read from `p`, so those ids hold for the copy too.
  Presentation clone = p;
  ShapeTreeSession trees(clone);
  auto tree = trees.tree({PartOwnerType::kSlide, slide});
  if (!tree) return std::unexpected(std::move(tree.error()));
  pml::ShapeElement* element = walk(**tree, path);
  if (element == nullptr) return std::unexpected(field_insertion_refused("text owner path is absent"));

  dml::TextBody* body = nullptr;
  std::optional<dml::TextBody> cell_body;
  dml::TableCell* table_cell = nullptr;
  // A shape given with a cell, a table given without one and a cell out of range all leave `body`
  // null and share one refusal below.
  if (pml::SpShape* sp = element->sp(); sp && !cell) {
    if (sp->text_body) body = &**sp->text_body;
  } else if (dml::TableModel* table = frame_table(*element); table && cell) {
    if (cell->first < table->rows.size() && cell->second < table->rows[cell->first].cells.size()) {
      table_cell = &table->rows[cell->first].cells[cell->second];
      if (table_cell->text_body) {
        cell_body = table_cell->text_body->body();
        body = &*cell_body;
      }
    }
  }
  if (body == nullptr) return std::unexpected(field_insertion_refused("owner has no text body"));
  if (paragraph >= body->paragraphs.size()) return std::unexpected(paragraph_index_absent_error());
  dml::TextParagraph& target = body->paragraphs[paragraph];
  // Read before the append, while back() is still the old last element; the field takes its
  // properties only if that is a text run.
  if (!target.run_elements.empty()) {
    if (const auto* run = std::get_if<dml::TextRun>(&target.run_elements.back())) {
      field->properties = run->properties;
    }
  }
  const std::string id = field->id;
  append_field_to_paragraph(target, std::move(*field));
  // The cell's paragraphs were edited in the local `cell_body`, so without this write the field
  // would be lost.
  if (table_cell) table_cell->text_body = dml::CellTextBody::from_model(std::move(*cell_body));
  trees.mark_changed({PartOwnerType::kSlide, slide});
  if (auto stored = trees.store(); !stored) return std::unexpected(std::move(stored.error()));
  if (auto done = commit_staged_edit(p, std::move(clone)); !done) return std::unexpected(std::move(done.error()));
  return id;
}

}  // namespace quarn::core
