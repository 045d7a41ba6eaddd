// The canonical form of selected relationships that an OPC signature digests
// in place of a relationships part's bytes, and discovery of the parts that
// belong to the signature machinery itself. Signing and verifying must get
// identical bytes for identical inputs, on every run.
#pragma once

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "opc/package.hh"
#include "opc/relationships.hh"
#include "opc/signature_issue.hh"

namespace quarn::opc {

// (source part name, relationship Id) pairs that some transform selected;
// shared by the calls made for one signature.
using CoveredRelationships = std::set<std::pair<std::string, std::string>>;

// The canonical text of the relationships named by `selected_ids` (sorted by
// Id as bytes). Problems with an Id are appended to `issues`; every Id is
// checked, and when any failed the result is nothing. `source_part` is "/"
// for the package relationships.
[[nodiscard]] std::optional<std::string> write_relationship_transform(
    const OpcPackage& package, std::string_view source_part,
    const RelationshipList& relationships,
    std::span<const std::string> selected_ids, CoveredRelationships& covered,
    std::vector<SignatureIssue>& issues);

// Appends `text` with the attribute escaping of Canonical XML 1.0: & < " and
// TAB, LF, CR become references; > and ' stay as they are.
void c14n_escape_into(std::string_view text, std::string& out);

// Appends an UncoveredRelationship for each relationship of the source, in
// Id order, that `covered` lacks; signature relationships are never named.
void report_uncovered_relationships(std::string_view source_part,
                                    const RelationshipList& relationships,
                                    const CoveredRelationships& covered,
                                    std::vector<SignatureIssue>& issues);

// Folded names of the signature origin parts and of the signature parts
// they point to, sorted by bytes.
[[nodiscard]] std::set<std::string> signature_part_names(const OpcPackage& package);

}  // namespace quarn::opc
