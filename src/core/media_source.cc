/*
 * Vets media a caller supplies and records it in a package for one source part.
 * validate_media_source only inspects; add_media_relationships then either stores embedded bytes
 * through memoized_copy_target or records a link, and hands back the relationship ids. Package,
 * media index and relationship set are changed in place and must describe the same presentation.
 * The adding step rechecks nothing but the embedded file's extension, so validation has to come
 * first.
 */
#include "core/media_source.hh"

#include "core/package_relations.hh"
#include "core/slide_media.hh"
#include "media/media_type.hh"
#include "opc/content_types.hh"

namespace quarn::core {
namespace {

PresentationError configure_error(std::string message) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidMediaMutation,
                                     "configure media", std::move(message));
}

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

// Takes the text after the last dot: "Clip.final.MP4" gives "mp4", while "clip" and "clip." both
// fail as empty. The result becomes part of a package part name, hence the limit to 1 to 16 ASCII
// letters and digits.
Result<std::string> safe_media_extension(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : file_name.substr(dot + 1);
  bool safe = !extension.empty() && extension.size() <= 16;
  for (char c : extension) safe = safe && is_ascii_alnum(c);
  if (!safe) {
    return std::unexpected(
        configure_error(std::string(file_name) + " requires a safe filename extension"));
  }
  std::string lower(extension);
  // Lower case lets "MP4" and "mp4" match in memoized_copy_target, which compares extensions
  // exactly.
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

Result<void> validate_media_source(const MediaSource& source) {
  const std::string& content_type = std::visit(
      [](const auto& s) -> const std::string& { return s.content_type; }, source);
  if (!media::is_explicit_mime_value(content_type)) {
    return std::unexpected(configure_error("content type must be an explicit MIME value"));
  }
  if (const auto* embedded = std::get_if<EmbeddedMedia>(&source)) {
    if (auto extension = safe_media_extension(embedded->file_name); !extension) {
      return std::unexpected(std::move(extension.error()));
    }
    // Only a definite mismatch is refused; every other result of the check passes.
    if (media::check_media_signature(embedded->bytes, content_type) ==
        media::MediaSignatureCheck::kMismatch) {
      return std::unexpected(configure_error(embedded->file_name + " bytes do not match " +
                                             content_type));
    }
    return {};
  }
  const std::string& target = std::get<LinkedMedia>(source).target;
  bool clean = !target.empty();
  for (char c : target) {
    // Where char is signed, UTF-8 bytes above 127 would be negative and fail the test against 32
    // without this cast.
    const auto byte = static_cast<unsigned char>(c);
    clean = clean && byte >= 32 && byte != 127;
  }
  if (!clean) {
    return std::unexpected(
        configure_error("linked target must be non-empty and contain no control characters"));
  }
  return {};
}

// The hash only narrows the search: a part is reused when bytes, extension and content type are
// all equal. The same bytes under another extension or type get a part of their own.
std::string memoized_copy_target(MediaIndex& index, opc::OpcPackage& package,
                                 std::string_view bytes, std::string_view extension,
                                 std::string_view content_type) {
  const uint64_t hash = fnv1a_64(bytes);
  if (const auto* candidates = index.by_content.find(hash)) {
    for (const MediaRecord& record : *candidates) {
      if (record.bytes && std::string_view(*record.bytes) == bytes &&
          record.extension == extension && record.content_type == content_type) {
        return record.part_name;
      }
    }
  }
  std::string name = next_free_numbered_name(index.media, extension);
  opc::SharedBytes stored = std::make_shared<const std::string>(bytes);
  opc::set_part_bytes(package, name, stored);
  // With no type known for the name, a Default for the extension is added. If the known type
  // differs, say video/mp4 when audio/mp4 is wanted, an Override covers this part alone, so others
  // sharing the extension keep theirs.
  const auto resolved = opc::content_type_of(*package.content_types, name);
  if (!resolved) {
    opc::add_default_content_type(package.content_types, extension, content_type);
  } else if (*resolved != content_type) {
    opc::set_override_content_type(package.content_types, name, content_type);
  }
  // Indexing the new part lets a later call with equal content find it; records already under this
  // hash stay.
  index.by_content[hash].push_back({name, std::move(stored), std::string(extension),
                                    std::string(content_type), true});
  return name;
}

// A bad extension returns before anything is changed.
Result<MediaRelationshipIds> add_media_relationships(
    opc::OpcPackage& package, MediaIndex& index, std::string_view source_part,
    opc::RelationshipSet& relationships, bool video, const MediaSource& source,
    bool with_media_extension) {
  const std::string_view type = video ? kVideoRelType : kAudioRelType;
  MediaRelationshipIds ids;
  if (const auto* embedded = std::get_if<EmbeddedMedia>(&source)) {
    auto extension = safe_media_extension(embedded->file_name);
    if (!extension) return std::unexpected(std::move(extension.error()));
    const std::string part = memoized_copy_target(index, package, embedded->bytes, *extension,
                                                  embedded->content_type);
    const std::string target = relative_part_reference(source_part, part);
    ids.media = opc::add_relationship(relationships, type, target);
    if (with_media_extension) ids.extension = opc::add_relationship(relationships, kMediaRelType, target);
    return ids;
  }
  // A link stores no part and leaves the index alone; both relationships carry the target as
  // given.
  const std::string& target = std::get<LinkedMedia>(source).target;
  ids.linked = true;
  ids.media = opc::add_external_relationship(relationships, type, target);
  if (with_media_extension) {
    ids.extension = opc::add_external_relationship(relationships, kMediaRelType, target);
  }
  return ids;
}

}  // namespace quarn::core
