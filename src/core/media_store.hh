// Storing copied image bytes as a /ppt/media part of a record, once per
// distinct content.
#pragma once

#include <string>
#include <string_view>

#include "core/presentation.hh"
#include "opc/bytes.hh"

namespace quarn::core {

// The media part holding `bytes`: a stored part with equal bytes, extension
// and content type is reused; otherwise a new "/ppt/media/imageN.ext" is
// stored, the extension taken (lower case) from `file_name`, with a Default
// content type for the extension when none exists, or an Override when the
// Default differs from `content_type`. Never fails.
[[nodiscard]] std::string intern_media_part(Presentation& p, const opc::SharedBytes& bytes,
                                            std::string_view file_name,
                                            std::string_view content_type);

}  // namespace quarn::core
