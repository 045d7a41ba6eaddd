/*
 * Lists the movies and sounds among a slide's top-level pictures by joining three sources: the
 * picture's media reference, the slide part's relationships and the slide's timing tree. The
 * overload taking a presentation looks up the slide, parses its shape tree and hands both to the
 * overload that walks the shapes. A reference that cannot be followed to its media ends the walk
 * with an error and no records, while gaps in timing, poster or type support become diagnostics on
 * the record.
 */
#include "core/slide_media.hh"

#include "core/package_relations.hh"
#include "media/media_type.hh"
#include "opc/part_name.hh"
#include "opc/relationships.hh"
#include "pml/shape_id.hh"

namespace quarn::core {
namespace {

namespace f = error_fields;

// The generic media type fits both kinds, but the specific types must agree with the picture: a
// movie whose relationship has the audio type is refused.
bool relationship_type_fits(const opc::Relationship& relationship, bool video) {
  return relationship.rel_type == kMediaRelType ||
         relationship.rel_type == (video ? kVideoRelType : kAudioRelType);
}

// Playback facts from the timing; a slide without one plays on click.
void read_playback(const pml::Timing* timing, uint32_t shape_id, SlideMediaRecord& record) {
  const pml::MediaNode* node =
      timing ? pml::find_media_node_for_shape(timing->time_nodes, shape_id) : nullptr;
  // With no node, volume, looping and stopped visibility keep the record's defaults. The volume
  // default, 100000, is also what a node without a volume gets.
  if (node == nullptr) {
    record.diagnostics.push_back({MediaDiagnosticKind::kMissingPlaybackTiming, std::nullopt});
  } else {
    record.volume = node->volume.value_or(100000);
    record.looped = node->repeats_indefinitely;
    record.show_when_stopped = node->shown_when_stopped.value_or(false);
  }
  // Only a missing timing stops here. When timing exists but has no media node for the shape, its
  // trigger and commands are still read.
  if (timing == nullptr) return;
  record.trigger =
      pml::find_playback_trigger(timing->time_nodes, shape_id).value_or(pml::PlaybackTrigger::OnClick);
  // Only the first command decides: a text command later in the list adds no diagnostic.
  const auto commands = pml::collect_command_nodes_for_shape(timing->time_nodes, shape_id);
  if (!commands.empty() && commands.front()->command.kind == pml::MediaCommand::Kind::Text) {
    record.diagnostics.push_back(
        {MediaDiagnosticKind::kUnsupportedPlaybackCommand, commands.front()->command.text});
  }
}

}  // namespace

std::string_view media_diagnostic_name(MediaDiagnosticKind kind) {
  switch (kind) {
    case MediaDiagnosticKind::kUnsupportedContentType: return "unsupported_content_type";
    case MediaDiagnosticKind::kMissingPlaybackTiming: return "missing_playback_timing";
    case MediaDiagnosticKind::kUnsupportedPlaybackCommand: return "unsupported_playback_command";
    case MediaDiagnosticKind::kMissingPoster: return "missing_poster";
  }
  return "missing_poster";
}

Result<std::vector<SlideMediaRecord>> inspect_slide_media(
    const std::vector<pml::ShapeElement>& shapes, std::string_view slide_part_name,
    const opc::OpcPackage& package, const pml::Timing* timing, uint64_t slide_index) {
  std::vector<SlideMediaRecord> records;
  // May be null. That matters only once a media picture turns up, which then fails with
  // MissingRelationship; a slide without media still gives an empty list.
  const opc::RelationshipSet* relationships = opc::part_relationships(package, slide_part_name);
  for (const pml::ShapeElement& shape : shapes) {
    const pml::PictureShape* picture = shape.pic();
    if (picture == nullptr || !picture->media.reference) continue;
    const auto shape_id = pml::parse_shape_id_attribute(shape);
    // Timing is matched by shape id, so a picture without a readable one is passed over. This
    // happens before its relationship is looked at, so a broken link there raises no error.
    if (!shape_id) continue;
    const pml::MediaReference& reference = *picture->media.reference;
    const bool video = reference.kind == pml::MediaKind::Video;

    const opc::Relationship* relationship =
        relationships ? opc::find_relationship_by_id(relationships->relationships,
                                                     reference.relationship_id)
                      : nullptr;
    if (relationship == nullptr) {
      return std::unexpected(PresentationError(
          f::MissingRelationship{std::string(slide_part_name), reference.relationship_id}));
    }
    if (!relationship_type_fits(*relationship, video)) {
      return std::unexpected(PresentationError(
          f::WrongRelationshipType{std::string(slide_part_name), reference.relationship_id,
                                   std::string(kMediaRelType), relationship->rel_type}));
    }

    SlideMediaRecord record;
    record.trim_start_ms = picture->media.trim_start_ms;
    record.trim_end_ms = picture->media.trim_end_ms;
    record.slide_index = slide_index;
    record.shape_id = *shape_id;
    record.is_video = video;
    // An external target is kept as written and is not looked up in the package. Its record has no
    // content type, which also skips the type check further down.
    if (opc::relationship_is_external(*relationship)) {
      record.target = relationship->target;
    } else {
      std::string part = opc::resolve_relationship_target(slide_part_name, relationship->target);
      if (!opc::part_bytes(package, part)) {
        return std::unexpected(PresentationError::missing_part(part));
      }
      auto content_type = opc::content_type_of(*package.content_types, part);
      if (!content_type) {
        return std::unexpected(PresentationError::mutation(
            PresentationErrorCode::kInvalidMediaMutation, "inspect media",
            "package part " + part + " has no content type"));
      }
      record.content_type = std::string(*content_type);
      record.part_name = std::move(part);
    }
    read_playback(timing, *shape_id, record);
    // No media bytes are passed: the call serves only to learn whether the content type is a known
    // one, and other outcomes are ignored.
    if (record.content_type &&
        media::check_media_signature({}, *record.content_type) ==
            media::MediaSignatureCheck::kUnknownType) {
      record.diagnostics.push_back(
          {MediaDiagnosticKind::kUnsupportedContentType, record.content_type});
    }
    if (reference.poster_relationship_id) {
      record.poster_relationship_id = reference.poster_relationship_id;
    } else {
      record.diagnostics.push_back({MediaDiagnosticKind::kMissingPoster, std::nullopt});
    }
    records.push_back(std::move(record));
  }
  return records;
}

Result<std::vector<SlideMediaRecord>> inspect_slide_media(const Presentation& presentation,
                                                          uint64_t slide_index) {
  const auto& slides = *presentation.slides;
  if (slide_index >= slides.size()) {
    return std::unexpected(
        PresentationError(f::UnknownSlideIndex{slide_index, slides.size()}));
  }
  const SlideEntry& entry = slides[slide_index];
  const pml::SlidePart& slide = entry.slide.get();
  auto tree = slide.common.shape_tree.tree();
  if (!tree) return std::unexpected(malformed_part_error_from_xml(entry.part_name, tree.error()));
  // The timing pointer refers into the presentation's own slide entry and is used only during the
  // call; the records keep no reference to it.
  return inspect_slide_media((*tree)->children, entry.part_name, presentation.package,
                             slide.timing ? &*slide.timing : nullptr, slide_index);
}

}  // namespace quarn::core
