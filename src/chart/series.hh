// One c:ser of a typed plot family.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "chart/data_labels.hh"
#include "chart/data_source.hh"
#include "dml/shape_properties.hh"

namespace quarn::chart {

// c:cat (string or numeric) or c:xVal (numeric, or text as some writers put
// it there).
using SeriesCategories = std::variant<StringReference, NumericReference>;

struct ChartDataPoint {
  uint32_t idx = 0;
  dml::ShapeProperties shape_properties;
};

struct ChartSeriesRecord {
  uint32_t idx = 0;
  PreservedScalarParts idx_parts;
  uint32_t order = 0;
  PreservedScalarParts order_parts;
  std::optional<StringReference> name_source;
  std::optional<PreservedPayload> name_wrapper;
  // The bytes of c:tx are then in slot 2 of preserved_children. name_source must stay empty, or
  // check_series refuses the record as having two names; the two similar flags below follow the
  // same rule.
  bool name_kept_whole = false;
  std::optional<dml::ShapeProperties> shape_properties;
  // read_series_element leaves this empty and keeps c:dPt elements as bytes in slot 4; points
  // added here are written right after them.
  std::vector<ChartDataPoint> data_points;
  std::optional<DataLabelSettings> data_labels;
  std::optional<SeriesCategories> category_source;
  std::optional<PreservedPayload> category_wrapper;
  bool categories_kept_whole = false;
  NumericReference value_source;
  PreservedPayload value_wrapper;
  std::optional<NumericReference> bubble_size_source;
  std::optional<PreservedPayload> bubble_size_wrapper;
  bool bubble_sizes_kept_whole = false;
  bool uses_xy_wrappers = false;
  // Set by read_series_element. It lets text X values be written back, which check_series refuses
  // for a record built by hand.
  bool wrappers_as_read = false;
  AttributePairs attributes;
  AttributePairs namespace_declarations;
  OpaqueTokens preserved_children;  // slots 0..8
};

[[nodiscard]] Result<ChartSeriesRecord> read_series_element(std::string_view fragment,
                                                            const Bindings& bindings);

}  // namespace quarn::chart
