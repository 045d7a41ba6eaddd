// Writing fit results into the package of one fit run, one owner at a
// time, and committing the edited package into the presentation.
#include <utility>
#include <variant>

#include "core/build.hh"
#include "core/fit_services.hh"
#include "core/open.hh"
#include "core/package_relations.hh"
#include "core/signature_inventory.hh"
#include "dml/text_ops.hh"
#include "opc/content_types.hh"
#include "pml/slide_part_shape_tree.hh"
#include "pml/slide_reader.hh"
#include "pml/slide_writer.hh"

namespace quarn::core {

namespace {

// The prefix cut from a content type to leave the kind of part, such as `slide+xml`.
constexpr std::string_view kFitApplyPml = "application/vnd.openxmlformats-officedocument.presentationml.";

// Applies `change` to the owner's text body; false when it has none. A
// cell's body is shared and never changed in place: the cell gets a changed
// copy.
template <class Change>
bool change_owner_body(pml::ShapeElement& element, const OwnerCell& cell, Change&& change) {
  if (!cell.is_cell) {
    pml::SpShape* sp = element.sp();
    if (!sp || !sp->text_body) return false;
    change(**sp->text_body);
    return true;
  }
  pml::GraphicFrameShape* frame = element.frame();
  if (!frame || !frame->graphic.data.payload.table) return false;
  dml::TableModel& table = **frame->graphic.data.payload.table;
  // The row is tested before it is indexed, so a stale cell position gives false instead of a read
  // past the table.
  if (cell.row >= table.rows.size() || cell.column >= table.rows[cell.row].cells.size()) return false;
  auto& body = table.rows[cell.row].cells[cell.column].text_body;
  if (!body) return false;
  dml::TextBody copy = body->body();
  change(copy);
  body = dml::CellTextBody::from_model(std::move(copy));
  return true;
}

// `sz` is in hundredths of a point, so 18 points are stored as 1800. The largest `size`, 65535,
// gives 6553500, which fits the 32-bit value. Without a family the fonts stay as they are.
void set_run_size_and_family(uint16_t size, const std::optional<std::string>& family,
                             dml::TextCharacterProperties& properties) {
  properties.sz = int32_t(size) * 100;
  if (!family) return;
  // Latin, East Asian and complex script text each have their own font slot, so the family goes
  // into all three. A slot that is already filled changes only its typeface and keeps its other
  // attributes.
  for (auto* slot : {&properties.latin, &properties.ea, &properties.cs}) {
    if (*slot) {
      (*slot)->typeface = *family;
    } else {
      dml::TextFont font;
      font.typeface = *family;
      *slot = std::move(font);
    }
  }
}

// Makes empty properties when there are none. The reference points into `box` and holds only while
// the box keeps that value.
dml::TextCharacterProperties& created(dml::OptionalBox<dml::TextCharacterProperties>& box) {
  if (!box) box.emplace();
  return *box;
}

Result<void> edit_owner_for_fit(pml::ShapeElement& element, const AutofitUpdate& owner,
                                const FitEdit& edit) {
  // A resize writes only the shape's geometry and leaves its text body alone. Table cells have no
  // transform of their own, so they are refused.
  if (edit.kind == FitEdit::Kind::Resize) {
    pml::SpShape* sp = element.sp();
    if (sp == nullptr || owner.cell.is_cell) {
      return std::unexpected(autofit_diagnostic(owner, "resize owner is not a shape"));
    }
    auto& xfrm = sp->shape_properties.xfrm;
    // A shape without a transform gets one here. On an existing transform only offset and extent
    // are replaced, so its other values stay.
    if (!xfrm) xfrm = dml::Transform2D{};
    xfrm->off = dml::Point2D{edit.bounds.x, edit.bounds.y};
    xfrm->ext = dml::Size2D{edit.bounds.cx, edit.bounds.cy};
    return {};
  }
  const auto change = [&](dml::TextBody& body) {
    // Here the runs keep their written sizes; only the scale and the spacing reduction are
    // recorded, as text.
    if (edit.kind == FitEdit::Kind::AutofitValues) {
      body.body_properties.autofit = dml::NormalAutofit{std::to_string(edit.pair.font_scale),
                                                        std::to_string(edit.pair.line_spacing_reduction)};
      return;
    }
    // The chosen size is written into the text itself, so autofit is turned off; otherwise the
    // text could be scaled a second time. Square wrapping keeps the lines within the shape's
    // width.
    body.body_properties.autofit = dml::NoAutofit{};
    body.body_properties.wrap = dml::TextWrap::kSquare;
    // The size goes to the paragraph's defaults, to its end mark and to the run elements. The end
    // mark matters for a paragraph without runs, whose height would otherwise still follow the old
    // size.
    for (dml::TextParagraph& paragraph : body.paragraphs) {
      dml::TextParagraphProperties& properties = dml::paragraph_properties_mut(paragraph);
      set_run_size_and_family(edit.point_size, edit.family, created(properties.defRPr));
      set_run_size_and_family(edit.point_size, edit.family, created(paragraph.end_paragraph_properties));
      for (dml::TextRunElement& run : paragraph.run_elements) {
        if (auto* r = std::get_if<dml::TextRun>(&run)) {
          set_run_size_and_family(edit.point_size, edit.family, created(r->properties));
        } else if (auto* b = std::get_if<dml::TextLineBreak>(&run)) {
          set_run_size_and_family(edit.point_size, edit.family, created(b->properties));
        } else if (auto* f = std::get_if<dml::BoxedField>(&run)) {
          set_run_size_and_family(edit.point_size, edit.family, created((*f)->properties));
        }
      }
    }
  };
  // False covers an element without text, a frame without a table, a cell position outside the
  // table and a cell without a body.
  if (!change_owner_body(element, owner.cell, change)) {
    return std::unexpected(autofit_diagnostic(owner, "text owner disappeared"));
  }
  return {};
}

// The element the path leads to, groups entered.
pml::ShapeElement* follow_path(pml::GroupShape& tree, const std::vector<uint64_t>& path) {
  // For the path {2, 0} the first round picks the third root element, and the second round needs
  // that to be a group and picks its first child. `at` is set in the first round, so it can be
  // followed from the second round on. An empty path returns null.
  std::vector<pml::ShapeElement>* level = &tree.children;
  pml::ShapeElement* at = nullptr;
  for (size_t i = 0; i < path.size(); ++i) {
    if (i > 0) {
      pml::GroupShape* group = at->group();
      if (group == nullptr) return nullptr;
      level = &group->children;
    }
    if (path[i] >= level->size()) return nullptr;
    at = &(*level)[path[i]];
  }
  return at;
}

// Parses the part, edits one element of its shape tree and writes the part again. Success with an
// empty optional means that the edit changed nothing, which callers must tell apart from an error.
template <class Part, class Parse, class Write>
Result<std::optional<std::string>> edit_part(const pml::SharedBytes& bytes, const AutofitUpdate& owner,
                                             const FitEdit& edit, Parse parse, Write write) {
  auto part_error = [&](const auto& error) { return autofit_diagnostic(owner, xml::to_string(error)); };
  Result<Part> parsed = [&]() -> Result<Part> {
    auto p = parse(bytes);
    if (!p) return std::unexpected(part_error(p.error()));
    return std::move(*p);
  }();
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  auto tree = pml::read_shape_tree(parsed->common);
  if (!tree) return std::unexpected(part_error(tree.error()));
  pml::ShapeElement* element = owner.child_path.empty() ? nullptr : follow_path(*tree, owner.child_path);
  if (element == nullptr) return std::unexpected(autofit_diagnostic(owner, "owner path disappeared"));
  // A full copy taken before the edit, so an edit that yields equal values is noticed and the part
  // is not written again.
  const pml::ShapeElement before = *element;
  if (auto edited = edit_owner_for_fit(*element, owner, edit); !edited) {
    return std::unexpected(std::move(edited.error()));
  }
  if (*element == before) return std::optional<std::string>();
  // The shapes the fit left alone keep the bytes they were read from.
  if (auto stored = pml::store_edited_shape_tree(parsed->common, std::move(*tree)); !stored) {
    return std::unexpected(part_error(stored.error()));
  }
  auto written = write(*parsed);
  if (!written) return std::unexpected(part_error(written.error()));
  return std::optional<std::string>(std::move(*written));
}

}  // namespace

// Returns true only when the part's bytes were replaced. The package is changed in one place, at
// the end, so an error leaves it as it was.
Result<bool> apply_fit_update(opc::OpcPackage& package, const AutofitUpdate& owner, const FitEdit& edit) {
  opc::SharedBytes buffer = opc::part_buffer(package, owner.owner_part);
  if (!buffer) return std::unexpected(PresentationError::missing_part(owner.owner_part));
  const pml::SharedBytes bytes(buffer, 0, buffer->size());
  const auto type = opc::content_type_of(package.content_types, owner.owner_part);
  // A part without a content type, or with one outside this family, gets an empty kind and ends in
  // the unsupported branch.
  const std::string_view kind =
      type && type->starts_with(kFitApplyPml) ? type->substr(kFitApplyPml.size()) : std::string_view();
  Result<std::optional<std::string>> written = std::optional<std::string>();
  if (kind == "slide+xml") {
    written = edit_part<pml::SlidePart>(bytes, owner, edit, pml::parse_slide_part, pml::write_parsed_slide);
  } else if (kind == "notesSlide+xml") {
    written = edit_part<pml::NotesSlidePart>(bytes, owner, edit, pml::parse_notes_slide, pml::write_notes_slide);
  } else if (kind == "slideLayout+xml") {
    written = edit_part<pml::SlidePart>(bytes, owner, edit, pml::parse_layout_part, pml::write_layout_part);
  } else if (kind == "slideMaster+xml") {
    written = edit_part<pml::MasterPart>(bytes, owner, edit, pml::parse_master_part, pml::write_master_part);
  } else if (kind == "notesMaster+xml") {
    written = edit_part<pml::NotesMasterPart>(bytes, owner, edit, pml::parse_notes_master,
                                              pml::write_notes_master);
  } else {
    return std::unexpected(autofit_diagnostic(owner, "unsupported physical part kind"));
  }
  if (!written) return std::unexpected(std::move(written.error()));
  // Even a changed model may be written as the same bytes, and that too counts as no change.
  if (!*written || **written == std::string_view(*buffer)) return false;
  opc::set_part_bytes(package, owner.owner_part, std::move(**written));
  return true;
}

// Writes the edited package out and opens it again, so the model is rebuilt from the new bytes.
// `presentation` is assigned only after all of this has succeeded.
Result<void> commit_fit_transaction(Presentation& presentation, opc::OpcPackage package) {
  // Once set, the flag stays set. Otherwise a signature origin among the package relationships
  // sets it, because changed content no longer matches what was signed.
  bool broken = presentation.signatures_broken;
  if (!broken) {
    for (const opc::Relationship& relationship : package.package_relationships.relationships) {
      if (relationship.rel_type == rel_type::kSignatureOrigin) broken = true;
    }
  }
  // The marker must go in before the package is written, or the reopened presentation would lack
  // it.
  if (auto marked = write_signature_invalidation_marker(package, broken); !marked) {
    return std::unexpected(std::move(marked.error()));
  }
  auto bytes = write_package_stored(package);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto reopened = open_presentation_bytes(*bytes);
  if (!reopened) return std::unexpected(std::move(reopened.error()));
  // The text cache and the signature flag belong to the running presentation, so they are carried
  // over by hand.
  reopened->text_cache = presentation.text_cache;
  reopened->signatures_broken = broken;
  presentation = std::move(*reopened);
  return {};
}

// The cheaper route when the edit touched one slide: only that slide is read again, not the whole
// package.
Result<void> commit_fit_slide_edit(Presentation& presentation, opc::OpcPackage package, std::string_view part) {
  const auto& slides = presentation.slides;
  size_t index = 0;
  while (index < slides.size() && slides[index].part_name != part) ++index;
  // A part that is not in the slide list, or that the package does not hold, goes the full way.
  if (index == slides.size() || !opc::part_buffer(package, part)) {
    return commit_fit_transaction(presentation, std::move(package));
  }
  Presentation staged = presentation;
  SlideEntry& entry = staged.slides.mut()[index];
  if (auto read = read_slide_from(package, entry); !read) return read;
  // Only this part's bytes move into the staged package. Edits to other parts of `package` would
  // be lost here, so callers must have changed this slide alone.
  opc::set_part_bytes(staged.package, part, entry.slide.source);
  return commit_staged_edit(presentation, std::move(staged));
}

}  // namespace quarn::core
