/*
 * Turns a finding into a kind, a printed name and a list of named fields, and builds the printed
 * forms from them. The kind, field and text functions all go through `describe`, so they agree on
 * every variant; coverage_is_complete tests the variant itself.
 */
#include "opc/signature_issue.hh"

#include <algorithm>

#include "xml/error.hh"

namespace quarn::opc {
namespace {

using Issue = SignatureIssue;
using Fields = std::vector<std::pair<std::string_view, std::string_view>>;

// Field values are views into the issue described, so neither a Describe nor the list
// signature_issue_fields returns may outlive that issue. The kind, variant and field names are
// literals and last.
struct Describe {
  std::string_view kind;     // snake_case
  std::string_view variant;  // as printed
  Fields fields;
};

Describe describe(const SignatureIssue& issue) {
  // Has one overload per alternative and no catch-all, so an alternative added to the variant does
  // not compile until it is described here.
  struct Visitor {
    Describe operator()(const Issue::MissingPart& i) const {
      return {"missing_part", "MissingPart", {{"uri", i.uri}}};
    }
    Describe operator()(const Issue::ChangedReference& i) const {
      return {"changed_reference",
              "ChangedReference",
              {{"uri", i.uri}, {"expected_digest", i.expected_digest}, {"actual_digest", i.actual_digest}}};
    }
    Describe operator()(const Issue::DuplicateReference& i) const {
      return {"duplicate_reference", "DuplicateReference", {{"uri", i.uri}}};
    }
    Describe operator()(const Issue::MissingRelationship& i) const {
      return {"missing_relationship",
              "MissingRelationship",
              {{"source_part", i.source_part}, {"relationship_id", i.relationship_id}}};
    }
    Describe operator()(const Issue::DuplicateRelationship& i) const {
      return {"duplicate_relationship",
              "DuplicateRelationship",
              {{"source_part", i.source_part}, {"relationship_id", i.relationship_id}}};
    }
    Describe operator()(const Issue::MissingRelationshipTarget& i) const {
      return {"missing_relationship_target",
              "MissingRelationshipTarget",
              {{"source_part", i.source_part}, {"relationship_id", i.relationship_id}, {"target", i.target}}};
    }
    Describe operator()(const Issue::UncoveredPart& i) const {
      return {"uncovered_part", "UncoveredPart", {{"part_name", i.part_name}}};
    }
    Describe operator()(const Issue::UncoveredRelationship& i) const {
      return {"uncovered_relationship",
              "UncoveredRelationship",
              {{"source_part", i.source_part}, {"relationship_id", i.relationship_id}}};
    }
    Describe operator()(const Issue::SignatureValueMismatch&) const {
      return {"signature_value_mismatch", "SignatureValueMismatch", {}};
    }
    Describe operator()(const Issue::OrphanSignaturePart& i) const {
      return {"orphan_signature_part", "OrphanSignaturePart", {{"part_name", i.part_name}}};
    }
  };
  return std::visit(Visitor{}, issue.value);
}

}  // namespace

std::string_view signature_issue_kind(const SignatureIssue& issue) { return describe(issue).kind; }

Fields signature_issue_fields(const SignatureIssue& issue) { return describe(issue).fields; }

std::string signature_issue_text(const SignatureIssue& issue) {
  const Describe d = describe(issue);
  std::string text(d.variant);
  // Without this return, a variant with no fields would print an empty pair of braces after its
  // name.
  if (d.fields.empty()) return text;
  text += " { ";
  for (size_t i = 0; i < d.fields.size(); ++i) {
    if (i > 0) text += ", ";
    text += d.fields[i].first;
    text += ": ";
    // Only values are quoted, as in `MissingRelationship { source_part: "/a", relationship_id:
    // "rId1" }`.
    text += xml::debug_quoted(d.fields[i].second);
  }
  text += " }";
  return text;
}

// An empty list prints as `[]`.
std::string signature_issues_text(const std::vector<SignatureIssue>& issues) {
  std::string text = "[";
  for (size_t i = 0; i < issues.size(); ++i) {
    if (i > 0) text += ", ";
    text += signature_issue_text(issues[i]);
  }
  text += "]";
  return text;
}

bool coverage_is_complete(const std::vector<SignatureIssue>& issues) {
  // True for an empty list. One other finding, such as an UncoveredPart beside a ChangedReference,
  // makes it false.
  return std::ranges::all_of(issues, [](const SignatureIssue& issue) {
    return std::holds_alternative<Issue::ChangedReference>(issue.value) ||
           std::holds_alternative<Issue::SignatureValueMismatch>(issue.value);
  });
}

}  // namespace quarn::opc
