/*
 * Turns row or column sizes into grid positions and settles which border each unit edge gets.
 * Neighbouring cells meet on the same map key, and the winners leave the map sorted.
 */
#include "render/table_borders.hh"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace quarn::render {

// A size that is not above 0 repeats the boundary before it: 20, -5, 30 gives 0, 20, 20, 50.
std::vector<double> grid_boundaries(std::span<const double> sizes) {
  std::vector<double> out{0};
  out.reserve(sizes.size() + 1);
  for (double size : sizes) out.push_back(out.back() + (size > 0 ? size : 0));
  return out;
}

namespace {

// NaN becomes 0 here, so the ranks compared below stay strictly ordered.
double effective_width(const CellBorder& border) {
  if (!border.stroke.paint) return 0;
  const double w = border.stroke.width;
  return std::isfinite(w) && w >= 0 ? w : 0;
}

}  // namespace

void record_border_edge(BorderEdgeMap& map, const BorderEdgeKey& key,
                        const CellBorder* candidate, uint8_t side) {
  if (candidate == nullptr) return;
  auto [it, inserted] = map.try_emplace(key, BorderCandidate{*candidate, side});
  if (inserted) return;
  const BorderCandidate& held = it->second;
  const auto rank = [](const CellBorder& b, uint8_t s) {
    return std::tuple{b.layer, effective_width(b), s};
  };
  // Layer outranks width: an unpainted border of layer 255 beats a painted one of layer 3. On a
  // full tie the held border stays.
  if (rank(*candidate, side) > rank(held.border, held.side)) {
    it->second = BorderCandidate{*candidate, side};
  }
}

std::vector<std::pair<BorderEdgeKey, BorderCandidate>> sorted_border_edges(BorderEdgeMap map) {
  // Keys are sorted alone; the borders move once, into their places.
  std::vector<BorderEdgeKey> keys;
  keys.reserve(map.size());
  for (const auto& entry : map) keys.push_back(entry.first);
  std::ranges::sort(keys, {}, [](const BorderEdgeKey& k) {
    return std::tuple{k.horizontal, k.line, k.segment};
  });
  std::vector<std::pair<BorderEdgeKey, BorderCandidate>> out;
  out.reserve(keys.size());
  for (const BorderEdgeKey& key : keys) out.emplace_back(key, std::move(map.at(key)));
  return out;
}

}  // namespace quarn::render
