// The chart area: what the chart space draws of its own under the plot, its
// fill and outline over the whole frame, and the chart's title at the top.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart_space.hh"
#include "chart/plot_family.hh"
#include "chart_draw/model.hh"
#include "chart_draw/paints.hh"
#include "chart_draw/text.hh"
#include "dml/text_scope.hh"
#include "pml/shared_bytes.hh"
#include "scene/layout_context.hh"
#include "text/font_database.hh"

namespace quarn::chart_draw {

// A picture the chart part's relationships lead to: the chart space's
// picture fill. The bytes are the media part's own buffer.
struct ChartPicture {
  pml::SharedBytes bytes;
  std::string format;  // the media's file extension
};

// The chart space's fill and outline over the frame (0, 0, width, height),
// to be drawn under everything else. What cannot be drawn is left out and
// said in `notes`: a tiled or unreachable picture, a fill or line whose
// colours do not resolve. The chart itself is drawn either way.
[[nodiscard]] std::vector<DisplayItem> chart_area_items(const chart::ChartSpace& space,
                                                        const scene::LayoutContext& context,
                                                        double width, double height,
                                                        const ChartPicture* picture,
                                                        std::vector<std::string>& notes);

// The c:txPr among the kept children of a chart element the model holds
// opaque (the legend), read with the chart part's prefixes; nothing when it
// has none or it does not read.
[[nodiscard]] std::optional<dml::TextBody> kept_text_properties(const chart::ChartSpace& space,
                                                                const chart::OpaqueTokens& children);

// The first element `local` of a kept fragment (its root, or one at any
// depth inside it), as its own bytes; nothing when there is none or it
// does not read.
[[nodiscard]] std::optional<std::string> kept_child_element(std::string_view fragment, std::string_view local);

// The prefixes in scope inside the chart part's elements: those its root
// declares, over a and c as writers name them, and under those an element
// inside declares (`inner`).
[[nodiscard]] dml::BindingList chart_part_bindings(const chart::ChartSpace& space,
                                                   const xml::AttributePairs& inner = {});

// A text body as a chart label shows it, on one line: each break between
// lines (and between paragraphs) a space, CR LF one.
[[nodiscard]] std::string one_line_text(const dml::TextBody& body);

// The text a title or label given by a string reference (c:strRef) shows:
// the first of its cached texts that is not empty, so that one over several
// cells shows only its first. Empty when the cache holds no text; nothing
// when the reference does not read (one without a cache does not). `inner`
// as for chart_part_bindings.
[[nodiscard]] std::optional<std::string> reference_text(const chart::ChartSpace& space,
                                                        std::string_view reference,
                                                        const xml::AttributePairs& inner = {});

// How the chart's style colours series without a fill of their own. The
// style is c:style, or the Office 2010 c14:style (the same plus 100) that
// stands beside it in an mc:AlternateContent; a chart without one, or with
// a value outside 1 to 48, takes the theme's accents in turn.
[[nodiscard]] ChartColourStyle chart_colour_style(const chart::ChartSpace& space);

// The title, centred at the top of the frame. `band` is the height it takes
// from the plot and legend; 0 when it overlays them.
struct ChartTitleLayout {
  ChartLabel label;
  double band = 0;
};

// Nothing when the chart has no title element. Its text is the title's own
// rich text, or the text of the cells it names; without either a chart of
// one named series is titled by that name, any other by "Chart Title". The
// font is the title's text properties over the chart's default title face
// (18 points, bold), and its colour their solid fill's, through the chart's
// colours.
[[nodiscard]] Result<std::optional<ChartTitleLayout>> layout_chart_title(
    const chart::ChartSpace& space, const chart::PlotFamily& plot,
    const PaintContext& paint, double width, text::FontDatabase& fonts);

}  // namespace quarn::chart_draw
