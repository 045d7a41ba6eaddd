/*
 * Copies a slide with its notes, comments and related parts into a presentation, either from
 * another package or as a duplicate within the same one. A non-null import context selects the
 * import path. Names for the new parts are settled first, because notes, slide and comments refer
 * to each other by name. Each part's XML then has its relationship ids remapped and its shape ids
 * renumbered before it is parsed into the new model. Parts are stored in the destination package
 * along the way, so a failure can leave it half changed; duplicate_slide therefore works on a
 * staged copy and commits at the end.
 */
#include "core/slide_copy.hh"

#include "core/build.hh"
#include "core/content_types.hh"
#include "core/footer_placeholders.hh"
#include "core/import_comments.hh"
#include "core/import_sections.hh"
#include "core/package_relations.hh"
#include "core/slide_add.hh"
#include "core/slide_jumps.hh"
#include "opc/content_types.hh"
#include "opc/part_name.hh"
#include "pml/shape_id.hh"
#include "pml/slide_reader.hh"
#include "pml/slide_writer.hh"
#include "xml/payload.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kCommentContentType = "application/vnd.ms-powerpoint.comments+xml";

PresentationError mutation(const std::string& operation, std::string reason) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidPresentationMutation, operation,
                                     std::move(reason));
}

opc::RelationshipSet slide_copy_relationships_of(const opc::OpcPackage& package, std::string_view part) {
  const opc::RelationshipSet* set = opc::part_relationships(package, part);
  return set ? *set : opc::RelationshipSet{};
}

// A part's XML: as stored in the source (import), or as its model gives it
// (duplication), keeping the stored bytes while they still describe it.
template <class Model, class Write>
Result<std::string> part_xml(const opc::OpcPackage& source, const std::string& part,
                             const ModelSlot<Model>& slot, bool import, Write write) {
  // An import takes the bytes stored in the source package and does not look at the slot. A
  // duplicate prefers the slot's own source bytes, then the package's, and writes the model afresh
  // only when it has been edited, so that unsaved edits are copied too.
  if (import || slot.untouched()) {
    if (!import && slot.source) return std::string(*slot.source);
    auto bytes = opc::part_bytes(source, part);
    if (!bytes) return std::unexpected(PresentationError::missing_part(part));
    return std::string(*bytes);
  }
  auto written = write(slot.get());
  if (!written) return std::unexpected(malformed_part_error_from_xml(part, written.error()));
  return std::move(*written);
}

struct CopiedNotes {
  std::string part_name;
  opc::SharedBytes bytes;
  pml::NotesSlidePart model;
};

// Requires `slide.notes` to be set. The notes part is stored in `destination` before the slide
// part exists, so `new_slide` must be the name the slide will really get. The returned bytes and
// model are the ones the caller puts into the slide's entry.
Result<CopiedNotes> copy_notes(Presentation& destination, const opc::OpcPackage& source,
                               const SlideEntry& slide, const std::string& new_slide,
                               const SlideImportContext* context, PartNamer& namer,
                               std::vector<DanglingPicture>* dangling) {
  const NotesEntry& notes = *slide.notes;
  CopiedNotes out;
  out.part_name = namer.numbered(destination.package, "/ppt/notesSlides", "notesSlide", "xml");
  auto xml = part_xml(source, notes.part_name, notes.notes, context != nullptr,
                      [](const pml::NotesSlidePart& m) { return pml::write_notes_slide(m); });
  if (!xml) return std::unexpected(std::move(xml.error()));
  opc::RelationshipSet relationships = slide_copy_relationships_of(source, notes.part_name);
  // Hyperlinks are retargeted before the related parts are copied, since the call replaces both
  // the XML and the relationship list that the copy starts from.
  if (context != nullptr) {
    auto retargeted = retarget_imported_hyperlinks(*context, notes.part_name, slide.part_name, std::move(*xml),
                                                   std::move(relationships));
    if (!retargeted) return std::unexpected(std::move(retargeted.error()));
    xml = std::move(retargeted->xml);
    relationships = std::move(retargeted->relationships);
  }
  PartCopyContext copy;
  copy.owner_slide = new_slide;
  if (context != nullptr) copy.slide_map = context->slide_map;
  copy.destination_notes_master = destination.notes_master_part_name;
  copy.import = context != nullptr;
  copy.dangling_pictures = dangling;
  if (context != nullptr) {
    copy.diagram_memo = context->diagram_memo;
    copy.linked_memo = context->linked_memo;
    copy.jumps = context;
  }
  auto related = copy_related_parts(source, destination, notes.part_name, out.part_name, relationships, copy, namer);
  if (!related) return std::unexpected(std::move(related.error()));

  // Exactly one link back to the new slide, appended last.
  const std::string back = relative_part_reference(out.part_name, new_slide);
  std::vector<opc::Relationship> kept;
  std::set<std::string> removed;
  for (const opc::Relationship& r : related->relationships.relationships) {
    // Drops slide links that already lead to the new slide, and external ones. Slide links to
    // other targets are kept, as the notes text may jump to them.
    if (r.rel_type == rel_type::kSlide && (r.target == back || opc::relationship_is_external(r))) {
      removed.insert(r.id);
      continue;
    }
    kept.push_back(r);
  }
  auto shortened = opc::replace_relationship_list(related->relationships, std::move(kept), {});
  if (!shortened) return std::unexpected(PresentationError::package(std::move(shortened.error())));
  const std::string link = opc::add_relationship(*shortened, rel_type::kSlide, back);
  auto relinked = opc::replace_relationship_list(*shortened, shortened->relationships, {});
  if (!relinked) return std::unexpected(PresentationError::package(std::move(relinked.error())));
  xml::IdMap ids(related->ids.begin(), related->ids.end());
  // References to a dropped link must follow to its replacement. If the source's rId2 was mapped
  // to rId2, that link was dropped and the new one is rId5, the map now sends rId2 to rId5.
  // Without this the notes XML would name a relationship that is gone.
  for (auto& [from, to] : ids) {
    if (removed.contains(to)) to = link;
  }
  auto remapped = xml::remap_relationship_ids(*xml, ids, false);
  if (!remapped) return std::unexpected(malformed_part_error_from_xml(notes.part_name, remapped.error()));
  auto renumbered = pml::renumber_part_shape_ids(*remapped);
  if (!renumbered) return std::unexpected(malformed_part_error_from_xml(notes.part_name, renumbered.error()));
  out.bytes = opc::make_shared_bytes(std::move(*renumbered));
  // Parsed from the final bytes, after remapping and renumbering, so the model carries the new ids
  // and matches what is stored.
  auto model = pml::parse_notes_slide(pml::SharedBytes(out.bytes, 0, out.bytes->size()));
  if (!model) return std::unexpected(malformed_part_error_from_xml(out.part_name, model.error()));
  out.model = std::move(*model);
  opc::set_part_bytes(destination.package, out.part_name, out.bytes);
  opc::set_part_relationships(destination.package, out.part_name, std::move(*relinked));
  opc::set_override_content_type(destination.package.content_types, out.part_name, kNotesSlideContentType);
  return out;
}

}  // namespace

// `position` is not checked here and must be at most the number of slides in `destination`. With a
// context the comments come from its source presentation, otherwise from `comments_from`, which
// may be null for a slide without comments.
Result<uint64_t> copy_slide_parts(Presentation& destination, const opc::OpcPackage& source,
                                  const SlideEntry& slide, uint64_t position, const std::string& operation,
                                  const std::optional<std::string>& destination_layout,
                                  const SlideImportContext* context, PartNamer& namer,
                                  const Presentation* comments_from) {
  const bool import = context != nullptr;
  const Presentation* comment_source = import ? context->source : comments_from;
  // Checked before anything is stored. The code further down dereferences `comment_source`
  // whenever the slide has comments and relies on this test.
  if (slide.comments && comment_source == nullptr) {
    return std::unexpected(mutation(operation, "slides with modern comments require caller-supplied fresh comment ids"));
  }

  if (!import && slide.notes) {
    // The slide and its notes are named before anything is stored.
    constexpr PartNamer::Stem kSlideAndNotes[] = {{"/ppt/slides", "slide"}, {"/ppt/notesSlides", "notesSlide"}};
    namer.prime(destination.package, kSlideAndNotes);
  }
  // An import's part name was fixed by the caller in the context; a duplicate draws the next free
  // one.
  const std::string part_name =
      import ? context->target_part_name : namer.numbered(destination.package, "/ppt/slides", "slide", "xml");
  auto slide_id = next_slide_id(destination.presentation_part.get());
  if (!slide_id) return std::unexpected(std::move(slide_id.error()));

  // An import settles its dangling pictures once every slide is in; a
  // duplicate settles its own here.
  std::vector<DanglingPicture> own_dangling;
  std::vector<DanglingPicture>* dangling = import ? context->dangling_pictures : &own_dangling;
  std::optional<CopiedNotes> notes;
  // Notes come before the slide because the slide's relationship to them is rewritten to their new
  // part name below. They in turn need only the slide's name, which is already known.
  if (slide.notes) {
    auto copied = copy_notes(destination, source, slide, part_name, context, namer, dangling);
    if (!copied) return std::unexpected(std::move(copied.error()));
    notes = std::move(*copied);
  }

  std::optional<std::string> comment_part;
  // Only the name is reserved here, since copying the slide's relationships needs it. The content
  // has to wait until the slide's shape ids have been renumbered.
  if (slide.comments) comment_part = namer.numbered(destination.package, "/ppt/comments", "comment", "xml");

  auto xml = part_xml(source, slide.part_name, slide.slide, import,
                      [](const pml::SlidePart& m) { return pml::write_parsed_slide(m); });
  if (!xml) return std::unexpected(std::move(xml.error()));
  opc::RelationshipSet relationships = slide_copy_relationships_of(source, slide.part_name);
  if (import) {
    auto retargeted = retarget_imported_hyperlinks(*context, slide.part_name, std::nullopt, std::move(*xml),
                                                   std::move(relationships));
    if (!retargeted) return std::unexpected(std::move(retargeted.error()));
    xml = std::move(retargeted->xml);
    relationships = std::move(retargeted->relationships);
  }
  PartCopyContext copy;
  if (import) copy.slide_map = context->slide_map;
  if (notes) copy.new_notes_slide = notes->part_name;
  copy.new_comment_part = comment_part;
  copy.destination_layout = destination_layout;
  copy.import = import;
  copy.dangling_pictures = dangling;
  if (import) {
    copy.diagram_memo = context->diagram_memo;
    copy.linked_memo = context->linked_memo;
    copy.jumps = context;
  }
  auto related = copy_related_parts(source, destination, slide.part_name, part_name, relationships, copy, namer);
  if (!related) return std::unexpected(std::move(related.error()));
  const xml::IdMap ids(related->ids.begin(), related->ids.end());
  auto remapped = xml::remap_relationship_ids(*xml, ids, true);
  if (!remapped) return std::unexpected(malformed_part_error_from_xml(slide.part_name, remapped.error()));
  // The result holds both the new XML and the map from old to new shape ids. The map is needed
  // again when the comments are carried over, because they are tied to shapes on the slide.
  auto renumbered = pml::rewrite_shape_ids(*remapped);
  if (!renumbered) return std::unexpected(malformed_part_error_from_xml(slide.part_name, renumbered.error()));
  opc::SharedBytes bytes = opc::make_shared_bytes(std::move(renumbered->xml));
  auto model = pml::parse_slide_part(pml::SharedBytes(bytes, 0, bytes->size()));
  if (!model) return std::unexpected(malformed_part_error_from_xml(part_name, model.error()));

  std::optional<CommentsEntry> comments;
  if (comment_part) {
    auto carried = carry_modern_comments(destination, *comment_source, slide.comments->list.get(), *slide_id,
                                         renumbered->map);
    if (!carried) return std::unexpected(std::move(carried.error()));
    opc::SharedBytes comment_bytes = opc::make_shared_bytes(std::move(carried->xml));
    opc::set_part_bytes(destination.package, *comment_part, comment_bytes);
    opc::set_override_content_type(destination.package.content_types, *comment_part, kCommentContentType);
    // The comment part keeps its relationships with the same ids and targets as in the source.
    if (const opc::RelationshipSet* own = opc::part_relationships(source, slide.comments->part_name)) {
      opc::set_part_relationships(destination.package, *comment_part, *own);
    }
    comments = CommentsEntry{};
    comments->part_name = *comment_part;
    // The list gets a model but no source bytes, and is marked as modified.
    comments->list.model = std::make_shared<pml::ModernCommentList>(std::move(carried->list));
    comments->modified = true;
  }

  const std::string& main = destination.main_part_name;
  // Read only now, after the notes, related parts and comments were copied. A copy taken earlier
  // would, when written back below, undo any change those steps made to the main part's
  // relationships.
  opc::RelationshipSet main_relationships = slide_copy_relationships_of(destination.package, main);
  const std::string relationship_id =
      opc::add_relationship(main_relationships, rel_type::kSlide, relative_part_reference(main, part_name));
  auto record = new_slide_record(*slide_id, relationship_id);
  if (!record) return std::unexpected(malformed_part_error_from_xml(main, record.error()));

  opc::set_part_bytes(destination.package, part_name, bytes);
  opc::set_part_relationships(destination.package, part_name, std::move(related->relationships));
  opc::set_part_relationships(destination.package, main, std::move(main_relationships));
  opc::set_override_content_type(destination.package.content_types, part_name, kSlideContentType);
  // On an import this list is empty, because the pictures went to the context's list. For a
  // duplicate it runs after the slide is stored, so the package already holds the new parts.
  if (auto settled = settle_dangling_pictures(destination.package, own_dangling); !settled) {
    return std::unexpected(std::move(settled.error()));
  }

  pml::PresentationPart& presentation = destination.presentation_part.edit();
  presentation.slide_list_present = true;
  // The slide list of the presentation part and the slide entries further down get their insertion
  // at the same index; the two must stay in step, as the rest of the code treats them as parallel.
  presentation.slides.insert(presentation.slides.begin() + static_cast<std::ptrdiff_t>(position),
                             std::move(*record));
  SlideEntry entry;
  entry.slide.model = std::make_shared<pml::SlidePart>(std::move(*model));
  entry.slide.source = std::move(bytes);
  entry.part_name = part_name;
  entry.slide_id = *slide_id;
  if (notes) {
    entry.notes = NotesEntry{};
    entry.notes->part_name = notes->part_name;
    entry.notes->notes.model = std::make_shared<pml::NotesSlidePart>(std::move(notes->model));
    entry.notes->notes.source = std::move(notes->bytes);
  }
  entry.comments = std::move(comments);
  auto& slides = destination.slides.mut();
  slides.insert(slides.begin() + static_cast<std::ptrdiff_t>(position), std::move(entry));
  return position;
}

Result<uint64_t> duplicate_slide(Presentation& p, uint64_t index) {
  if (index >= p.slides.size()) {
    return std::unexpected(PresentationError(error_fields::UnknownSlideIndex{index, p.slides.size()}));
  }
  Presentation staged = p;
  // `p` stays as it is until the commit, so its package is the snapshot
  // the copy reads the slide from.
  PartNamer namer(p);
  // The copy goes directly behind the original: duplicating index 2 puts it at 3 and moves the
  // later slides up by one. A null context selects duplication, no layout is substituted, and `p`
  // serves as the source of the comments.
  auto copied =
      copy_slide_parts(staged, p.package, p.slides[index], index + 1, "duplicate slide", std::nullopt, nullptr, namer,
                       &p);
  if (!copied) return std::unexpected(std::move(copied.error()));
  // The section update needs the slide in its final place, so it follows the copy. It still works
  // on the staged record, and an error here leaves `p` untouched.
  if (auto joined = join_neighbour_section(staged, *copied, 1, "duplicate slide"); !joined) {
    return std::unexpected(joined.error());
  }
  if (auto committed = commit_staged_edit(p, std::move(staged)); !committed) {
    return std::unexpected(std::move(committed.error()));
  }
  return *copied;
}

}  // namespace quarn::core
