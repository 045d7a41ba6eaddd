// Verification of every XML digital signature a package carries, one
// report per signature part. One profile is supported: signature parts
// reached through the digital-signature origin part, exclusive
// canonicalisation, RSA PKCS#1 v1.5 with SHA-256, SHA-256 digests and an RSA
// signer certificate carried in the signature. A malformed or unsupported
// signature fails the whole call; a well-formed one that does not hold is
// reported through its issues and flags.
#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "opc/error.hh"
#include "opc/package.hh"
#include "opc/signature_digests.hh"
#include "opc/signature_issue.hh"

namespace quarn::opc {

inline constexpr std::string_view kRsaSha256SignatureUri =
    "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";

// Reports for the signature parts reached from origin parts, in byte order
// of their names, then one per orphan signature part. The package is only
// read. `digests` may carry digests taken of this package's parts already.
[[nodiscard]] std::expected<std::vector<SignatureReport>, OpcError> verify_package_signatures(
    const OpcPackage& package, DigestCache* digests = nullptr);

// Whether a part name is one verification looks at without an origin
// leading to it (an XML part in the signature folder, any case): such a
// part is verified or reported as an orphan.
[[nodiscard]] bool in_signature_folder(std::string_view name);

}  // namespace quarn::opc
