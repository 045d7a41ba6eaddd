// Rendered slides placed on export pages: the scaled, clipped image of a
// slide inside a box (notes pages and handouts), the handout grid, and the
// frame, number and writing lines handouts draw around each slide.
#pragma once

#include <cstdint>
#include <expected>
#include <set>
#include <string>
#include <vector>

#include "scene/display_list.hh"
#include "text/font_database.hh"

namespace quarn::render {

struct Box {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Box&) const = default;
};

struct SlideImage {
  scene::GroupItem group;
  Box placed;  // where the slide lands in the box's coordinates
};

// The slide scaled to fit the box and centred in it, over opaque white
// and its background, clipped to the slide. The items are copied.
SlideImage slide_image_group(const scene::RenderedPage& slide, const Box& box);

// Slides per page by layout index 0 to 5.
inline constexpr uint32_t kHandoutSlidesPerPage[] = {1, 2, 3, 4, 6, 9};

// The image boxes of one handout page of `per_page` cells on a W × H page.
std::vector<Box> handout_image_boxes(double page_width, double page_height, uint32_t per_page);

// ceil(slides / per_page) without floating point; per_page > 0.
uint64_t handout_page_count(uint64_t slides, uint32_t per_page);

// The items of one slide in its cell: the slide image, its frame, its
// number below it, and (three per page) the lines to write on. Fails with
// the text of the number's font or shaping failure.
[[nodiscard]] std::expected<std::vector<scene::DisplayItem>, std::string> handout_slide_items(
    const scene::RenderedPage& slide, const Box& box, uint64_t number, bool ruled,
    double page_width, text::FontDatabase& fonts);

// Appends each text not yet seen to both, in order.
void append_new_diagnostics(std::vector<std::string>& diagnostics, std::set<std::string>& seen,
                            const std::vector<std::string>& texts);

}  // namespace quarn::render
