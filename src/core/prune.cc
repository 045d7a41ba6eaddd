#include "core/prune.hh"

#include <vector>

#include "opc/ascii_case.hh"
#include "opc/content_types.hh"
#include "opc/part_name.hh"

namespace quarn::core {
namespace {

// Whether a relationship target can resolve to a part whose folded name
// ends in the segment `last`. Resolving keeps a target's last segment as
// the name's last unless that segment is empty, "." or "..": only those
// targets need resolving to tell.
bool may_reach(std::string_view target, std::string_view last) {
  const size_t slash = target.rfind('/');
  const std::string_view tail = slash == std::string_view::npos ? target : target.substr(slash + 1);
  if (tail.empty() || tail == "." || tail == "..") return true;
  return opc::ascii_iequal(tail, last);
}

// Calls `each` with the folded target of every internal relationship of
// the package that may reach `folded_name`, until it returns false.
template <class Each>
void for_each_internal_target(const opc::OpcPackage& package, std::string_view folded_name,
                              Each&& each) {
  const std::string_view last = folded_name.substr(folded_name.rfind('/') + 1);
  for (const auto& r : package.package_relationships.relationships) {
    if (!may_reach(r.target, last) || opc::relationship_is_external(r)) continue;
    if (!each(opc::folded_part_name(opc::resolve_relationship_target("/", r.target)))) return;
  }
  for (const auto& [source, set] : package.part_relationship_sets) {
    for (const auto& r : set->relationships) {
      if (!may_reach(r.target, last) || opc::relationship_is_external(r)) continue;
      if (!each(opc::folded_part_name(opc::resolve_relationship_target(source, r.target)))) return;
    }
  }
}

bool references(const opc::OpcPackage& package, const std::string& folded_name) {
  bool found = false;
  for_each_internal_target(package, folded_name, [&](const std::string& target) {
    found = target == folded_name;
    return !found;
  });
  return found;
}

}  // namespace

void prune_unreferenced_parts(opc::OpcPackage& package, const std::set<std::string>& candidates) {
  // Taken from the end: the largest name first, pushed names before the rest.
  std::vector<std::string> work(candidates.begin(), candidates.end());
  while (!work.empty()) {
    std::string name = std::move(work.back());
    work.pop_back();
    if (references(package, opc::folded_part_name(name))) continue;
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

uint64_t count_references_to_part(const opc::OpcPackage& package, std::string_view part_name) {
  const std::string folded = opc::folded_part_name(part_name);
  uint64_t count = 0;
  for_each_internal_target(package, folded, [&](const std::string& target) {
    count += target == folded ? 1 : 0;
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
    if (opc::ascii_lowercase(target).starts_with("/ppt/media/")) into.insert(std::move(target));
  }
}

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
