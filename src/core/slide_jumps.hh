// Slide jumps of an imported slide or notes part: a jump whose target slide
// comes along (or is mapped to a destination slide) stays; any other is
// dropped, with a diagnostic line, and the hyperlinks that used it are
// turned into links that do nothing. Edits are byte-range splices.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.hh"
#include "core/slide_import_context.hh"
#include "opc/relationships.hh"

namespace quarn::core {

struct RetargetedPart {
  std::string xml;
  opc::RelationshipSet relationships;
};

// `owner_slide` is the source slide of a notes part, whose link back to it
// always stays. Returns both inputs unchanged, unread, when nothing drops.
[[nodiscard]] Result<RetargetedPart> retarget_imported_hyperlinks(
    const SlideImportContext& context, std::string_view part_name,
    const std::optional<std::string>& owner_slide, std::string xml,
    opc::RelationshipSet relationships);

}  // namespace quarn::core
