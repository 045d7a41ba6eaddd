// The relationship references of replacement XML: every id must exist in
// the owner part's relationships, be used in a role that fits its type, and
// point at a target that holds what the type promises. A replacement never
// creates, renames or retargets a relationship; ids in roles this system
// does not understand pass only where the current XML used them the same
// way.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "core/error.hh"
#include "core/replace_xml_scan.hh"
#include "opc/package.hh"

namespace quarn::core {

// The package built from the current document, made on first use: only
// slide and chart targets, whose parts are written from models, need it.
using BuiltPackage = std::function<Result<const opc::OpcPackage*>()>;

// `held` is the document's package (its media parts and relationship sets
// are those a build would carry), `stored` the one it holds as last
// committed. InvalidShapeMutation "replace XML" with the first refusal, or
// the failure of a check it runs (a target's structure, its reader).
[[nodiscard]] Result<void> check_replacement_references(
    const std::vector<RelationshipReference>& current,
    const std::vector<RelationshipReference>& replacement, const opc::OpcPackage& held,
    const BuiltPackage& built, std::string_view owner_part,
    const opc::RelationshipSet* owner_relationships, const opc::OpcPackage& stored);

}  // namespace quarn::core
