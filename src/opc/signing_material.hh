// The signer's key and certificate as a caller hands them over: each either
// raw DER or one unencrypted PEM block, turned into a checked signing
// identity whose RSA key is the certificate's. Nothing is read from files.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "opc/certificate.hh"
#include "opc/crypto.hh"
#include "opc/error.hh"

namespace quarn::opc {

inline constexpr std::string_view kCertificatePemLabel = "CERTIFICATE";
inline constexpr std::string_view kPrivateKeyPemLabel = "PRIVATE KEY";

// DER bytes, or why the material is unusable. Material that does not begin
// (after white space) with five hyphens is DER and comes back whole.
[[nodiscard]] std::expected<std::string, std::string> parse_signing_material(
    std::string_view material, std::string_view label);

struct SigningIdentity {
  std::string certificate_der;
  Certificate certificate;
  RsaKeyPair key_pair;
};

[[nodiscard]] std::expected<SigningIdentity, OpcError> load_signing_identity(
    std::string_view private_key, std::string_view certificate);

}  // namespace quarn::opc
