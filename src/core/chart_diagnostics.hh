// Text that a chart drawn natively leaves out (its axis titles, a data
// label's own text) named on each page that draws the chart, so that a
// chart never loses text without a line saying so.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "chart_draw/frame.hh"

namespace quarn::core {

// What the charts of each rendered slide leave out, one list per slide in
// the order the render drew them.
using ChartTextPages = std::vector<std::vector<chart_draw::ChartLeftOut>>;

// Adds "{page}: chart {part}: axis title "Revenue (USD)" is left out", and
// the same with "data label" for the labels' own texts, once per chart
// part and kind on each page: the first text by name, the others counted
// ("axis title "Quarter" and 1 more are left out"). Slide i is drawn on
// page i / `slides_per_page` of the document, which `page_label` names
// ("slide 3").
void append_chart_text_diagnostics(const ChartTextPages& slides,
                                   const std::function<std::string(size_t)>& page_label,
                                   std::vector<std::string>& diagnostics, size_t slides_per_page = 1);

}  // namespace quarn::core
