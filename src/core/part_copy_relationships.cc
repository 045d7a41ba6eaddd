/*
 * Carries XML from one part to another by copying the relationships it references and rewriting
 * its ids. The owner's relationships are cloned, merged into a copy of the receiving part's set,
 * and the merge's id map is applied to the payload. The package is written to only in the last
 * step.
 */
#include "core/part_copy_relationships.hh"

#include <set>
#include <vector>

#include "core/package_relations.hh"
#include "core/table_style_ids.hh"
#include "opc/part_name.hh"
#include "opc/relationships_edit.hh"
#include "opc/relationships_merge.hh"
#include "xml/payload.hh"

namespace quarn::core {

Result<std::string> import_part_with_relationships(opc::OpcPackage& package, std::string_view owner_part,
                                                   std::string_view receiving_part, std::string_view payload) {
  auto referenced = xml::referenced_relationship_ids(payload);
  if (!referenced) return std::unexpected(malformed_part_error_from_xml(owner_part, referenced.error()));
  // In order of first use, each once: colliding ids are renumbered in the
  // order the payload names them.
  std::vector<std::string> ids;
  std::set<std::string, std::less<>> seen;
  for (std::string& id : *referenced) {
    if (seen.insert(id).second) ids.push_back(std::move(id));
  }
  if (ids.empty()) return std::string(payload);

  const opc::RelationshipSet* owner_set = opc::part_relationships(package, owner_part);
  // An owner without a set counts as having an empty one, so the first referenced id then fails as
  // a missing relationship.
  const opc::RelationshipSet owner = owner_set ? *owner_set : opc::RelationshipSet{};
  std::vector<opc::Relationship> copied;
  for (const std::string& id : ids) {
    const opc::Relationship* found = opc::find_relationship_by_id(owner.relationships, id);
    if (found == nullptr) return std::unexpected(missing_relationship_error(owner_part, id));
    opc::Relationship clone = *found;
    // Internal targets are relative to the part that holds them: "../media/image1.png" in
    // "/ppt/slides/slide1.xml" becomes "media/image1.png" for "/ppt/presentation.xml". External
    // targets depend on no part name and stay as written.
    if (!opc::relationship_is_external(clone)) {
      clone.target =
          relative_part_reference(receiving_part, opc::resolve_relationship_target(owner_part, clone.target));
    }
    copied.push_back(std::move(clone));
  }
  // The id map is empty because the clones still carry the owner's ids; new ids come from the
  // merge below.
  auto carried = opc::replace_relationship_list(owner, std::move(copied), {});
  if (!carried) return std::unexpected(PresentationError::package(std::move(carried.error())));
  const opc::RelationshipSet* receiving_set = opc::part_relationships(package, receiving_part);
  const opc::RelationshipSet receiving = receiving_set ? *receiving_set : opc::RelationshipSet{};
  auto merged = opc::merge_relationships(receiving, *carried);
  if (!merged) return std::unexpected(PresentationError::package(std::move(merged.error())));
  xml::IdMap remap(merged->remap.begin(), merged->remap.end());
  auto rewritten = xml::remap_relationship_ids(payload, remap, false);
  if (!rewritten) return std::unexpected(malformed_part_error_from_xml(owner_part, rewritten.error()));
  // Stored after every step that can fail, so an error leaves the receiving part's set as it was.
  opc::set_part_relationships(package, receiving_part, std::move(merged->set));
  return std::move(*rewritten);
}

}  // namespace quarn::core
