// What a signature leaves unsigned: every part, the content-types stream and
// every relationship must be covered, apart from the signature machinery
// itself (the origin part, the signature parts it names, and the two
// digital-signature relationship types).
#pragma once

#include <set>
#include <string>
#include <vector>

#include "opc/package.hh"
#include "opc/relationship_transform.hh"
#include "opc/signature_issue.hh"

namespace quarn::opc {

// Appends UncoveredPart issues (the content-types stream first, then parts
// in byte order), then UncoveredRelationship issues (the package's own
// relationships first, then by source in byte order).
void check_signature_coverage(const OpcPackage& package, const std::set<std::string>& covered_parts,
                              const CoveredRelationships& covered_relationships,
                              std::vector<SignatureIssue>& issues);

}  // namespace quarn::opc
