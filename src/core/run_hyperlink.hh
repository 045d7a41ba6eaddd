// Setting, changing and clearing the click hyperlink of one text run of a
// slide shape. The run's properties are edited in the slide's model and the
// slide part's relationships follow: the one the new click names is reused
// or added, the ones nothing names any more are dropped with the parts only
// they reached.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/click_hyperlink.hh"
#include "core/error.hh"
#include "core/presentation.hh"

namespace quarn::core {

// One run of a slide's p:sp; `run` counts a:r items only.
struct RunAddress {
  uint32_t shape_id = 0;
  uint64_t paragraph = 0;
  uint64_t run = 0;
};

// Edits `p` in place, all or nothing: on failure, and for a request that
// changes nothing, `p` is left exactly as it was. A slide target's index is
// checked against the slide list; the address is taken as it is.
[[nodiscard]] Result<void> edit_click_hyperlink(Presentation& p, std::string_view operation, uint64_t slide,
                                                const RunAddress& run, const ClickTarget& target);

// "set run hyperlink": the address checked, then the edit; nothing clears.
[[nodiscard]] Result<void> set_run_hyperlink(Presentation& p, uint64_t slide, const RunAddress& run,
                                             std::optional<std::string_view> address);

// "set run target slide": both indices checked, then the edit; nothing
// clears.
[[nodiscard]] Result<void> set_run_target_slide(Presentation& p, uint64_t slide, const RunAddress& run,
                                                std::optional<uint64_t> target);

}  // namespace quarn::core
