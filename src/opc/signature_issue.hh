// Findings of signature verification. The package layer reports the ones
// about relationships while it builds the canonical relationship form; the
// signature code adds its own kinds to this type.
#pragma once

#include <string>
#include <variant>

namespace quarn::opc {

struct SignatureIssue {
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
  // The relationship with the Id is external; `target` as written.
  struct ExternalRelationship {
    std::string source_part;
    std::string relationship_id;
    std::string target;
    bool operator==(const ExternalRelationship&) const = default;
  };
  // The internal relationship's target is not in the package; `target` is
  // the resolved part name.
  struct MissingRelationshipTarget {
    std::string source_part;
    std::string relationship_id;
    std::string target;
    bool operator==(const MissingRelationshipTarget&) const = default;
  };
  // A relationship (other than the signature origin and signature ones)
  // that no signature covers.
  struct UncoveredRelationship {
    std::string source_part;
    std::string relationship_id;
    bool operator==(const UncoveredRelationship&) const = default;
  };

  using Value = std::variant<MissingRelationship, DuplicateRelationship,
                             ExternalRelationship, MissingRelationshipTarget,
                             UncoveredRelationship>;
  Value value;

  bool operator==(const SignatureIssue&) const = default;
};

}  // namespace quarn::opc
