/*
 * Turns a resolved page scene into the input the renderer draws from. page_input_of converts the
 * background and passes each node, in order, to element_of; both use picture_fill_of for pictures.
 * Paths, text, tables and diagnostics are moved out, so the page and its nodes must not be read
 * for them afterwards.
 */
#include "render/scene_input.hh"

#include <utility>

namespace quarn::render {

// The mode comes from `tiled` alone, whatever the placement holds, so a tiled fill without a tile
// placement keeps the default offset 0 and scale 1. The crop is passed on unscaled and must
// already be in fractions.
PictureFill picture_fill_of(const scene::ImageFill& fill) {
  PictureFill out;
  out.source_crop = fill.source_rect;
  out.mode = fill.tiled ? PictureFillMode::Tile : PictureFillMode::Stretch;
  if (const auto* tile = std::get_if<scene::ImageFill::TilePlacement>(&fill.placement)) {
    out.tile_tx = tile->tx;
    out.tile_ty = tile->ty;
    out.tile_sx = tile->sx;
    out.tile_sy = tile->sy;
  } else if (const auto* stretch = std::get_if<scene::ImageFill::StretchPlacement>(&fill.placement)) {
    // Edges arrive in units of 1/100000: 25000 becomes 0.25. Once one edge is given, the absent
    // ones count as 0; with none given, `fill_rect` stays unset.
    if (stretch->l || stretch->t || stretch->r || stretch->b) {
      auto fraction = [](std::optional<int32_t> v) { return v ? *v / 100000.0 : 0.0; };
      out.fill_rect = std::array<double, 4>{fraction(stretch->l), fraction(stretch->t),
                                            fraction(stretch->r), fraction(stretch->b)};
    }
  }
  out.tile_alignment = fill.alignment;
  out.tile_flip = fill.flip;
  if (fill.dpi) out.declared_dpi = double(*fill.dpi);
  out.media_key = fill.media_key;
  out.alpha = fill.alpha;
  out.rotate_with_shape = fill.rotate_with_shape;
  out.duotone = fill.duotone;
  return out;
}

ElementNode element_of(scene::SceneNode&& node) {
  ElementNode out;
  switch (node.geometry_kind) {
    case scene::GeometryKind::Paths:
      out.geometry_kind = 0;
      out.paths = std::move(node.geometry.paths);
      out.path_paints = std::move(node.geometry.paints);
      break;
    case scene::GeometryKind::Bounds:
      out.geometry_kind = 4;
      break;
    default:
      // No geometry of its own: nothing outlined or filled; pictures and
      // text still use the box.
      out.geometry_kind = 1;
      break;
  }
  // Applies to every geometry kind, including nodes that have no outline.
  if (node.geometry.text_rectangle) {
    const auto& r = *node.geometry.text_rectangle;
    out.text_rect = FrameRect{r[0], r[1], r[2], r[3]};
  }
  out.placement = {node.offset[0], node.offset[1], node.extent[0], node.extent[1], node.rotation,
                   node.flip_h,    node.flip_v,
                   scene::ItemTransform{node.frame[0], node.frame[1], node.frame[2], node.frame[3],
                                 node.frame[4], node.frame[5]}};
  out.fill = std::move(node.fill);
  out.line = std::move(node.line);
  // Separate from a picture held as content below; a node can carry both.
  if (node.picture_fill) out.picture_fill = picture_fill_of(*node.picture_fill);
  out.line_ends = node.line_ends;
  out.shadow = node.shadow;
  if (auto* text = std::get_if<scene::TextFrameInput>(&node.content)) {
    out.content = std::move(*text);
  } else if (const auto* picture = std::get_if<scene::ImageFill>(&node.content)) {
    out.content = PictureContent{picture_fill_of(*picture)};
  } else if (auto* table = std::get_if<scene::SceneTable>(&node.content)) {
    out.content = std::move(*table);
  } else if (const auto* chart = std::get_if<scene::ChartDrawing>(&node.content)) {
    // The payload is copied, not moved, since the chart is only read here. A chart without one
    // leaves the element's content at its default, as does any content kind not tested above.
    if (chart->payload) out.content = copy_group(*chart->payload);
  }
  return out;
}

PageInput page_input_of(scene::PageScene&& page, PageDirections& directions) {
  PageInput out;
  // A background that is neither a paint nor a picture leaves the default in place.
  if (const auto* paint = std::get_if<dml::Paint>(&page.background)) {
    out.background = *paint;
  } else if (const auto* picture = std::get_if<scene::ImageFill>(&page.background)) {
    out.background = picture_fill_of(*picture);
  }
  out.nodes.reserve(page.nodes.size());
  for (scene::SceneNode& node : page.nodes) out.nodes.push_back(element_of(std::move(node)));
  out.width = page.width;
  out.height = page.height;
  out.diagnostics = std::move(page.diagnostics);
  out.unresolved_members = page.unresolved_count;
  // Handed back beside the page input, replacing whatever the caller's object held.
  directions = std::move(page.node_paragraph_flags);
  return out;
}

}  // namespace quarn::render
