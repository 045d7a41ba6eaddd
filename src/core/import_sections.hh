// Sections of imported slides: the destination's section list is rebuilt
// so the imported slides are grouped as their source sections grouped them
// and every slide of the destination stands in exactly one section.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/error.hh"
#include "core/presentation.hh"

namespace quarn::core {

// Section ids taken so far, compared ignoring ASCII case.
using SectionIdSet = std::set<std::string>;

// `preferred` when the set does not hold it yet, else the first free
// "{00000000-0000-4000-8000-" + 12 hex digits + "}"; added to the set.
[[nodiscard]] std::string unique_section_id(SectionIdSet& taken, const std::optional<std::string>& preferred);

// After the slides are copied: the k-th of `imported` (source slide
// indices) stands at `index` + k of the destination.
[[nodiscard]] Result<void> copy_imported_sections(Presentation& destination, const Presentation& source,
                                                  const std::vector<uint64_t>& imported, uint64_t index);

}  // namespace quarn::core
