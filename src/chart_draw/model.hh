// The records every step of chart drawing works on. Geometry is in points
// in the chart frame's own coordinates: origin at its top-left corner, x to
// the right, y downwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart_space.hh"
#include "chart/error.hh"
#include "dml/paint.hh"
#include "scene/display_list.hh"

namespace quarn::chart_draw {

using chart::ChartError;
using chart::Result;
using dml::Rgba;
using scene::DisplayItem;

struct PlotBounds {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PlotBounds&) const = default;
};

struct AxisExtent {
  double lower = 0, upper = 0;
  uint8_t orientation = 0;  // 1 for maxMin
  bool operator==(const AxisExtent&) const = default;
};

struct PlotAxisExtents {
  std::optional<AxisExtent> value;
  std::optional<AxisExtent> x;
  std::optional<AxisExtent> y;
  uint8_t category_orientation = 0;
};

// The chart's c:dispBlanksAs.
enum class BlankMode : uint8_t { Gap = 0, Zero = 1, Span = 2 };

struct ValueDomain {
  double low = 0, high = 0;
  bool operator==(const ValueDomain&) const = default;
};

using SeriesPalette = std::vector<Rgba>;

// The InvalidValue refusal every step uses.
inline ChartError refuse(std::string_view subject, std::string_view text) {
  return chart::invalid_value(subject, text);
}
// Shortest decimal that reads back, without exponent ("NaN", "inf").
std::string number_text(double v);

}  // namespace quarn::chart_draw
