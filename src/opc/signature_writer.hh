// Adds one XML-DSig signature to a package in memory: the origin part, the
// content types and relationships that link it, and the signature part. Its
// ds:SignedInfo holds one same-document reference to a ds:Object, which
// holds the package manifest and the signing time; the value is RSA
// PKCS#1 v1.5 with SHA-256 over the canonical ds:SignedInfo. Everything is
// written from fixed templates.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "opc/error.hh"
#include "opc/package.hh"
#include "opc/signature_digests.hh"
#include "opc/signing_material.hh"

namespace quarn::opc {

inline constexpr std::string_view kSignatureOriginPartName = "/_xmlsignatures/origin.sigs";
inline constexpr std::string_view kSignatureOriginContentType =
    "application/vnd.openxmlformats-package.digital-signature-origin";
inline constexpr std::string_view kSignatureContentType =
    "application/vnd.openxmlformats-package.digital-signature-xmlsignature+xml";

// "/_xmlsignatures/origin.sigs", or a numbered origin name when that one is
// taken by a part, a relationship source or an override.
[[nodiscard]] std::expected<std::string, OpcError> origin_part_for_signing(const OpcPackage& package);

// "/_xmlsignatures/{stem}{N}.{extension}" with N one above the largest
// number such names already use (ASCII case ignored), the first free one.
[[nodiscard]] std::expected<std::string, OpcError> allocate_signature_part_name(
    const OpcPackage& package, std::string_view stem, std::string_view extension);

// A signing time: UTC, whole seconds since 1970, as 2025-03-04T05:06:07Z;
// a time before 1970 fails.
[[nodiscard]] std::expected<std::string, OpcError> signature_time_text(int64_t unix_seconds);
[[nodiscard]] std::expected<std::string, OpcError> signature_time_now();

// Adds the signature; returns the signature part's name. The package must
// have passed the signing preconditions. Digests taken go into `digests`.
[[nodiscard]] std::expected<std::string, OpcError> write_package_signature(
    OpcPackage& package, const SigningIdentity& identity, DigestCache& digests);

}  // namespace quarn::opc
