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

// Pictures of a kind the export does not carry (EMF, WMF, SVG, bytes of
// no picture kind), linked pictures and pictures whose image part is
// missing are left out with a diagnostic; every other picture is carried
// as its bytes are, under the kind they say, with a diagnostic where the
// bounded decode cannot vouch for them. No picture fails the export.
[[nodiscard]] Result<void> export_picture(SemanticExporter& exporter, uint64_t slide,
                                          const pml::ShapeElement& picture, std::string_view path);

[[nodiscard]] std::string lowercase_hex(std::string_view bytes);

}  // namespace quarn::core
