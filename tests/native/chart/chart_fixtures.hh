// Small chart parts built in code for the chart tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "chart/error.hh"

namespace quarn::chart::testing {

// String builders that nest into a whole chart part: caches go into references, references into a
// series, the series into a bar chart, and chart_part wraps the result in the root, chart and plot
// area. Text is joined in as given, without escaping, so callers pass content that is already
// valid XML. The namespace string starts with a space so that it can follow an element name
// directly.
inline constexpr std::string_view kNs =
    R"( xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart")"
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

// "ok", or the printed error.
template <class R>
std::string outcome(const R& r) {
  return r ? std::string("ok") : to_string(r.error());
}

// `after_plot` lands between the plot area and the end of c:chart, where a legend can go.
inline std::string chart_part(std::string_view plot_area_content, std::string_view after_plot = "") {
  return "<c:chartSpace" + std::string(kNs) + "><c:chart><c:plotArea>" +
         std::string(plot_area_content) + "</c:plotArea>" + std::string(after_plot) +
         "</c:chart></c:chartSpace>";
}

inline std::string num_cache(const std::vector<std::string>& values, std::string_view format = "") {
  std::string s = "<c:numCache>";
  if (!format.empty()) s += "<c:formatCode>" + std::string(format) + "</c:formatCode>";
  // The count follows the values and the points are numbered from 0 without gaps, so a sparse
  // cache has to be written by hand.
  s += "<c:ptCount val=\"" + std::to_string(values.size()) + "\"/>";
  for (size_t i = 0; i < values.size(); ++i)
    s += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + values[i] + "</c:v></c:pt>";
  return s + "</c:numCache>";
}

inline std::string str_cache(const std::vector<std::string>& values) {
  std::string s = "<c:strCache><c:ptCount val=\"" + std::to_string(values.size()) + "\"/>";
  for (size_t i = 0; i < values.size(); ++i)
    s += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + values[i] + "</c:v></c:pt>";
  return s + "</c:strCache>";
}

inline std::string num_ref(const std::vector<std::string>& values, std::string_view format = "") {
  // The formula is fixed text: its eight cells do not follow the number of values.
  return "<c:numRef><c:f>Sheet1!$B$2:$B$9</c:f>" + num_cache(values, format) + "</c:numRef>";
}

inline std::string str_ref(const std::vector<std::string>& values) {
  return "<c:strRef><c:f>Sheet1!$A$2:$A$9</c:f>" + str_cache(values) + "</c:strRef>";
}

// One series: name, categories as text, values as numbers.
inline std::string series(int idx, std::string_view name, const std::vector<std::string>& cats,
                          const std::vector<std::string>& values, std::string_view extra = "") {
  std::string s = "<c:ser><c:idx val=\"" + std::to_string(idx) + "\"/><c:order val=\"" +
                  std::to_string(idx) + "\"/>";
  // An empty name leaves out c:tx and empty categories leave out c:cat, but c:val is written even
  // for no values.
  if (!name.empty()) s += "<c:tx>" + str_ref({std::string(name)}) + "</c:tx>";
  s += std::string(extra);
  if (!cats.empty()) s += "<c:cat>" + str_ref(cats) + "</c:cat>";
  return s + "<c:val>" + num_ref(values) + "</c:val></c:ser>";
}

// Each axis names the other in c:crossAx, so both ids must be passed together.
inline std::string two_axes(int a = 1, int b = 2) {
  const std::string sa = std::to_string(a), sb = std::to_string(b);
  return "<c:catAx><c:axId val=\"" + sa + "\"/><c:scaling/><c:axPos val=\"b\"/><c:crossAx val=\"" + sb +
         "\"/></c:catAx><c:valAx><c:axId val=\"" + sb +
         "\"/><c:scaling/><c:axPos val=\"l\"/><c:crossAx val=\"" + sa + "\"/></c:valAx>";
}

inline std::string axis_refs(int a = 1, int b = 2) {
  return "<c:axId val=\"" + std::to_string(a) + "\"/><c:axId val=\"" + std::to_string(b) + "\"/>";
}

inline std::string bar_chart(std::string_view series_xml, std::string_view grouping = "clustered",
                             std::string_view dir = "col") {
  // The references and the axes rely on the same default ids, 1 and 2; changing one default alone
  // would leave the plot pointing at a missing axis.
  return "<c:barChart><c:barDir val=\"" + std::string(dir) + "\"/><c:grouping val=\"" +
         std::string(grouping) + "\"/>" + std::string(series_xml) + axis_refs() + "</c:barChart>" +
         two_axes();
}

}  // namespace quarn::chart::testing
