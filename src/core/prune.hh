// Removing parts that lost their last reference, and collecting the parts a
// slide removal may leave unreferenced.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>

#include "opc/package.hh"
#include "opc/relationships.hh"

namespace quarn::core {

// Removes every candidate that no internal relationship of the package
// reaches, and then whatever only it reached. Never fails.
void prune_unreferenced_parts(opc::OpcPackage& package, const std::set<std::string>& candidates);

// How many internal relationships of the whole package reach the part.
[[nodiscard]] uint64_t count_references_to_part(const opc::OpcPackage& package,
                                                std::string_view part_name);

// Adds the /ppt/media parts the named part refers to.
void collect_media_targets(const opc::OpcPackage& package, std::string_view part_name,
                           std::set<std::string>& into);

// The keep-or-drop test slide removal applies to the relationships of each
// other slide whose hyperlinks it rewrote.
struct RetainSlideRelationship {
  const std::unordered_set<std::string>& to_removed_slide;
  const std::unordered_set<std::string>& referenced_before;
  const std::unordered_set<std::string>& referenced_after;
  std::string_view source_part;
  std::string_view removed_slide;
  std::set<std::string>& candidates;

  // True to keep; a dropped internal relationship's target becomes a
  // candidate unless it is the removed slide.
  bool operator()(const opc::Relationship& relationship) const;
};

}  // namespace quarn::core
