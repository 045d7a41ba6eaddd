// The ds:Reference elements of one signature: what each points at (an
// element of the signature document, the relationships of a source part
// through the OPC relationship transform, the content-types stream, or a
// part), whether its transform chain fits that target, whether its digest
// still matches, the manifests reached through same-document references,
// and what the signature covers.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "opc/error.hh"
#include "opc/package.hh"
#include "opc/relationship_transform.hh"
#include "opc/signature_digests.hh"
#include "opc/signature_issue.hh"
#include "opc/signature_xml.hh"

namespace quarn::opc {

inline constexpr std::string_view kSha256DigestUri = "http://www.w3.org/2001/04/xmlenc#sha256";
inline constexpr std::string_view kExclusiveC14nUri = "http://www.w3.org/2001/10/xml-exc-c14n#";
inline constexpr std::string_view kRelationshipTransformUri =
    "http://schemas.openxmlformats.org/package/2006/RelationshipTransform";
inline constexpr std::string_view kPackageSignatureNamespace =
    "http://schemas.openxmlformats.org/package/2006/digital-signature";
inline constexpr std::string_view kContentTypesPartName = "/[Content_Types].xml";

struct ReferenceTransform {
  bool relationship = false;            // else exclusive canonicalisation
  std::vector<std::string> source_ids;  // of a relationship transform, in order
};

struct SignatureReference {
  std::string uri;
  std::string digest_value;
  std::vector<ReferenceTransform> transforms;
};

[[nodiscard]] std::expected<SignatureReference, OpcError> parse_reference(
    const SignatureElement& reference);

// What the references of one signature found.
struct ReferenceState {
  std::set<std::string> seen_uris;
  std::set<std::string> covered_parts;
  CoveredRelationships covered_relationships;
  std::vector<SignatureIssue> issues;
  bool references_ok = true;
};

// Checks every reference of `signed_info` and of the manifests they reach.
[[nodiscard]] std::expected<void, OpcError> process_signature_references(
    const OpcPackage& package, const SignatureElement& root, const SignatureElement& signed_info,
    ReferenceState& state, DigestCache& digests);

}  // namespace quarn::opc
