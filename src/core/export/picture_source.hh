// Where the picture export gets a picture's image and how it proves the
// bytes decode within bounds. A seam over the shared readers, so the export
// does not depend on how they are put together.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hh"
#include "core/presentation.hh"
#include "media/media_type.hh"

namespace quarn::core {

struct ExportPictureImage {
  std::string part_name;
  std::string content_type;
  std::string_view bytes;  // a view of the part in the package
};

// The embedded image of the picture with this id on the slide:
// InvalidShapeMutation "read picture image" / "shape id {} is missing or
// ambiguous", "shape id {} is not a picture", "picture {} has no embedded
// image"; the relationship and part errors pass.
[[nodiscard]] Result<ExportPictureImage> read_export_picture_image(const Presentation& p, uint64_t slide,
                                                                   uint32_t shape_id);

// Nothing for bytes that decode within the export's bounds, else the reason.
[[nodiscard]] std::optional<std::string> probe_export_picture(std::string_view bytes,
                                                              media::ImageFormat format);

}  // namespace quarn::core
