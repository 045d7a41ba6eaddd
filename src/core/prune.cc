/*
 * Finds parts that no internal relationship reaches any more and removes them, together with what
 * only they kept in the package. Names are compared in folded form, and a quick test on the last
 * path segment spares most of the resolving. The collecting code fills a candidate set while
 * relationships are being dropped; pruning belongs after that, since a candidate still reached at
 * that moment is kept. A hint narrows the search for referrers but is meant to give the same
 * answer as the full walk.
 */
#include "core/prune.hh"

#include <algorithm>
#include <vector>

#include "opc/ascii_case.hh"
#include "opc/content_types.hh"
#include "opc/part_name.hh"

namespace quarn::core {
namespace {

// Calls `each` with the folded target of every internal relationship of
// the package that may reach `folded_name`, until it returns false.
template <class Each>
void for_each_internal_target(const opc::OpcPackage& package, std::string_view folded_name,
                              Each&& each) {
  // For "/ppt/media/image1.png" this is "image1.png". Without a slash, rfind gives npos, which
  // wraps to 0 when 1 is added, and the whole name is used.
  const std::string_view last = folded_name.substr(folded_name.rfind('/') + 1);
  for (const auto& r : package.package_relationships.relationships) {
    // The segment test runs first because resolving and folding build new strings. It may let a
    // wrong target through, so `each` still has to compare the whole name.
    if (!may_reach_segment(r.target, last) || opc::relationship_is_external(r)) continue;
    if (!each(opc::folded_part_name(opc::resolve_relationship_target("/", r.target)))) return;
  }
  for (const auto& [source, set] : package.part_relationship_sets) {
    for (const auto& r : set->relationships) {
      if (!may_reach_segment(r.target, last) || opc::relationship_is_external(r)) continue;
      if (!each(opc::folded_part_name(opc::resolve_relationship_target(source, r.target)))) return;
    }
  }
}

bool references(const opc::OpcPackage& package, const std::string& folded_name) {
  bool found = false;
  for_each_internal_target(package, folded_name, [&](const std::string& target) {
    // Overwriting `found` is harmless: the walk stops at the first match, so a later target cannot
    // reset it.
    found = target == folded_name;
    return !found;
  });
  return found;
}

// `references` through a hint: the package's own relationships and the
// hinted sets (by their stored keys, so a key another one folds alike to is
// still its own set), when the hint covers the name's last segment;
// nothing when it does not.
std::optional<bool> hinted_references(const opc::OpcPackage& package, const std::string& folded_name,
                                      const ReachHint& hint) {
  const std::string_view last = std::string_view(folded_name).substr(folded_name.rfind('/') + 1);
  // Nothing is different from false here: it tells the caller to walk the whole package, while
  // false says the part is unreferenced.
  if (std::ranges::find(hint.tails, last) == hint.tails.end()) return std::nullopt;
  auto reaches = [&](std::string_view source, const opc::RelationshipSet& set) {
    return std::ranges::any_of(set.relationships, [&](const opc::Relationship& r) {
      return may_reach_segment(r.target, last) && !opc::relationship_is_external(r) &&
             opc::folded_part_name(opc::resolve_relationship_target(source, r.target)) == folded_name;
    });
  };
  if (reaches("/", package.package_relationships)) return true;
  for (const std::string& source : hint.sources) {
    // A hinted set may be gone by now, since pruning removes relationship sets as it goes.
    auto it = package.part_relationship_sets.find(source);
    if (it == package.part_relationship_sets.end()) continue;
    if (reaches(source, *it->second)) return true;
  }
  return false;
}

// Works through a list that grows while parts are removed. A relationship from any part counts as
// a reference, even one from the part itself. The loop ends because names are pushed only when a
// relationship set exists, and that set is then removed.
void prune(opc::OpcPackage& package, const std::set<std::string>& candidates, const ReachHint* hint) {
  // Taken from the end: the largest name first, pushed names before the rest.
  std::vector<std::string> work(candidates.begin(), candidates.end());
  while (!work.empty()) {
    std::string name = std::move(work.back());
    work.pop_back();
    const std::string folded = opc::folded_part_name(name);
    std::optional<bool> hinted;
    if (hint != nullptr) hinted = hinted_references(package, folded, *hint);
    // A skipped name gets another chance when a later referrer goes. If /a and /b both refer to /x
    // and both are candidates, removing /b pushes /x, which /a still holds; removing /a pushes /x
    // again, and now it is removed.
    if (hinted ? *hinted : references(package, folded)) continue;
    // Targets are gathered before the removals below, because `set` points at the relationships
    // that are about to go.
    if (const opc::RelationshipSet* set = opc::part_relationships(package, name)) {
      for (const auto& r : set->relationships) {
        if (!opc::relationship_is_external(r)) {
          work.push_back(opc::resolve_relationship_target(name, r.target));
        }
      }
    }
    (void)opc::remove_part_bytes(package, name);
    (void)opc::remove_part_relationships(package, name);
    (void)opc::remove_override_content_type(package.content_types, name);
  }
}

}  // namespace

// False rules a target out; true only means it is worth resolving in full.
bool may_reach_segment(std::string_view target, std::string_view folded_last) {
  const std::string_view tail = opc::target_last_segment(target);
  if (opc::names_any_part(tail) || opc::ascii_iequal(tail, folded_last)) return true;
  // A percent-escaped tail can still name the part: "image%31.png" unescapes to "image1.png".
  // Tails without a percent sign skip this step.
  return tail.find('%') != std::string_view::npos && opc::ascii_iequal(opc::unescape_part_name(tail), folded_last);
}

void prune_unreferenced_parts(opc::OpcPackage& package, const std::set<std::string>& candidates) {
  prune(package, candidates, nullptr);
}

void prune_unreferenced_parts(opc::OpcPackage& package, const std::set<std::string>& candidates,
                              const ReachHint& hint) {
  prune(package, candidates, &hint);
}

uint64_t count_references_to_part(const opc::OpcPackage& package, std::string_view part_name) {
  const std::string folded = opc::folded_part_name(part_name);
  uint64_t count = 0;
  for_each_internal_target(package, folded, [&](const std::string& target) {
    count += target == folded ? 1 : 0;
    // Always goes on, so two relationships to the same part count as two.
    return true;
  });
  return count;
}

void collect_media_targets(const opc::OpcPackage& package, std::string_view part_name,
                           std::set<std::string>& into) {
  const opc::RelationshipSet* set = opc::part_relationships(package, part_name);
  if (set == nullptr) return;
  for (const auto& r : set->relationships) {
    if (opc::relationship_is_external(r)) continue;
    std::string target = opc::resolve_relationship_target(part_name, r.target);
    // The prefix is tested on a lowercased copy, but the target is stored in its own spelling.
    if (opc::ascii_lowercase(target).starts_with("/ppt/media/")) into.insert(std::move(target));
  }
}

// Drops a relationship only when its id led to the removed slide or was in use before the rewrite,
// and is not in use after it. An id found in none of the three sets is kept, as its use was not
// touched by the rewrite. The call is const yet adds to `candidates`, which is a reference to the
// caller's set.
bool RetainSlideRelationship::operator()(const opc::Relationship& relationship) const {
  const std::string& id = relationship.id;
  bool involved = to_removed_slide.contains(id) || referenced_before.contains(id);
  if (!involved || referenced_after.contains(id)) return true;
  if (!opc::relationship_is_external(relationship)) {
    std::string target = opc::resolve_relationship_target(source_part, relationship.target);
    if (target != removed_slide) candidates.insert(std::move(target));
  }
  return false;
}

}  // namespace quarn::core
