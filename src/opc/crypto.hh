// The cryptographic primitives that package signatures use, over the
// system's libcrypto: SHA-256, and RSA PKCS#1 v1.5 with SHA-256 as a signer
// from an unencrypted PKCS#8 key and as a verifier from a DER RSAPublicKey.
// The library's headers stay in crypto.cc.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

struct evp_pkey_st;

namespace quarn::opc {

using Sha256Digest = std::array<uint8_t, 32>;

[[nodiscard]] Sha256Digest sha256(std::string_view bytes);
[[nodiscard]] inline std::string_view digest_bytes(const Sha256Digest& digest) {
  return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

// RSA keys both sides accept: a modulus of 2048 to 8192 bits and a public
// exponent of at least 3. Smaller keys are forgeable; larger ones only make
// a hostile certificate expensive to check.
inline constexpr unsigned kMinRsaModulusBits = 2048;
inline constexpr unsigned kMaxRsaModulusBits = 8192;

// An RSA key pair read from a PKCS#8 PrivateKeyInfo. Immutable once read,
// so copies share it.
class RsaKeyPair {
 public:
  // The key pair, or a short reason for the refusal.
  [[nodiscard]] static std::expected<RsaKeyPair, std::string> from_pkcs8_der(
      std::string_view der);

  // The public key as DER RSAPublicKey: what a certificate's key bit string holds.
  [[nodiscard]] const std::string& public_key_der() const { return public_key_der_; }
  [[nodiscard]] unsigned modulus_bits() const { return modulus_bits_; }
  // The deterministic PKCS#1 v1.5 SHA-256 signature of `message`, as long
  // as the modulus in bytes; nothing when the library refuses.
  [[nodiscard]] std::expected<std::string, std::string> sign_sha256(
      std::string_view message) const;

 private:
  RsaKeyPair() = default;
  std::shared_ptr<evp_pkey_st> key_;
  std::string public_key_der_;
  unsigned modulus_bits_ = 0;
};

// Whether `signature` is the PKCS#1 v1.5 SHA-256 signature of `message`
// under the DER RSAPublicKey `public_key`. Every fault (a key that does not
// read or lies outside the bounds above, a signature of the wrong length, a
// value that does not verify) gives false.
[[nodiscard]] bool verify_rsa_sha256(std::string_view public_key, std::string_view message,
                                     std::string_view signature);

}  // namespace quarn::opc
