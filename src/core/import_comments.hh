// Classic comments of imported slides: their comment lists copied under
// fresh names, the source's comment authors merged into the destination's
// author list, the comments renumbered per author, and the threading
// parents they reply to carried along. Runs before the slides are copied;
// each copied list is recorded in the part map, through which the new
// slide's comments relationship then finds it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/error.hh"
#include "core/presentation.hh"
#include "core/related_part_copy.hh"
#include "core/slide_import_context.hh"

namespace quarn::core {

[[nodiscard]] Result<void> import_classic_comments(Presentation& destination, const Presentation& source,
                                                   const opc::OpcPackage& source_package,
                                                   const std::vector<uint64_t>& selected, PartNameMap& part_map,
                                                   PartNamer& namer);

}  // namespace quarn::core
