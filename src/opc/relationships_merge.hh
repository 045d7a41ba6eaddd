// Merging one relationship set into another, as copying parts between
// packages needs: colliding Ids are renamed, and the source part's content
// (unknown attributes, extension elements, namespace declarations) is
// carried into the destination part so nothing the model does not read is
// lost.
#pragma once

#include <expected>
#include <string_view>

#include "opc/error.hh"
#include "opc/relationships.hh"
#include "opc/relationships_edit.hh"

namespace quarn::opc {

struct MergedRelationships {
  RelationshipSet set;  // put it in place of the destination set
  IdRemap remap;        // every source Id -> the Id it carries now
};

// Appends the source's relationships to the destination's. Neither set is
// changed.
[[nodiscard]] std::expected<MergedRelationships, OpcError> merge_relationships(
    const RelationshipSet& destination, const RelationshipSet& source);

// Whether two relationships carry the same extra content in their parts:
// attributes beyond Id, Type, Target and TargetMode, the namespace
// declarations those depend on, and child content. Fails when either set has
// no element with its Id.
[[nodiscard]] std::expected<bool, OpcError> relationship_extras_equal(
    const RelationshipSet& first, std::string_view first_id,
    const RelationshipSet& second, std::string_view second_id);

}  // namespace quarn::opc
