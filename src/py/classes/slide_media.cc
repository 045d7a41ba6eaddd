// The media of a slide: MediaInfo snapshots of its movies and sounds, and
// the bytes of one embedded media part.
#include "core/media_edits.hh"
#include "core/package_relations.hh"
#include "core/slide_media.hh"
#include "opc/part_name.hh"
#include "opc/relationships.hh"
#include "pml/shape_id.hh"
#include "py/classes/media_type.hh"
#include "py/classes/presentation_support.hh"
#include "py/classes/shape_adding.hh"
#include "py/classes/shape_support.hh"
#include "py/classes/slide_support.hh"
#include "py/core_error.hh"
#include "py/proofs.hh"

namespace quarn::py {
namespace {

using MediaInfoObject = Object<core::SlideMediaRecord>;

// This getter and those after it read the record held inside the object and never touch the
// presentation. They need no access and no liveness check, and they keep giving the same answers
// after the slide has changed.
uint64_t info_slide_index(MediaInfoObject& self) { return self.value.slide_index; }
uint32_t info_shape_id(MediaInfoObject& self) { return self.value.shape_id; }
std::string info_kind(MediaInfoObject& self) { return self.value.is_video ? "video" : "audio"; }
std::optional<std::string> info_part_name(MediaInfoObject& self) { return self.value.part_name; }
std::optional<std::string> info_content_type(MediaInfoObject& self) {
  return self.value.content_type;
}
std::optional<std::string> info_target(MediaInfoObject& self) { return self.value.target; }
// Gives the id of the poster's relationship, not a part name or image data.
std::optional<std::string> info_poster(MediaInfoObject& self) {
  return self.value.poster_relationship_id;
}
std::optional<uint64_t> info_trim_start(MediaInfoObject& self) { return self.value.trim_start_ms; }
std::optional<uint64_t> info_trim_end(MediaInfoObject& self) { return self.value.trim_end_ms; }
uint32_t info_volume(MediaInfoObject& self) { return self.value.volume; }
bool info_looped(MediaInfoObject& self) { return self.value.looped; }
bool info_show_when_stopped(MediaInfoObject& self) { return self.value.show_when_stopped; }
std::string info_trigger(MediaInfoObject& self) {
  return std::string(pml::playback_trigger_name(self.value.trigger));
}

// Each diagnostic as (kind, detail or None).
PyResult<Ref> info_diagnostics(MediaInfoObject& self) {
  std::vector<Ref> items;
  for (const core::MediaDiagnostic& diagnostic : self.value.diagnostics) {
    auto kind = to_python(std::string(core::media_diagnostic_name(diagnostic.kind)));
    if (!kind) return kind;
    // A diagnostic without text gets None, so each entry is a pair whatever its kind. Both arms
    // must have the type PyResult<Ref>, hence the explicit wrapping of None. Two diagnostics, the
    // second one with text, give ((kind, None), (kind, text)).
    auto detail = diagnostic.text ? report_text(*diagnostic.text) : PyResult<Ref>(Ref::borrow(Py_None));
    if (!detail) return detail;
    std::vector<Ref> pair;
    pair.push_back(std::move(*kind));
    pair.push_back(std::move(*detail));
    auto tuple = tuple_of(std::move(pair));
    if (!tuple) return tuple;
    items.push_back(std::move(*tuple));
  }
  return tuple_of(std::move(items));
}

constexpr Member kMediaInfoMembers[] = {
    prop<&info_slide_index>("slide_index"),
    prop<&info_shape_id>("shape_id"),
    prop<&info_kind>("kind"),
    prop<&info_part_name>("part_name"),
    prop<&info_content_type>("content_type"),
    prop<&info_target>("target"),
    prop<&info_poster>("poster_relationship_id"),
    prop<&info_trim_start>("trim_start_ms"),
    prop<&info_trim_end>("trim_end_ms"),
    prop<&info_volume>("volume"),
    prop<&info_looped>("looped"),
    prop<&info_show_when_stopped>("show_when_stopped"),
    prop<&info_trigger>("trigger"),
    prop<&info_diagnostics>("diagnostics"),
};

// Goes through map_core_error like the errors that come from the core, so a bad slide index is
// reported by the same route wherever it is detected.
PyError slide_index_error(uint64_t index, uint64_t count) {
  return map_core_error(
      core::PresentationError(core::error_fields::UnknownSlideIndex{index, count}));
}

}  // namespace

PyResult<Ref> slide_media(HandleObject& self) {
  auto index = current_slide_index(self);
  if (!index) return std::unexpected(std::move(index.error()));
  // Declared outside the block because the result, including a possible error, is examined after
  // access has ended.
  core::Result<std::vector<core::SlideMediaRecord>> records;
  {
    // Released before any Python object is made.
    auto access = Access::begin(self.value.presentation.get());
    if (!access) return std::unexpected(std::move(access.error()));
    records = core::inspect_slide_media(access->model(), *index);
  }
  if (!records) return std::unexpected(map_core_error(std::move(records.error())));
  std::vector<Ref> items;
  items.reserve(records->size());
  for (core::SlideMediaRecord& record : *records) {
    // Each record is moved into its Python object, which then owns it; `records` is not read again
    // afterwards.
    auto item = make_instance(kMediaInfoClass, std::move(record));
    if (!item) return item;
    items.push_back(std::move(*item));
  }
  return tuple_of(std::move(items));
}

// An empty result means that the media is linked from outside the package. A missing shape,
// relationship or part is an error instead, so callers can tell the cases apart.
PyResult<std::optional<ByteString>> slide_extract_media(HandleObject& self, uint32_t shape_id) {
  auto index = current_slide_index(self);
  if (!index) return std::unexpected(std::move(index.error()));
  // Held to the end of the function: the entry, the picture, the relationship id and the
  // relationship are references or pointers into the model.
  auto access = Access::begin(self.value.presentation.get());
  if (!access) return std::unexpected(std::move(access.error()));
  const core::Presentation& model = access->model();
  if (*index >= model.slides.size()) {
    return std::unexpected(slide_index_error(*index, model.slides.size()));
  }
  const core::SlideEntry& entry = model.slides[*index];
  auto tree = entry.slide.get().common.shape_tree.tree();
  if (!tree) {
    return std::unexpected(
        map_core_error(core::malformed_part_error_from_xml(entry.part_name, tree.error())));
  }
  const pml::PictureShape* picture = nullptr;
  // Looks at the direct children of the shape tree, so a picture inside a group is not found. The
  // first shape with the id ends the search even if it is no picture, in which case `picture`
  // stays null.
  for (const pml::ShapeElement& shape : (*tree)->children) {
    if (pml::parse_shape_id_attribute(shape) == shape_id) {
      picture = shape.pic();
      break;
    }
  }
  // Three cases end here with the same error: no shape has the id, the shape is not a picture, or
  // the picture refers to no media.
  if (picture == nullptr || !picture->media.reference) {
    return std::unexpected(map_core_error(core::PresentationError::mutation(
        core::PresentationErrorCode::kInvalidMediaMutation, "inspect media",
        "shape id " + std::to_string(shape_id) + " is not a media picture")));
  }
  const std::string& id = picture->media.reference->relationship_id;
  const opc::Relationship* relationship = opc::find_part_relationship(model.package, entry.part_name, id);
  if (relationship == nullptr) {
    return std::unexpected(map_core_error(
        core::PresentationError(core::error_fields::MissingRelationship{entry.part_name, id})));
  }
  // An external target names something outside the package, so there is no part to read. This test
  // must come before the target is resolved as a part name.
  if (opc::relationship_is_external(*relationship)) return std::nullopt;
  // Relationship targets are relative to the part that holds them: seen from
  // /ppt/slides/slide1.xml, the target ../media/a.mp4 means /ppt/media/a.mp4.
  const std::string part = opc::resolve_relationship_target(entry.part_name, relationship->target);
  auto bytes = opc::part_bytes(model.package, part);
  if (!bytes) return std::unexpected(map_core_error(core::PresentationError::missing_part(part)));
  // The bytes are copied into a string of their own, so the result no longer depends on the model
  // once access ends.
  return ByteString{std::string(*bytes)};
}

PyResult<void> slide_remove_media(HandleObject& self, uint32_t shape_id) {
  auto index = current_slide_index(self);
  if (!index) return std::unexpected(std::move(index.error()));
  // Carries the shape's place from the edit step to the proof step. It is set before the edit
  // because the shape can no longer be found by its id afterwards.
  uint64_t position = 0;
  return run_mutation(
      Mutation::begin(self.value.presentation.get(), "Slide.remove_media"),
      [&](Mutation& m) -> PyResult<void> {
        // The position is taken under the exclusive borrow, before the edit.
        const core::Presentation& model = m.current();
        // Stays empty if the slide index is out of range, if the tree cannot be read or if no
        // direct child has the id; all three give the same ValueError, before any edit.
        std::optional<uint64_t> found;
        if (*index < model.slides.size()) {
          auto tree = model.slides[*index].slide.get().common.shape_tree.tree();
          if (tree) {
            const auto& shapes = (*tree)->children;
            // The loop stops at the first match. With shape ids 2, 5 and 9, removing 5 gives
            // position 1, and that is the index the proofs are built from.
            for (uint64_t i = 0; i < shapes.size() && !found; ++i) {
              if (pml::parse_shape_id_attribute(shapes[i]) == shape_id) found = i;
            }
          }
        }
        if (!found) return std::unexpected(PyError::builtin(PyExc_ValueError, "media shape is absent"));
        position = *found;
        auto done = core::remove_media_core(m.edited(), *index, shape_id);
        if (!done) return std::unexpected(map_core_error(std::move(done.error())));
        return {};
      },
      [&](Mutation& m) -> PyResult<ProofList> {
        OwnerPath slide;
        // try_push reports failure by its return value, which is turned into a Python MemoryError
        // here.
        if (!slide.try_push(SegmentKind::kSlide, *index)) {
          return std::unexpected(PyError::builtin(PyExc_MemoryError, "captured owner path allocation failed"));
        }
        return shape_removal_proofs(m.ledger(), slide, position);
      });
}

PyResult<void> slide_replace_media(HandleObject& self, uint32_t shape_id, Arg media_file,
                                   std::optional<std::string> mime_type) {
  // This first lookup refuses an unusable slide handle before the media file is read at all.
  auto index = current_slide_index(self);
  if (!index) return std::unexpected(std::move(index.error()));
  // Reading the argument can run Python code, so it is finished before the mutation begins.
  auto media = media_mime_type(media_file.object, std::move(mime_type));
  if (!media) return std::unexpected(std::move(media.error()));
  // Found again: a reader's read() may have moved or removed the slide.
  index = current_slide_index(self);
  if (!index) return std::unexpected(std::move(index.error()));
  // Takes over the data, name and type from `media`, which must not be read after this line. The
  // edit step captures the source by reference.
  const core::MediaSource source =
      core::EmbeddedMedia{std::move(media->data), std::move(media->file_name), std::move(media->mime_type)};
  return run_mutation(Mutation::begin(self.value.presentation.get(), "Slide.replace_media"),
                      [&](Mutation& m) -> PyResult<void> {
                        auto done = core::replace_media_core(m.edited(), *index, shape_id, source);
                        if (!done) return std::unexpected(map_core_error(std::move(done.error())));
                        return {};
                      });
}

// Works in three stages: both files are read first, then the movie is added and published inside
// one block, and the shape's handle is made after that block has ended. `added_path` carries the
// result from the second stage to the third.
PyResult<Ref> shape_collection_add_movie(HandleObject& self, Arg movie_file, int64_t left, int64_t top,
                                         int64_t width, int64_t height, std::optional<Arg> poster_frame_image,
                                         std::optional<std::string> mime_type) {
  // One black pixel, so that a movie without a poster shows a black frame.
  static constexpr char kBlackPixelPng[] =
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00"
      "\x00\x01\x08\x00\x00\x00\x00\x3a\x7e\x9b\x55\x00\x00\x00\x0a\x49\x44\x41\x54\x78\x9c\x63"
      "\x60\x00\x00\x00\x02\x00\x01\x48\xaf\xa4\x71\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60"
      "\x82";
  auto media = media_mime_type(movie_file.object, std::move(mime_type));
  if (!media) return std::unexpected(std::move(media.error()));
  // The length is given explicitly because the image contains zero bytes, at which construction
  // from a plain C string would stop. The one subtracted is the literal's closing zero, which is
  // not part of the image.
  core::MediaPoster poster{std::string(kBlackPixelPng, sizeof kBlackPixelPng - 1), "poster.png"};
  // An omitted argument, a null object and None all keep the default poster.
  if (poster_frame_image && poster_frame_image->object != nullptr && poster_frame_image->object != Py_None) {
    auto read = read_binary_argument(poster_frame_image->object);
    if (!read) {
      // Two file arguments are read in this call, so the error is marked with the name of the one
      // that failed.
      read.error().note_argument("poster_frame_image");
      return std::unexpected(std::move(read.error()));
    }
    poster = core::MediaPoster{std::move(read->data), std::move(read->name)};
  }
  // Exactly "audio/" makes a sound; any other type a movie.
  const bool video = !media->mime_type.starts_with("audio/");
  const core::MediaSource source =
      core::EmbeddedMedia{std::move(media->data), std::move(media->file_name), std::move(media->mime_type)};
  std::optional<OwnerPath> added_path;
  {
    auto begun = Mutation::begin(self, kShapeCollectionHandle, "ShapeCollection.add_movie",
                                 AbsentOwner{nullptr, "owner is absent"});
    if (!begun) return std::unexpected(std::move(begun.error()));
    Mutation& m = *begun;
    auto part = part_and_chain(m.owner().path);
    if (!part) return std::unexpected(std::move(part.error()));
    // A shape collection can also belong to a layout or a master; those are refused here, before
    // the edit.
    if (part->owner.type != core::PartOwnerType::kSlide) {
      return std::unexpected(PyError::builtin(PyExc_ValueError, "movies require a slide owner"));
    }
    // The chain is empty when the collection is the slide's own, and holds steps when it lies
    // inside a group.
    if (!part->chain.empty()) {
      return std::unexpected(
          PyError::builtin(PyExc_ValueError, "a movie goes on the slide's own shapes, not in a group"));
    }
    const core::MediaPlaybackOptions options;
    auto added = core::add_movie_core(m.edited(), part->owner.index, video, source, poster, left, top, width,
                                      height, options);
    if (!added) return std::unexpected(map_core_error(std::move(added.error())));
    // Counted after the edit, with the new shape last: five members mean that it has index 4. The
    // test for zero below keeps `count - 1` from wrapping round to a huge unsigned number.
    const uint64_t count = members_at(m.edited(), m.owner().path);
    // A clone is extended, so the mutation's own owner path stays as it was and the new path can
    // outlive the mutation.
    added_path = m.owner().path.try_clone();
    if (!added_path || count == 0 || !added_path->try_push(SegmentKind::kShape, count - 1)) {
      return std::unexpected(PyError::builtin(PyExc_MemoryError, "captured owner path allocation failed"));
    }
    // Every owner stays where it was: prepared from the slide's owners.
    auto prepared = m.prepare_in_place();
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    if (auto done = m.publish(std::move(*prepared)); !done) return std::unexpected(std::move(done.error()));
  }
  // The path is set whenever this line is reached, since each failure inside the block returns.
  // The mutation has ended by now, so the handle is made from the published state.
  return new_shape_handle(self.value.presentation.get(), *added_path);
}

constinit ClassDef kMediaInfoClass = class_def<core::SlideMediaRecord>(
    "MediaInfo", "An immutable media inventory snapshot in slide draw order.", kMediaInfoMembers);

}  // namespace quarn::py
