#pragma once
// Whether a part of one package says the same thing as a part of another:
// the XML equal apart from the relationship ids it uses, relationships that
// correspond one to one and lead to equivalent parts (followed recursively),
// and relationship parts that serialise alike once relabelled. Masters are
// compared without their layout lists, so masters owning different layouts
// can still be the same master. Nothing is written.

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hh"
#include "opc/package.hh"

namespace quarn::core {

// Pairs (source part, destination part) taken as equivalent while a
// comparison is under way; this ends every cycle of relationships.
using EquivalenceAssumptions = std::set<std::pair<std::string, std::string>>;

// A missing part or any difference is false; errors come only from parts
// that cannot be read or relationship sets that do not serialise.
[[nodiscard]] Result<bool> parts_equivalent(const opc::OpcPackage& source,
                                            std::string_view source_part,
                                            const opc::OpcPackage& destination,
                                            std::string_view destination_part,
                                            EquivalenceAssumptions& assumptions);

// A part's relationships in document order, a master's layout links left out.
[[nodiscard]] std::vector<opc::Relationship> comparable_relationships(bool is_master,
                                                                      const opc::OpcPackage& package,
                                                                      std::string_view part);

}  // namespace quarn::core
