// Changing a relationships part by splicing its bytes instead of writing it
// afresh: its declaration, formatting, element order and whatever the
// reader passes over stay. Every edit is read back and accepted only when
// the list read equals the old list with exactly the requested change.
// Storing the resulting set is the caller's business.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "core/error.hh"
#include "opc/relationships.hh"

namespace quarn::core {

// Relationship Id -> new Target text.
using RetargetMap = std::map<std::string, std::string, std::less<>>;

// Gives every relationship named in `targets` its new Target. Refusals are
// InvalidShapeMutation "import relationships"; unreadable XML is Package.
[[nodiscard]] Result<opc::RelationshipSet> retarget_relationships(std::string_view xml,
                                                                  const RetargetMap& targets);

enum class SpliceMode : uint8_t { kAdd, kRemove };

// Appends `relationship` as the root's last child, or cuts out the element
// with its Id. Only internal slideLayout and slideMaster relationships are
// spliced. Refusals are InvalidShapeMutation "layout relationship".
[[nodiscard]] Result<opc::RelationshipSet> splice_layout_relationship(
    std::string_view xml, const opc::Relationship& relationship, SpliceMode mode);

}  // namespace quarn::core
