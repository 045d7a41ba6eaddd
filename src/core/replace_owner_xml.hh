// Replacing the XML of one owner with caller text: checked for structure
// and for its relationship references, read by the owner kind's model
// reader, put in place of the owner's model on a copy of the document,
// checked again as a whole part and committed by rewriting the part from
// its model. Relationships only the replaced XML used go, with the parts no
// relationship reaches any more. The document becomes the committed copy
// or stays exactly as it was.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/element_xml.hh"
#include "core/error.hh"
#include "core/presentation.hh"
#include "opc/relationships.hh"

namespace quarn::core {

// Every reason is InvalidShapeMutation "replace XML" unless the checks it
// runs say otherwise. A replacement equal to the current XML, or one that
// reads back to it, leaves the document untouched and gives false; true
// when the document became the committed copy.
[[nodiscard]] Result<bool> replace_owner_xml(Presentation& p, const ElementAddress& address,
                                             std::string_view replacement);

// No shape id of the owner part 0 or used twice where `before` had it
// fewer times, its nesting within bounds, the merges sound of every table
// whose merge structure is none of those the part holds in `before`, and the
// part writable.
[[nodiscard]] Result<void> check_part_shape_identities(const Presentation& p, PartOwnerKind part,
                                                       const Presentation& before);

struct RetainedRelationships {
  std::vector<opc::Relationship> kept;
  std::set<std::string> dropped_targets;  // absolute part names of dropped internal ones
  bool dropped = false;
};
// Keeps every relationship except those `before` referenced, `after` does
// not, and whose type the replaced XML owns.
[[nodiscard]] RetainedRelationships retain_referenced_relationships(
    const opc::RelationshipList& relationships, const std::set<std::string>& before,
    const std::set<std::string>& after, std::string_view owner_part);

}  // namespace quarn::core
