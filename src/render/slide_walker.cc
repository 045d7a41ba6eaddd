/*
 * Turns a request of resolved pages into one render document. Pages are drawn in request order
 * through one shared font database and one shared list of drawing diagnostics; only when they are
 * all drawn are the notes gathered and the loaded faces listed. An error at any page returns at
 * once, so pages already drawn are dropped with the document.
 */
#include "render/slide_walker.hh"

#include <limits>
#include <memory>
#include <utility>

#include "text/trace.hh"

namespace quarn::render {

namespace {

RenderResult<scene::SharedPage> render_page(const RenderRequest& request, size_t i,
                                            text::FontDatabase& fonts,
                                            const PageDirections* directions,
                                            uint64_t slide_number,
                                            std::vector<std::string>& diagnostics) {
  const PageInput& page = request.pages[i];
  // Checked before anything is drawn, so a page refused here has added no entry to the request's
  // text frames.
  for (const ElementNode& node : page.nodes) {
    if (const auto* group = std::get_if<scene::GroupItem>(&node.content)) {
      if (const auto depth = scene::group_depth_beyond(*group, kMaxGroupNesting)) {
        return std::unexpected(RenderError::text_layout(
            "render resolved group nesting exceeds limit " + std::to_string(kMaxGroupNesting) +
            ", offending depth " + std::to_string(*depth)));
      }
    }
  }
  auto out = std::make_shared<scene::RenderedPage>();
  if (const auto* paint = std::get_if<dml::Paint>(&page.background)) {
    out->background = *paint;
  } else if (const auto* picture = std::get_if<PictureFill>(&page.background)) {
    const std::vector<dml::ScenePath> box{dml::rectangle_path(0, 0, page.width, page.height)};
    // Two layers of result: an error ends the render, while an empty success leaves the page
    // without a background picture. A drawn picture becomes the first item, beneath the shapes.
    auto drawn = render_picture_if_present(request.media, {page.width, page.height, 0, true, box},
                                           *picture, diagnostics);
    if (!drawn) return std::unexpected(std::move(drawn.error()));
    if (*drawn) out->items.push_back(std::move(**drawn));
  }
  static const NodeDirections kNone;
  std::vector<std::optional<RenderedTextFrame>>* text_frames = nullptr;
  if (request.text_frames != nullptr) {
    // One row per drawn page, appended to whatever the caller's list already holds; rows match
    // page indexes only if it came in empty.
    text_frames = &request.text_frames->emplace_back(page.nodes.size());
  }
  for (size_t k = 0; k < page.nodes.size(); ++k) {
    // Directions may be absent or shorter than the node list; nodes past the end share the empty
    // list.
    const NodeDirections& node_directions =
        directions && k < directions->size() ? (*directions)[k] : kNone;
    auto element = render_element(request.media, page.nodes[k], fonts, slide_number,
                                  node_directions, diagnostics,
                                  text_frames != nullptr ? &(*text_frames)[k] : nullptr);
    if (!element) {
      return std::unexpected(
          std::move(element.error()).prefixed("shape " + std::to_string(k + 1) + " in draw order: "));
    }
    out->items.emplace_back(std::move(*element));
  }
  // The ordinal counts pages in this request, the slide number is the one displayed. A lone page
  // at position 4 with first number 10 gets ordinal 1 and slide number 14, and its errors say
  // "slide 5".
  out->ordinal = i + 1;
  out->slide_number = slide_number;
  out->width = page.width;
  out->height = page.height;
  return out;
}

}  // namespace

RenderResult<scene::RenderDocument> render_page_scenes(
    const RenderRequest& request, text::FontDatabase& fonts,
    const std::vector<PageDirections>* directions, uint64_t first_slide_number) {
  text::reset_font_trace(fonts);
  std::vector<std::string> drawing;
  scene::RenderDocument document;
  document.pages.reserve(request.pages.size());
  auto position = [&](size_t i) -> uint64_t { return i < request.positions.size() ? request.positions[i] : i; };
  for (size_t i = 0; i < request.pages.size(); ++i) {
    // Tested by subtraction because the sum itself would wrap: with a first number one below the
    // maximum, position 1 passes and position 2 fails.
    if (position(i) > std::numeric_limits<uint64_t>::max() - first_slide_number) {
      return std::unexpected(RenderError::text_layout("displayed slide number overflow"));
    }
    const uint64_t slide_number = first_slide_number + position(i);
    const PageDirections* page_directions =
        directions && i < directions->size() ? &(*directions)[i] : nullptr;
    auto page = render_page(request, i, fonts, page_directions, slide_number, drawing);
    if (!page) {
      return std::unexpected(
          std::move(page.error()).prefixed("slide " + std::to_string(position(i) + 1) + ", "));
    }
    document.pages.push_back(std::move(*page));
  }
  // Diagnostics keep a fixed order: each page's own in page order, then those from drawing, then
  // the font notes.
  for (size_t i = 0; i < request.pages.size(); ++i) {
    const PageInput& page = request.pages[i];
    if (page.unresolved_members != 0) {
      document.diagnostics.push_back("slide " + std::to_string(position(i) + 1) + " incomplete: " +
                                     std::to_string(page.unresolved_members) +
                                     " unresolved members");
    }
    document.diagnostics.insert(document.diagnostics.end(), page.diagnostics.begin(),
                                page.diagnostics.end());
  }
  for (auto& d : drawing) document.diagnostics.push_back(std::move(d));
  for (const auto& note : fonts.trace.approximation_notes) document.diagnostics.push_back(note);
  document.faces = text::snapshot_loaded_faces(fonts);
  document.metadata = request.metadata;
  return document;
}

}  // namespace quarn::render
