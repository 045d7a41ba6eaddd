// Replacing the fill of a shape, a table cell or a background, and the
// switch between an own background and the master's. Each runs as one
// transaction that also drops the image relationships the edit left unused
// and the media parts nobody reaches any more.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "core/error.hh"
#include "core/presentation.hh"
#include "core/shape_path.hh"
#include "dml/fill.hh"
#include "opc/bytes.hh"

namespace quarn::core {

namespace fill_owners {
struct SlideBackground { uint64_t slide = 0; };
struct SlideShape { uint64_t slide = 0; IndexPath path; };
struct SlideTableCell { uint64_t slide = 0; IndexPath path; uint64_t row = 0, column = 0; };
struct OwnerBackground { PartOwnerKind owner; };
struct OwnerShape { PartOwnerKind owner; IndexPath path; };
struct OwnerTableCell { PartOwnerKind owner; IndexPath path; uint64_t row = 0, column = 0; };
}  // namespace fill_owners

using FillOwner = std::variant<fill_owners::SlideBackground, fill_owners::SlideShape, fill_owners::SlideTableCell,
                               fill_owners::OwnerBackground, fill_owners::OwnerShape, fill_owners::OwnerTableCell>;

// The part owner a fill owner lives in.
[[nodiscard]] PartOwnerKind fill_owner_part(const FillOwner& owner);

// Puts `fill` in place of the owner's fill on the given working copy.
[[nodiscard]] Result<void> set_owned_fill(Presentation& working, const FillOwner& owner, dml::Fill fill);
inline Result<void> set_fill_on_owner(Presentation& working, const FillOwner& owner, dml::Fill fill) {
  return set_owned_fill(working, owner, std::move(fill));
}

// The fill transaction behind the `FillFormat` setters: on a copy, set the
// fill, drop image relationships only the old fill used, commit into `p`.
[[nodiscard]] Result<void> set_fill_core(Presentation& p, const FillOwner& owner, dml::Fill fill);

// `FillFormat.picture`: the image must be recognised and measurable; it is
// stored once, related from the owner part, and stretched over the owner.
[[nodiscard]] Result<void> set_picture_fill(Presentation& p, const FillOwner& owner, const opc::SharedBytes& bytes,
                                            const std::string& file_name);

// `Slide.follow_master_background` / `SlideLayout.follow_master_background`
// (owner a slide or a layout): following drops the own background; not
// following copies the nearest inherited one (a layout's, then the
// master's), or writes one with no fill when there is none.
[[nodiscard]] Result<void> set_follow_master_background(Presentation& p, PartOwnerKind owner, bool follow);

}  // namespace quarn::core
