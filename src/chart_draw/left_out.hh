// Text a natively drawn chart leaves out: its axes' titles and the data
// labels' own texts (c:dLbl/c:tx), each named as the render's diagnostics
// name it: its text as the chart shows it, on one line and quoted; a
// reference without a cached text by that reference ("from
// Sheet1!$B$1"); an empty name when the text does not read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chart/axis.hh"
#include "chart/chart_space.hh"

namespace quarn::chart_draw {

// The texts of one kind a chart leaves out: the first by name, the others
// only counted, as the diagnostics name them.
struct LeftOutNames {
  std::string first;
  size_t count = 0;
  void add(std::string name) {
    if (count++ == 0) first = std::move(name);
  }
  bool empty() const { return count == 0; }
};

struct LeftOutText {
  LeftOutNames axis_titles;  // in the plot area's axis order
  LeftOutNames data_labels;  // series by series, in cache order
  bool empty() const { return axis_titles.empty() && data_labels.empty(); }
};

// A text as its diagnostic names it, quoted: its first kLeftOutNameChars
// characters at most, cut between grapheme clusters, with an ellipsis
// where it is cut; a first cluster longer than that is cut at the limit.
// Nothing for an empty text.
[[nodiscard]] std::optional<std::string> left_out_name(std::string text);

// The name of a c:tx (rich text or a string reference); nothing when it
// shows no text. `declarations` are the prefixes declared between the
// chart part's root and the c:tx (a c:dLbls's).
[[nodiscard]] std::optional<std::string> left_out_text_name(const chart::ChartSpace& space,
                                                            std::string_view tx,
                                                            const chart::AttributePairs& declarations);

// The names of the axes' titles. A deleted axis keeps its title on the
// chart, and a title without text of its own shows "Axis Title".
[[nodiscard]] LeftOutNames left_out_axis_titles(const chart::ChartSpace& space,
                                                const std::vector<chart::ChartAxis>& axes);

}  // namespace quarn::chart_draw
