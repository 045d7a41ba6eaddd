/*
 * Resolves the destination's master parts and hands out the next id for a master or layout. Both
 * kinds share one number range, so the presentation's master list and the layout list of each
 * resolved master are scanned on every request. Nothing is reserved: a caller must store the id it
 * got before asking for another, or the same number comes back.
 */
#include "core/master_layout_ids.hh"

#include <algorithm>

#include "core/package_relations.hh"
#include "opc/part_name.hh"
#include "opc/relationships.hh"
#include "pml/layout_id_list.hh"

namespace quarn::core {

std::vector<std::string> destination_master_part_names(const Presentation& p) {
  std::vector<std::string> names;
  const opc::RelationshipSet* set = opc::part_relationships(p.package, p.main_part_name);
  if (set == nullptr) return names;
  for (const auto& entry : p.presentation_part.get().slide_masters) {
    const opc::Relationship* relationship = opc::find_relationship_by_id(set->relationships, entry.relationship_id);
    if (relationship == nullptr || opc::relationship_is_external(*relationship)) continue;
    names.push_back(opc::resolve_relationship_target(p.main_part_name, relationship->target));
  }
  return names;
}

Result<std::uint32_t> next_master_layout_id(const Presentation& p) {
  // One below the lowest id handed out, so when no larger id is found the result is 2147483648.
  std::uint32_t largest = 2147483647u;
  for (const auto& entry : p.presentation_part.get().slide_masters) {
    if (entry.id) largest = std::max(largest, *entry.id);
  }
  for (const auto& name : destination_master_part_names(p)) {
    auto bytes = opc::part_bytes(p.package, name);
    if (!bytes) return std::unexpected(PresentationError::missing_part(name));
    auto list = pml::read_master_layout_id_list(*bytes);
    if (!list) return std::unexpected(malformed_part_error_from_xml(name, list.error()));
    for (const auto& entry : list->entries) largest = std::max(largest, entry.id.value_or(0));
  }
  // Adding one to the largest 32-bit value would wrap to 0.
  if (largest == 4294967295u) return std::unexpected(master_layout_ids_exhausted());
  return largest + 1;
}

PresentationError master_layout_ids_exhausted() {
  return PresentationError::mutation(PresentationErrorCode::kInvalidPresentationMutation, "import slide",
                                     "master and layout ids are exhausted");
}

}  // namespace quarn::core
