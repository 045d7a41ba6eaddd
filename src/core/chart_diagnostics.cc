/*
 * Each rendered slide's record of undrawn chart text becomes one-line messages, with the slide
 * index mapped to a page by integer division and a per-call set of page, part and kind dropping
 * repeats.
 */
#include "core/chart_diagnostics.hh"

#include <set>
#include <tuple>

namespace quarn::core {

namespace {

// A count of 3 gives the first name and then "and 2 more are left out".
std::string chart_text_line(const std::string& page, const std::string& part, std::string_view kind,
                            const chart_draw::LeftOutNames& names) {
  std::string line = page + ": chart " + part + ": " + std::string(kind);
  if (!names.first.empty()) line += " " + names.first;
  if (names.count == 1) return line + " is left out";
  return line + " and " + std::to_string(names.count - 1) + " more are left out";
}

}  // namespace

void append_chart_text_diagnostics(const ChartTextPages& slides,
                                   const std::function<std::string(size_t)>& page_label,
                                   std::vector<std::string>& diagnostics, size_t slides_per_page) {
  // Guards the division below; with 2 per page, slides 0 and 1 fall on page 0.
  if (slides_per_page == 0) slides_per_page = 1;
  // A chart a page draws twice (its layout's and its own, or two slides of
  // one handout page) is named there once.
  std::set<std::tuple<size_t, std::string, int>> said;
  for (size_t slide = 0; slide < slides.size(); ++slide) {
    const size_t page = slide / slides_per_page;
    for (const chart_draw::ChartLeftOut& chart : slides[slide]) {
      const std::pair<std::string_view, const chart_draw::LeftOutNames*> kinds[] = {
          {"axis title", &chart.text.axis_titles}, {"data label", &chart.text.data_labels}};
      for (int k = 0; k < 2; ++k) {
        const auto& [kind, names] = kinds[k];
        // Emptiness is tested first, so a drawing with no names does not use up the key for a
        // later one on that page.
        if (names->empty() || !said.emplace(page, chart.part, k).second) continue;
        diagnostics.push_back(chart_text_line(page_label(page), chart.part, kind, *names));
      }
    }
  }
}

}  // namespace quarn::core
