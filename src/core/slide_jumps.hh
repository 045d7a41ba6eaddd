// Slide jumps of an imported slide, notes or SmartArt part: a jump whose
// target slide comes along (or is mapped to a destination slide) stays; any
// other is dropped, with a diagnostic line, and the hyperlinks that used it
// are turned into links that do nothing. Edits are byte-range splices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hh"
#include "core/slide_import_context.hh"
#include "opc/package.hh"
#include "opc/relationships.hh"

namespace quarn::core {

// Where an internal hyperlink relationship leads. Producers write internal
// hyperlinks to places in their own part ("#_ftn1") and to names no part
// has; such a Target names nothing to carry and stays as written.
struct HyperlinkTarget {
  enum class Kind : uint8_t { kElsewhere, kSlide, kPart };
  Kind kind = Kind::kElsewhere;
  std::string part;      // kSlide, kPart: the part, resolved against the owner
  std::string fragment;  // "#..." after the part name, or empty
};
[[nodiscard]] HyperlinkTarget internal_hyperlink_target(const opc::OpcPackage& package,
                                                        std::string_view owner_part, std::string_view target);

// The slide an internal relationship of `owner_part` jumps to: the target
// of a slide relationship, or the slide part an internal hyperlink names.
// None for anything else. `package` (which tells slide parts by their
// content type) may be absent; then only slide relationships jump.
[[nodiscard]] std::optional<std::string> slide_jump_target(const opc::OpcPackage* package,
                                                           std::string_view owner_part,
                                                           const opc::Relationship& relationship);

struct RetargetedPart {
  std::string xml;
  opc::RelationshipSet relationships;
};

// `owner_slide` is the source slide of a notes part, whose link back to it
// always stays. Returns both inputs unchanged, unread, when nothing drops.
// A SmartArt part passes its own name and no owner.
[[nodiscard]] Result<RetargetedPart> retarget_imported_hyperlinks(
    const SlideImportContext& context, std::string_view part_name,
    const std::optional<std::string>& owner_slide, std::string xml,
    opc::RelationshipSet relationships);

}  // namespace quarn::core
