/*
 * Adds, replaces and removes movie and sound pictures on a slide. The three edits share a pattern:
 * copy the presentation, change the copy's shape tree through a ShapeTreeSession, update the
 * slide's relationship set and commit the copy over the original. Removing and replacing finish in
 * finish_media_edit, which compares the relationship ids named before and after the change so that
 * relationships the slide has stopped using go too. The relationship set is edited as a local
 * value and counts once it is stored in the copy, and a session's change must be marked and stored
 * before the slide is inspected or committed.
 */
#include "core/media_edits.hh"

#include <set>
#include <utility>

#include "core/build.hh"
#include "core/connectors.hh"
#include "core/package_relations.hh"
#include "core/picture_insert.hh"
#include "core/shape_path.hh"
#include "media/media_type.hh"
#include "opc/bytes.hh"
#include "opc/package.hh"
#include "pml/media_rel.hh"
#include "pml/media_timing.hh"
#include "pml/shape_id.hh"
#include "pml/shape_tree_edit.hh"
#include "pml/timing_prune.hh"
#include "xml/payload.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kImageRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

PresentationError media_error(std::string operation, std::string reason) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidMediaMutation, std::move(operation),
                                     std::move(reason));
}

PresentationError not_media(uint32_t shape_id) {
  return media_error("inspect media", "shape id " + std::to_string(shape_id) + " is not a media picture");
}

// The edits index slides directly once this passes, so it has to run before the first access.
Result<void> media_edits_check_slide_index(const Presentation& p, uint64_t slide) {
  if (slide >= p.slides.size()) {
    return std::unexpected(PresentationError(error_fields::UnknownSlideIndex{slide, p.slides.size()}));
  }
  return {};
}

// The first top-level shape carrying the id, when it is a media picture.
Result<pml::ShapeElement*> find_media_picture(pml::GroupShape& tree, uint32_t shape_id) {
  for (pml::ShapeElement& shape : tree.children) {
    if (pml::parse_shape_id_attribute(shape) != shape_id) continue;
    const pml::PictureShape* pic = shape.pic();
    // The search breaks off at the first shape with the id, even if a later one with the same id
    // is a media picture. A shape of another kind and an unknown id give the same error.
    if (pic == nullptr || !pic->media.reference) break;
    return &shape;
  }
  return std::unexpected(not_media(shape_id));
}

// A slide without a relationship set yields an empty one that can be added to. The result is a
// copy, so changes to it are lost unless the caller stores it back.
opc::RelationshipSet relationships_copy(const Presentation& p, std::string_view part) {
  const opc::RelationshipSet* set = opc::part_relationships(p.package, part);
  return set != nullptr ? *set : opc::RelationshipSet{};
}

// Drops the relationships `before` named and the slide no longer does,
// stores the set, prunes the parts left unreached and commits.
Result<void> finish_media_edit(Presentation& p, Presentation clone, uint64_t slide, const std::string& part,
                               opc::RelationshipSet rels, const RelationshipIdSet& before) {
  // The changed shape tree must already be stored in the clone, since this reads the slide's
  // written XML. If before holds rId2, rId3 and rId4 and the slide now names just rId2, then rId3
  // and rId4 are dropped.
  auto after = inspect_media_references(clone, slide);
  if (!after) return std::unexpected(std::move(after.error()));
  std::set<std::string> candidates;
  drop_orphaned_relationships(rels, before, *after, part, candidates);
  // The trimmed set goes in ahead of the pruning; with the old set still in place, the dropped
  // relationships would keep their parts reachable.
  opc::set_part_relationships(clone.package, part, std::move(rels));
  prune_and_reindex(clone, candidates);
  return commit_staged_edit(p, std::move(clone));
}

}  // namespace

std::vector<std::string> media_relationship_ids(const pml::PictureShape& picture) {
  std::vector<std::string> ids;
  // Skips empty ids and repeats while keeping the order of first sight. An extension id rId3
  // followed by a file link and a reference that both hold rId2 gives rId3, rId2.
  auto add = [&](const std::string& id) {
    if (id.empty()) return;
    for (const std::string& seen : ids) {
      if (seen == id) return;
    }
    ids.push_back(id);
  };
  const pml::MediaAttachment& media = picture.media;
  for (const std::string& id : media.extension_relationship_ids) add(id);
  if (media.file_link) add(*media.file_link);
  if (media.reference) add(media.reference->relationship_id);
  return ids;
}

// Collects the ids from the slide's XML and not from its relationship set, so a relationship that
// is stored but not named does not appear. Ids used by other shapes are included, which is how a
// relationship shared with a removed picture survives.
Result<RelationshipIdSet> inspect_media_references(const Presentation& p, uint64_t slide) {
  constexpr const char* kInspect = "inspect media references";
  auto written = owner_part_xml(p, {PartOwnerType::kSlide, slide});
  if (!written) return std::unexpected(media_error(kInspect, written.error().message()));
  auto ids = xml::referenced_relationship_ids(*written);
  if (!ids) return std::unexpected(media_error(kInspect, xml::to_string(ids.error())));
  return RelationshipIdSet(ids->begin(), ids->end());
}

Result<std::vector<opc::Relationship>> resolve_media_relationships(const std::vector<std::string>& ids,
                                                                   const opc::RelationshipSet& set,
                                                                   std::string_view slide_part) {
  std::vector<opc::Relationship> out;
  out.reserve(ids.size());
  for (const std::string& id : ids) {
    // One missing id fails the whole call, so on success the output has the length and order of
    // ids.
    const opc::Relationship* rel = opc::find_relationship_by_id(set.relationships, id);
    if (rel == nullptr) {
      return std::unexpected(
          PresentationError(error_fields::MissingRelationship{std::string(slide_part), id}));
    }
    out.push_back(*rel);
  }
  return out;
}

Result<void> remove_media_core(Presentation& p, uint64_t slide, uint32_t shape_id) {
  constexpr const char* kRemove = "remove media";
  if (auto ok = media_edits_check_slide_index(p, slide); !ok) return ok;
  Presentation clone = p;
  const std::string part = clone.slides[slide].part_name;
  const PartOwnerKind owner{PartOwnerType::kSlide, slide};
  opc::RelationshipSet rels = relationships_copy(clone, part);
  // Everything the slide names before the cut: what only the picture named
  // (its media, its poster, its links) goes with it.
  auto before = inspect_media_references(p, slide);
  if (!before) return std::unexpected(std::move(before.error()));
  {
    // The session works on the clone, so the braces end it before the clone is moved into
    // finish_media_edit.
    ShapeTreeSession session(clone);
    auto tree = session.tree(owner);
    if (!tree) return std::unexpected(std::move(tree.error()));
    auto picture = find_media_picture(**tree, shape_id);
    if (!picture) return std::unexpected(std::move(picture.error()));
    // The picture's ids have to be read while it is still in the tree, because the cut below
    // leaves the picture pointer unusable. An id without a relationship stops the removal before
    // anything is cut.
    for (const std::string& id : media_relationship_ids(*(*picture)->pic())) {
      if (opc::find_relationship_by_id(rels.relationships, id) == nullptr) {
        return std::unexpected(PresentationError(error_fields::MissingRelationship{part, id}));
      }
      before->insert(id);
    }
    auto cut = pml::remove_shape_by_id(**tree, shape_id);
    if (!cut) return std::unexpected(media_error(kRemove, xml::to_string(cut.error())));
    if (!*cut) return std::unexpected(media_error(kRemove, "media picture is missing"));
    // Animation entries refer to shapes by id, so those for this picture are pruned as well;
    // otherwise the slide's timing would point at a shape that is gone.
    dml::OptionalBox<pml::Timing>& timing = (*slide_entry_mut(clone, slide))->slide.edit().timing;
    if (timing) {
      if (auto pruned = pml::prune_timing_for_shape(*timing, shape_id); !pruned) {
        return std::unexpected(media_error(kRemove, xml::to_string(pruned.error())));
      }
    }
    session.mark_changed(owner);
    if (auto stored = session.store(); !stored) return stored;
  }
  return finish_media_edit(p, std::move(clone), slide, part, std::move(rels), *before);
}

Result<void> replace_media_core(Presentation& p, uint64_t slide, uint32_t shape_id, const MediaSource& source) {
  constexpr const char* kReplace = "replace media";
  if (auto ok = media_edits_check_slide_index(p, slide); !ok) return ok;
  if (auto ok = validate_media_source(source); !ok) return ok;
  Presentation clone = p;
  const std::string part = clone.slides[slide].part_name;
  const PartOwnerKind owner{PartOwnerType::kSlide, slide};
  opc::RelationshipSet rels = relationships_copy(clone, part);
  RelationshipIdSet before;
  {
    ShapeTreeSession session(clone);
    auto tree = session.tree(owner);
    if (!tree) return std::unexpected(std::move(tree.error()));
    auto picture = find_media_picture(**tree, shape_id);
    if (!picture) return std::unexpected(std::move(picture.error()));
    const pml::PictureShape& pic = *(*picture)->pic();
    const std::vector<std::string> old_ids = media_relationship_ids(pic);
    auto resolved = resolve_media_relationships(old_ids, rels, part);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    // Unlike removal, before holds just this picture's old ids, so other relationships the slide
    // does not name are left alone. An old id that another shape still uses turns up in the later
    // inspection and is kept.
    for (const opc::Relationship& rel : *resolved) before.insert(rel.id);
    // The kind comes from the existing picture and not from the new source, so a video picture
    // stays a video after the replacement.
    const bool video = pic.media.reference->kind == pml::MediaKind::Video;
    // A second relationship for the extension is requested if the old picture had one, so the
    // rewritten picture keeps the same form.
    const bool with_extension = !pic.media.extension_relationship_ids.empty();
    auto added =
        add_media_relationships(clone.package, clone.media.mut(), part, rels, video, source, with_extension);
    if (!added) return std::unexpected(std::move(added.error()));
    // When no separate extension relationship was added, the extension falls back to the id of the
    // main media relationship. The link or embed choice follows what was added, not what the
    // picture had before.
    const pml::MediaSource extension{added->linked ? pml::MediaLinkKind::Link : pml::MediaLinkKind::Embed,
                                     added->extension.value_or(added->media)};
    if ((*picture)->pic() == nullptr) return std::unexpected(media_error(kReplace, "media picture is missing"));
    auto rewritten = pml::rewrite_picture_media_relationships(**picture, added->media, extension);
    if (!rewritten) return std::unexpected(media_error(kReplace, xml::to_string(rewritten.error())));
    session.mark_changed(owner);
    if (auto stored = session.store(); !stored) return stored;
  }
  return finish_media_edit(p, std::move(clone), slide, part, std::move(rels), before);
}

Result<pml::ShapeElement> add_movie_core(Presentation& p, uint64_t slide, bool video, const MediaSource& source,
                                         const MediaPoster& poster, int64_t left, int64_t top, int64_t width,
                                         int64_t height, const MediaPlaybackOptions& options) {
  constexpr const char* kAdd = "add media";
  if (auto ok = media_edits_check_slide_index(p, slide); !ok) return std::unexpected(std::move(ok.error()));
  if (options.volume > 100000) {
    return std::unexpected(media_error("configure media", "volume must be between 0 and 100000"));
  }
  if (auto ok = validate_media_source(source); !ok) return std::unexpected(std::move(ok.error()));
  // The poster is judged by its bytes and not by its file name, so text saved as poster.png is
  // refused.
  if (!media::sniff_image_type(poster.bytes)) {
    return std::unexpected(media_error(kAdd, "poster " + poster.file_name + " has unsupported image bytes"));
  }
  // A size of 1 is the smallest accepted. Only the size is checked: left and top may be negative,
  // which moves the frame past the slide's edge.
  if (width < 1 || height < 1) {
    return std::unexpected(media_error(kAdd, "media width and height must be positive"));
  }
  Presentation clone = p;
  const std::string part = clone.slides[slide].part_name;
  const PartOwnerKind owner{PartOwnerType::kSlide, slide};
  uint32_t id = 0;
  {
    ShapeTreeSession session(clone);
    auto tree = session.tree(owner);
    if (!tree) return std::unexpected(std::move(tree.error()));
    // The id is drawn against those already used, before the picture is inserted. The same number
    // goes into the picture, its name (id 7 gives Video 7 or Audio 7) and the timing request,
    // which is what ties the playback entry to the shape.
    pml::UsedShapeIds used = used_shape_ids(clone, owner, **tree);
    auto drawn = pml::draw_shape_id(used);
    if (!drawn) return std::unexpected(media_error(kAdd, xml::to_string(drawn.error())));
    id = *drawn;

    const std::string poster_part =
        intern_media_part(clone, opc::make_shared_bytes(poster.bytes), poster.file_name);
    // The poster and media relationships are both added to this one local set, so their ids are
    // handed out against each other. It goes back into the clone near the end of the block.
    opc::RelationshipSet rels = relationships_copy(clone, part);
    const std::string poster_id =
        opc::add_relationship(rels, kImageRelType, relative_part_reference(part, poster_part));
    auto added = add_media_relationships(clone.package, clone.media.mut(), part, rels, video, source, true);
    if (!added) return std::unexpected(std::move(added.error()));

    dml::Transform2D frame;
    frame.off = dml::Point2D{left, top};
    frame.ext = dml::Size2D{width, height};
    const std::string name = std::string(video ? "Video " : "Audio ") + std::to_string(id);
    // The picture carries two references to its media: the standard one uses the main
    // relationship, and the extension uses its own when there is one or else the same id.
    const pml::MediaSource standard{added->linked ? pml::MediaLinkKind::Link : pml::MediaLinkKind::Embed,
                                    added->media};
    auto built = pml::build_media_picture_xml(id, name, video, standard, added->extension.value_or(added->media),
                                              poster_id, options.trim_start_ms, options.trim_end_ms, frame);
    if (!built) return std::unexpected(media_error(kAdd, xml::to_string(built.error())));
    (void)pml::insert_shape_element(**tree, pml::ShapeElement{std::move(*built)});

    dml::OptionalBox<pml::Timing>& timing = (*slide_entry_mut(clone, slide))->slide.edit().timing;
    // A slide without timing gets a parsed skeleton first, because the insertion below needs a
    // tree to add to. Existing timing is extended, so earlier animations stay.
    if (!timing) {
      auto empty = pml::read_timing(pml::SharedBytes(std::string(pml::empty_media_timing_text())),
                                    pml::NamespaceScope{});
      if (!empty) return std::unexpected(media_error(kAdd, xml::to_string(empty.error())));
      timing = std::move(*empty);
    }
    pml::MediaTimingRequest request;
    request.video = video;
    request.shape_id = id;
    request.volume = options.volume;
    request.looped = options.looped;
    request.shown_when_stopped = options.show_when_stopped;
    request.trigger = options.play_on_click ? pml::PlaybackTrigger::OnClick : pml::PlaybackTrigger::Automatic;
    if (auto inserted = pml::insert_media_timing(*timing, request); !inserted) {
      return std::unexpected(media_error(kAdd, xml::to_string(inserted.error())));
    }
    // Adding drops no relationship, so the set is stored directly without the comparison and
    // pruning that finish_media_edit does. Without this line the new picture would name ids that
    // its slide part lacks.
    opc::set_part_relationships(clone.package, part, std::move(rels));
    session.mark_changed(owner);
    if (auto stored = session.store(); !stored) return std::unexpected(std::move(stored.error()));
  }
  if (auto done = commit_staged_edit(p, std::move(clone)); !done) return std::unexpected(std::move(done.error()));
  // The clone was moved into the commit, so the new shape is looked up by id in p. The caller
  // receives a copy of it, and changing that copy does not alter the slide.
  auto tree = p.slides[slide].slide.get().common.shape_tree.tree();
  if (tree) {
    for (const pml::ShapeElement& shape : (*tree)->children) {
      if (pml::parse_shape_id_attribute(shape) == id) return pml::clone_shape_element(shape);
    }
  }
  return std::unexpected(media_error(kAdd, "authored picture was not retained"));
}

}  // namespace quarn::core
