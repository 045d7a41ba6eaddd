// The proof, before an import writes anything, that everything a selected
// slide would carry lies within the part kinds the import knows how to
// copy and that every part it reaches is present. Nothing is copied here;
// the walks record what they visited, which the import then carries.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/error.hh"
#include "core/presentation.hh"

namespace quarn::core {

using PartNameSet = std::set<std::string, std::less<>>;

// Follows the four relationships of every SmartArt frame of the slide (and
// the drawing relationship its data part names) and reads each data part.
[[nodiscard]] Result<void> check_smartart_frames(const opc::OpcPackage& source, const SlideEntry& slide);

// Every relationship of a slide part, or of a notes part (`owner_slide`
// given), against what the import carries from there.
[[nodiscard]] Result<void> check_slide_relationship_closure(
    const opc::OpcPackage& source, const std::string& part, const std::optional<std::string>& owner_slide,
    const std::optional<std::string>& modern_comment_part, PartNameSet& diagram_parts,
    PartNameSet& linked_parts);

// The closure of a linked part reached by `type`: a chart may own its
// workbook, styles, colours, drawings and theme override, customer data
// its properties part, a VML drawing its legacy diagram text, an ActiveX
// control its binary; any part may own pictures; nothing else is carried.
[[nodiscard]] Result<void> check_linked_part_closure(const opc::OpcPackage& source, const std::string& part,
                                                     std::string_view type, PartNameSet& visited);

}  // namespace quarn::core
