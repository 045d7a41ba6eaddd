/*
 * Compares a package with the sets of covered parts and relationships and appends an issue for
 * each part left out, then passes every relationship set to report_uncovered_relationships. Names
 * and sources are sorted before each walk, so the order of issues does not depend on how the
 * package stores them.
 */
#include "opc/signature_coverage.hh"

#include <algorithm>

#include "opc/signature_references.hh"

namespace quarn::opc {

void check_signature_coverage(const OpcPackage& package, const std::set<std::string>& covered_parts,
                              const CoveredRelationships& covered_relationships,
                              std::vector<SignatureIssue>& issues) {
  if (!covered_parts.contains(std::string(kContentTypesPartName))) {
    issues.push_back({SignatureIssue::UncoveredPart{std::string(kContentTypesPartName)}});
  }
  const std::set<std::string> exempt = signature_part_names(package);
  std::vector<const std::string*> names;
  names.reserve(package.parts.size());
  for (const auto& [name, bytes] : package.parts) names.push_back(&name);
  std::ranges::sort(names, {}, [](const std::string* n) { return std::string_view(*n); });
  for (const std::string* name : names) {
    // A covered name must match the stored spelling exactly, while an exempt one is looked up in
    // its folded form.
    if (covered_parts.contains(*name) || exempt.contains(folded_part_name(*name))) continue;
    issues.push_back({SignatureIssue::UncoveredPart{*name}});
  }
  report_uncovered_relationships("/", package.package_relationships.relationships,
                                 covered_relationships, issues);
  // Holds views and pointers into `package`, which must stay unchanged during the walk.
  std::vector<std::pair<std::string_view, const RelationshipSet*>> sources;
  for (const auto& [source, set] : package.part_relationship_sets) sources.emplace_back(source, &*set);
  std::ranges::sort(sources, {}, [](const auto& s) { return s.first; });
  for (const auto& [source, set] : sources) {
    report_uncovered_relationships(source, set->relationships, covered_relationships, issues);
  }
}

}  // namespace quarn::opc
