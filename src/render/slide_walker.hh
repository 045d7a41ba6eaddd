// The renderer's entry: resolved pages into a render document. Each page
// checks the nesting of its ready-made groups, draws its background and
// one group per shape; the first failure ends the render, with positions
// put before message-style errors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "render/element.hh"
#include "render/error.hh"
#include "render/picture_fill.hh"
#include "scene/display_list.hh"
#include "text/font_database.hh"

namespace quarn::render {

using PageBackground = std::variant<std::monostate, dml::Paint, PictureFill>;

// One resolved page as the walker draws it.
struct PageInput {
  PageBackground background;
  std::vector<ElementNode> nodes;  // drawing order
  double width = 0;
  double height = 0;
  std::vector<std::string> diagnostics;  // what the page could not draw faithfully
  uint64_t unresolved_members = 0;
};

// Per page, per node in drawing order: the lines of each text-frame node.
using RenderedTextFrames = std::vector<std::vector<std::optional<RenderedTextFrame>>>;

struct RenderRequest {
  std::vector<PageInput> pages;
  std::vector<text::FontInput> fonts;
  std::optional<scene::DocumentMetadata> metadata;
  MediaMap media;
  RenderedTextFrames* text_frames = nullptr;  // filled when given
  // Each page's place among the deck's slides, from 0, when the request
  // holds only some of them; empty when it holds them all in order.
  std::vector<uint64_t> positions;
};

// Per node, one direction list per text body.
using NodeDirections = std::vector<std::vector<uint8_t>>;
using PageDirections = std::vector<NodeDirections>;

// Ready-made groups may nest this deep.
inline constexpr uint64_t kMaxGroupNesting = 32;

[[nodiscard]] RenderResult<scene::RenderDocument> render_page_scenes(
    const RenderRequest& request, text::FontDatabase& fonts,
    const std::vector<PageDirections>* directions, uint64_t first_slide_number);

}  // namespace quarn::render
