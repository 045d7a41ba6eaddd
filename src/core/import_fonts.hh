// Embedded fonts of imported content: which typefaces the carried parts
// use, and the merge of the source's embedded fonts for those typefaces
// into the destination's embedded font list.
#pragma once

#include <set>
#include <string>

#include "core/error.hh"
#include "core/import_closure.hh"
#include "core/presentation.hh"
#include "core/related_part_copy.hh"
#include "core/slide_import_context.hh"

namespace quarn::core {

// The typefaces (fully lower-cased) of the DrawingML font elements in run
// properties and theme font collections of the carried XML parts; fonts
// inside extension lists or foreign elements are not counted.
[[nodiscard]] Result<std::set<std::string>> collect_used_typefaces(const opc::OpcPackage& source,
                                                                   const PartNameSet& carried);

// Carries the source's embedded fonts of the used typefaces. Refuses when
// the two presentations disagree about stored fonts (activation, or a face
// both store differently).
[[nodiscard]] Result<void> merge_imported_fonts(Presentation& destination, const Presentation& source,
                                                const opc::OpcPackage& source_package,
                                                const std::set<std::string>& typefaces, PartNameMap& part_map,
                                                PartNamer& namer);

}  // namespace quarn::core
