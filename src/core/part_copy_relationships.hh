#pragma once
// XML written for one part carried into another part of the same package:
// the relationships it references are copied into the receiving part's set
// (targets re-expressed from there, taken ids renumbered) and the XML's ids
// rewritten to match. The XML is handed back; the caller stores it.

#include <string>
#include <string_view>

#include "core/error.hh"
#include "opc/package.hh"

namespace quarn::core {

// `payload` holds exactly one root element. A payload that references no
// relationship comes back unchanged and nothing is stored; otherwise the
// receiving part's set changes only on success.
[[nodiscard]] Result<std::string> import_part_with_relationships(opc::OpcPackage& package,
                                                                 std::string_view owner_part,
                                                                 std::string_view receiving_part,
                                                                 std::string_view payload);

}  // namespace quarn::core
