/*
 * Pairs the source main part's relationships of a few types with the relationships the destination
 * already has to the carried parts, and rebuilds the newly made ones from the source's elements.
 * Source targets go through part_map, and the mapped name together with the Type finds the
 * destination relationship. One whose Id predates the import is only compared with the source. The
 * destination's list must already hold a relationship for every mapped target, so this runs after
 * the import has written them. The new list is stored as the last step, so an error leaves the
 * destination's relationships as they were.
 */
#include "core/import_relationships.hh"

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/package_relations.hh"
#include "opc/part_name.hh"
#include "opc/relationships_edit.hh"
#include "opc/relationships_merge.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kImportRelationshipsRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Compares the suffix whole, so ".../relationships/slide" and ".../slideMaster" match while a type
// such as ".../slideLayout" does not. The authors type has another prefix and is tested first in
// full.
bool handled_type(std::string_view type) {
  if (type == "http://schemas.microsoft.com/office/2018/10/relationships/authors") return true;
  if (!type.starts_with(kImportRelationshipsRel)) return false;
  const std::string_view suffix = type.substr(kImportRelationshipsRel.size());
  return suffix == "slide" || suffix == "slideMaster" || suffix == "font" || suffix == "tableStyles" ||
         suffix == "commentAuthors";
}

}  // namespace

Result<void> import_global_dependencies(Presentation& destination, const std::string& source_main_part,
                                        const opc::OpcPackage& source, const PartNameMap& part_map,
                                        const std::set<std::string>& relationship_ids) {
  const std::string& main = destination.main_part_name;
  const opc::RelationshipSet* source_found = opc::part_relationships(source, source_main_part);
  const opc::RelationshipSet source_set = source_found ? *source_found : opc::RelationshipSet{};
  const opc::RelationshipSet* destination_found = opc::part_relationships(destination.package, main);
  // The lookup table below holds pointers and string views into this set, so it must stay alive
  // and unchanged while they are used.
  const opc::RelationshipSet destination_set = destination_found ? *destination_found : opc::RelationshipSet{};

  // The last segments of the carried parts the source relates to: only a
  // destination target that may resolve to one of them is resolved.
  std::set<std::string, std::less<>> wanted_segments;
  for (const opc::Relationship& r : source_set.relationships) {
    // An external relationship is passed over here; the rebuilding loop is where it is checked and
    // reported.
    if (!handled_type(r.rel_type) || opc::relationship_is_external(r)) continue;
    auto mapped = part_map.find(opc::resolve_relationship_target(source_main_part, r.target));
    if (mapped == part_map.end()) continue;
    // "/ppt/slides/slide7.xml" gives "slide7.xml"; a name with no slash is kept whole, because
    // npos + 1 wraps to 0.
    wanted_segments.emplace(mapped->second.substr(mapped->second.rfind('/') + 1));
  }
  auto may_be_wanted = [&](std::string_view target) {
    const std::string_view tail = opc::target_last_segment(target);
    return opc::names_any_part(tail) || wanted_segments.contains(tail);
  };
  // Internal destination relationships by (Type, resolved target), in
  // document order: one pass, so the lookups stay off the deck size.
  std::map<std::pair<std::string_view, std::string>, std::vector<const opc::Relationship*>> by_target;
  for (const opc::Relationship& d : destination_set.relationships) {
    if (opc::relationship_is_external(d) || !handled_type(d.rel_type) || !may_be_wanted(d.target)) continue;
    by_target[{d.rel_type, opc::resolve_relationship_target(main, d.target)}].push_back(&d);
  }
  // Destination Ids already paired with a source relationship during this call.
  std::set<std::string> claimed;
  opc::IdRemap id_table;
  std::vector<opc::Relationship> rebuilt;
  for (const opc::Relationship& r : source_set.relationships) {
    if (!handled_type(r.rel_type)) continue;
    if (auto internal = require_internal_relationship(source_main_part, r); !internal) return internal;
    auto mapped = part_map.find(opc::resolve_relationship_target(source_main_part, r.target));
    // The import did not carry this target, so the destination needs nothing for it.
    if (mapped == part_map.end()) continue;
    auto found = by_target.find({std::string_view(r.rel_type), mapped->second});
    if (found == by_target.end()) {
      return std::unexpected(malformed_part_error_from_str(main, "imported global dependency has no destination relationship"));
    }
    const std::vector<const opc::Relationship*>& candidates = found->second;
    const opc::Relationship* chosen = candidates.front();
    // Takes the first unclaimed candidate, so repeated relationships to one target pair off in
    // document order. With new rId4 and rId8 to the same part, the first source relationship gets
    // rId4 and the second rId8; a third falls back to rId4 and is then only compared.
    for (const opc::Relationship* c : candidates) {
      if (!claimed.contains(c->id)) {
        chosen = c;
        break;
      }
    }
    // Nothing is rebuilt for an Id that predates the import or is already paired; the source's
    // extra metadata has to match it, else the import is refused.
    if (relationship_ids.contains(chosen->id) || claimed.contains(chosen->id)) {
      auto agree = opc::relationship_extras_equal(source_set, r.id, destination_set, chosen->id);
      if (!agree) return std::unexpected(PresentationError::package(std::move(agree.error())));
      if (!*agree) return std::unexpected(malformed_part_error_from_str(main, "conflicting source global relationship metadata"));
      continue;
    }
    claimed.insert(chosen->id);
    id_table[r.id] = chosen->id;
    opc::Relationship copy = r;
    copy.id = chosen->id;
    copy.target = chosen->target;
    rebuilt.push_back(std::move(copy));
  }
  // With no newly made relationship the destination's list is left untouched.
  if (rebuilt.empty()) return {};

  // The source's elements keep what the model does not read; their Ids
  // become the destination's through the table.
  // Dropping the others first keeps a source Id that equals a rebuilt
  // destination Id from standing for two relationships at once.
  std::vector<opc::Relationship> under_source_ids;
  // Say source rId2 becomes rId5 while the source has another rId5 to its theme: the theme entry
  // must be gone before rId2 is renamed.
  for (const opc::Relationship& r : source_set.relationships) {
    if (id_table.contains(r.id)) under_source_ids.push_back(r);
  }
  auto kept = opc::replace_relationship_list(source_set, std::move(under_source_ids), {});
  if (!kept) return std::unexpected(PresentationError::package(std::move(kept.error())));
  auto narrowed = opc::replace_relationship_list(*kept, std::move(rebuilt), id_table);
  if (!narrowed) return std::unexpected(PresentationError::package(std::move(narrowed.error())));
  // The entries themselves, shared with the destination's list: a list
  // still the one its part was read as is told so by identity.
  opc::RelationshipList others;
  others.reserve(destination_set.relationships.size());
  for (auto d = destination_set.relationships.begin(); d != destination_set.relationships.end(); ++d) {
    if (!claimed.contains(d->id)) others.push_back(d.entry());
  }
  // Without the claimed entries their Ids are free, so the rebuilt ones can take them again in the
  // merge.
  auto base = opc::replace_relationship_list(destination_set, std::move(others), {});
  if (!base) return std::unexpected(PresentationError::package(std::move(base.error())));
  auto merged = opc::merge_relationships(*base, *narrowed);
  if (!merged) return std::unexpected(PresentationError::package(std::move(merged.error())));
  // The rebuilt entries carry Ids the destination already gave out, so a merge that picks a
  // different Id is an error and not a rename to follow.
  for (const auto& [from, to] : merged->remap) {
    if (from != to) {
      return std::unexpected(malformed_part_error_from_str(main, "preallocated global dependency relationship collision"));
    }
  }
  opc::set_part_relationships(destination.package, main, std::move(merged->set));
  return {};
}

}  // namespace quarn::core
