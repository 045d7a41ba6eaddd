// Signing a presentation's package and verifying the signatures of the
// package a save would write now.
//
// A package is signed once: one that already carries a digital-signature
// relationship is refused. The signed package is kept only when the
// package's own verifier passes every signature in it, and it is committed
// like any edit, so it becomes the baseline against which later edits are
// told apart (an edit then marks the signature as invalidated).
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "core/error.hh"
#include "core/presentation.hh"
#include "opc/package.hh"
#include "opc/signature_issue.hh"

namespace quarn::core {

// Signs every part and relationship of the package built from `p` with the
// caller's PEM or DER key and certificate; returns the new signature's
// report. On failure `p` is unchanged.
[[nodiscard]] Result<opc::SignatureReport> sign_presentation(Presentation& p,
                                                             std::string_view private_key,
                                                             std::string_view certificate);

// The reports of every signature of the package that saving `p` would
// write, before the invalidation marker a save adds to that package.
[[nodiscard]] Result<std::vector<opc::SignatureReport>> verify_presentation_signatures(
    const Presentation& p);

// What a package must satisfy before it is signed: no digital-signature
// relationship yet, every relationship source an existing part, and every
// relationship internal, unique and pointing at an existing part.
[[nodiscard]] std::expected<void, opc::OpcError> check_signing_preconditions(
    const opc::OpcPackage& package);
[[nodiscard]] std::expected<void, opc::OpcError> check_signature_relationship_graph(
    const opc::OpcPackage& package, std::string_view source,
    const opc::RelationshipList& relationships);

}  // namespace quarn::core
