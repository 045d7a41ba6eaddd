/*
 * Signs the package built from a presentation, and verifies the signatures of such a package.
 * Signing runs in a fixed order: part names, signing identity and relationship graph are checked,
 * the signature is written, the result is verified, and a staged copy of the presentation is
 * committed last. Each step returns at its first error, so a failure before the commit has touched
 * nothing but the working package. The digest cache is filled and read across the writer and the
 * verifier. Plain verification builds the package with the same arguments but hands the reports
 * back without judging them.
 */
#include "core/signing.hh"

#include <algorithm>

#include "core/build.hh"
#include "opc/package_writer.hh"
#include "opc/relationship_transform.hh"
#include "opc/signature_manifest.hh"
#include "opc/signature_verify.hh"
#include "opc/signature_writer.hh"
#include "opc/signing_material.hh"
#include "xml/error.hh"

namespace quarn::core {
namespace {

opc::OpcError creation_failed(std::string message) {
  return opc::OpcError(opc::OpcError::SignatureCreationFailed{std::move(message)});
}

PresentationError creation_error(std::string message) {
  return PresentationError::package(creation_failed(std::move(message)));
}

// Both halves are needed: a signature can be cryptographically valid and still leave part of the
// package uncovered, and that counts as a failure here.
bool report_holds(const opc::SignatureReport& report) {
  return report.cryptographically_valid && report.coverage_complete;
}

}  // namespace

std::expected<void, opc::OpcError> check_signature_relationship_graph(
    const opc::OpcPackage& package, std::string_view source,
    const opc::RelationshipList& relationships) {
  for (const opc::Relationship& r : relationships) {
    if (r.rel_type == opc::kSignatureOriginRelType || r.rel_type == opc::kSignatureRelType) {
      return std::unexpected(creation_failed(
          "unsigned package contains a digital-signature relationship from " + std::string(source)));
    }
  }
  // All ids of the source are passed, so the transform is tried over its complete relationship
  // list and not a selection.
  std::vector<std::string> ids;
  ids.reserve(relationships.size());
  for (const opc::Relationship& r : relationships) ids.push_back(r.id);
  opc::CoveredRelationships covered;
  std::vector<opc::SignatureIssue> issues;
  // This is a trial run: `covered` is not read afterwards, and only the verdict and the collected
  // issues matter. A bad graph is thus reported before any signature has been written.
  if (!opc::write_relationship_transform(package, source, relationships, ids, covered, issues)) {
    return std::unexpected(creation_failed("invalid relationship graph before signing: " +
                                           opc::signature_issues_text(issues)));
  }
  return {};
}

std::expected<void, opc::OpcError> check_signing_preconditions(const opc::OpcPackage& package) {
  if (auto ok = check_signature_relationship_graph(package, "/",
                                                   package.package_relationships.relationships);
      !ok) {
    return ok;
  }
  std::vector<std::pair<std::string_view, const opc::RelationshipSet*>> sources;
  for (const auto& [source, set] : package.part_relationship_sets) sources.emplace_back(source, &*set);
  // Sorting by source name makes the first reported error independent of the order in which the
  // container yields its sets.
  std::ranges::sort(sources, {}, [](const auto& s) { return s.first; });
  for (const auto& [source, set] : sources) {
    if (!opc::is_existing_normalized_part(package, source)) {
      return std::unexpected(
          creation_failed("relationship source is not an existing normalized package part: " +
                          xml::debug_quoted(source)));
    }
    if (auto ok = check_signature_relationship_graph(package, source, set->relationships); !ok) {
      return ok;
    }
  }
  return {};
}

Result<opc::SignatureReport> sign_presentation(Presentation& p, std::string_view private_key,
                                               std::string_view certificate) {
  auto working = build_package(p, true);
  if (!working) return std::unexpected(std::move(working.error()));
  if (auto names = opc::validate_package_names(*working); !names) {
    return std::unexpected(PresentationError::package(std::move(names.error())));
  }
  auto identity = opc::load_signing_identity(private_key, certificate);
  if (!identity) return std::unexpected(PresentationError::package(std::move(identity.error())));
  if (auto ok = check_signing_preconditions(*working); !ok) {
    return std::unexpected(PresentationError::package(std::move(ok.error())));
  }
  opc::DigestCache digests;
  auto name = opc::write_package_signature(*working, *identity, digests);
  if (!name) return std::unexpected(PresentationError::package(std::move(name.error())));

  // The staged package must verify as a whole, with the digests the
  // manifest took of its parts.
  auto reports = opc::verify_package_signatures(*working, &digests);
  if (!reports) return std::unexpected(PresentationError::package(std::move(reports.error())));
  for (const opc::SignatureReport& report : *reports) {
    if (!report_holds(report)) {
      return std::unexpected(creation_error("staged verification rejected " + report.signature_part +
                                            " with " + opc::signature_issues_text(report.issues)));
    }
  }
  // The loop above also passes when there are no reports at all, so the new signature is looked up
  // by the part name the writer returned. Its absence is an error of its own.
  auto found = std::ranges::find(*reports, *name, &opc::SignatureReport::signature_part);
  if (found == reports->end()) return std::unexpected(creation_error("staged signature was not discoverable"));
  if (!report_holds(*found)) {
    return std::unexpected(
        creation_error("staged presentation signature did not verify with complete coverage"));
  }
  opc::SignatureReport report = std::move(*found);

  // The copy differs from `p` only in its package, so the commit sees the signed package together
  // with the unchanged model.
  Presentation staged = p;
  staged.package = std::move(*working);
  if (auto committed = commit_staged_edit(p, std::move(staged)); !committed) {
    return std::unexpected(std::move(committed.error()));
  }
  return report;
}

Result<std::vector<opc::SignatureReport>> verify_presentation_signatures(const Presentation& p) {
  // The content as a save would write it, but without the invalidation
  // marker a save adds on its way out: the marker says the signatures no
  // longer hold, and verifying it as an unsigned relationship would report
  // our own note as a gap in their coverage.
  auto built = build_package(p, true);
  if (!built) return std::unexpected(std::move(built.error()));
  // A signature that does not hold is not an error here. It comes back as a report, and the error
  // path is left for a package that could not be built or checked.
  auto reports = opc::verify_package_signatures(*built);
  if (!reports) return std::unexpected(PresentationError::package(std::move(reports.error())));
  return std::move(*reports);
}

}  // namespace quarn::core
