// Charts drawn from XML built in code, against the built-in template's
// theme and the built-in faces.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../chart/chart_fixtures.hh"
#include "chart_draw/frame.hh"
#include "chart_draw/summary.hh"
#include "dml/theme.hh"
#include "scene/layout_context.hh"
#include "text/font_database.hh"

namespace quarn::chart_draw::testing {

using namespace quarn::chart::testing;

// The lambda runs on the first call and its result is kept for the process, so later calls share
// one parsed theme. If parsing fails it throws, the static stays unset and the next call tries
// again.
inline const dml::ThemeData& template_theme() {
  static const dml::ThemeData theme = [] {
    std::ifstream in(std::string(QUARN_SOURCE_DIR) + "/data/template/ppt/theme/theme1.xml");
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto parsed = dml::parse_theme(bytes.str());
    if (!parsed) throw std::runtime_error("template theme does not parse");
    return std::move(*parsed);
  }();
  return theme;
}

inline scene::LayoutContext theme_context() {
  scene::LayoutContext context;
  // The context holds a pointer, so the theme must outlive it; the static inside template_theme
  // does.
  context.theme = &template_theme();
  context.color_map = dml::kStandardColorMap;
  return context;
}

// One database serves both the drawing and the tests that measure text, so expected widths come
// from the same faces.
inline text::FontDatabase& shared_fonts() {
  static text::FontDatabase fonts;
  return fonts;
}

struct Drawn {
  std::string error;  // empty when drawn
  std::vector<ItemSummary> items;
};

inline Drawn draw_xml(const std::string& part, double width = 400, double height = 300) {
  auto space = chart::read_chart_space(part);
  // The "read: " prefix marks a failure of the reader. Errors from draw_chart come back bare, so
  // an exact expectation also pins the stage that refused the chart.
  if (!space) return {"read: " + chart::to_string(space.error()), {}};
  auto group = draw_chart(*space, theme_context(), width, height, shared_fonts());
  if (!group) return {chart::to_string(group.error()), {}};
  return {"", summarize_chart(*group)};
}

// Keeps the drawing order, which lets callers pair the results with points, series or ticks by
// index.
inline std::vector<ItemSummary> of_kind(const std::vector<ItemSummary>& items, bool clipped,
                                        std::string_view kind = "path") {
  std::vector<ItemSummary> out;
  for (const auto& i : items)
    if (i.clipped == clipped && i.kind == kind) out.push_back(i);
  return out;
}

inline std::vector<std::string> texts_of(const std::vector<ItemSummary>& items) {
  std::vector<std::string> out;
  for (const auto& i : items)
    if (i.kind == "text") out.push_back(i.text);
  return out;
}

// Hex "RRGGBBAA" of a colour, for readable expectations.
inline std::string hex(const std::optional<dml::Rgba>& c) {
  if (!c) return "none";
  char buffer[16];
  // Adding 0.5 before the cut to int rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128,
  // printed as 80.
  auto byte = [](double v) { return int(v * 255 + 0.5); };
  std::snprintf(buffer, sizeof buffer, "%02X%02X%02X%02X", byte(c->red), byte(c->green), byte(c->blue),
                byte(c->alpha));
  return buffer;
}

}  // namespace quarn::chart_draw::testing
