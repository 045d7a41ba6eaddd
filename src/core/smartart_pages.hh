// SmartArt frames of a page's slide, layout and master drawn before the page
// is resolved: each part's tree is replaced, for this render only, by a copy
// whose diagram frames became groups of shapes, and the frames' clip table
// and diagnostic lines are kept for the page.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/smartart_clip.hh"
#include "opc/package.hh"
#include "pml/shape_element.hh"
#include "scene/deck_pages.hh"
#include "scene/layout_context.hh"
#include "scene/page_scene.hh"

namespace quarn::core {

struct PartSmartArt {
  std::shared_ptr<const pml::GroupShape> tree;  // the part's own tree when it has no diagram
  std::vector<std::string> diagnostics;
  SmartArtFrames frames;
};

// Loads the part's SmartArt parts and renders its frames on a copy of `tree`.
[[nodiscard]] PartSmartArt render_part_smartart(const opc::OpcPackage& package, std::string_view part_name,
                                                const std::shared_ptr<const pml::GroupShape>& tree);

// Renders of layouts and masters, made once per deck and shared by the pages
// that use them.
using PartSmartArtCache = std::unordered_map<std::string, std::shared_ptr<const PartSmartArt>>;

struct PageSmartArt {
  // Slide, layout, master.
  std::shared_ptr<const PartSmartArt> parts[3];
};

// Swaps the context's three trees for their rendered copies.
[[nodiscard]] PageSmartArt apply_page_smartart(const opc::OpcPackage& package, const scene::PageSource& source,
                                               scene::LayoutContext& context, PartSmartArtCache& cache);

// The diagnostics of slide, layout and master, in that order.
void append_smartart_diagnostics(const PageSmartArt& page, std::vector<std::string>& out);

// One clip record and one bounds record per scene node.
[[nodiscard]] Result<void> page_clip_records(const scene::PageScene& scene, const PageSmartArt& page,
                                             std::vector<NodeBounds>& bounds, std::vector<SmartArtClip>& clips);

}  // namespace quarn::core
