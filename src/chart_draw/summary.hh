// A flat account of a drawn chart, for tests and the testing module: each
// leaf item in painting order with its kind, bounds, fill or stroke colour
// and text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "chart_draw/model.hh"

namespace quarn::chart_draw {

struct ItemSummary {
  std::string kind;  // "path" or "text"
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // bounds of the path points, or the text origin twice
  std::optional<Rgba> fill;    // paths: the fill; texts: the colour
  std::optional<Rgba> stroke;  // paths only
  double stroke_width = 0;
  std::string text;
  double size = 0;
  double width = 0;  // texts: the sum of the advances
  double angle = 0;  // texts: degrees the baseline turns clockwise

  bool clipped = false;  // inside the clipped series group
};

std::vector<ItemSummary> summarize_chart(const scene::GroupItem& chart);

}  // namespace quarn::chart_draw
