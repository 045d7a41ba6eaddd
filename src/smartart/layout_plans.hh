#pragma once
// What the engine derives from one frame: the drawable graph of its data
// model, and the laid-out shapes and connectors the families produce.
// Geometry is in points in slide coordinates.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dml/text_body_model.hh"

namespace quarn::smartart {

struct SmartArtTopologyNode {
  std::string id;
  const dml::TextBody* text = nullptr;  // the data point's text, borrowed from the model
};

struct SmartArtTopologyEdge {
  std::string parent, child;
  uint32_t src_ord = 0, dest_ord = 0;
  bool operator==(const SmartArtTopologyEdge&) const = default;
};

struct SmartArtTopology {
  std::vector<SmartArtTopologyNode> nodes;  // in topological order
  std::vector<SmartArtTopologyEdge> edges;
};

struct PlanRect {
  double x = 0, y = 0, width = 0, height = 0;
};

struct SmartArtNodePlan {
  std::string preset;
  std::vector<std::pair<std::string, double>> adjust_values;
  std::optional<std::string> custom_geometry;  // an a:custGeom element
  std::string style_label;
  uint64_t color_index = 0;
  PlanRect rect;
  double rotation = 0;  // degrees
  bool flip_h = false, flip_v = false;
  std::optional<dml::TextBody> text;
};

struct SmartArtConnectorPlan {
  std::string preset;
  std::optional<std::string> custom_geometry;
  std::string style_label;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct SmartArtLayout {
  std::vector<SmartArtNodePlan> nodes;
  std::vector<SmartArtConnectorPlan> connectors;
};

}  // namespace quarn::smartart
