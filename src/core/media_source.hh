// New media for a slide as the caller hands it over, and the checks every
// such source passes before anything is stored.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/error.hh"
#include "core/media_index.hh"
#include "opc/package.hh"
#include "opc/relationships.hh"

namespace quarn::core {

struct EmbeddedMedia {
  std::string bytes;
  std::string file_name;
  std::string content_type;
};

// Kept outside the package: a URL or path.
struct LinkedMedia {
  std::string target;
  std::string content_type;
};

using MediaSource = std::variant<EmbeddedMedia, LinkedMedia>;

// The file name's extension in lower case: 1 to 16 ASCII letters and digits
// after the last dot, so it is safe in a part name.
[[nodiscard]] Result<std::string> safe_media_extension(std::string_view file_name);

// Checks only: an explicit content type, a safe extension and bytes that do
// not contradict a content type we know; a linked target that is non-empty
// and free of control characters.
[[nodiscard]] Result<void> validate_media_source(const MediaSource& source);

// The media part holding exactly these bytes with this extension and
// content type: an equal stored one, else a new /ppt/media/mediaN.ext with
// its content type registered. The index remembers it for later calls.
[[nodiscard]] std::string memoized_copy_target(MediaIndex& index, opc::OpcPackage& package,
                                               std::string_view bytes, std::string_view extension,
                                               std::string_view content_type);

struct MediaRelationshipIds {
  std::string media;                    // the video or audio relationship
  std::optional<std::string> extension;  // the 2007 media relationship, when asked for
  bool linked = false;
};

// Stores embedded media (shared with equal media) and adds to `relationships`
// of `source_part` a video or audio relationship to it, then, with
// `with_media_extension`, a 2007 media relationship to the same target.
// Linked media get external relationships to the target as given.
[[nodiscard]] Result<MediaRelationshipIds> add_media_relationships(
    opc::OpcPackage& package, MediaIndex& index, std::string_view source_part,
    opc::RelationshipSet& relationships, bool video, const MediaSource& source,
    bool with_media_extension);

}  // namespace quarn::core
