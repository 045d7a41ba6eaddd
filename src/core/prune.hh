// Removing parts that lost their last reference, and collecting the parts a
// slide removal may leave unreferenced.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "opc/package.hh"
#include "opc/relationships.hh"

namespace quarn::core {

// Removes every candidate that no internal relationship of the package
// reaches, and then whatever only it reached. Never fails.
void prune_unreferenced_parts(opc::OpcPackage& package, const std::set<std::string>& candidates);

// What a caller already found: part relationship sets (by stored key),
// among them every one holding an internal relationship whose target may
// reach a part with one of `tails` as the last segment of its folded name
// (any target ending in "/", "." or ".." may reach every part); others, and
// keys with no set, are passed over. Valid only while the package has since
// lost relationships and gained none.
struct ReachHint {
  std::vector<std::string> tails;    // folded last segments
  std::vector<std::string> sources;  // stored keys, each once
};

// The same, a candidate whose folded last segment the hint covers looked
// up in the package's own relationships and the hinted sets alone.
void prune_unreferenced_parts(opc::OpcPackage& package, const std::set<std::string>& candidates,
                              const ReachHint& hint);

// Whether a relationship target may reach a part whose folded name ends in
// the segment `folded_last`: resolving keeps a target's last segment unless
// it is empty, "." or "..", and folding lowers its case.
[[nodiscard]] bool may_reach_segment(std::string_view target, std::string_view folded_last);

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
