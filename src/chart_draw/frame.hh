// The chart frame of a page: finds the chart a graphic frame's relationship
// leads to, draws it natively as one group of display items (gridlines,
// clipped series, axes, legend, texts) and, when it cannot, draws a
// labelled placeholder and says why in the page's diagnostics.
//
//   ChartPartCache cache;                               // one per render
//   ChartTables tables{&load_chart_table(pkg, master, cache), ...};
//   ChartFrameService service(tables, fonts);           // scene's chart service
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "chart/chart_space.hh"
#include "chart_draw/chart_area.hh"
#include "chart_draw/left_out.hh"
#include "chart_draw/model.hh"
#include "opc/package.hh"
#include "scene/layout_context.hh"
#include "scene/scene_node.hh"
#include "text/font_database.hh"

namespace quarn::chart_draw {

struct ChartTableEntry {
  struct Loaded {
    std::shared_ptr<const chart::ChartSpace> space;
    // The chart space's picture fill, found through the chart part's own
    // relationships when it is loaded.
    std::optional<ChartPicture> picture;
    // The colours of the chart part's theme override, which its scheme
    // colours name instead of the page theme's; none without one (or when
    // it cannot be read).
    std::shared_ptr<const dml::ColorScheme> colours;
    std::string part;  // the chart part's name
  };
  struct External {
    std::string target;
  };
  struct Missing {
    std::string target;
  };
  struct Invalid {
    std::string reason;  // the chart reader's error text
  };
  std::variant<Loaded, External, Missing, Invalid> value;
};
using ChartTable = std::unordered_map<std::string, ChartTableEntry>;

// Every chart part read in one render, by part name: read once, however
// many owners lead to it.
using ChartPartCache = std::unordered_map<std::string, ChartTableEntry>;

// The chart relationships of one part (slide, layout or master).
ChartTable load_chart_table(const opc::OpcPackage& package, std::string_view part_name,
                            ChartPartCache& cache);

// The tables of one render, by owner part, each built once.
class RenderChartTables {
 public:
  explicit RenderChartTables(const opc::OpcPackage& package) : package_(&package) {}
  const ChartTable* table(const std::string& part_name);

 private:
  const opc::OpcPackage* package_;
  ChartPartCache parts_;
  std::unordered_map<std::string, ChartTable> tables_;
};

struct ChartTables {
  const ChartTable* master = nullptr;
  const ChartTable* layout = nullptr;
  const ChartTable* slide = nullptr;
};

struct ChartFrameOutcome {
  struct Unsupported {
    std::string label;
    bool bounds_only = true;
  };
  struct Drawing {
    scene::GroupItem group;
    std::optional<std::string> label;
    bool bounds_only = false;
  };
  struct Failure {
    std::string message;
    std::string construct;
  };
  std::variant<Unsupported, Drawing, Failure> value;
};

// The text a chart drawn natively leaves out, with the chart part's name.
struct ChartLeftOut {
  std::string part;
  LeftOutText text;
};

// `owner`: 0 background, 1 master, 2 layout, 3 slide. `left_out`, when
// given, receives what a chart drawn natively leaves out of its text, if
// anything; a placeholder adds nothing there.
ChartFrameOutcome resolve_chart_frame(const scene::LayoutContext& context,
                                      std::optional<std::string_view> relationship_id,
                                      const ChartTables* tables, uint8_t owner, double width,
                                      double height, text::FontDatabase* fonts,
                                      std::vector<std::string>& diagnostics,
                                      std::vector<ChartLeftOut>* left_out = nullptr);

// The native drawing of one chart at a frame of width × height points.
// What of the chart area is left out goes to `notes`. `colours`, when
// given, is the chart's own colour scheme (its theme override), which its
// series take their colours from in place of the page theme's.
// `left_out`, when given, receives the texts the drawing leaves out; it is
// set only when the chart is drawn.
[[nodiscard]] Result<scene::GroupItem> draw_chart(const chart::ChartSpace& space,
                                                  const scene::LayoutContext& context,
                                                  double width, double height,
                                                  text::FontDatabase& fonts,
                                                  const ChartPicture* picture = nullptr,
                                                  std::vector<std::string>* notes = nullptr,
                                                  const dml::ColorScheme* colours = nullptr,
                                                  LeftOutText* left_out = nullptr);

[[nodiscard]] Result<PlotBounds> chart_plot_bounds(double x, double y, double width, double height);
[[nodiscard]] Result<const std::vector<chart::PlotFamily>*> check_native_chart_support(
    const chart::PlotArea& area);

// The page scene's chart service over the tables of one page. `left_out`,
// when given, gathers what the page's charts leave out of their text.
class ChartFrameService final : public scene::ChartService {
 public:
  ChartFrameService(ChartTables tables, text::FontDatabase& fonts, std::vector<ChartLeftOut>* left_out = nullptr)
      : tables_(tables), fonts_(&fonts), left_out_(left_out) {}
  [[nodiscard]] std::expected<scene::ChartAnswer, scene::StyleResolutionError> render_chart_fallback(
      const scene::LayoutContext& context, const pml::GraphicFrameShape& frame,
      const pml::ShapeElement* fallback_picture, std::uint8_t level, double width, double height,
      std::vector<std::string>& diagnostics) const override;

 private:
  ChartTables tables_;
  text::FontDatabase* fonts_;
  std::vector<ChartLeftOut>* left_out_;
};

}  // namespace quarn::chart_draw
