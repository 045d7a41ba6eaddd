#pragma once
// The six built-in layout families. Each draws exactly one profile (three
// nodes, hierarchy1 also two edges) on a 576 x 360 canvas mapped into the
// frame, from a few values its layout definition holds.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dml/text_body_model.hh"
#include "pml/layout_definition.hh"
#include "pml/style_labels.hh"
#include "smartart/acceptance.hh"
#include "smartart/frame_geometry.hh"
#include "smartart/layout_plans.hh"
#include "smartart/part_loading.hh"

namespace quarn::smartart {

using Nodes = std::span<const SmartArtTopologyNode>;
using LayoutResult = std::expected<SmartArtLayout, std::string>;

struct OwnedNodeRow {
  std::string_view name, style_label;
};
// What a family asks of a layout definition's nodes: `owned`, the nodes it
// needs, checked before it is called; `text`, those whose shapes hold a
// node's text, where a data node presented by several points is drawn.
// Both empty for a family not built in.
struct FamilyNodes {
  std::span<const OwnedNodeRow> owned;
  std::span<const std::string_view> text;
};
[[nodiscard]] FamilyNodes family_nodes(const pml::SmartArtLayoutFamily& family);
[[nodiscard]] std::expected<const pml::DiagramRenderInstruction*, std::string> find_owned_node(
    const pml::DiagramRenderInstruction& program, std::string_view name, std::optional<std::string_view> style_label);

struct TextInsets {
  double left = 0, top = 0, right = 0, bottom = 0;  // points
};
// The node's text prepared for its shape: insets, forced size, and, when
// centred, centred paragraphs and an exact line spacing where none is set.
// Size and spacing in hundredths of a point.
[[nodiscard]] std::expected<std::optional<dml::TextBody>, std::string> write_smartart_text_runs(
    const dml::TextBody* text, uint32_t size, bool centred, const TextInsets& insets, bool set_spacing,
    uint32_t line_spacing);

[[nodiscard]] LayoutResult render_list1(Nodes nodes, const FrameRect& frame, const pml::DiagramRenderInstruction& program);
[[nodiscard]] LayoutResult render_hierarchy1(Nodes nodes, std::span<const SmartArtTopologyEdge> edges,
                                             const FrameRect& frame, const pml::DiagramRenderInstruction& program);
[[nodiscard]] LayoutResult render_matrix1(Nodes nodes, const FrameRect& frame,
                                          const pml::DiagramRenderInstruction& program);
[[nodiscard]] LayoutResult render_cycle1(Nodes nodes, const FrameRect& frame);
[[nodiscard]] LayoutResult render_circle_relationship(Nodes nodes, const FrameRect& frame,
                                                      const pml::DiagramRenderInstruction& program);
[[nodiscard]] LayoutResult render_pyramid1(Nodes nodes, const FrameRect& frame,
                                           const pml::DiagramRenderInstruction& program);

[[nodiscard]] Refusal check_style_labels(std::string_view label, std::span<const QuickStyleLabel> quick_style,
                                         std::span<const pml::StyleLabelColors> colors);
[[nodiscard]] std::vector<PlanRect> collect_plan_bounds(std::span<const SmartArtNodePlan> nodes);
[[nodiscard]] Refusal check_plan_bounds(std::span<const PlanRect> rects, const FrameRect& frame);

// Canvas (576 x 360) to frame points.
[[nodiscard]] PlanRect canvas_rect(const FrameRect& frame, double x, double y, double width, double height);

}  // namespace quarn::smartart
