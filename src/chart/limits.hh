// Limits of the chart layer, each with its reason.
#pragma once

#include <cstdint>

namespace quarn::chart {

// Elements a chart part may hold. The flat list keeps one record per element
// and the model a few per element, so the bound caps what a hostile part can
// make us allocate; real charts hold a few thousand.
inline constexpr uint64_t kMaxChartElements = 1'000'000;

// Points a projected cache may span (the rows of a worksheet): the position
// lists of the projection are allocated to the point count, which comes from
// the file.
inline constexpr uint32_t kMaxProjectedPoints = 1'048'576;

// Child visits per element for the scans of chart-type detection, shared by
// every lookup of one detection.
inline constexpr uint64_t kScanBudgetPerElement = 4;

}  // namespace quarn::chart
