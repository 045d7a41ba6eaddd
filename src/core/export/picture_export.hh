// One picture as an image reference of the semantic export: an inline
// data URI, or an asset named by the SHA-256 of its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.hh"
#include "core/export/export_state.hh"
#include "pml/shape_element.hh"

namespace quarn::core {

// Pictures in formats the export does not carry, linked pictures and
// pictures whose image part is missing become diagnostics, and so does the
// poster of a movie or sound that is not a sound image; other bytes that
// contradict their content type or fail the bounded decode fail the export.
[[nodiscard]] Result<void> export_picture(SemanticExporter& exporter, uint64_t slide,
                                          const pml::ShapeElement& picture, std::string_view path);

[[nodiscard]] std::string lowercase_hex(std::string_view bytes);

}  // namespace quarn::core
