// New media for a slide as the caller hands it over, and the checks every
// such source passes before anything is stored.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "core/error.hh"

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

}  // namespace quarn::core
