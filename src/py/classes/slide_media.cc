// The media of a slide: MediaInfo snapshots of its movies and sounds, and
// the bytes of one embedded media part.
#include "core/package_relations.hh"
#include "core/slide_media.hh"
#include "opc/part_name.hh"
#include "opc/relationships.hh"
#include "pml/shape_id.hh"
#include "py/classes/presentation_support.hh"
#include "py/classes/slide_support.hh"
#include "py/core_error.hh"

namespace quarn::py {
namespace {

using MediaInfoObject = Object<core::SlideMediaRecord>;

uint64_t info_slide_index(MediaInfoObject& self) { return self.value.slide_index; }
uint32_t info_shape_id(MediaInfoObject& self) { return self.value.shape_id; }
std::string info_kind(MediaInfoObject& self) { return self.value.is_video ? "video" : "audio"; }
std::optional<std::string> info_part_name(MediaInfoObject& self) { return self.value.part_name; }
std::optional<std::string> info_content_type(MediaInfoObject& self) {
  return self.value.content_type;
}
std::optional<std::string> info_target(MediaInfoObject& self) { return self.value.target; }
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
    auto detail = to_python(std::optional<std::string>(diagnostic.text));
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

PyError slide_index_error(uint64_t index, uint64_t count) {
  return map_core_error(
      core::PresentationError(core::error_fields::UnknownSlideIndex{index, count}));
}

}  // namespace

PyResult<Ref> slide_media(HandleObject& self) {
  auto index = current_slide_index(self);
  if (!index) return std::unexpected(std::move(index.error()));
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
    auto item = make_instance(kMediaInfoClass, std::move(record));
    if (!item) return item;
    items.push_back(std::move(*item));
  }
  return tuple_of(std::move(items));
}

PyResult<std::optional<ByteString>> slide_extract_media(HandleObject& self, uint32_t shape_id) {
  auto index = current_slide_index(self);
  if (!index) return std::unexpected(std::move(index.error()));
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
  for (const pml::ShapeElement& shape : (*tree)->children) {
    if (pml::parse_shape_id_attribute(shape) == shape_id) {
      picture = shape.pic();
      break;
    }
  }
  if (picture == nullptr || !picture->media.reference) {
    return std::unexpected(map_core_error(core::PresentationError::mutation(
        core::PresentationErrorCode::kInvalidMediaMutation, "inspect media",
        "shape id " + std::to_string(shape_id) + " is not a media picture")));
  }
  const std::string& id = picture->media.reference->relationship_id;
  const opc::RelationshipSet* set = opc::part_relationships(model.package, entry.part_name);
  const opc::Relationship* relationship =
      set ? opc::find_relationship_by_id(set->relationships, id) : nullptr;
  if (relationship == nullptr) {
    return std::unexpected(map_core_error(
        core::PresentationError(core::error_fields::MissingRelationship{entry.part_name, id})));
  }
  if (opc::relationship_is_external(*relationship)) return std::nullopt;
  const std::string part = opc::resolve_relationship_target(entry.part_name, relationship->target);
  auto bytes = opc::part_bytes(model.package, part);
  if (!bytes) return std::unexpected(map_core_error(core::PresentationError::missing_part(part)));
  return ByteString{std::string(*bytes)};
}

constinit ClassDef kMediaInfoClass = class_def<core::SlideMediaRecord>(
    "MediaInfo", "An immutable media inventory snapshot in slide draw order.", kMediaInfoMembers);

}  // namespace quarn::py
