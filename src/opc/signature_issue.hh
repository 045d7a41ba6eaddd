// Findings of signature verification, the report of one signature, and
// their printed forms. The package layer reports the findings about
// relationships while it builds the canonical relationship form; the
// signature code adds the others.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quarn::opc {

struct SignatureIssue {
  // A part reference names no part; `uri` as written.
  struct MissingPart {
    std::string uri;
    bool operator==(const MissingPart&) const = default;
  };
  // The referenced bytes no longer have the digest the signature holds;
  // both digests in padded base64.
  struct ChangedReference {
    std::string uri;
    std::string expected_digest;
    std::string actual_digest;
    bool operator==(const ChangedReference&) const = default;
  };
  // A reference URI text occurs again in the same signature.
  struct DuplicateReference {
    std::string uri;
    bool operator==(const DuplicateReference&) const = default;
  };
  // No relationship of the source part has the Id.
  struct MissingRelationship {
    std::string source_part;
    std::string relationship_id;
    bool operator==(const MissingRelationship&) const = default;
  };
  // Two or more relationships of the source part have the Id.
  struct DuplicateRelationship {
    std::string source_part;
    std::string relationship_id;
    bool operator==(const DuplicateRelationship&) const = default;
  };
  // The internal relationship's target is not in the package; `target` is
  // the resolved part name.
  struct MissingRelationshipTarget {
    std::string source_part;
    std::string relationship_id;
    std::string target;
    bool operator==(const MissingRelationshipTarget&) const = default;
  };
  // A part (or the content-types stream) that no signature covers.
  struct UncoveredPart {
    std::string part_name;
    bool operator==(const UncoveredPart&) const = default;
  };
  // A relationship (other than the signature origin and signature ones)
  // that no signature covers.
  struct UncoveredRelationship {
    std::string source_part;
    std::string relationship_id;
    bool operator==(const UncoveredRelationship&) const = default;
  };
  // The signature value does not verify with the certificate's key.
  struct SignatureValueMismatch {
    bool operator==(const SignatureValueMismatch&) const = default;
  };
  // A signature part that no origin part reaches.
  struct OrphanSignaturePart {
    std::string part_name;
    bool operator==(const OrphanSignaturePart&) const = default;
  };

  using Value = std::variant<MissingPart, ChangedReference, DuplicateReference,
                             MissingRelationship, DuplicateRelationship, MissingRelationshipTarget,
                             UncoveredPart, UncoveredRelationship, SignatureValueMismatch,
                             OrphanSignaturePart>;
  Value value;

  bool operator==(const SignatureIssue&) const = default;
};

// "missing_part", "changed_reference", ...: the name users see.
[[nodiscard]] std::string_view signature_issue_kind(const SignatureIssue& issue);
// The issue's fields as (name, value) pairs in declaration order.
[[nodiscard]] std::vector<std::pair<std::string_view, std::string_view>> signature_issue_fields(
    const SignatureIssue& issue);
// `MissingPart { uri: "/x" }`, or the bare name for a variant without fields.
[[nodiscard]] std::string signature_issue_text(const SignatureIssue& issue);
// "[" the issues joined by ", " "]".
[[nodiscard]] std::string signature_issues_text(const std::vector<SignatureIssue>& issues);

struct SignatureSigner {
  std::string subject;
  std::string issuer;
  std::string serial_number;
  bool operator==(const SignatureSigner&) const = default;
};

// The result of verifying one signature part.
struct SignatureReport {
  std::string signature_part;             // as stored in the package
  std::optional<SignatureSigner> signer;  // absent for an orphan part
  bool cryptographically_valid = false;
  bool coverage_complete = false;
  std::vector<std::string> covered_parts;  // ascending byte order
  std::vector<std::pair<std::string, std::string>> covered_relationships;  // (source, Id)
  std::vector<SignatureIssue> issues;      // in the order found
  bool operator==(const SignatureReport&) const = default;
};

// Whether every issue is a changed reference or a value mismatch: what the
// signature covers is complete even if it no longer verifies.
[[nodiscard]] bool coverage_is_complete(const std::vector<SignatureIssue>& issues);

}  // namespace quarn::opc
