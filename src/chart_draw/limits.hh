// Limits of chart drawing, each with its reason.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarn::chart_draw {

// Category slots an axis or a radar plot may draw: each slot costs a tick,
// a gridline and a label, and the count comes from the file.
inline constexpr uint64_t kMaxCategories = 16384;

// Legend entries: each is a shaped label and a row of the legend block.
inline constexpr uint64_t kMaxLegendEntries = 16384;

// Decimal places a fixed number format may ask for. Beyond 30 a double has
// no digits left to show, and a hostile chart could otherwise make every
// label tens of kilobytes long.
inline constexpr uint32_t kMaxFormatDecimals = 30;

// Tick candidates of one nice-number scale, however bounds and step relate.
inline constexpr uint64_t kMaxTickCandidates = 1024;

// Characters of a left-out text that its diagnostic quotes; the line says
// so on every page that draws the chart, and a title read from a column of
// cells can be as long as the column.
inline constexpr size_t kLeftOutNameChars = 100;

}  // namespace quarn::chart_draw
