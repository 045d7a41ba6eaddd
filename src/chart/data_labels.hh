// c:dLbls of a series or plot family, and the override of one c:dLbl.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "chart/scalar.hh"

namespace quarn::chart {

struct DataLabelSettings {
  AttributePairs attributes;
  AttributePairs namespace_declarations;
  // Untyped children at slots 0..9: c:dLbl and c:delete at 0, c:spPr and
  // c:txPr at 1, leader lines and c:extLst at 9, others where they stood.
  OpaqueTokens preserved_children;
  std::optional<ChartNumberFormat> number_format;
  std::optional<Scalar<DataLabelPosition>> label_position;
  std::optional<Scalar<bool>> show_legend_key;
  std::optional<Scalar<bool>> show_value;
  std::optional<Scalar<bool>> show_category_name;
  std::optional<Scalar<bool>> show_series_name;
  std::optional<Scalar<bool>> show_percent;
  std::optional<Scalar<bool>> show_bubble_size;
  std::optional<std::string> separator;
  std::optional<PreservedPayload> separator_payload;
};

[[nodiscard]] Result<DataLabelSettings> read_data_labels_element(std::string_view fragment,
                                                                 const Bindings& bindings);

// One point's label settings, for drawing; flags 0 false, 1 true, 2 unset.
struct DataLabelOverride {
  std::optional<uint32_t> idx;
  uint8_t delete_flag = 2;
  std::optional<ChartNumberFormat> number_format;
  uint8_t label_position = kNoDataLabelPosition;
  uint8_t show_legend_key = 2, show_value = 2, show_category_name = 2, show_series_name = 2,
          show_percent = 2, show_bubble_size = 2;
  std::optional<std::string> separator;
};
// One child of a c:dLbl, in document order; `order` starts at 0.
[[nodiscard]] Result<void> read_data_label_override(DataLabelOverride& label,
                                                    std::optional<std::string_view> local,
                                                    std::string_view bytes,
                                                    const Bindings& bindings, uint32_t& order);

}  // namespace quarn::chart
