// Where a package's digital signatures live, checked for a sound structure,
// the marker relationship that tells readers the signatures no longer cover
// a changed package, and the decision whether an opened package's
// signatures are to be treated as broken.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hh"
#include "opc/package.hh"
#include "opc/relationships.hh"
#include "xml/tokenizer.hh"

namespace quarn::core {

struct SignatureInventory {
  std::string origin_part;
  std::vector<std::string> signature_parts;  // in relationship order
};

// The part relationship sets that hold a signature or origin relationship,
// sorted: only these can fail the inventory's checks.
using SignatureSources = std::set<std::string>;
[[nodiscard]] SignatureSources signature_sources(const opc::OpcPackage& package);
// The sources of `package` from those of a package it differs from only in
// the sets named by `changed` (present, absent or changed). Given that
// package (`before`), a changed set that held no such relationship there is
// looked at only where its list differs from the one it had.
[[nodiscard]] SignatureSources signature_sources_after(const SignatureSources& known,
                                                       const opc::OpcPackage& package,
                                                       const std::vector<std::string>& changed,
                                                       const opc::OpcPackage* before = nullptr);

// Nothing when the package has no signature origin. With `sources` known
// (they must be the package's own) no set is walked.
[[nodiscard]] Result<std::optional<SignatureInventory>> inventory_embedded_content(
    const opc::OpcPackage& package);
[[nodiscard]] Result<std::optional<SignatureInventory>> inventory_embedded_content(
    const opc::OpcPackage& package, const SignatureSources& sources);

// Adds the marker at package level when requested and the package is signed
// (once: an existing marker is kept single).
[[nodiscard]] Result<void> write_signature_invalidation_marker(opc::OpcPackage& package,
                                                               bool requested);

[[nodiscard]] Result<std::string> resolve_embedded_target(std::string_view source_part,
                                                          const opc::Relationship& relationship);
[[nodiscard]] Result<void> check_duplicate_relationship_ids(
    std::string_view source_part, const opc::RelationshipList& relationships);
// The decoded value of the attribute named exactly `name`, or nothing.
[[nodiscard]] Result<std::optional<std::string>> scan_embedded_xml_attribute(
    const xml::StartTag& tag, std::string_view name, xml::XmlVersion version);

// Whether an opened package's signatures count as broken: a marker says so
// outright; otherwise the signatures are verified, and a signature that
// fails or leaves anything unsigned breaks them. When the verifier cannot
// read a signature, its references are checked against the package
// instead (a reference to a missing part or relationship breaks it).
[[nodiscard]] bool decide_signatures_broken(const opc::OpcPackage& package);
// The same, told whether the package may hold a part in the signature
// folder (false only when it is known to hold none): a package without
// such parts and without an origin has nothing to verify.
[[nodiscard]] bool decide_signatures_broken(const opc::OpcPackage& package,
                                            const SignatureSources& sources, bool folder_parts);
// Whether any part lies in the signature folder; the same for a package
// that differs from one holding none only in the `changed` part keys.
[[nodiscard]] bool holds_signature_folder_part(const opc::OpcPackage& package);
[[nodiscard]] bool holds_signature_folder_part_after(const opc::OpcPackage& package,
                                                     const std::vector<std::string>& changed);

}  // namespace quarn::core
