// Axes of a typed plot area and their scaling.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/drawing.hh"
#include "chart/scalar.hh"
#include "dml/shape_properties.hh"
#include "dml/text_body_model.hh"

namespace quarn::chart {

// The enumerators here and in the axis enums below are cast from indexes into the token tables in
// axis.cc, so their order must match those tables.
enum class ScalingOrientation : uint8_t { MinMax, MaxMin };

// Each value has its parts beside it. Reading fills the parts whenever the element was present, so
// empty parts next to a value mean that it was defaulted or set in code.
struct AxisScaling {
  std::optional<double> log_base;
  std::optional<PreservedScalarParts> log_base_parts;
  ScalingOrientation orientation = ScalingOrientation::MinMax;
  std::optional<PreservedScalarParts> orientation_parts;
  std::optional<double> max;
  std::optional<PreservedScalarParts> max_parts;
  std::optional<double> min;
  std::optional<PreservedScalarParts> min_parts;
  PreservedPayload preserved;  // tokens at slots 0..4
};

// The result has already passed validate_axis_scaling.
[[nodiscard]] Result<AxisScaling> read_axis_scaling(std::string_view fragment,
                                                    const Bindings& bindings);
[[nodiscard]] Result<void> validate_axis_scaling(const AxisScaling& scaling);
std::string i64_to_decimal_string(int64_t v);

enum class AxisKind : uint8_t { Category, Value, Date, Series };
enum class AxisPosition : uint8_t { B, L, R, T };
enum class TickMark : uint8_t { Cross, In, None, Out };
enum class TickLabelPosition : uint8_t { High, Low, NextTo, None };

std::optional<AxisKind> parse_axis_kind(std::string_view local);
std::string_view axis_kind_name(AxisKind kind);

// The text is the val attribute as written and value is its parsed number. Changing one does not
// update the other.
struct AxisIdElement {
  PreservedScalarParts parts;
  std::string text;
  int64_t value = 0;  // -2^31 .. 2^32-1
};

struct ChartGridlines {
  std::optional<dml::ShapeProperties> sp_pr;
  PreservedPayload preserved;  // 0 before c:spPr, 1 after
};

// Holds one axis of any kind. Elements that must be present when reading have plain fields, while
// optional ones are std::optional or have a default with optional parts.
struct ChartAxis {
  AxisKind kind = AxisKind::Category;
  // Set by reading and empty for an axis built in code. When set, it must equal kind or
  // validate_axis fails.
  std::optional<AxisKind> parsed_kind;
  // Kept apart from ax_id_element, which holds its own copy of the number. The checks look only at
  // this field, and likewise at cross_ax.
  int64_t ax_id = 0;
  AxisIdElement ax_id_element;
  AxisScaling scaling;
  bool delete_axis = false;
  std::optional<PreservedScalarParts> delete_parts;
  AxisPosition ax_pos = AxisPosition::B;
  // Not optional, unlike the other parts, because an axis without axPos is refused.
  PreservedScalarParts ax_pos_parts;
  std::optional<ChartGridlines> major_gridlines;
  std::optional<ChartGridlines> minor_gridlines;
  std::optional<ChartTitle> title;
  std::optional<ChartNumberFormat> num_fmt;
  TickMark major_tick_mark = TickMark::None;
  std::optional<PreservedScalarParts> major_tick_mark_parts;
  TickMark minor_tick_mark = TickMark::None;
  std::optional<PreservedScalarParts> minor_tick_mark_parts;
  TickLabelPosition tick_lbl_pos = TickLabelPosition::NextTo;
  std::optional<PreservedScalarParts> tick_lbl_pos_parts;
  std::optional<dml::ShapeProperties> sp_pr;
  std::optional<dml::TextBody> tx_pr;
  int64_t cross_ax = 0;
  AxisIdElement cross_ax_element;
  AttributePairs attributes;
  AttributePairs namespace_declarations;
  OpaqueTokens children;  // slots 0..14
};

// Reads one axis per call, despite the plural name. Crossing ids are not resolved here; run
// check_unique_axis_ids on the full list for that.
[[nodiscard]] Result<ChartAxis> read_chart_axes(std::string_view fragment,
                                                const Bindings& inherited_bindings);
[[nodiscard]] Result<AxisIdElement> read_axis_id_value(std::string_view fragment,
                                                       std::string_view local);
// Needed again after any change to the fields, as nothing in the struct enforces these rules.
[[nodiscard]] Result<void> validate_axis(const ChartAxis& axis);
// Ids unique, and every axis crossing an axis that crosses it back.
[[nodiscard]] Result<void> check_unique_axis_ids(const std::vector<ChartAxis>& axes);

}  // namespace quarn::chart
