// One page resolved for drawing: the background it shows, the shapes of
// master, layout and page in drawing order, and what could not be drawn
// faithfully, in words.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <variant>
#include <vector>

#include "dml/paint.hh"
#include "scene/background.hh"
#include "scene/error.hh"
#include "scene/fill_paint.hh"
#include "scene/group_transform.hh"
#include "scene/layout_context.hh"
#include "scene/scene_node.hh"

namespace quarn::scene {

using SceneBackground = std::variant<std::monostate, dml::Paint, ImageFill>;

// Where a node comes from: the tree level (1 master, 2 layout, 3 page), the
// scale of its enclosing groups and the element; the deck driver matches
// nodes to the parts they were drawn from with it.
struct NodeSource {
  std::uint8_t level = 0;
  double x_scale = 1;
  double y_scale = 1;
  const pml::ShapeElement* shape = nullptr;
};

struct PageScene {
  SceneBackground background;
  std::vector<SceneNode> nodes;
  std::vector<std::string> diagnostics;
  double width = 0;
  double height = 0;
  std::uint64_t unresolved_count = 0;
  // Per node: per text body it resolved, the paragraph direction bytes.
  std::vector<std::vector<std::vector<std::uint8_t>>> node_paragraph_flags;
  // Per node, its source.
  std::vector<NodeSource> node_sources;
};

struct PageWalk {
  std::optional<BackgroundSource> background;
  std::vector<PageWalkEntry> shapes;
  std::vector<std::string> diagnostics;  // what the walk leaves out of the shapes it takes
};

// The background entry, then the shapes of master, layout and page that the
// page draws, depth first in document order. Hidden elements (a group with
// its subtree) are skipped at every level before the date, number and
// footer rules and do not count for them.
[[nodiscard]] PageWalk collect_page_walk(const LayoutContext& context);

// Appends the texts of the set approximation flags not yet in the list.
void record_group_approximations(std::uint8_t flags, std::vector<std::string>& diagnostics);

[[nodiscard]] std::expected<PageScene, StyleResolutionError> build_page_scene(
    const LayoutContext& context, double width, double height, const SceneResources& resources);

// Whether an element's p:cNvPr says hidden ("1" or "true"); alternate
// content by its chosen frame.
[[nodiscard]] bool element_is_hidden(const pml::ShapeElement& element);

}  // namespace quarn::scene
