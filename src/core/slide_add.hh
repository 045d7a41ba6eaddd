// New slides from a layout: its content placeholders, the footer
// placeholders its header/footer flags enable, a fresh part, id and
// relationships.
#pragma once

#include <cstdint>
#include <string>

#include "core/content_types.hh"
#include "core/error.hh"
#include "core/presentation.hh"
#include "pml/shape_element.hh"

namespace quarn::core {

// "Title", "Content Placeholder", ... for a layout p:ph, with "Vertical "
// in front for orient="vert"; `numbered_by_id` is false for a type token
// outside the table (numbered by the id itself rather than id - 1).
struct PlaceholderNameBase {
  std::string base;
  bool numbered_by_id = false;
};
[[nodiscard]] PlaceholderNameBase placeholder_name_base(const pml::PlaceholderRef& ph);

// The id of a new slide: one past the largest in use, at least 256. New ids
// stay within the signed range other readers accept, so a deck already
// using 2147483647 (or more) fails with SlideIdExhausted.
[[nodiscard]] Result<uint32_t> next_slide_id(const pml::PresentationPart& part);

// Appends a slide made from layout `layout` to the staged record, which
// the caller commits or publishes; returns the new entry. Fails before
// writing anything; the staged record is then to be dropped.
[[nodiscard]] Result<SlideEntry> add_slide(Presentation& staged, uint64_t layout);

// Adds a slide from the layout at `position` (the slide count means last)
// and commits; `p` changes only on success. Returns the position.
[[nodiscard]] Result<uint64_t> add_slide_at(Presentation& p, uint64_t layout, uint64_t position);

}  // namespace quarn::core
