// Setting, changing and clearing the click action of a shape of a slide,
// layout or master: the a:hlinkClick child of its p:cNvPr is spliced into
// the owner part's XML as its model writes it now, every other byte stays,
// and the part's relationships follow the click.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/click_hyperlink.hh"
#include "core/error.hh"
#include "core/presentation.hh"

namespace quarn::core {

// On success `p` is the committed document; a request that changes nothing
// and every failure leave `p` untouched. The address is not examined here
// (the caller checks it under its own phrase); a slide target's index is
// checked against the slide list.
[[nodiscard]] Result<void> set_shape_click_action(Presentation& p, std::string_view operation,
                                                  PartOwnerKind owner, uint32_t shape_id,
                                                  const ClickTarget& target);

// "set shape target slide" on a slide shape: a jump to `target`, or no
// click action for nothing.
[[nodiscard]] Result<void> set_shape_target_slide(Presentation& p, uint64_t slide, uint32_t shape_id,
                                                  std::optional<uint64_t> target);

}  // namespace quarn::core
