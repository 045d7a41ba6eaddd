// Classic comments of imported slides: their comment lists copied under
// fresh names, the source's comment authors merged into the destination's
// author list, the comments renumbered per author, and the threading
// parents they reply to carried along. Runs before the slides are copied;
// each copied list is recorded in the part map, through which the new
// slide's comments relationship then finds it. Modern comments travel with
// their slide's copy.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/error.hh"
#include "core/presentation.hh"
#include "core/related_part_copy.hh"
#include "core/slide_import_context.hh"
#include "pml/modern_comments.hh"

namespace quarn::core {

[[nodiscard]] Result<void> import_classic_comments(Presentation& destination, const Presentation& source,
                                                   const opc::OpcPackage& source_package,
                                                   const std::vector<uint64_t>& selected, PartNameMap& part_map,
                                                   PartNamer& namer);

// Modern comments of one imported slide, ready for its new comment part:
// every author they name found or added in the destination, comment and
// reply ids that collide with ids in use renewed, and anchors moved to the
// new slide id and to the renumbered shape ids.
struct CarriedComments {
  pml::ModernCommentList list;
  std::string xml;
};
[[nodiscard]] Result<CarriedComments> carry_modern_comments(
    Presentation& destination, const Presentation& source, const pml::ModernCommentList& comments,
    uint32_t slide_id, const std::unordered_map<uint32_t, uint32_t>& shape_ids);

// "{00000000-0000-4000-8000-" + a 12-digit upper-case hex counter + "}",
// the first not in `taken` (upper-cased ids), added to it.
[[nodiscard]] std::string fresh_comment_id(std::set<std::string>& taken);

}  // namespace quarn::core
