// Every text chart drawing puts on a page: cached numbers formatted with the
// understood number-format codes, category texts point by point, and labels
// shaped into runs of the faces they take.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "chart/series.hh"
#include "chart_draw/model.hh"
#include "chart_draw/paints.hh"
#include "dml/text_body_model.hh"
#include "text/font_database.hh"

namespace quarn::chart_draw {

// One run of a chart label. A label its face draws whole in the direction
// the shaper guesses is shaped whole: a glyph run in kChartLabelMode when
// it is left to right and every glyph stands at the pen for its own
// characters, else one shaped run with its offsets and clusters. A label
// set as a text box sets a line (several faces, mixed directions, a
// separator) is the shaped runs of that line.
using LabelRun = std::variant<scene::GlyphRunItem, scene::ShapedRunItem>;

// A shaped chart text, its origin at the baseline start, opaque black
// unless its text properties give it a colour: one run per face and
// direction it is drawn in (most labels have one), laid end to end from
// the origin in display order and kept in logical order.
struct ChartLabel {
  std::vector<LabelRun> runs;  // each run's x: its offset from the origin
  double x = 0;
  double baseline = 0;
  double size = 0;
  Rgba color{0, 0, 0, 1};
};

// The sum of the label's advances, or of one run's.
double label_width(const ChartLabel& label);
double run_width(const scene::GlyphRunItem& run);
double run_width(const scene::ShapedRunItem& run);
// The label's runs at its origin, in its colour, appended to `items`.
void append_label(std::vector<DisplayItem>& items, ChartLabel label);

// The box a label is taken to fill: its advances wide, 0.8 of its size
// above the baseline and 0.25 below.
struct LabelBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
LabelBox label_box(const ChartLabel& label);
// The bounds on the chart of a text item: a label's box, or that of every
// label of a group as its transform turns it. Nothing for other items.
std::optional<LabelBox> text_item_bounds(const DisplayItem& item);

struct CachePoints {
  uint32_t count = 0;
  std::vector<std::pair<uint32_t, double>> points;  // (point index, value), cache order
};

[[nodiscard]] Result<CachePoints> numcache_points(const chart::NumericReference& cache);
// (point index, text) of the series' category source, in cache order.
[[nodiscard]] Result<std::vector<std::pair<uint32_t, std::string>>> category_labels(
    const chart::ChartSeriesRecord& series, std::optional<std::string_view> code);

// "General" as Office shows it: rounded to 15 significant digits, half away
// from zero, without exponent or trailing zeros. "0", "0.0…" and either
// with "%" print a fixed number of decimals, correctly rounded.
[[nodiscard]] Result<std::string> format_number(std::string_view code, double value);
[[nodiscard]] Result<std::string> format_number_or_general(std::optional<std::string_view> code,
                                                           double value);

struct LabelFont {
  std::string typeface = "Carlito";
  double size = 9;
  bool bold = false;
  bool italic = false;
};
// The text properties a chart text takes: the element's own (an axis's,
// the legend's or the data labels' c:txPr) over the chart's
// (c:chartSpace/c:txPr), value by value. Colours resolve through `paint`;
// without it the text stays black.
struct ChartTextStyle {
  const dml::TextBody* chart = nullptr;
  const dml::TextBody* own = nullptr;
  const PaintContext* paint = nullptr;
  ChartTextStyle over(const dml::TextBody* element) const { return {chart, element, paint}; }
};
// The default run properties of the body's first paragraph, if any.
const dml::TextCharacterProperties* default_run_properties(const dml::TextBody* body);
// The run properties' face, size and flags over `font`.
void lay_over(LabelFont& font, const dml::TextCharacterProperties* run);
LabelFont label_font(const ChartTextStyle& style);
// How a text turns: degrees clockwise on the page, or letters stacked one
// below the other.
struct LabelTurn {
  double degrees = 0;
  bool stacked = false;
  bool turned() const { return degrees != 0 || stacked; }
};
// The turn an element's own a:bodyPr gives its text: a vertical vert's (a
// quarter turn either way, or stacked), else its rot, in 60000ths of a
// degree.
LabelTurn label_turn(const dml::TextBody* own);
// The colour a solid text fill gives, through the chart's colours; none for
// other fills or a colour that does not resolve, which leave the text black.
std::optional<Rgba> text_fill_colour(const dml::Fill& fill, const PaintContext& paint);
// The colour of the style's runs: the element's own fill, else the chart's.
std::optional<Rgba> text_colour(const ChartTextStyle& style);

[[nodiscard]] Result<ChartLabel> shape_chart_label(text::FontDatabase& fonts, std::string_view text,
                                                   double x, double y, const ChartTextStyle& style);
// The same in a font already chosen, in black.
[[nodiscard]] Result<ChartLabel> shape_chart_label(text::FontDatabase& fonts, std::string_view text,
                                                   double x, double y, const LabelFont& font);

}  // namespace quarn::chart_draw
