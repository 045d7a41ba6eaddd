// The presentation part's relationships to what an import carried (slides,
// masters, font parts, the table styles and comment-author parts), checked
// against the source's: a relationship the import made is rebuilt from
// the source relationship (its Type and TargetMode, the destination's Id
// and Target) and moves behind the others in the source's order; one that
// existed before must agree with the source's element.
#pragma once

#include <set>
#include <string>

#include "core/error.hh"
#include "core/presentation.hh"
#include "core/slide_import_context.hh"

namespace quarn::core {

// `part_map` maps source parts to what the import made of them;
// `relationship_ids` are the destination presentation part's Ids from
// before the import wrote anything.
[[nodiscard]] Result<void> import_global_dependencies(Presentation& destination,
                                                      const std::string& source_main_part,
                                                      const opc::OpcPackage& source,
                                                      const PartNameMap& part_map,
                                                      const std::set<std::string>& relationship_ids);

}  // namespace quarn::core
