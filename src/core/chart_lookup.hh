// Finding the chart part behind a chart frame on a slide.
//
//   auto at = locate_chart_part(p, slide, shape_id, "read chart type");
//   auto bytes = part_bytes_or_missing(p.package, at->chart_part_name);
//
// Every reference on the way is checked; a failure names the caller's
// operation phrase ("read chart data", ...). Reading needs the chart part
// alone: categories, series and the legend come from it, so a chart linked
// to an outside workbook reads as well as one with an embedded workbook.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hh"
#include "core/presentation.hh"
#include "core/shape_path.hh"
#include "opc/package.hh"
#include "pml/shape_element.hh"

namespace quarn::core {

inline constexpr std::string_view kChartRelationshipType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart";
inline constexpr std::string_view kChartContentType =
    "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";

struct ChartPartLocation {
  IndexPath shape_path;
  std::string chart_relationship_id;
  std::string chart_part_name;
};

// Shapes carrying `id`, through groups and the modelled content of
// alternate content (its chart choice and its fallback shapes).
[[nodiscard]] uint64_t count_shapes_with_id(const std::vector<pml::ShapeElement>& shapes,
                                            uint32_t id);

// The internal part the relationship `id` of `source` targets: exactly one
// relationship with the id, of `expected_type`, internal, present.
[[nodiscard]] Result<std::string> relationship_target_of(const opc::OpcPackage& package,
                                                         std::string_view source,
                                                         std::string_view id,
                                                         std::string_view expected_type,
                                                         std::string_view phrase);

[[nodiscard]] Result<ChartPartLocation> locate_chart_part(const Presentation& p,
                                                          uint64_t slide_index, uint32_t shape_id,
                                                          std::string_view phrase);

// The bytes of the located chart part (MissingPart when it has none).
[[nodiscard]] Result<std::string_view> chart_part_bytes(const Presentation& p,
                                                        const ChartPartLocation& at);

}  // namespace quarn::core
