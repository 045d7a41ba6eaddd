// Presentation-wide settings held by the presentation part: the slide
// size, the number of the first slide and the sections.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hh"
#include "core/presentation.hh"

namespace quarn::core {

inline constexpr int64_t kDefaultSlideWidth = 12192000;   // 13.333 in
inline constexpr int64_t kDefaultSlideHeight = 6858000;   // 7.5 in
// The slide size other programs accept: 1 to 56 inches.
inline constexpr int64_t kMinSlideSide = 914400;
inline constexpr int64_t kMaxSlideSide = 51206400;

// Stores both sides in the part's slide size (created when absent; its
// other attributes kept). Sides must be positive and within the range
// above; on failure nothing changes.
[[nodiscard]] Result<void> set_slide_size(pml::PresentationPart& part, int64_t width,
                                          int64_t height);

// The firstSlideNum of the presentation element; nothing when absent.
[[nodiscard]] Result<std::optional<uint32_t>> read_first_slide_number(const Presentation& p);

// Sets or removes firstSlideNum on `staged` (a clone the caller publishes)
// and commits it; the last slide's number must stay within 32 bits. A stored
// value that does not read is replaced too.
[[nodiscard]] Result<void> set_first_slide_number(Presentation& staged,
                                                  std::optional<uint32_t> start);

struct SectionRequest {
  std::string name;
  std::vector<uint64_t> slide_indices;  // checked against the slide list
};

struct SectionPlan {
  std::string name;
  std::string id;
  std::vector<uint32_t> slide_ids;
};

// The id a new section gets from its name, position and attempt.
[[nodiscard]] std::string new_section_id(std::string_view name, uint64_t position,
                                         uint32_t attempt);

// Names and ids for the requested sections: a section keeps the id of the
// first current section of the same name not yet taken, others get new ids.
// Indices must be valid slide positions; failures are "invalid value" texts.
[[nodiscard]] xml::Result<std::vector<SectionPlan>> plan_sections(
    const Presentation& p, const std::vector<SectionRequest>& requests);

// Replaces the section list and commits; failures name "set sections".
[[nodiscard]] Result<void> replace_presentation_sections(Presentation& p,
                                                         const std::vector<SectionPlan>& sections);

}  // namespace quarn::core
