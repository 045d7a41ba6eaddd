// Following the relationships that tie slides, layouts and masters
// together, and the searches that need only a shape tree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/presentation.hh"
#include "pml/shape_element.hh"
#include "pml/shape_search.hh"

namespace quarn::core {

// The slide's layout in `layouts`, or nothing; never fails.
[[nodiscard]] std::optional<uint64_t> slide_layout_index(const Presentation& p, uint64_t slide);

struct LayoutMaster {
  std::string part_name;
  MasterEntry entry;
};
// The master part of a layout, with a copy of its entry. The layout index
// must be in range.
[[nodiscard]] Result<LayoutMaster> layout_master_of(const Presentation& p, uint64_t layout);
// The same lookup with the caller's message for a master part missing from
// the record; nothing when the layout has no slideMaster relationship.
[[nodiscard]] Result<std::optional<LayoutMaster>> find_layout_master(const Presentation& p,
                                                                     uint64_t layout,
                                                                     std::string_view absent_message);
inline constexpr std::string_view kMasterAbsent = "master is absent from the presentation inventory";
// The index of the layout's master in `masters`.
[[nodiscard]] Result<uint64_t> layout_and_master(const Presentation& p, uint64_t layout);

using pml::find_matching_placeholder;
// How many elements of the tree carry the id.
[[nodiscard]] uint64_t count_shape_id_in_tree(const std::vector<pml::ShapeElement>& shapes,
                                              uint32_t id);
// The first picture at or below the element whose id is `id`.
[[nodiscard]] const pml::ShapeElement* find_shape_by_id(const pml::ShapeElement& element,
                                                        uint32_t id);

}  // namespace quarn::core
