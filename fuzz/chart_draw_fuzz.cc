// libFuzzer harness for chart drawing: part → model → frame. Every input
// either fails to read, fails to draw with a ChartError, or draws a chart
// whose every path point is finite; nothing may crash or hang.
//
// Build: CC=clang CXX=clang++ cmake -B build/fuzz -DQUARN_FUZZ=ON
//   -DQUARN_BUILD_PYTHON=OFF -DQUARN_BUILD_TESTS=OFF
// Run:   build/fuzz/fuzz/chart_draw_fuzz -dict=fuzz/chart_draw_fuzz.dict corpus/
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "chart/chart_space.hh"
#include "chart_draw/frame.hh"
#include "dml/theme.hh"
#include "scene/layout_context.hh"
#include "text/font_database.hh"

namespace {

// A theme whose accents are plain sRGB colours, as real themes give.
constexpr std::string_view kTheme =
    R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="T"><a:themeElements>)"
    R"(<a:clrScheme name="C"><a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1>)"
    R"(<a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1><a:dk2><a:srgbClr val="1F497D"/></a:dk2>)"
    R"(<a:lt2><a:srgbClr val="EEECE1"/></a:lt2><a:accent1><a:srgbClr val="4F81BD"/></a:accent1>)"
    R"(<a:accent2><a:srgbClr val="C0504D"/></a:accent2><a:accent3><a:srgbClr val="9BBB59"/></a:accent3>)"
    R"(<a:accent4><a:srgbClr val="8064A2"/></a:accent4><a:accent5><a:srgbClr val="4BACC6"/></a:accent5>)"
    R"(<a:accent6><a:srgbClr val="F79646"/></a:accent6><a:hlink><a:srgbClr val="0000FF"/></a:hlink>)"
    R"(<a:folHlink><a:srgbClr val="800080"/></a:folHlink></a:clrScheme>)"
    R"(<a:fontScheme name="F"><a:majorFont><a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont>)"
    R"(<a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont></a:fontScheme>)"
    R"(<a:fmtScheme name="M"><a:fillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill>)"
    R"(<a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill>)"
    R"(</a:fillStyleLst><a:lnStyleLst><a:ln w="9525"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>)"
    R"(<a:ln w="9525"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln><a:ln w="9525"><a:solidFill>)"
    R"(<a:schemeClr val="phClr"/></a:solidFill></a:ln></a:lnStyleLst><a:effectStyleLst><a:effectStyle><a:effectLst/>)"
    R"(</a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle>)"
    R"(</a:effectStyleLst><a:bgFillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill>)"
    R"(<a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:bgFillStyleLst>)"
    R"(</a:fmtScheme></a:themeElements></a:theme>)";

}  // namespace

// A finding is reported by aborting, which libFuzzer records as a crash together with the input.
// Refused parts and charts that fail to draw are accepted outcomes and return normally.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarn;
  // Parsed on the first call and kept for the life of the process, so later inputs pay nothing for
  // it.
  static const auto theme = dml::parse_theme(kTheme);
  // Shared by every input and both frame sizes, which avoids a set-up per run. Whatever state it
  // gathers therefore carries over from one input to the next.
  static text::FontDatabase fonts;
  // The theme text is fixed, so a failure here cannot come from the fuzzed bytes; it stops the
  // harness at the first input.
  if (!theme) std::abort();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto space = chart::read_chart_space(bytes);
  if (!space) return 0;
  scene::LayoutContext context;
  // The context holds a plain pointer, which stays valid through both draws because the theme is
  // static.
  context.theme = &*theme;
  context.color_map = dml::kStandardColorMap;
  // The same model is drawn twice, in a roomy frame and in one of 49 by 41, so that layout also
  // runs with little space left for the plot.
  for (const auto [w, h] : {std::pair{480.0, 320.0}, std::pair{49.0, 41.0}}) {
    chart_draw::LeftOutText unshown;
    auto group = chart_draw::draw_chart(*space, context, w, h, fonts, nullptr, nullptr, nullptr, &unshown);
    // Moves on to the other size instead of returning, because a chart that fails in one frame may
    // still draw in the other.
    if (!group) continue;  // a ChartError: the frame falls back
    // The visitor ignores the transform it is handed, so points are tested in the coordinates
    // stored in their path, before any enclosing transform is applied.
    scene::walk_display_items(group->children, scene::ItemTransform{},
                              [](const scene::DisplayItem& item, const scene::ItemTransform&) {
                                // get_if gives null when the item holds another alternative, so
                                // items that are not paths pass through unchecked.
                                const auto* path = std::get_if<scene::PathItem>(&item);
                                if (path == nullptr) return;
                                // Each point of every segment is tested in both coordinates.
                                // isfinite rejects NaN as well as the infinities, so a scale
                                // computed as 0.0 / 0.0 is caught as surely as 1.0 / 0.0.
                                for (const auto& seg : path->path.segments)
                                  for (const auto& p : seg.points)
                                    if (!std::isfinite(p.x) || !std::isfinite(p.y)) std::abort();
                              });
  }
  // Zero lets libFuzzer add the input to its corpus when it reached new code; returning -1 would
  // keep it out.
  return 0;
}
