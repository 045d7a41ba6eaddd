// Canonical relationship form and signature part discovery.
//
// The canonical text is emitted here rather than through the XML writer on
// purpose: its bytes are fixed by Canonical XML (no declaration, no
// empty-element tags, attributes in a set order, & < " TAB LF CR escaped and
// > ' left alone), while the writer escapes for round trips. A digest over
// anything else would not match the other side's.
#include "opc/relationship_transform.hh"

#include <algorithm>

#include "opc/part_name.hh"

namespace quarn::opc {

namespace {

// Appends ` name="value"` with the value escaped canonically.
void put_attribute(std::string& out, std::string_view name,
                   std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  c14n_escape_into(value, out);
  out += '"';
}

}  // namespace

void c14n_escape_into(std::string_view text, std::string& out) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#x9;"; break;
      case '\n': out += "&#xA;"; break;
      case '\r': out += "&#xD;"; break;
      default: out += c;  // UTF-8 continuation bytes pass through unchanged
    }
  }
}

std::optional<std::string> write_relationship_transform(
    const OpcPackage& package, std::string_view source_part,
    const RelationshipList& relationships,
    std::span<const std::string> selected_ids, CoveredRelationships& covered,
    std::vector<SignatureIssue>& issues) {
  using Issue = SignatureIssue;
  std::vector<const Relationship*> selection;
  bool failed = false;
  for (const std::string& id : selected_ids) {
    const Relationship* found = nullptr;
    std::size_t count = 0;
    for (const Relationship& rel : relationships) {
      if (rel.id != id) continue;
      if (count++ == 0) found = &rel;
    }
    const std::string source(source_part);
    if (count == 0) {
      issues.push_back({Issue::MissingRelationship{source, id}});
      failed = true;
    } else if (count > 1) {
      issues.push_back({Issue::DuplicateRelationship{source, id}});
      failed = true;
    } else if (relationship_is_external(*found)) {
      // A hyperlink's target is not a part: its relationship is digested as
      // written, so a changed address breaks the signature.
      selection.push_back(found);
      covered.emplace(source, id);
    } else if (std::string target = relationship_target_part(source_part, found->target);
               !part_bytes(package, target)) {
      issues.push_back(
          {Issue::MissingRelationshipTarget{source, id, std::move(target)}});
      failed = true;
    } else {
      selection.push_back(found);
      covered.emplace(source, id);
    }
  }
  if (failed) return std::nullopt;

  // Byte order of the Ids; stable so a twice-selected Id stays adjacent.
  std::ranges::stable_sort(selection, {}, [](const Relationship* r) {
    return std::string_view(r->id);
  });
  std::string out = "<Relationships";
  put_attribute(out, "xmlns", kRelationshipsNamespace);
  out += '>';
  for (const Relationship* rel : selection) {
    out += "<Relationship";
    put_attribute(out, "Id", rel->id);
    put_attribute(out, "Target", rel->target);
    // The mode in its canonical spelling, Internal when it was left out.
    put_attribute(out, "TargetMode",
                  relationship_is_external(*rel) ? kTargetModeExternal : kTargetModeInternal);
    put_attribute(out, "Type", rel->rel_type);
    out += "></Relationship>";
  }
  out += "</Relationships>";
  return out;
}

void report_uncovered_relationships(std::string_view source_part,
                                    const RelationshipList& relationships,
                                    const CoveredRelationships& covered,
                                    std::vector<SignatureIssue>& issues) {
  std::vector<const Relationship*> candidates;
  for (const Relationship& rel : relationships) {
    if (rel.rel_type != kSignatureOriginRelType &&
        rel.rel_type != kSignatureRelType)
      candidates.push_back(&rel);
  }
  std::ranges::stable_sort(candidates, {}, [](const Relationship* r) {
    return std::string_view(r->id);
  });
  const std::string source(source_part);
  for (const Relationship* rel : candidates) {
    if (!covered.contains({source, rel->id}))
      issues.push_back({SignatureIssue::UncoveredRelationship{source, rel->id}});
  }
}

std::set<std::string> signature_part_names(const OpcPackage& package) {
  std::set<std::string> names;
  for (const Relationship* origin : relationships_of_type(
           package.package_relationships.relationships, kSignatureOriginRelType)) {
    if (relationship_is_external(*origin)) continue;
    const std::string origin_part =
        resolve_relationship_target("/", origin->target);
    if (part_bytes(package, origin_part)) names.insert(folded_part_name(origin_part));
    const RelationshipSet* origin_rels = part_relationships(package, origin_part);
    if (!origin_rels) continue;
    for (const Relationship* sig :
         relationships_of_type(origin_rels->relationships, kSignatureRelType)) {
      if (relationship_is_external(*sig)) continue;
      names.insert(
          folded_part_name(resolve_relationship_target(origin_part, sig->target)));
    }
  }
  return names;
}

}  // namespace quarn::opc
