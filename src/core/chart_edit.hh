// Putting charts on slides and publishing new chart bytes for a chart frame.
//
//   auto frame = add_chart_core(p, 0, chart::kPie, x, y, cx, cy, data);
//   auto at = locate_chart_workbook(p, 0, id, "replace chart data");
//   publish_chart_parts(p, 0, id, new_chart, new_workbook);   // copy on write
//
// Shared chart and workbook parts are never overwritten: a frame whose
// parts other relationships also reach gets its own copies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/legend_edit.hh"
#include "chart/projection.hh"
#include "core/chart_lookup.hh"
#include "core/package_relations.hh"
#include "opc/relationships.hh"

namespace quarn::core {

// An embedded workbook is a package relationship.
inline constexpr std::string_view kWorkbookRelationshipType = rel_type::kPackage;
inline constexpr std::string_view kWorkbookContentType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

struct ChartWorkbookLocation {
  IndexPath shape_path;
  std::string chart_relationship_id;
  std::string chart_part_name;
  std::string workbook_relationship_id;
  std::string workbook_part_name;
};

[[nodiscard]] Result<ChartWorkbookLocation> locate_chart_workbook(const Presentation& p,
                                                                  uint64_t slide_index,
                                                                  uint32_t shape_id,
                                                                  std::string_view phrase);

// prefix + N + suffix, N past the largest number in use and free of every
// part name, relationship source and Override ignoring ASCII case.
[[nodiscard]] std::string next_numbered_part_name(const opc::OpcPackage& package,
                                                  std::string_view prefix,
                                                  std::string_view suffix);

// The frame XML with only the value of its chart's r:id replaced.
[[nodiscard]] Result<std::string> retarget_chart_frame_relationship(std::string_view frame_xml,
                                                                    std::string_view new_id);

// The relationship part spliced to `edited`: changed targets replaced in
// place, additions before the root's end tag; nothing else is accepted.
[[nodiscard]] Result<opc::RelationshipSet> rewrite_relationship_part(
    const opc::RelationshipSet& input, const opc::RelationshipList& edited);

[[nodiscard]] Result<void> publish_chart_parts(Presentation& p, uint64_t slide_index,
                                               uint32_t shape_id, std::string chart_bytes,
                                               std::optional<std::string> workbook_bytes);

// New data for the chart of a frame: the chart part's references and its
// workbook's cells, published only when either changed; true when they
// did. Failures name "replace chart data".
[[nodiscard]] Result<bool> replace_chart_data_core(Presentation& p, uint64_t slide_index,
                                                   uint32_t shape_id, const chart::ChartDataInput& data);
// A legend edit of the chart of a frame, published only when the bytes
// change; true when they did. Failures name "Chart legend".
[[nodiscard]] Result<bool> set_chart_legend_core(Presentation& p, uint64_t slide_index,
                                                 uint32_t shape_id, const chart::LegendEdit& edit);

// A chart frame appended to the slide, with its chart part, its workbook
// part and the relationships between them; returns the frame as stored.
[[nodiscard]] Result<pml::ShapeElement> add_chart_core(Presentation& p, uint64_t slide_index,
                                                       chart::ChartKind kind, int64_t left,
                                                       int64_t top, int64_t width, int64_t height,
                                                       const chart::ChartDataInput& data);

}  // namespace quarn::core
