/*
 * Draws the SmartArt of a page's slide, layout and master into copies of their shape trees and
 * later turns the frame tables into clip records. apply_page_smartart must run before the page is
 * resolved, because it swaps the trees in the layout context. Its result has to be kept until
 * page_clip_records, which looks up each scene node's shape in the frames of the part it came
 * from. Layout and master renders go through a cache shared between pages.
 */
#include "core/smartart_pages.hh"

#include <cmath>

#include "pml/shape_id.hh"
#include "smartart/frame_render.hh"
#include "smartart/part_loading.hh"

namespace quarn::core {

PartSmartArt render_part_smartart(const opc::OpcPackage& package, std::string_view part_name,
                                  const std::shared_ptr<const pml::GroupShape>& tree) {
  PartSmartArt out;
  out.tree = tree;
  // A part without a tree or without diagram frames keeps its own tree, so no copy is made for it.
  if (!tree || smartart::collect_diagram_frames(tree->children).empty()) return out;
  auto copy = std::make_shared<pml::GroupShape>(*tree);
  const smartart::SmartArtMap map = smartart::load_smartart_parts(package, part_name, copy->children);
  // The renderer is handed the ids already in use, so they are collected before it changes the
  // tree.
  pml::UsedShapeIds allocator = pml::collect_used_shape_ids(*copy);
  smartart::SmartArtRenderOutcome outcome;
  smartart::render_smartart_frame(copy->children, map, allocator, outcome);
  out.diagnostics = std::move(outcome.diagnostics);
  for (const auto& [id, rect] : outcome.clips) {
    out.frames.emplace(id, SmartArtFrame{{rect.x, rect.y}, {rect.width, rect.height}});
  }
  out.tree = std::move(copy);
  return out;
}

namespace {

std::shared_ptr<const PartSmartArt> cached(const opc::OpcPackage& package, const std::string& part_name,
                                           const std::shared_ptr<const pml::GroupShape>& tree,
                                           PartSmartArtCache& cache) {
  // The part name alone is the key: on a hit the tree passed in is ignored and the page gets the
  // one rendered first. A cache must therefore not be used for another package or after a part's
  // tree has changed.
  auto& slot = cache[part_name];
  if (!slot) slot = std::make_shared<const PartSmartArt>(render_part_smartart(package, part_name, tree));
  return slot;
}

}  // namespace

PageSmartArt apply_page_smartart(const opc::OpcPackage& package, const scene::PageSource& source,
                                 scene::LayoutContext& context, PartSmartArtCache& cache) {
  PageSmartArt page;
  // The slide's tree is rendered anew on each call and does not enter the cache.
  page.parts[0] = std::make_shared<const PartSmartArt>(render_part_smartart(package, source.part_name, context.page_tree));
  page.parts[1] = cached(package, source.layout_part, context.layout_tree, cache);
  page.parts[2] = cached(package, source.master_part, context.master_tree, cache);
  context.page_tree = page.parts[0]->tree;
  context.layout_tree = page.parts[1]->tree;
  context.master_tree = page.parts[2]->tree;
  return page;
}

void append_smartart_diagnostics(const PageSmartArt& page, std::vector<std::string>& out) {
  for (const auto& part : page.parts) {
    if (part) out.insert(out.end(), part->diagnostics.begin(), part->diagnostics.end());
  }
}

Result<void> page_clip_records(const scene::PageScene& scene, const PageSmartArt& page,
                               std::vector<NodeBounds>& bounds, std::vector<SmartArtClip>& clips) {
  bounds.clear();
  clips.clear();
  for (size_t i = 0; i < scene.nodes.size(); ++i) {
    const scene::SceneNode& node = scene.nodes[i];
    // Where the node's render group starts, before the enclosing groups'
    // map: a frame's clip is given in the same coordinates.
    const ClipPoint origin{node.offset[0], node.offset[1]};
    const ClipPoint size{node.extent[0], node.extent[1]};
    bounds.push_back({origin, size});
    SmartArtClip clip;
    // Nodes without a source shape keep the default record, which check_rendered_page skips.
    if (i < scene.node_sources.size() && scene.node_sources[i].shape != nullptr) {
      const scene::NodeSource& source = scene.node_sources[i];
      // Level 3 is the page's own tree, 2 the layout's, 1 the master's.
      const size_t part = source.level == 3 ? 0 : source.level == 2 ? 1 : 2;
      const auto id = pml::parse_shape_id_attribute(*source.shape);
      // The id goes back to text because smartart_clip_record parses it itself. With an empty
      // frame table there is nothing to find, so the lookup is left out.
      if (page.parts[part] && id && !page.parts[part]->frames.empty()) {
        auto record = smartart_clip_record(std::to_string(*id), page.parts[part]->frames,
                                           {source.x_scale, source.y_scale});
        if (!record) return std::unexpected(std::move(record.error()));
        clip = *record;
        // A shape without area (a straight line) has nothing a clip could
        // keep inside the frame; it is drawn as it is rather than failing
        // the page.
        if (!(size.x > 0 && size.y > 0) || !std::isfinite(size.x) || !std::isfinite(size.y)) clip = SmartArtClip{};
      }
    }
    // Pushed for nodes outside SmartArt too: check_rendered_page refuses the page unless records
    // and bounds are equal in number, and pairs them by index.
    clips.push_back(clip);
  }
  return {};
}

}  // namespace quarn::core
