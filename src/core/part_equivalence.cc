/*
 * Compares two parts by content type, XML and relationships, following internal relationships into
 * the parts they reach. Ids in the two XML texts are paired by position, the source XML is
 * rewritten with that pairing, and the pairing then limits which relationships may correspond.
 * Last, both relationship lists are serialised and compared. The assumptions set is shared down
 * the recursion and keeps its pairs after a false result or an error, so a set left by such a call
 * must not serve another comparison.
 */
#include "core/part_equivalence.hh"

#include <map>

#include "core/content_types.hh"
#include "core/package_relations.hh"
#include "opc/content_types.hh"
#include "opc/part_name.hh"
#include "opc/relationships.hh"
#include "opc/relationships_edit.hh"
#include "pml/layout_id_list.hh"
#include "xml/payload.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kLayoutRelationship =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout";

// Removes a master's layout list from its XML. This goes together with comparable_relationships,
// which drops the layout links: if only the links went, the XML would still name ids that have no
// relationship in the compared list.
Result<std::string> compared_form(bool is_master, std::string_view part, std::string_view bytes) {
  if (!is_master) return std::string(bytes);
  auto stripped = pml::strip_master_layout_id_list(bytes);
  if (!stripped) return std::unexpected(malformed_part_error_from_xml(part, stripped.error()));
  return std::move(*stripped);
}

// The serialised relationship part of `part` given a new list; an empty set
// stands in when the part has none.
Result<std::string> serialised(const opc::OpcPackage& package, std::string_view part,
                               std::vector<opc::Relationship> list, const opc::IdRemap& remap) {
  const opc::RelationshipSet* set = opc::part_relationships(package, part);
  const opc::RelationshipSet empty;
  auto replaced = opc::replace_relationship_list(set ? *set : empty, std::move(list), remap);
  if (!replaced) return std::unexpected(PresentationError::package(replaced.error()));
  auto written = opc::write_relationships(*replaced);
  if (!written) return std::unexpected(PresentationError::package(written.error()));
  return std::move(*written);
}

}  // namespace

std::vector<opc::Relationship> comparable_relationships(bool is_master, const opc::OpcPackage& package,
                                                        std::string_view part) {
  std::vector<opc::Relationship> out;
  const opc::RelationshipSet* set = opc::part_relationships(package, part);
  // A part without a relationship set gives an empty list, the same as a part whose set is empty.
  if (set == nullptr) return out;
  for (const auto& relationship : set->relationships) {
    // Only a master loses these links. A slide's link to its layout stays in the list and is
    // followed.
    if (is_master && relationship.rel_type == kLayoutRelationship) continue;
    out.push_back(relationship);
  }
  return out;
}

Result<bool> parts_equivalent(const opc::OpcPackage& source, std::string_view source_part,
                              const opc::OpcPackage& destination, std::string_view destination_part,
                              EquivalenceAssumptions& assumptions) {
  // The pair is recorded before anything is compared. When a slide and its notes slide point at
  // each other, the second visit to the slide pair returns true here, and the first visit still
  // decides the outcome.
  if (!assumptions.emplace(std::string(source_part), std::string(destination_part)).second) return true;

  const auto source_type = opc::content_type_of(source.content_types, source_part);
  const auto destination_type = opc::content_type_of(destination.content_types, destination_part);
  if (source_type != destination_type) return false;
  const bool is_master = source_type && *source_type == kSlideMasterContentType;

  const auto source_bytes = opc::part_bytes(source, source_part);
  const auto destination_bytes = opc::part_bytes(destination, destination_part);
  if (!source_bytes || !destination_bytes) return false;
  auto source_form = compared_form(is_master, source_part, *source_bytes);
  if (!source_form) return std::unexpected(source_form.error());
  auto destination_form = compared_form(is_master, destination_part, *destination_bytes);
  if (!destination_form) return std::unexpected(destination_form.error());

  const auto source_relationships = comparable_relationships(is_master, source, source_part);
  const auto destination_relationships = comparable_relationships(is_master, destination, destination_part);
  if (source_relationships.size() != destination_relationships.size()) return false;

  std::map<std::string, std::string> forward, backward;
  std::vector<opc::Relationship> relabelled;
  opc::IdRemap relabelling;
  // The sizes are equal by now, so neither side has relationships: there are no ids to pair and
  // the XML must match as it stands.
  if (source_relationships.empty()) {
    if (*source_form != *destination_form) return false;
  } else {
    auto source_ids = xml::referenced_relationship_ids(*source_form);
    if (!source_ids) return std::unexpected(malformed_part_error_from_xml(source_part, source_ids.error()));
    auto destination_ids = xml::referenced_relationship_ids(*destination_form);
    if (!destination_ids) {
      return std::unexpected(malformed_part_error_from_xml(destination_part, destination_ids.error()));
    }
    if (source_ids->size() != destination_ids->size()) return false;
    for (std::size_t i = 0; i < source_ids->size(); ++i) {
      const std::string& s = (*source_ids)[i];
      const std::string& d = (*destination_ids)[i];
      // Both directions are needed to keep the pairing one to one. With source ids rId1, rId2
      // against rId5, rId5, `forward` accepts both pairs, but `backward` already holds rId5 ->
      // rId1 and rejects the second.
      if (auto it = forward.find(s); it != forward.end() && it->second != d) return false;
      if (auto it = backward.find(d); it != backward.end() && it->second != s) return false;
      forward[s] = d;
      backward[d] = s;
    }
    const xml::IdMap map(forward.begin(), forward.end());
    auto rewritten = xml::remap_relationship_ids(*source_form, map, false);
    if (!rewritten) return std::unexpected(malformed_part_error_from_xml(source_part, rewritten.error()));
    if (*rewritten != *destination_form) return false;

    // Marks destination relationships already used, so two alike in the source need two in the
    // destination.
    std::vector<bool> matched(destination_relationships.size(), false);
    for (const auto& r : source_relationships) {
      bool found = false;
      for (std::size_t j = 0; j < destination_relationships.size() && !found; ++j) {
        const auto& q = destination_relationships[j];
        if (matched[j]) continue;
        // An id the XML uses is bound to its partner. A relationship whose id neither XML mentions
        // is in neither map and may match any free one of the same type, mode and target.
        if (auto it = forward.find(r.id); it != forward.end() && it->second != q.id) continue;
        if (auto it = backward.find(q.id); it != backward.end() && it->second != r.id) continue;
        if (q.rel_type != r.rel_type || q.target_mode != r.target_mode) continue;
        if (opc::relationship_is_external(r)) {
          if (q.target != r.target) continue;
        } else {
          // The recursion works on a copy because a failed attempt leaves its pairs behind, and
          // those would later pass as equivalent. Only a successful attempt is taken over.
          EquivalenceAssumptions trial = assumptions;
          auto same = parts_equivalent(source, opc::resolve_relationship_target(source_part, r.target),
                                       destination,
                                       opc::resolve_relationship_target(destination_part, q.target), trial);
          if (!same) return std::unexpected(same.error());
          if (!*same) continue;
          assumptions = std::move(trial);
        }
        matched[j] = true;
        found = true;
        relabelling[r.id] = q.id;
        // Id and target have been matched above, so they take the destination's spelling. Whatever
        // else the relationship carries stays as in the source and is left to the serialised
        // comparison.
        opc::Relationship copy = r;
        copy.id = q.id;
        copy.target = q.target;
        relabelled.push_back(std::move(copy));
      }
      if (!found) return false;
    }
  }
  // Reached with empty lists too, so the sets themselves are still compared. The source goes in
  // with its new ids and the map from the old ones; the destination keeps its ids and needs no
  // map.
  auto source_rels = serialised(source, source_part, std::move(relabelled), relabelling);
  if (!source_rels) return std::unexpected(source_rels.error());
  auto destination_rels = serialised(destination, destination_part, destination_relationships, {});
  if (!destination_rels) return std::unexpected(destination_rels.error());
  return *source_rels == *destination_rels;
}

}  // namespace quarn::core
