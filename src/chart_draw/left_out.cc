#include "chart_draw/left_out.hh"

#include <algorithm>

#include "chart/reading.hh"
#include "chart_draw/chart_area.hh"
#include "chart_draw/limits.hh"
#include "dml/namespaces.hh"
#include "dml/text_reader.hh"
#include "text/unicode.hh"
#include "xml/element_text.hh"
#include "xml/error.hh"

namespace quarn::chart_draw {

namespace {

// The formula of a string reference, read alone: a reference without a
// cache is not one the chart reader takes.
std::optional<std::string> formula_of(std::string_view reference) {
  const auto f = kept_child_element(reference, "f");
  if (!f) return std::nullopt;
  xml::Reader reader(*f);
  auto start = reader.next();
  if (!start || !start->is_element()) return std::nullopt;
  auto text = xml::read_element_text(reader, *start);
  if (!text || text->empty()) return std::nullopt;
  return std::move(*text);
}

}  // namespace

std::optional<std::string> left_out_name(std::string text) {
  if (text.empty()) return std::nullopt;
  size_t cut = 0;
  for (size_t chars = 0; cut < text.size() && chars < kLeftOutNameChars; ++chars) text::next_char(text, cut);
  if (cut < text.size()) {
    // Whether a cluster ends between two characters depends on those before
    // it and the one after, so the boundaries of the text up to the
    // character after the cut are the whole text's there.
    size_t window = cut;
    text::next_char(text, window);
    const std::vector<size_t> bounds = text::grapheme_boundaries(std::string_view(text).substr(0, window));
    size_t end = *std::prev(std::upper_bound(bounds.begin(), bounds.end(), cut));
    // A first cluster longer than the limit (no writing system has one) is
    // cut at the limit, so that the name stays short.
    if (end == 0) end = cut;
    if (end < text.size()) text = text.substr(0, end) + "\u2026";
  }
  return xml::debug_quoted(text);
}

std::optional<std::string> left_out_text_name(const chart::ChartSpace& space, std::string_view tx,
                                              const chart::AttributePairs& declarations) {
  if (auto rich = kept_child_element(tx, "rich")) {
    auto body = dml::read_text_body(*rich, "rich", chart_part_bindings(space, declarations));
    if (!body) return std::string();
    return left_out_name(one_line_text(*body));
  }
  if (auto reference = kept_child_element(tx, "strRef")) {
    if (auto shown = reference_text(space, *reference, declarations)) return left_out_name(std::move(*shown));
    const auto formula = formula_of(*reference);
    return formula ? "from " + *formula : std::string();
  }
  return std::string();
}

LeftOutNames left_out_axis_titles(const chart::ChartSpace& space, const std::vector<chart::ChartAxis>& axes) {
  LeftOutNames out;
  for (const chart::ChartAxis& axis : axes) {
    if (!axis.title) continue;
    std::optional<std::string> name = xml::debug_quoted("Axis Title");
    for (const auto& token : axis.title->tokens) {
      xml::Reader reader(token.xml);
      const auto root = chart::find_fragment_root(reader);
      if (!root || !*root || dml::local_name((*root)->name()) != "tx") continue;
      name = left_out_text_name(space, token.xml, {});
      break;
    }
    if (name) out.add(std::move(*name));
  }
  return out;
}

}  // namespace quarn::chart_draw
