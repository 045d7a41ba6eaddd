// Connectors glued to shapes: attaching an end to a connection site,
// ungluing ends whose shape left the tree, and re-placing glued ends after
// an edit moved or reshaped what they are glued to. The glue lives only in
// the connector's a:stCxn / a:endCxn; nothing else records it.
//
//   ShapeTreeSession trees(working);
//   ... edit shapes of `owner` through `trees` ...
//   if (auto r = reroute_attached_connectors(trees, owner, before, {}); !r) return r;
//   if (auto r = trees.store(); !r) return r;
//   if (auto r = write_owner_part_xml(working, owner); !r) return r;
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/error.hh"
#include "core/presentation.hh"
#include "core/shape_path.hh"
#include "pml/shape_element.hh"

namespace quarn::core {

enum class ConnectorEnd : uint8_t { kBegin, kEnd };

using ShapeIdSet = std::set<uint32_t>;

// One glued end found in a tree.
struct ConnectionEnd {
  IndexPath connector;
  uint32_t target_id = 0;
  ConnectorEnd end = ConnectorEnd::kBegin;
  uint32_t site = 0;
};

// Glues `end` of the connector at `connector_path` to site `site` of the
// shape with `target_id`, on the session's tree of `owner`: the end moves
// onto the site, the other end stays. Errors carry "connect connector".
[[nodiscard]] Result<void> connect_connector(ShapeTreeSession& session, PartOwnerKind owner,
                                             const IndexPath& connector_path, ConnectorEnd end,
                                             uint32_t target_id, uint32_t site);

// Every connector of the list, through groups (not alternate content),
// loses the connection references naming an id of `removed`; geometry
// stays. Never fails.
void detach_connections_to(std::vector<pml::ShapeElement>& shapes, const ShapeIdSet& removed);
// The same rule under the names other edits know it by.
inline void detach_connectors_from(std::vector<pml::ShapeElement>& shapes, const ShapeIdSet& ids) {
  detach_connections_to(shapes, ids);
}
inline void mark_connectors_attached_to(std::vector<pml::ShapeElement>& shapes,
                                        const ShapeIdSet& ids) {
  detach_connections_to(shapes, ids);
}

// Glued ends in document order, a connector's begin before its end.
[[nodiscard]] std::vector<ConnectionEnd> collect_connection_ends(
    const std::vector<pml::ShapeElement>& shapes);

// Re-places every glued end of `owner` whose target, or whose connector,
// changed between `before` and the session's tree; ends glued to `removed`
// ids are dropped first. An end that can no longer be placed (its site is
// gone, its target has no sites or is not unique, a group above has no
// size) is left exactly as it was: a glue that cannot follow never fails
// the edit that moved its shape.
[[nodiscard]] Result<void> reroute_attached_connectors(ShapeTreeSession& session,
                                                       PartOwnerKind owner,
                                                       const Presentation& before,
                                                       const ShapeIdSet& removed);

// Proves the owner's part still writes from its model (the bytes are
// dropped); MalformedPart naming the part otherwise.
[[nodiscard]] Result<void> write_owner_part_xml(const Presentation& p, PartOwnerKind owner);
// The owner's part XML as its model writes it now; the same errors.
[[nodiscard]] Result<std::string> owner_part_xml(const Presentation& p, PartOwnerKind owner);

// `Shape.begin_connect` / `end_connect`: on a copy, glue, store, prove the
// part writes, commit; `p` is unchanged on failure.
[[nodiscard]] Result<void> connect_connector_core(Presentation& p, PartOwnerKind owner,
                                                  const IndexPath& connector_path, ConnectorEnd end,
                                                  uint32_t target_id, uint32_t site);

// The shape's kind as errors name it.
[[nodiscard]] ShapeElementKind element_kind(const pml::ShapeElement& shape);

}  // namespace quarn::core
