/*
 * Finds the signature parts of a package and produces a report for each one, plus a report for
 * each orphan in the signature folder. verify_package_signatures gets the names from
 * find_signature_parts, sorts them and hands them one by one to verify_signature with a shared
 * digest cache. There the algorithms and certificate are checked first, then the references, the
 * signature value and the coverage, with a ReferenceState gathering issues along the way.
 * Structural problems return an error that ends the whole call, while mismatches end up in the
 * report.
 */
#include "opc/signature_verify.hh"

#include <algorithm>
#include <set>

#include "opc/ascii_case.hh"
#include "opc/certificate.hh"
#include "opc/exclusive_c14n.hh"
#include "opc/relationship_transform.hh"
#include "opc/signature_coverage.hh"
#include "opc/signature_references.hh"
#include "opc/signature_xml.hh"

namespace quarn::opc {
namespace {

constexpr std::string_view kSignatureFolder = "/_xmlsignatures/";

// T cannot be deduced from the message, so callers name the value type of the result they return.
template <class T>
std::expected<T, OpcError> signature_verify_fail(std::string message) {
  return std::unexpected(invalid_signature_xml(std::move(message)));
}

// The signature part names reached from the origin parts, in discovery order.
std::expected<std::vector<std::string>, OpcError> find_signature_parts(const OpcPackage& package) {
  using Names = std::vector<std::string>;
  Names names;
  std::set<std::string> folded;
  for (const Relationship* origin :
       relationships_of_type(package.package_relationships.relationships, kSignatureOriginRelType)) {
    // An external target lies outside the package, so there is no part to read and the
    // relationship is an error.
    if (relationship_is_external(*origin)) {
      return signature_verify_fail<Names>("external signature origin relationship " + origin->id);
    }
    const std::string resolved = resolve_relationship_target("/", origin->target);
    const std::string* origin_name = resolve_part_data_key(package, resolved);
    if (origin_name == nullptr) return signature_verify_fail<Names>("signature origin target is missing: " + resolved);
    const RelationshipSet* set = part_relationships(package, *origin_name);
    if (set == nullptr) return signature_verify_fail<Names>("signature origin has no relationships: " + *origin_name);
    for (const Relationship* signature : relationships_of_type(set->relationships, kSignatureRelType)) {
      if (relationship_is_external(*signature)) {
        return signature_verify_fail<Names>("external signature relationship " + signature->id);
      }
      std::string name = resolve_relationship_target(*origin_name, signature->target);
      // A target without a part keeps its resolved name and stays in the list; verify_signature
      // then fails on it as a missing signature part.
      if (const std::string* stored = resolve_part_data_key(package, name)) name = *stored;
      // Names are compared folded, so one part reached twice is an error even if the targets
      // differ in case or come from two origins.
      if (!folded.insert(folded_part_name(name)).second) {
        return signature_verify_fail<Names>("duplicate signature target " + name);
      }
      names.push_back(std::move(name));
    }
  }
  return names;
}

// Returns an error for what cannot be judged, such as a missing part, wrong structure or another
// algorithm. A signature that can be judged but does not hold still yields a full report.
std::expected<SignatureReport, OpcError> verify_signature(const OpcPackage& package,
                                                          const std::string& name,
                                                          DigestCache& digests) {
  auto bytes = part_bytes(package, name);
  if (!bytes) return signature_verify_fail<SignatureReport>("missing signature part " + name);
  auto parsed = parse_signature_xml(*bytes);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const SignatureElement& root = *parsed;
  if (!root.is_dsig("Signature")) {
    return signature_verify_fail<SignatureReport>("expected {" + std::string(kXmlDsigNamespace) + "}Signature, found " +
                                 root.qualified_name);
  }
  auto signed_info = required_dsig_child(root.children, "SignedInfo");
  if (!signed_info) return std::unexpected(std::move(signed_info.error()));
  auto c14n = required_dsig_child((*signed_info)->children, "CanonicalizationMethod");
  if (!c14n) return std::unexpected(std::move(c14n.error()));
  // The algorithm is checked up front because canonicalize_element is later applied to SignedInfo
  // without consulting this element again.
  if (auto ok = require_algorithm(**c14n, "canonicalization", kExclusiveC14nUri); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  auto method = required_dsig_child((*signed_info)->children, "SignatureMethod");
  if (!method) return std::unexpected(std::move(method.error()));
  if (auto ok = require_algorithm(**method, "signature method", kRsaSha256SignatureUri); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  // The certificate is searched for among the descendants, as it normally sits below KeyInfo and
  // X509Data rather than directly under the root.
  const SignatureElement* certificate_element =
      find_descendant(root, kXmlDsigNamespace, "X509Certificate");
  if (certificate_element == nullptr) return signature_verify_fail<SignatureReport>("missing X509Certificate");
  auto der = decode_base64_text(*certificate_element, "X509Certificate");
  if (!der) return std::unexpected(std::move(der.error()));
  auto certificate = decode_certificate(*der);
  if (!certificate) {
    return std::unexpected(
        OpcError(OpcError::InvalidSigningCertificate{der_error_text(certificate.error())}));
  }
  const TbsCertificate& tbs = certificate->tbs_certificate;
  const std::string key_algorithm = oid_text(tbs.subject_public_key_info.algorithm.algorithm);
  if (key_algorithm != kRsaEncryptionOid) {
    return std::unexpected(
        OpcError(OpcError::UnsupportedSignatureAlgorithm{"key algorithm", key_algorithm}));
  }
  const DerBitString& public_key = tbs.subject_public_key_info.subject_public_key;
  // The key is handed on as whole bytes, which a bit string with unused trailing bits cannot
  // supply.
  if (public_key.unused_bits != 0) {
    return std::unexpected(OpcError(OpcError::InvalidSigningCertificate{"non-octet-aligned public key"}));
  }

  SignatureReport report;
  report.signature_part = name;
  report.signer = SignatureSigner{name_text(tbs.subject), name_text(tbs.issuer),
                                  serial_text(tbs.serial_number)};
  ReferenceState state;
  // This runs before the signature value is checked, and a failed digest does not stop it, so one
  // report can show changed references and a wrong value together.
  if (auto done = process_signature_references(package, root, **signed_info, state, digests); !done) {
    return std::unexpected(std::move(done.error()));
  }
  // The signature value is made over the canonical form of SignedInfo, not its bytes in the part.
  // Since SignedInfo holds the reference digests, the value vouches for the referenced data
  // through them.
  const std::string signed_bytes = canonicalize_element(**signed_info);
  auto value_element = required_dsig_child(root.children, "SignatureValue");
  if (!value_element) return std::unexpected(std::move(value_element.error()));
  auto value = decode_base64_text(**value_element, "SignatureValue");
  if (!value) return std::unexpected(std::move(value.error()));
  const bool value_ok = verify_rsa_sha256(public_key.bytes, signed_bytes, *value);
  // A wrong value is noted rather than returned, so the coverage is still worked out for the
  // report.
  if (!value_ok) state.issues.push_back({SignatureIssue::SignatureValueMismatch{}});
  check_signature_coverage(package, state.covered_parts, state.covered_relationships, state.issues);

  // The two flags are independent: a signature that leaves a part uncovered can still be
  // cryptographically valid, and a complete one can fail its digests.
  report.cryptographically_valid = value_ok && state.references_ok;
  // Completeness is read from the issues, so this must follow check_signature_coverage and precede
  // the move of `state.issues` below.
  report.coverage_complete = coverage_is_complete(state.issues);
  report.covered_parts.assign(state.covered_parts.begin(), state.covered_parts.end());
  report.covered_relationships.assign(state.covered_relationships.begin(),
                                      state.covered_relationships.end());
  report.issues = std::move(state.issues);
  return report;
}

}  // namespace

std::expected<std::vector<SignatureReport>, OpcError> verify_package_signatures(
    const OpcPackage& package, DigestCache* digests) {
  auto names = find_signature_parts(package);
  if (!names) return std::unexpected(std::move(names.error()));
  std::set<std::string> folded;
  // Folded names let the orphan search match a part to a reached signature regardless of letter
  // case.
  for (const std::string& name : *names) folded.insert(folded_part_name(name));
  std::vector<std::string> orphans;
  for (const auto& [name, bytes] : package.parts) {
    if (!in_signature_folder(name)) continue;
    if (!folded.contains(folded_part_name(name))) orphans.push_back(name);
  }
  std::ranges::sort(*names);
  std::ranges::sort(orphans);

  DigestCache own;
  // One cache serves all signatures of the call. The local one stands in when the caller passes
  // none and ends with the call.
  DigestCache& cache = digests != nullptr ? *digests : own;
  std::vector<SignatureReport> reports;
  for (const std::string& name : *names) {
    auto report = verify_signature(package, name, cache);
    // One failing signature discards the reports already made, so a caller gets either the full
    // list or an error.
    if (!report) return std::unexpected(std::move(report.error()));
    reports.push_back(std::move(*report));
  }
  // Orphans are not parsed: their report holds the name and one issue, with the other fields left
  // at their defaults. They follow the verified signatures, in name order.
  for (std::string& name : orphans) {
    SignatureReport report;
    report.signature_part = name;
    report.issues.push_back({SignatureIssue::OrphanSignaturePart{name}});
    reports.push_back(std::move(report));
  }
  return reports;
}

// "/_XmlSignatures/sig1.XML" matches, while "/_xmlsignatures/origin.sigs" does not because of its
// extension. The size test comes first, so a name shorter than the folder prefix is refused at
// once.
bool in_signature_folder(std::string_view name) {
  return name.size() >= kSignatureFolder.size() &&
         ascii_iequal(name.substr(0, kSignatureFolder.size()), kSignatureFolder) &&
         ascii_iends_with(name, ".xml");
}

}  // namespace quarn::opc
