/*
 * Opens the deck, resolves its fonts, builds the scene of one slide with a chart service attached,
 * and keeps just the chart nodes. A failed step returns at once as a core error, so no partial
 * list of frames comes back. Diagnostics gathered while building the page travel with the frames.
 */
#include "core/chart_frames.hh"

#include "chart_draw/frame.hh"
#include "core/deck_render.hh"
#include "core/render_fonts.hh"
#include "scene/deck_pages.hh"
#include "scene/page_scene.hh"

namespace quarn::core {

Result<SlideChartFrames> slide_chart_frames(const opc::OpcPackage& package, size_t slide) {
  auto deck = scene::DeckPages::open(package);
  if (!deck) return std::unexpected(deck_error_to_core(std::move(deck.error())));
  if (slide >= deck->slide_count())
    return std::unexpected(PresentationError(error_fields::Render{"slide index out of range"}));
  auto fonts = resolve_fonts(package, deck->main_part(), deck->presentation(), {});
  if (!fonts) return std::unexpected(std::move(fonts.error()));
  auto source = deck->page(slide);
  if (!source) return std::unexpected(deck_error_to_core(std::move(source.error())));
  scene::LayoutContext context = deck->context(*source);
  // `resources` below holds plain pointers to `charts` and to the relationships in `source`, so
  // both have to stay alive until the page scene is built.
  chart_draw::RenderChartTables tables(package);
  const chart_draw::ChartFrameService charts(
      chart_draw::ChartTables{tables.table(source->master_part), tables.table(source->layout_part),
                              tables.table(source->part_name)},
      fonts->database);
  scene::SceneResources resources;
  resources.relationships = &source->relationships;
  resources.charts = &charts;
  auto page = scene::build_page_scene(context, deck->width(), deck->height(), resources);
  if (!page) {
    return std::unexpected(PresentationError(
        error_fields::Render{source->part_name + ": " + scene::describe_style_error(page.error())}));
  }
  SlideChartFrames out;
  for (const scene::SceneNode& node : page->nodes) {
    const auto* drawing = std::get_if<scene::ChartDrawing>(&node.content);
    // Nodes of other kinds and charts without a drawing drop out, so positions in `frames` need
    // not match those in `page->nodes`.
    if (drawing == nullptr || !drawing->payload) continue;
    out.frames.push_back({drawing->payload, node.extent[0], node.extent[1],
                          node.geometry_kind == scene::GeometryKind::Bounds});
  }
  out.diagnostics = std::move(page->diagnostics);
  return out;
}

}  // namespace quarn::core
