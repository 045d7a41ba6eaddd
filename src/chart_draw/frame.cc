/*
 * Loads the charts a part refers to and draws them into groups of display items, or a labelled
 * placeholder where that fails. `load_chart_table` follows a part's relationships and turns each
 * chart target into a loaded, missing, invalid or external entry, sharing the parsed parts through
 * a cache. `resolve_chart_frame` looks an entry up by relationship identifier and hands a loaded
 * one to `draw_chart`, whose errors become the reason for the placeholder. `draw_chart` narrows
 * the plot's bounds step by step, for title, legend and tick labels, and then stacks the pieces
 * from back to front. `ChartFrameService` turns the outcome into the answer the scene layer
 * expects.
 */
#include "chart_draw/frame.hh"

#include <array>
#include <cmath>

#include "chart_draw/axes.hh"
#include "chart_draw/chart_area.hh"
#include "chart_draw/labels.hh"
#include "chart_draw/limits.hh"
#include "chart_draw/paints.hh"
#include "chart_draw/scale.hh"
#include "chart_draw/series.hh"
#include "chart_draw/text.hh"
#include "opc/part_name.hh"
#include "opc/relationships.hh"

namespace quarn::chart_draw {

namespace {

constexpr std::string_view kChartRelationship =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart";
constexpr std::string_view kThemeOverrideRelationship =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/themeOverride";

// The colour scheme of the chart part's theme override. An override that
// is missing or does not read leaves the page theme's colours, as if there
// were none.
std::shared_ptr<const dml::ColorScheme> chart_override_colours(const opc::OpcPackage& package,
                                                               std::string_view chart_part) {
  const opc::RelationshipSet* rels = opc::part_relationships(package, chart_part);
  if (rels == nullptr) return nullptr;
  for (const opc::Relationship& rel : rels->relationships) {
    // The first internal override relationship settles the matter: if its part is missing or does
    // not read, no later one is tried. Targets are resolved against the chart part, since they may
    // be relative to it.
    if (rel.rel_type != kThemeOverrideRelationship || opc::relationship_is_external(rel)) continue;
    const auto bytes = opc::part_bytes(package, opc::resolve_relationship_target(chart_part, rel.target));
    if (!bytes) return nullptr;
    auto scheme = dml::parse_theme_override_color_scheme(*bytes);
    if (!scheme || !*scheme) return nullptr;
    return std::make_shared<const dml::ColorScheme>(std::move(**scheme));
  }
  return nullptr;
}

// The picture of the chart space's picture fill, through the chart part's
// relationships; nothing when the fill is not an embedded picture or its
// part is missing.
std::optional<ChartPicture> chart_space_picture(const opc::OpcPackage& package,
                                                std::string_view chart_part,
                                                const chart::ChartSpace& space) {
  // Each step that fails gives nothing rather than an error; `chart_area_items` then notes the
  // fill it could not draw.
  if (!space.shape_properties || !space.shape_properties->fill) return std::nullopt;
  const auto* blip = std::get_if<dml::BlipFill>(&*space.shape_properties->fill);
  if (blip == nullptr || !blip->blip || !blip->blip->embed) return std::nullopt;
  const opc::RelationshipSet* rels = opc::part_relationships(package, chart_part);
  if (rels == nullptr) return std::nullopt;
  for (const opc::Relationship& rel : rels->relationships) {
    if (rel.id != *blip->blip->embed || opc::relationship_is_external(rel)) continue;
    const std::string target = opc::resolve_relationship_target(chart_part, rel.target);
    opc::SharedBytes buffer = opc::part_buffer(package, target);
    if (!buffer) return std::nullopt;
    // The format is the text after the target's last dot, in lower case: "image1.PNG" gives "png",
    // and a name without a dot gives an empty format.
    const std::size_t dot = target.rfind('.');
    std::string format = dot == std::string::npos ? std::string() : target.substr(dot + 1);
    for (char& c : format)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    // Read before the buffer is moved into the picture, since the pointer must not be followed
    // after that.
    const std::size_t size = buffer->size();
    return ChartPicture{pml::SharedBytes(std::move(buffer), 0, size), std::move(format)};
  }
  return std::nullopt;
}

}  // namespace

// Builds the table from relationship identifiers to entries for one part. The cache is keyed by
// resolved target, so a chart reached from several parts is read once; missing and invalid results
// are kept there too and are not tried again. A part without relationships has an empty table.
ChartTable load_chart_table(const opc::OpcPackage& package, std::string_view part_name,
                            ChartPartCache& cache) {
  ChartTable table;
  const opc::RelationshipSet* rels = opc::part_relationships(package, part_name);
  if (rels == nullptr) return table;
  for (const opc::Relationship& rel : rels->relationships) {
    if (rel.rel_type != kChartRelationship) continue;
    // An external target is not a part of the package, so it bypasses the cache and is recorded
    // only for the message.
    if (opc::relationship_is_external(rel)) {
      table.insert_or_assign(rel.id, ChartTableEntry{ChartTableEntry::External{rel.target}});
      continue;
    }
    std::string target = opc::resolve_relationship_target(part_name, rel.target);
    auto known = cache.find(target);
    if (known == cache.end()) {
      ChartTableEntry entry;
      if (const auto bytes = opc::part_bytes(package, target); !bytes) {
        entry.value = ChartTableEntry::Missing{target};
      } else if (auto space = chart::read_chart_space(*bytes)) {
        // Must come before the chart space is moved into its shared pointer on the next line, as
        // it still reads the fill from it.
        auto picture = chart_space_picture(package, target, *space);
        entry.value = ChartTableEntry::Loaded{std::make_shared<const chart::ChartSpace>(std::move(*space)),
                                              std::move(picture), chart_override_colours(package, target),
                                              target};
      } else {
        entry.value = ChartTableEntry::Invalid{chart::to_string(space.error())};
      }
      // `target` is moved only here, after its last use in building the entry.
      known = cache.emplace(std::move(target), std::move(entry)).first;
    }
    // The table holds a copy of the cached entry; copies share one parsed chart space through its
    // pointer. If an identifier occurs twice, the later relationship replaces the earlier.
    table.insert_or_assign(rel.id, known->second);
  }
  return table;
}

// Loads a part's table on the first request and answers from `tables_` afterwards. `parts_` is
// passed to each load, so tables of different parts share their parsed charts. The pointer refers
// to the entry inside `tables_`, which keeps ownership.
const ChartTable* RenderChartTables::table(const std::string& part_name) {
  auto it = tables_.find(part_name);
  if (it == tables_.end())
    it = tables_.emplace(part_name, load_chart_table(*package_, part_name, parts_)).first;
  return &it->second;
}

Result<PlotBounds> chart_plot_bounds(double x, double y, double width, double height) {
  // The negated comparisons refuse NaN along with zero and negative sizes; the sums are tested as
  // well, because two finite numbers can add up to infinity.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height) ||
      !(width > 0) || !(height > 0) || !std::isfinite(x + width) || !std::isfinite(y + height)) {
    return std::unexpected(refuse("chart geometry bounds",
                                  "x=" + number_text(x) + ", y=" + number_text(y) + ", width=" +
                                      number_text(width) + ", height=" + number_text(height)));
  }
  // Fixed margins of 36 left, 12 top, 12 right and 28 bottom. A frame of 400 by 300 at the origin
  // gives a plot at (36, 12) of 352 by 260. The frame therefore has to be wider than 48 and higher
  // than 40.
  const PlotBounds plot{x + 36, y + 12, width - 36 - 12, height - 12 - 28};
  if (!std::isfinite(plot.x) || !std::isfinite(plot.y) || !std::isfinite(plot.width) ||
      !std::isfinite(plot.height) || !(plot.width > 0) || !(plot.height > 0) ||
      !std::isfinite(plot.x + plot.width) || !std::isfinite(plot.y + plot.height))
    return std::unexpected(refuse("chart geometry bounds", "chart is too small for the fixed plot margins"));
  return plot;
}

// The pointer returned is into `area`, which must outlive it.
Result<const std::vector<chart::PlotFamily>*> check_native_chart_support(const chart::PlotArea& area) {
  if (!area.families)
    return std::unexpected(refuse("c:plotArea", "unsupported or combination plot area is opaque"));
  return &*area.families;
}

namespace {

struct LegendEntry {
  ChartLabel label;
  Rgba colour;
};

// `entries` and `swatches` run in parallel: the swatch at an index belongs to the entry at the
// same index, as `place_legend` fills them.
struct LegendLayout {
  std::vector<LegendEntry> entries;
  std::vector<PlotBounds> swatches;
};

// The legend's entries: one per series, or for a pie or doughnut with
// varied colours one per point of its first series, in the wedges' colours.
Result<std::vector<LegendEntry>> legend_entries(const chart::PlotFamily& plot,
                                                const SeriesPaints& paints,
                                                const PaintContext& context,
                                                text::FontDatabase& fonts, const ChartTextStyle& style) {
  std::vector<LegendEntry> out;
  const bool pie_like = plot.kind == chart::FamilyKind::Pie || plot.kind == chart::FamilyKind::Doughnut;
  // With varied colours the points of a pie differ in colour, so the legend has to name points.
  // Otherwise, and for a pie without series, the loop over the series below serves.
  if (pie_like && paints.vary_colors && !plot.series_records.empty()) {
    const auto& first = plot.series_records.front();
    auto points = numcache_points(first.value_source);
    if (!points) return std::unexpected(points.error());
    auto categories = category_labels(first, std::nullopt);
    if (!categories) return std::unexpected(categories.error());
    std::unordered_map<uint64_t, std::string> names;
    // `emplace` keeps the first text if a point index comes up twice.
    for (auto& [k, t] : *categories) names.emplace(k, std::move(t));
    if (points->points.size() > kMaxLegendEntries) return std::unexpected(chart::chart_authoring_error("legend entry limit"));
    for (const auto& [k, v] : points->points) {
      auto it = names.find(k);
      // A point without a category text is numbered from 1, so index 0 shows "1". The sum is done
      // in 64 bits so that it does not wrap in a narrower index type.
      const std::string text = it != names.end() ? it->second : std::to_string(uint64_t(k) + 1);
      auto label = shape_chart_label(fonts, text, 0, 0, style);
      if (!label) return std::unexpected(label.error());
      auto colour = wedge_colour(paints, context, 0, k);
      if (!colour) return std::unexpected(colour.error());
      out.push_back({std::move(*label), *colour});
    }
    return out;
  }
  for (size_t i = 0; i < plot.series_records.size(); ++i) {
    auto label = shape_chart_label(fonts, series_title(plot.series_records[i], i), 0, 0, style);
    if (!label) return std::unexpected(label.error());
    // A series beyond the end of the palette takes a default `Rgba` instead of reading past it.
    const Rgba colour = i < paints.palette.size() ? paints.palette[i] : Rgba{};
    out.push_back({std::move(*label), colour});
  }
  return out;
}

// The legend measured but not yet placed: a position for each entry relative to the block's own
// corner, the block's size, and the height of one line.
struct LegendBlock {
  std::vector<std::pair<double, double>> positions;
  double width = 0, height = 0, line = 0;
};

Result<LegendBlock> measure_legend(const std::vector<LegendEntry>& entries, const PlotBounds& q,
                                   chart::LegendPosition position) {
  using LP = chart::LegendPosition;
  LegendBlock block;
  // Leaves 6 points free on each side of the area, the same distance `place_legend` keeps from its
  // edges.
  const double available_w = q.width - 12, available_h = q.height - 12;
  // Entries follow each other at a line's height and a quarter.
  block.line = entries.empty() ? 0 : 1.25 * entries.front().label.size;
  const bool flow = position == LP::T || position == LP::B;
  double x = 0, y = 0;
  for (const auto& entry : entries) {
    const double s = entry.label.size;
    // Width of an entry: the swatch column, the label and 4 points of padding. A label 40 wide at
    // size 9 takes 7 + 40 + 4 = 51.
    const double e = s * 7 / 9 + label_width(entry.label) + 4;
    if (!std::isfinite(e) || e > available_w)
      return std::unexpected(chart::chart_authoring_error("legend label exceeds chart width"));
    if (flow) {
      // Top and bottom legends run in rows. With 120 available and entries of 51, the first starts
      // at 0, the second at 55 and ends at 106, and the third would end at 161 and so opens a new
      // row. Asking for x > 0 keeps a row's first entry from wrapping and leaving an empty row
      // behind.
      if (x > 0 && x + e > available_w) {
        y += block.line;
        x = 0;
      }
      block.positions.emplace_back(x, y);
      block.width = std::max(block.width, x + e);
      x += e + 4;
    } else {
      block.positions.emplace_back(0, y);
      block.width = std::max(block.width, e);
      y += block.line;
    }
  }
  // In rows `y` is the top of the last row, so that row's height is still to be added; in a column
  // it has already been moved past the last entry.
  block.height = entries.empty() ? 0 : flow ? y + block.line : y;
  if (block.height > available_h)
    return std::unexpected(chart::chart_authoring_error("legend entries exceed chart height"));
  return block;
}

// Moves the measured block to its side of `q`. It relies on `block` having been measured from
// these same entries, because positions are taken by index.
void place_legend(std::vector<LegendEntry>& entries, const LegendBlock& block, const PlotBounds& q,
                  chart::LegendPosition position, LegendLayout& layout) {
  using LP = chart::LegendPosition;
  // The block's top left corner: 6 points in from the edge it belongs to and centred along that
  // edge, or in the corner for top right.
  Point o;
  switch (position) {
    case LP::R: o = {q.x + q.width - block.width - 6, q.y + (q.height - block.height) / 2}; break;
    case LP::L: o = {q.x + 6, q.y + (q.height - block.height) / 2}; break;
    case LP::T: o = {q.x + (q.width - block.width) / 2, q.y + 6}; break;
    case LP::B: o = {q.x + (q.width - block.width) / 2, q.y + q.height - block.height - 6}; break;
    case LP::TR: o = {q.x + q.width - block.width - 6, q.y + 6}; break;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const double s = entries[i].label.size;
    const auto [x, y] = block.positions[i];
    // At size 9 the swatch is 5 points square and the label starts 7 points in, which leaves 2
    // between them. With a line of 11.25 the swatch sits 3.125 down, centred in the line, and the
    // baseline 8.55 down.
    const double d = s * 5 / 9;
    layout.swatches.push_back({o.x + x, o.y + y + (block.line - d) / 2, d, d});
    entries[i].label.x = o.x + x + s * 7 / 9;
    entries[i].label.baseline = o.y + y + s * 0.95;
  }
  layout.entries = std::move(entries);
}

// How far the labels reach out of `region` (less a 2-point edge) on each
// side: left, top, right, bottom, by their boxes as they are turned.
std::array<double, 4> label_overflow(const std::vector<DisplayItem>& labels, const PlotBounds& region) {
  // Each side holds the largest reach over the labels and never goes below 0. With the region
  // starting at 0, a label whose box begins at -5 asks for 7 points on the left: 5 to come back in
  // and 2 for the edge.
  std::array<double, 4> out{0, 0, 0, 0};
  for (const auto& item : labels) {
    const auto box = text_item_bounds(item);
    if (!box) continue;
    out[0] = std::max(out[0], region.x + 2 - box->x0);
    out[1] = std::max(out[1], region.y + 2 - box->y0);
    out[2] = std::max(out[2], box->x1 - (region.x + region.width - 2));
    out[3] = std::max(out[3], box->y1 - (region.y + region.height - 2));
  }
  // A side with an infinite reach counts as none, so the inset worked out from these values stays
  // finite.
  for (double& v : out)
    if (!std::isfinite(v)) v = 0;
  return out;
}

// Refuses generated paths with a NaN or infinite coordinate, including those nested in groups.
// Text and pictures are passed over, and the points are tested in their own coordinates without
// the group's transform.
Result<void> check_points(const std::vector<DisplayItem>& items) {
  bool finite = true;
  scene::walk_display_items(items, scene::ItemTransform{}, [&](const DisplayItem& item, const auto&) {
    const auto* path = std::get_if<scene::PathItem>(&item);
    if (path == nullptr) return;
    for (const auto& seg : path->path.segments) {
      for (size_t i = 0; i < dml::segment_point_count(seg); ++i)
        finite = finite && std::isfinite(seg.points[i].x) && std::isfinite(seg.points[i].y);
    }
  });
  if (!finite)
    return std::unexpected(refuse("chart geometry coordinate", "generated path contains a nonfinite point"));
  return {};
}

// Tells a radar plot that has cached values but gave no series items from a plot without data;
// `draw_chart` refuses only the latter.
bool radar_has_values(const chart::PlotFamily& plot) {
  if (plot.kind != chart::FamilyKind::Radar) return false;
  for (const auto& s : plot.series_records)
    if (!s.value_source.values.empty()) return true;
  return false;
}

}  // namespace

// Draws the chart in a frame whose top left corner is the origin. The bounds must be settled
// before the data labels, the swatches' stacking and the clip, since those use the final plot
// rectangle. An error from the plot, legend or axes fails the whole chart, while trouble with the
// title or the chart area only leaves that piece out. `picture`, `notes`, `colours` and `left_out`
// may be null.
Result<scene::GroupItem> draw_chart(const chart::ChartSpace& space, const scene::LayoutContext& context,
                                    double width, double height, text::FontDatabase& fonts,
                                    const ChartPicture* picture, std::vector<std::string>* notes,
                                    const dml::ColorScheme* colours, LeftOutText* left_out) {
  const chart::PlotArea& area = space.chart.plot_area;
  auto families = check_native_chart_support(area);
  if (!families) return std::unexpected(families.error());
  if ((*families)->empty()) return std::unexpected(chart::missing_element("c:plot"));
  const chart::PlotFamily& plot = (*families)->front();
  if (auto valid = chart::validate_typed_plot(plot); !valid) return std::unexpected(valid.error());
  auto bounds = chart_plot_bounds(0, 0, width, height);
  if (!bounds) return std::unexpected(bounds.error());
  // Colours given by the caller, such as a theme override, come before the page theme's. The
  // pointer can still be null when there is no theme either.
  if (colours == nullptr && context.theme) colours = &context.theme->elements.color_scheme;
  PaintContext paint = paint_context(colours, context.color_map);
  // Set before `paint` is handed on, so that the series colours below are picked with the chart's
  // style.
  paint.style = chart_colour_style(space);
  // The title takes a band at the top of the frame. A chart too small for
  // the plot below it, or a title no face can show, is drawn without it.
  std::optional<ChartTitleLayout> title;
  if (auto laid = layout_chart_title(space, plot, paint, width, fonts)) {
    title = std::move(*laid);
  } else if (notes != nullptr) {
    notes->push_back("chart drawn without its title: " + chart::to_string(laid.error()));
  }
  double top = 0;
  // A title laid over the plot has a band of 0 and leaves the bounds alone. A band of 33.6 needs a
  // frame higher than 73.6, as the plot's margins take 40 of what is left.
  if (title && title->band > 0) {
    if (auto below = chart_plot_bounds(0, title->band, width, height - title->band)) {
      top = title->band;
      bounds = *below;
    } else {
      title.reset();
    }
  }
  auto paints = series_paints(area, 0, paint);
  if (!paints) return std::unexpected(paints.error());

  // Holds pointers to the chart's text properties and to `paint`, so both have to stay in place
  // while it is in use.
  const ChartTextStyle text_style{space.text_properties ? &*space.text_properties : nullptr, nullptr, &paint};
  // Where the plot and its labels go: the frame below the title, less the
  // legend's band.
  const PlotBounds frame{0, top, width, height - top};
  PlotBounds region = frame;
  LegendLayout legend;
  if (space.chart.legend) {
    const chart::LegendScalars& scalars = space.chart.legend->scalars;
    if (plot.series_records.size() > kMaxLegendEntries)
      return std::unexpected(chart::chart_authoring_error("legend entry limit"));
    const auto legend_text = kept_text_properties(space, space.chart.legend->payload.tokens);
    auto entries = legend_entries(plot, *paints, paint, fonts, text_style.over(legend_text ? &*legend_text : nullptr));
    if (!entries) return std::unexpected(entries.error());
    // A legend that overlays the plot is measured and placed inside the plot's bounds; one with a
    // band of its own uses the frame below the title.
    const PlotBounds q = scalars.overlay ? *bounds : frame;
    auto block = measure_legend(*entries, q, scalars.position);
    if (!block) return std::unexpected(block.error());
    // The band is the block plus 10 points: 6 to the frame's edge and 4 to the plot's region. A
    // block 60 wide on the right of a frame of 400 covers 334 to 394 and leaves a region of 330,
    // of which the plot gets 282. An empty legend takes no band.
    if (!entries->empty() && !scalars.overlay) {
      using LP = chart::LegendPosition;
      PlotBounds rest = frame;
      switch (scalars.position) {
        case LP::R:
        case LP::TR: rest.width -= block->width + 10; break;
        case LP::L:
          rest.x += block->width + 10;
          rest.width -= block->width + 10;
          break;
        case LP::T:
          rest.y += block->height + 10;
          rest.height -= block->height + 10;
          break;
        case LP::B: rest.height -= block->height + 10; break;
      }
      auto shrunk = chart_plot_bounds(rest.x, rest.y, rest.width, rest.height);
      // A legend that leaves too little room for the plot fails the chart; it is not dropped the
      // way the title is.
      if (!shrunk) return std::unexpected(shrunk.error());
      bounds = *shrunk;
      region = rest;
    }
    place_legend(*entries, *block, q, scalars.position, legend);
  }

  if (auto view = chart::validate_plot_area_view(area); !view) return std::unexpected(view.error());
  const std::vector<chart::ChartAxis>& axes = area.axes;
  // The cast goes by number, so the two enumerations have to keep the same values in the same
  // order.
  const BlankMode blanks = BlankMode(uint8_t(space.chart.disp_blanks_as));
  auto extents = layout_chart_axis(plot, axes, blanks);
  if (!extents) return std::unexpected(extents.error());
  auto series = layout_chart_series(plot, *bounds, blanks, *extents, *paints, paint);
  if (!series) return std::unexpected(series.error());
  // Nothing to show is an error, so the caller draws its placeholder instead of an empty plot.
  if (series->empty() && !radar_has_values(plot))
    return std::unexpected(refuse("c:plotArea", "plot has no renderable cached data"));
  auto annotations = build_axis_annotations(plot, axes, *bounds, blanks, fonts, text_style, paint);
  if (!annotations) return std::unexpected(annotations.error());
  // Tick labels too large for the fixed margins move the plot's edges in,
  // so that they stay inside the frame instead of running over the plot's
  // neighbours or off the frame. A plot that would vanish keeps its bounds.
  const auto [left, up, right, down] = label_overflow(annotations->tick_labels, region);
  // The reach is measured against `region`, not the whole frame, so labels also keep clear of the
  // title's and legend's bands.
  if (left + up + right + down > 0) {
    const PlotBounds inset{bounds->x + left, bounds->y + up, bounds->width - left - right,
                           bounds->height - up - down};
    // The inset is taken only if at least a quarter of each dimension remains: a plot 352 wide may
    // shrink to 88.
    if (inset.width >= bounds->width / 4 && inset.height >= bounds->height / 4) {
      bounds = inset;
      // Series and annotations both hold coordinates worked out from the bounds, so both are laid
      // out again; otherwise the data would no longer meet its gridlines. The axis extents do not
      // depend on the bounds and are reused. This happens once, without measuring the new labels.
      series = layout_chart_series(plot, *bounds, blanks, *extents, *paints, paint);
      if (!series) return std::unexpected(series.error());
      annotations = build_axis_annotations(plot, axes, *bounds, blanks, fonts, text_style, paint);
      if (!annotations) return std::unexpected(annotations.error());
    }
  }
  // Bound only after the possible second layout. Data labels, title and legend texts join the tick
  // labels in this list, but too late to count as overflow above.
  std::vector<DisplayItem>& texts = annotations->tick_labels;
  LeftOutText unshown;
  if (auto labels = layout_data_labels(space, plot, *bounds, blanks, *extents, fonts, text_style, texts,
                                       left_out != nullptr ? &unshown.data_labels : nullptr);
      !labels)
    return std::unexpected(labels.error());
  if (title) {
    std::vector<DisplayItem> runs;
    append_label(runs, std::move(title->label));
    // The title goes in front of the other texts, so they are painted over it where they meet.
    texts.insert(texts.begin(), std::make_move_iterator(runs.begin()), std::make_move_iterator(runs.end()));
  }
  std::vector<DisplayItem> swatches;
  for (size_t i = 0; i < legend.swatches.size() && i < legend.entries.size(); ++i) {
    const PlotBounds& r = legend.swatches[i];
    scene::PathItem item;
    item.path = dml::rectangle_path(r.x, r.y, r.width, r.height);
    item.fill = dml::Paint{dml::SolidPaint{legend.entries[i].colour}};
    swatches.emplace_back(std::move(item));
  }
  for (auto& entry : legend.entries) append_label(texts, std::move(entry.label));
  // Has to run before the lists are moved into the groups below, which empties them.
  for (const auto* list : {&annotations->gridlines, &*series, &annotations->axis_lines,
                           &annotations->tick_marks, &swatches}) {
    if (auto checked = check_points(*list); !checked) return std::unexpected(checked.error());
  }

  // Only the series are clipped to the plot, using its final bounds; gridlines, axis lines and
  // tick marks stay outside this group and may reach past the edge.
  scene::GroupItem plot_group;
  plot_group.children = std::move(*series);
  plot_group.clip = dml::rectangle_path(bounds->x, bounds->y, bounds->width, bounds->height);
  std::vector<std::string> dropped;
  std::vector<DisplayItem> backdrop = chart_area_items(space, context, width, height, picture, dropped);
  if (notes != nullptr) notes->insert(notes->end(), dropped.begin(), dropped.end());
  scene::GroupItem group;
  auto& children = group.children;
  children.reserve(backdrop.size() + annotations->gridlines.size() + 1 + annotations->axis_lines.size() +
                   annotations->tick_marks.size() + swatches.size() + texts.size());
  auto move_all = [&](std::vector<DisplayItem>& from) {
    for (auto& item : from) children.push_back(std::move(item));
  };
  // Later children are painted over earlier ones: background, gridlines, series, axis lines, tick
  // marks, swatches and then the texts.
  move_all(backdrop);
  move_all(annotations->gridlines);
  children.emplace_back(std::move(plot_group));
  move_all(annotations->axis_lines);
  move_all(annotations->tick_marks);
  move_all(swatches);
  move_all(texts);
  // Written only once drawing has succeeded; on an early error the caller's value is left as it
  // was.
  if (left_out != nullptr) {
    unshown.axis_titles = left_out_axis_titles(space, axes);
    *left_out = std::move(unshown);
  }
  return group;
}

// Finds the chart for a frame and draws it. Whatever prevents that is collected in `reason`, and a
// non-empty reason leads to the placeholder and one diagnostic line. `Failure` is left for the
// case where even the placeholder cannot be made.
ChartFrameOutcome resolve_chart_frame(const scene::LayoutContext& context,
                                      std::optional<std::string_view> relationship_id,
                                      const ChartTables* tables, uint8_t owner, double width,
                                      double height, text::FontDatabase* fonts,
                                      std::vector<std::string>& diagnostics,
                                      std::vector<ChartLeftOut>* left_out) {
  if (tables == nullptr || fonts == nullptr)
    return {ChartFrameOutcome::Unsupported{"chart", true}};
  static constexpr std::string_view kOwners[] = {"background", "master", "layout", "slide"};
  // The index is held to the last name, so an owner above 3 does not read past the array.
  const std::string owner_name(kOwners[std::min<uint8_t>(owner, 3)]);
  std::string reason;
  const ChartTableEntry* entry = nullptr;
  if (!relationship_id) {
    reason = "chart payload has no relationship identifier";
  } else {
    const std::string id(*relationship_id);
    // Only 1, 2 and 3 have a table. Another owner, such as 0 for the background, finds no entry
    // and is reported as a missing relationship.
    const ChartTable* table = owner == 1 ? tables->master : owner == 2 ? tables->layout
                              : owner == 3                ? tables->slide
                                                          : nullptr;
    if (table != nullptr) {
      if (auto it = table->find(id); it != table->end()) entry = &it->second;
    }
    if (entry == nullptr) {
      reason = "missing " + owner_name + " chart relationship `" + id + "`";
    } else if (const auto* external = std::get_if<ChartTableEntry::External>(&entry->value)) {
      reason = "external " + owner_name + " chart relationship `" + id + "` targets `" + external->target + "`";
    } else if (const auto* missing = std::get_if<ChartTableEntry::Missing>(&entry->value)) {
      reason = "missing " + owner_name + " chart target `" + missing->target + "` for relationship `" + id + "`";
    } else if (const auto* invalid = std::get_if<ChartTableEntry::Invalid>(&entry->value)) {
      reason = "invalid " + owner_name + " chart relationship `" + id + "`: " + invalid->reason;
    }
  }
  // An empty reason means that `entry` is set and holds none of the three failed kinds, so
  // `std::get` finds the loaded chart.
  if (reason.empty()) {
    const auto& loaded = std::get<ChartTableEntry::Loaded>(entry->value);
    LeftOutText unshown;
    auto drawn = draw_chart(*loaded.space, context, width, height, *fonts,
                            loaded.picture ? &*loaded.picture : nullptr, &diagnostics, loaded.colours.get(),
                            left_out != nullptr ? &unshown : nullptr);
    if (drawn) {
      if (left_out != nullptr && !unshown.empty()) left_out->push_back({loaded.part, std::move(unshown)});
      return {ChartFrameOutcome::Drawing{std::move(*drawn), std::nullopt, false}};
    }
    // A drawing error does not leave the function; it falls through to the placeholder.
    reason = chart::to_string(drawn.error());
  }
  // `draw_chart` refuses such sizes too, but charts that were never drawn also come here, and the
  // placeholder's clip needs a real rectangle.
  if (!std::isfinite(width) || !(width > 0) || !std::isfinite(height) || !(height > 0)) {
    return {ChartFrameOutcome::Failure{
        chart::to_string(refuse("chart fallback bounds", "width and height must be finite and positive")),
        "chart placeholder"}};
  }
  // The baseline is at half the height but no higher than 9 points from the top: 100 in a frame
  // 200 high, 9 in one 10 high.
  auto label = shape_chart_label(*fonts, "Unsupported chart", 4.0, std::max(height * 0.5, 9.0), ChartTextStyle{});
  if (!label) return {ChartFrameOutcome::Failure{chart::to_string(label.error()), "chart placeholder"}};
  diagnostics.push_back("unsupported chart rendered as labelled placeholder: " + reason);
  scene::GroupItem group;
  append_label(group.children, std::move(*label));
  // Cuts the text off at the frame when the frame is smaller than the label.
  group.clip = dml::rectangle_path(0, 0, width, height);
  return {ChartFrameOutcome::Drawing{std::move(group), std::string("chart"), true}};
}

// Adapts `resolve_chart_frame` to the scene's interface, with `level` serving as the owner number.
// A failure becomes a style error naming the construct, an unsupported chart becomes an answer
// without a drawing, and a drawing or placeholder is moved into a shared payload.
std::expected<scene::ChartAnswer, scene::StyleResolutionError> ChartFrameService::render_chart_fallback(
    const scene::LayoutContext& context, const pml::GraphicFrameShape& frame,
    const pml::ShapeElement* /*fallback_picture*/, std::uint8_t level, double width, double height,
    std::vector<std::string>& diagnostics) const {
  // A view into the frame's own string, valid because `frame` outlives the call that uses it.
  std::optional<std::string_view> id;
  if (frame.graphic.data.chart_relationship_id) id = *frame.graphic.data.chart_relationship_id;
  ChartFrameOutcome outcome =
      resolve_chart_frame(context, id, &tables_, level, width, height, fonts_, diagnostics, left_out_);
  if (auto* failure = std::get_if<ChartFrameOutcome::Failure>(&outcome.value))
    return std::unexpected(scene::StyleResolutionError::unresolvable(failure->message, failure->construct));
  scene::ChartAnswer answer;
  if (auto* unsupported = std::get_if<ChartFrameOutcome::Unsupported>(&outcome.value)) {
    answer.category = unsupported->label;
    answer.bounds_only = unsupported->bounds_only;
    return answer;
  }
  auto& drawing = std::get<ChartFrameOutcome::Drawing>(outcome.value);
  answer.drawing.payload = std::make_shared<const scene::GroupItem>(std::move(drawing.group));
  answer.category = drawing.label;
  answer.bounds_only = drawing.bounds_only;
  return answer;
}

}  // namespace quarn::chart_draw
