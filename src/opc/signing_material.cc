/*
 * Turns a caller's certificate and private key into one signing identity. Each input first goes
 * through parse_signing_material, which passes DER through and unwraps PEM. load_signing_identity
 * then decodes the certificate, insists on an RSA key, loads the PKCS#8 private key and compares
 * the two public keys. The first failed step ends the load with an error naming the certificate,
 * the key or the algorithm.
 */
#include "opc/signing_material.hh"

#include <algorithm>

#include "opc/base64.hh"
#include "opc/limits.hh"

namespace quarn::opc {
namespace {

bool pem_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && pem_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && pem_space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::expected<std::string, std::string> parse_signing_material(std::string_view material,
                                                               std::string_view label) {
  if (material.empty() || material.size() > kMaxSigningMaterialBytes) {
    return std::unexpected("signing material must contain between 1 byte and 1 MiB");
  }
  const std::string_view text = trimmed(material);
  // The trimmed view only decides the framing. DER goes back untrimmed, since its last byte may
  // happen to equal a white space character. Input of nothing but white space also takes this
  // path.
  if (text.size() < 5 || !text.starts_with("-----")) return std::string(material);
  // The cast matters where char is signed: bytes from 0x80 up would be negative and pass the test.
  if (!std::ranges::all_of(material, [](char c) { return uint8_t(c) < 0x80; })) {
    return std::unexpected("PEM framing must be ASCII");
  }
  const std::string begin = "-----BEGIN " + std::string(label) + "-----";
  const std::string end = "-----END " + std::string(label) + "-----";
  // The length test stops the two markers from sharing hyphens. For CERTIFICATE they take 27 and
  // 25 characters; a 47-character text with five shared hyphens would match both ends, and the
  // subtraction below would wrap.
  if (text.size() < begin.size() + end.size() || !text.starts_with(begin) || !text.ends_with(end)) {
    return std::unexpected("expected exactly one matching unencrypted PEM block");
  }
  std::string body;
  for (char c : text.substr(begin.size(), text.size() - begin.size() - end.size())) {
    if (!pem_space(c)) body += c;
  }
  if (body.empty()) return std::unexpected("empty PEM body");
  auto der = decode_base64(body);
  if (!der) return std::unexpected("invalid padded PEM base64");
  return std::move(*der);
}

std::expected<SigningIdentity, OpcError> load_signing_identity(std::string_view private_key,
                                                               std::string_view certificate) {
  // The certificate is parsed first, so its error is the one reported when both inputs are
  // unusable.
  auto certificate_der = parse_signing_material(certificate, kCertificatePemLabel);
  if (!certificate_der) {
    return std::unexpected(OpcError(OpcError::InvalidSigningCertificate{certificate_der.error()}));
  }
  auto key_der = parse_signing_material(private_key, kPrivateKeyPemLabel);
  if (!key_der) return std::unexpected(OpcError(OpcError::InvalidSigningKey{key_der.error()}));
  auto decoded = decode_certificate(*certificate_der);
  if (!decoded) {
    return std::unexpected(OpcError(OpcError::InvalidSigningCertificate{der_error_text(decoded.error())}));
  }
  const SubjectPublicKeyInfo& info = decoded->tbs_certificate.subject_public_key_info;
  const std::string algorithm = oid_text(info.algorithm.algorithm);
  if (algorithm != kRsaEncryptionOid) {
    return std::unexpected(OpcError(OpcError::UnsupportedSignatureAlgorithm{"key algorithm", algorithm}));
  }
  // The match below compares whole bytes, so the bit string must not end partway through one.
  if (info.subject_public_key.unused_bits != 0) {
    return std::unexpected(OpcError(OpcError::InvalidSigningCertificate{"non-octet-aligned public key"}));
  }
  auto key_pair = RsaKeyPair::from_pkcs8_der(*key_der);
  if (!key_pair) return std::unexpected(OpcError(OpcError::InvalidSigningKey{key_pair.error()}));
  // Two inputs that are each valid but belong to different key pairs are refused here.
  if (key_pair->public_key_der() != info.subject_public_key.bytes) {
    return std::unexpected(OpcError(OpcError::InvalidSigningKey{"private key does not match certificate"}));
  }
  // `info` refers into `decoded`, so it must not be used once this move has happened.
  return SigningIdentity{std::move(*certificate_der), std::move(*decoded), std::move(*key_pair)};
}

}  // namespace quarn::opc
