#pragma once
// The engine of one SmartArt frame: from the data model, the layout
// definition and the style labels to the laid-out drawing, or the one
// message that says why the frame cannot be drawn natively.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pml/diagram_data.hh"
#include "pml/style_labels.hh"
#include "smartart/acceptance.hh"
#include "smartart/evaluation.hh"
#include "smartart/frame_geometry.hh"
#include "smartart/layout_plans.hh"
#include "smartart/part_loading.hh"

namespace quarn::smartart {

inline constexpr size_t kMaxDiagramPoints = 1024;
inline constexpr size_t kMaxDiagramConnections = 4096;
inline constexpr uint64_t kMaxInstructionDepth = 64;

using OwnerOrder = std::unordered_map<std::string, std::pair<uint32_t, uint32_t>>;

// A drawing is kept only when it shows the text of every data node that
// has any, whichever topology below it was drawn from. A model the first
// topology refuses is drawn from the second, and a drawing from it that
// fails any check gives the first topology's refusal instead.
[[nodiscard]] std::expected<SmartArtLayout, std::string> lay_out_smartart(
    const pml::DiagramDataModel& data, const SmartArtLayoutDefinition& layout,
    std::span<const QuickStyleLabel> quick_style, std::span<const pml::StyleLabelColors> colors,
    const FrameRect& frame);

// The drawable graph of a data model: from its data nodes when it has no
// presentation point, else one node per presentation point, each of which
// must present exactly one data node, presented by no other point.
[[nodiscard]] std::expected<SmartArtTopology, std::string> build_data_model_topology(
    const pml::DiagramDataModel& data);
// The same graph read from presentation points as authoring programs write
// them: points of the document, of transitions or of no node, and points
// shared by several nodes, only order the others, and a node presented by
// several points is drawn at the one whose presName is among `text_nodes`,
// else at its first one of its own. A node shown only in a shared point is
// left out, so its text is drawn nowhere: a drawing from this graph must be
// checked for every node's text.
[[nodiscard]] std::expected<SmartArtTopology, std::string> build_authored_topology(
    const pml::DiagramDataModel& data, std::span<const std::string_view> text_nodes = {});
// Orders nodes and edges in place.
[[nodiscard]] Refusal build_smartart_topology(std::vector<SmartArtTopologyNode>& nodes,
                                              std::vector<SmartArtTopologyEdge>& edges, const OwnerOrder& owners);

[[nodiscard]] Refusal check_instruction_tree(const pml::DiagramRenderInstruction& instruction, uint64_t depth);
[[nodiscard]] Refusal check_parameter_owners(const pml::DiagramRenderInstruction& instruction,
                                             bool parent_is_algorithm);
[[nodiscard]] std::expected<SmartArtEvaluationCounts, std::string> evaluate_program_counts(
    const pml::DiagramRenderInstruction& root, uint64_t node_count);

}  // namespace quarn::smartart
