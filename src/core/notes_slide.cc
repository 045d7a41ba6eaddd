/*
 * Builds and edits speaker notes on copies, so a failed step leaves the caller's data as it was. A
 * request to add notes goes straight to the text edit when the slide has notes; otherwise a clone
 * of the presentation gains a notes slide modelled on the notes master, has its text set, and is
 * committed. Creation has to come first, because the text edit refuses a slide without a notes
 * entry. The parsed model and its shape tree are separate values: a tree is read out, changed, and
 * has to be stored back before the part is written. The reading functions at the end share the
 * same test for a body placeholder.
 */
#include "core/notes_slide.hh"

#include <set>

#include "core/build.hh"
#include "core/notes_master_registration.hh"
#include "core/package_relations.hh"
#include "core/related_part_copy.hh"
#include "dml/text_ops.hh"
#include "opc/content_types.hh"
#include "pml/namespaces.hh"
#include "pml/shape_id.hh"
#include "pml/shape_new.hh"
#include "pml/shape_search.hh"
#include "pml/slide_part_shape_tree.hh"
#include "pml/slide_reader.hh"
#include "pml/slide_writer.hh"
#include "xml/payload.hh"
#include "xml/writer.hh"

namespace quarn::core {
namespace {

using K = pml::PlaceholderKind;
constexpr const char* kAddNotes = "add notes slide";
constexpr const char* kSetNotes = "set notes text";

// Adding and setting text refuse with the same error code, so the operation name is what tells
// them apart.
PresentationError notes_slide_slide_refused(const char* operation, std::string message) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidSlideMutation, operation,
                                     std::move(message));
}

// The smallest notes slide the parser is given: a shape tree with its root group and no shapes.
// create_notes_slide parses it and fills the tree with placeholders.
std::string notes_shell() {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  xml::Writer w(out);
  w.start("p:notes");
  w.attr("xmlns:a", pml::kDrawingMlNs);
  w.attr("xmlns:p", pml::kPresentationMlNs);
  w.attr("xmlns:r", xml::kRelationshipsNamespace);
  w.start("p:cSld");
  w.start("p:spTree");
  w.start("p:nvGrpSpPr");
  w.start("p:cNvPr");
  // The root group holds id 1. Placeholder ids are drawn later against the ids collected from this
  // tree.
  w.attr("id", "1");
  w.attr("name", "");
  w.end("p:cNvPr");
  w.empty("p:cNvGrpSpPr");
  w.empty("p:nvPr");
  w.end("p:nvGrpSpPr");
  w.empty("p:grpSpPr");
  w.end("p:spTree");
  w.end("p:cSld");
  // The notes slide states no colour map of its own and uses that of its notes master.
  w.start("p:clrMapOvr");
  w.empty("a:masterClrMapping");
  w.end("p:clrMapOvr");
  w.end("p:notes");
  return out;
}

// Doubles as the filter for which master placeholders are copied: nullopt means the placeholder is
// left out, as for a header or date. A name is returned only when ph_type is set, which lets
// callers dereference ph_type afterwards.
std::optional<std::string_view> notes_base_name(const pml::PlaceholderRef& ph) {
  if (!ph.ph_type) return std::nullopt;
  switch (ph.ph_type->kind) {
    case K::SlideImage: return "Slide Image Placeholder";
    case K::Body: return "Notes Placeholder";
    case K::SlideNumber: return "Slide Number Placeholder";
    default: return std::nullopt;
  }
}

// A placeholder without an explicit type does not count as a body, nor does an element that is not
// a plain shape.
bool is_body_placeholder(const pml::ShapeElement& e) {
  const pml::SpShape* sp = e.sp();
  return sp && sp->non_visual.placeholder && sp->non_visual.placeholder->ph_type &&
         sp->non_visual.placeholder->ph_type->kind == K::Body;
}

// The pointer leads into `shapes`, so use it before that tree is moved or restructured.
pml::SpShape* first_body(std::vector<pml::ShapeElement>& shapes) {
  pml::ShapeElement* found = pml::find_in_groups_for_edit(shapes, is_body_placeholder);
  return found != nullptr ? found->sp() : nullptr;
}

// The notes slide built for the slide, in the clone's package.
Result<void> create_notes_slide(Presentation& clone, uint64_t index) {
  if (!clone.notes_master) {
    if (auto added = add_template_notes_master(clone); !added) return added;
  }
  // Runs whether the master was already there or has just been added from the template.
  if (auto registered = register_notes_master(clone); !registered) return registered;
  // Both the part name and the model are dereferenced below, so both are checked once the two
  // steps above have run.
  if (!clone.notes_master_part_name || !clone.notes_master) {
    return std::unexpected(notes_slide_slide_refused(kAddNotes, "presentation has no notes master"));
  }
  auto shell = pml::parse_notes_slide(pml::SharedBytes(notes_shell()));
  if (!shell) return std::unexpected(notes_slide_slide_refused(kAddNotes, "canonical notes slide shell"));
  // `tree` is edited apart from the shell; nothing reaches the shell until store_shape_tree below.
  auto tree = pml::read_shape_tree(shell->common);
  if (!tree) return std::unexpected(notes_slide_slide_refused(kAddNotes, "canonical notes slide shell"));
  pml::UsedShapeIds ids = pml::collect_used_shape_ids(*tree);
  auto master_tree = pml::shared_shape_tree(clone.notes_master->get().common);
  if (!master_tree) {
    return std::unexpected(PresentationError::malformed_part(*clone.notes_master_part_name,
                                                             xml::to_string(master_tree.error())));
  }
  // Appends one placeholder shape to `tree`. The placeholder must have its ph_type set, since the
  // kind is read without a check; both callers obtain a name from notes_base_name first, which
  // ensures it.
  auto add_placeholder = [&](const pml::PlaceholderRef& placeholder, std::string_view base,
                             const std::optional<dml::Transform2D>& xfrm) -> Result<void> {
    auto id = pml::draw_shape_id(ids);
    if (!id) return std::unexpected(notes_slide_slide_refused(kAddNotes, xml::to_string(id.error())));
    auto shape = pml::new_placeholder_shape(*id, placeholder);
    if (!shape) return std::unexpected(notes_slide_slide_refused(kAddNotes, xml::to_string(shape.error())));
    // The number in the name is one less than the shape id, so a body drawn with id 4 is named
    // "Notes Placeholder 3".
    if (auto named = pml::set_shape_name(shape->non_visual, std::string(base) + " " + std::to_string(*id - 1));
        !named) {
      return std::unexpected(notes_slide_slide_refused(kAddNotes, xml::to_string(named.error())));
    }
    // Only the body keeps a text body; the slide image and slide number placeholders are stored
    // without one.
    if (placeholder.ph_type->kind != K::Body) shape->text_body.reset();
    // With no transform the placeholder takes its position and size from the master's matching
    // one.
    shape->shape_properties.xfrm = xfrm;
    // Made in place: moving a whole element in gives g++ 12 a false
    // -Wmaybe-uninitialized.
    tree->children.emplace_back().value.emplace<pml::Boxed<pml::SpShape>>(std::move(*shape));
    return {};
  };
  bool has_body = false;
  std::set<std::uint32_t> master_indexes;
  // Only the direct children of the master's tree are looked at, so a placeholder inside a group
  // is not copied.
  for (const pml::ShapeElement& element : (*master_tree)->children) {
    const pml::SpShape* sp = element.sp();
    if (sp == nullptr || !sp->non_visual.placeholder) continue;
    // Recorded before the name filter, so the indexes of placeholders that are not copied count as
    // used too.
    if (sp->non_visual.placeholder->idx) master_indexes.insert(*sp->non_visual.placeholder->idx);
    auto base = notes_base_name(*sp->non_visual.placeholder);
    if (!base) continue;
    has_body = has_body || sp->non_visual.placeholder->ph_type->kind == K::Body;
    // The master's own reference is passed on, so type and index match and the new shape inherits
    // from the master's.
    if (auto added = add_placeholder(*sp->non_visual.placeholder, *base, std::nullopt); !added) return added;
  }
  if (!has_body) {
    // A master without a notes area would leave the notes text nowhere to
    // go. The body then gets a place of its own, where the bundled
    // template's notes master puts it, and an index the master does not use.
    pml::PlaceholderRef body;
    body.ph_type = pml::PlaceholderType{K::Body, {}};
    // Takes the lowest free index from 1 up: with 1, 2 and 4 in use the result is 3.
    std::uint32_t idx = 1;
    while (master_indexes.contains(idx)) ++idx;
    body.idx = idx;
    const pml::PresentationSize& size = clone.presentation_part.get().notes_size;
    // Both sides must be positive, or both fall back together; a single bad side is not patched
    // alone.
    const bool sized = size.cx > 0 && size.cy > 0;
    const std::int64_t width = sized ? size.cx : 6858000, height = sized ? size.cy : 9144000;
    dml::Transform2D xfrm;
    // Multiplies before dividing, because 4400550 / 9144000 alone is 0 in integers. At the
    // fallback size the box starts at 685800, 4400550 and measures 5486400 by 3600450; at half
    // that height it starts at 2200275 down.
    xfrm.off = dml::Point2D{width / 10, height * 4400550 / 9144000};
    xfrm.ext = dml::Size2D{width * 8 / 10, height * 3600450 / 9144000};
    if (auto added = add_placeholder(body, *notes_base_name(body), xfrm); !added) return added;
  }
  if (auto stored = pml::store_shape_tree(shell->common, *tree); !stored) {
    return std::unexpected(notes_slide_slide_refused(kAddNotes, xml::to_string(stored.error())));
  }

  // Named from the committed name index and the names added since, rather
  // than every part name of the deck.
  PartNamer namer(clone);
  const std::string notes_name = namer.numbered(clone.package, "/ppt/notesSlides", "notesSlide", "xml");
  const std::string slide_name = clone.slides[index].part_name;
  opc::RelationshipSet notes_relationships;
  notes_relationships.next_id = 1;  // a new part's first relationship is rId1
  opc::add_relationship(notes_relationships, rel_type::kNotesMaster,
                        relative_part_reference(notes_name, *clone.notes_master_part_name));
  opc::add_relationship(notes_relationships, rel_type::kSlide,
                        relative_part_reference(notes_name, slide_name));
  // Starts from a copy of the slide's present relationships so they survive the replacement below;
  // a slide with none starts from an empty set. The link is recorded both ways, from notes to
  // slide and from slide to notes.
  const opc::RelationshipSet* existing = opc::part_relationships(clone.package, slide_name);
  opc::RelationshipSet slide_relationships = existing ? *existing : opc::RelationshipSet{};
  opc::add_relationship(slide_relationships, rel_type::kNotesSlide,
                        relative_part_reference(slide_name, notes_name));
  // Must come before the shell is moved into the entry below, since it writes from that model.
  auto written = pml::write_notes_slide(*shell);
  if (!written) return std::unexpected(notes_slide_slide_refused(kAddNotes, xml::to_string(written.error())));

  // The package needs all of these together: the bytes, the relationships of both parts and the
  // content type of the new part.
  opc::set_part_bytes(clone.package, notes_name, std::move(*written));
  opc::set_part_relationships(clone.package, notes_name, std::move(notes_relationships));
  opc::set_part_relationships(clone.package, slide_name, std::move(slide_relationships));
  opc::set_override_content_type(clone.package.content_types, notes_name, kNotesSlideContentType);
  NotesEntry notes;
  notes.notes.model = std::make_shared<pml::NotesSlidePart>(std::move(*shell));
  notes.part_name = notes_name;
  // set_notes_text looks for this entry, so the text can be set only after this line.
  clone.slides.mut()[index].notes = std::move(notes);
  return {};
}

}  // namespace

dml::TextBody* find_notes_body_placeholder(std::vector<pml::ShapeElement>& shapes) {
  pml::SpShape* sp = first_body(shapes);
  if (sp == nullptr) return nullptr;
  if (!sp->text_body) sp->text_body = dml::new_text_body();
  // One dereference opens the optional, the other the box inside it; the optional was filled just
  // above if it was empty.
  return &**sp->text_body;
}

// Edits a local copy of the notes model and replaces the stored one in the last step, so each
// early return leaves `slides` unchanged.
Result<void> set_notes_text(SlideList& slides, uint64_t index, std::string_view text) {
  if (index >= slides.size()) {
    return std::unexpected(PresentationError(error_fields::UnknownSlideIndex{index, slides.size()}));
  }
  const SlideEntry& entry = slides[index];
  if (!entry.notes) return std::unexpected(notes_slide_slide_refused(kSetNotes, "slide has no notes part"));
  pml::NotesSlidePart notes = entry.notes->notes.get();
  auto tree = pml::read_shape_tree(notes.common);
  if (!tree) {
    return std::unexpected(PresentationError::malformed_part(entry.notes->part_name,
                                                             xml::to_string(tree.error())));
  }
  dml::TextBody* body = find_notes_body_placeholder(tree->children);
  if (body == nullptr) return std::unexpected(notes_slide_slide_refused(kSetNotes, "notes slide has no body placeholder"));
  // Replaces the old text as a whole; the loop below then fills each paragraph from its own line,
  // so "a\r\nb" ends as the paragraphs "a" and "b".
  dml::replace_text_body_text(*body, text);
  // Lines end at LF or CR LF alike, so no paragraph keeps a trailing CR.
  const std::vector<std::string> lines = dml::text_lines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    // Keeps the index within the paragraphs: more lines than paragraphs is refused rather than
    // read past the end.
    if (i >= body->paragraphs.size()) {
      return std::unexpected(notes_slide_slide_refused(kSetNotes, "notes paragraph count changed during staging"));
    }
    dml::fill_paragraph_from_text(body->paragraphs[i], lines[i]);
  }
  // The slide image and the other placeholders keep the bytes they were read from.
  if (auto stored = pml::store_edited_shape_tree(notes.common, std::move(*tree)); !stored) {
    return std::unexpected(notes_slide_slide_refused(kSetNotes, xml::to_string(stored.error())));
  }
  // The written bytes are dropped. The call only proves that the edited model can be written
  // before it replaces the old one.
  if (auto written = pml::write_notes_slide(notes); !written) {
    return std::unexpected(notes_slide_slide_refused(kSetNotes, xml::to_string(written.error())));
  }
  slides.mut()[index].notes->notes.edit() = std::move(notes);
  return {};
}

Result<void> add_notes_slide(Presentation& p, uint64_t index, std::string_view text) {
  if (index >= p.slides.size()) {
    return std::unexpected(PresentationError(error_fields::UnknownSlideIndex{index, p.slides.size()}));
  }
  if (p.slides[index].notes) return set_notes_text(p.slides, index, text);
  // Creation may add a master, a part and relationships in turn. Doing that on a clone, with the
  // text set before the commit, makes it one change to `p`.
  Presentation clone = p;
  if (auto created = create_notes_slide(clone, index); !created) return created;
  if (auto set = set_notes_text(clone.slides, index, text); !set) return set;
  return commit_staged_edit(p, std::move(clone));
}

// Recurses into groups and into the fallback of alternate content, so one direct body and one
// inside a group count as 2.
uint64_t count_notes_body_placeholders(const std::vector<pml::ShapeElement>& shapes) {
  uint64_t count = 0;
  for (const pml::ShapeElement& e : shapes) {
    if (is_body_placeholder(e)) ++count;
    if (const auto* group = e.group()) count += count_notes_body_placeholders(group->children);
    if (const auto* alternate = e.alternate(); alternate && alternate->fallback) {
      count += count_notes_body_placeholders(*alternate->fallback);
    }
  }
  return count;
}

// An unset optional means there is no text frame, while an empty string means a body that holds no
// text.
Result<std::optional<std::string>> notes_text_frame_owner(const pml::NotesSlidePart* notes) {
  if (notes == nullptr) return std::optional<std::string>();
  auto tree = pml::shared_shape_tree(notes->common);
  if (!tree) return std::unexpected(notes_slide_slide_refused("notes text frame", xml::to_string(tree.error())));
  const auto& shapes = (*tree)->children;
  const uint64_t count = count_notes_body_placeholders(shapes);
  if (count == 0) return std::optional<std::string>();
  // The count covers all depths but the loop only direct children. If the single body is nested,
  // the loop finds nothing and control falls through to the refusal below.
  if (count == 1) {
    for (const pml::ShapeElement& e : shapes) {
      if (!is_body_placeholder(e)) continue;
      const pml::SpShape* sp = e.sp();
      return std::optional<std::string>(sp->text_body ? dml::paragraphs_plain_text((*sp->text_body)->paragraphs)
                                                      : std::string());
    }
  }
  return std::unexpected(notes_slide_slide_refused(
      "notes text frame",
      "notes_text_frame requires one direct Body placeholder without grouped or alternate bodies; use "
      "Slide.notes_text for aggregate reads (its existing setter selects the first writable body)"));
}

}  // namespace quarn::core
