#pragma once
// Ids for masters and layouts a slide import copies: one number space above
// 2147483647 shared by the presentation's master list and every master's
// layout list.

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.hh"
#include "core/presentation.hh"

namespace quarn::core {

// The masters' part names in the order of the presentation's master list;
// entries whose relationship is missing or external are skipped.
[[nodiscard]] std::vector<std::string> destination_master_part_names(const Presentation& p);

// One past the largest id in use (at least 2147483648); the model's master
// list and the masters' bytes are both read, so ids handed out during one
// import keep rising.
[[nodiscard]] Result<std::uint32_t> next_master_layout_id(const Presentation& p);

// "import slide failed: master and layout ids are exhausted".
[[nodiscard]] PresentationError master_layout_ids_exhausted();

}  // namespace quarn::core
