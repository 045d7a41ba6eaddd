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

// New slides at positions `first` .. `first` + `count` - 1 of a deck with
// sections join the section of the slide before them (of the slide after
// them when they come first), so no slide is left outside every section.
[[nodiscard]] Result<void> join_neighbour_section(Presentation& p, uint64_t first, uint64_t count,
                                                  const std::string& operation);

// The slide now at `at`, moved there, in the section its new place calls
// for: its own while one of its new neighbours is in it, else the one
// join_neighbour_section gives.
[[nodiscard]] Result<void> regroup_moved_slide(Presentation& p, uint64_t at, const std::string& operation);

}  // namespace quarn::core
