// The grid lines of a drawn table and the contest between the borders two
// neighbouring cells declare for one unit edge; edges come out in a fixed
// order so the output never depends on hashing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "scene/stroke.hh"
#include "scene/table.hh"

namespace quarn::render {

// n sizes give n + 1 boundaries from 0; negative and NaN sizes count as 0.
std::vector<double> grid_boundaries(std::span<const double> sizes);

// One unit segment of one grid line: the boundary index, the orientation,
// and the row (vertical lines) or visual column (horizontal lines).
struct BorderEdgeKey {
  uint64_t line = 0;
  bool horizontal = false;
  uint64_t segment = 0;
  bool operator==(const BorderEdgeKey&) const = default;
};
struct BorderEdgeKeyHash {
  size_t operator()(const BorderEdgeKey& k) const {
    return std::hash<uint64_t>()(k.line * 0x9E3779B97F4A7C15ull ^ k.segment) ^ (k.horizontal ? 1 : 0);
  }
};

// A declared border: the page scene's stroke and the precedence layer of
// the style region or cell that set it (255 for the cell's own border). A
// stroke without paint is an explicit absence of a line: it still competes
// and, when it wins, erases the edge.
using scene::CellBorder;

// Sides: 1 right of the cell to the left, 2 bottom of the cell above,
// 3 left of the cell to the right, 4 top of the cell below.
struct BorderCandidate {
  CellBorder border;
  uint8_t side = 0;
};

using BorderEdgeMap = std::unordered_map<BorderEdgeKey, BorderCandidate, BorderEdgeKeyHash>;

// Keeps the winner: higher layer, then wider effective width, then the
// higher side code. A missing candidate changes nothing.
void record_border_edge(BorderEdgeMap& map, const BorderEdgeKey& key,
                        const CellBorder* candidate, uint8_t side);

// Vertical edges first, then horizontal, each by line and then along it.
std::vector<std::pair<BorderEdgeKey, BorderCandidate>> sorted_border_edges(BorderEdgeMap map);

}  // namespace quarn::render
