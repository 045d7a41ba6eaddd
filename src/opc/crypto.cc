/*
 * Hashes with SHA-256 and makes and checks RSA signatures through libcrypto's EVP calls. A private
 * key passes parsing, size bounds and a pairwise check before RsaKeyPair holds it, so signing does
 * not repeat them. Verification starts from encoded key bytes on each call and applies the same
 * bounds. Refusals return through cleared(), and library objects sit in owning pointers, so an
 * early return frees what was built so far.
 */
#include "opc/crypto.hh"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace quarn::opc {
namespace {

const unsigned char* data_of(std::string_view bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Pkcs8Ptr = std::unique_ptr<PKCS8_PRIV_KEY_INFO,
                                 Deleter<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;

// The library's error queue is per thread; failures leave nothing behind
// for an unrelated later call to trip over.
template <class T>
T cleared(T value) {
  // Empties the thread's whole queue, older entries included.
  ERR_clear_error();
  return value;
}

// With bn null the library allocates the number, and the caller owns it. A missing parameter gives
// a null pointer.
BnPtr rsa_param(const EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) return nullptr;
  return BnPtr(bn);
}

// Why an RSA key is outside the bounds both sides accept; empty when inside.
std::string rsa_bounds_fault(const EVP_PKEY* key) {
  BnPtr n = rsa_param(key, OSSL_PKEY_PARAM_RSA_N);
  BnPtr e = rsa_param(key, OSSL_PKEY_PARAM_RSA_E);
  if (!n || !e || BN_is_negative(n.get()) || BN_is_negative(e.get())) {
    return "RSA key has a negative or missing modulus or exponent";
  }
  const int bits = BN_num_bits(n.get());
  if (bits < int(kMinRsaModulusBits) || bits > int(kMaxRsaModulusBits)) {
    return "RSA modulus of " + std::to_string(bits) + " bits is outside " +
           std::to_string(kMinRsaModulusBits) + " to " + std::to_string(kMaxRsaModulusBits);
  }
  // Under two bits means 0 or 1, and two bits mean 2 or 3, so this refuses 0, 1 and 2 and lets 3
  // through.
  if (BN_num_bits(e.get()) < 2 || (BN_num_bits(e.get()) == 2 && BN_get_word(e.get()) < 3)) {
    return "RSA public exponent is below 3";
  }
  return {};
}

std::string encode_public_key(EVP_PKEY* key) {
  unsigned char* out = nullptr;
  // Given a null pointer, the library allocates the buffer, so it must be released with
  // OPENSSL_free after the copy. An empty result means failure.
  const int size = i2d_PublicKey(key, &out);
  if (size <= 0) return {};
  std::string der(reinterpret_cast<const char*>(out), size_t(size));
  OPENSSL_free(out);
  return der;
}

}  // namespace

Sha256Digest sha256(std::string_view bytes) {
  Sha256Digest digest{};
  unsigned int size = 0;
  // Cannot fail for a built-in digest with memory for its result.
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr);
  return digest;
}

std::expected<RsaKeyPair, std::string> RsaKeyPair::from_pkcs8_der(std::string_view der) {
  const unsigned char* p = data_of(der);
  // d2i moves p past the bytes it consumed; the comparison below needs that to find trailing data.
  Pkcs8Ptr info(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, long(der.size())));
  if (!info) return cleared(std::unexpected<std::string>("malformed PKCS#8 private key"));
  if (p != data_of(der) + der.size()) {
    return cleared(std::unexpected<std::string>("trailing data after PKCS#8 private key"));
  }
  KeyPtr key(EVP_PKCS82PKEY(info.get()));
  if (!key) return cleared(std::unexpected<std::string>("unreadable PKCS#8 private key"));
  // PKCS#8 can carry other algorithms, so an elliptic curve key can get this far.
  if (!EVP_PKEY_is_a(key.get(), "RSA")) {
    return cleared(std::unexpected<std::string>("not an RSA private key"));
  }
  if (std::string fault = rsa_bounds_fault(key.get()); !fault.empty()) {
    return cleared(std::unexpected(std::move(fault)));
  }
  // Catches a file whose private half does not match its public half. Runs after the bounds, which
  // limit the cost of this key operation.
  PkeyCtxPtr check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  if (!check || EVP_PKEY_pairwise_check(check.get()) != 1) {
    return cleared(std::unexpected<std::string>("inconsistent RSA private key"));
  }
  RsaKeyPair pair;
  pair.public_key_der_ = encode_public_key(key.get());
  if (pair.public_key_der_.empty()) {
    return cleared(std::unexpected<std::string>("RSA public key cannot be encoded"));
  }
  pair.modulus_bits_ = unsigned(EVP_PKEY_get_bits(key.get()));
  // Must come last: release() leaves `key` null. Copies of the pair then share this one key, freed
  // with the last of them.
  pair.key_ = std::shared_ptr<EVP_PKEY>(key.release(), EVP_PKEY_free);
  return pair;
}

std::expected<std::string, std::string> RsaKeyPair::sign_sha256(std::string_view message) const {
  MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1) {
    return cleared(std::unexpected<std::string>("RSA signer unavailable"));
  }
  // PKCS#1 v1.5 is the key's default padding, and deterministic.
  std::string signature(size_t(EVP_PKEY_get_size(key_.get())), '\0');
  size_t size = signature.size();
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                     data_of(message), message.size()) != 1 ||
      size != signature.size()) {
    return cleared(std::unexpected<std::string>("RSA signing refused"));
  }
  return signature;
}

bool verify_rsa_sha256(std::string_view public_key, std::string_view message,
                       std::string_view signature) {
  const unsigned char* p = data_of(public_key);
  KeyPtr key(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, long(public_key.size())));
  if (!key) return cleared(false);
  // Only the one DER spelling, with nothing after it: encoding the key
  // again must give the input back.
  if (p != data_of(public_key) + public_key.size() || encode_public_key(key.get()) != public_key) {
    return cleared(false);
  }
  if (!rsa_bounds_fault(key.get()).empty()) return cleared(false);
  // A 2048-bit key takes exactly 256 bytes; a shorter or longer signature is refused before any
  // RSA work.
  if (signature.size() != size_t(EVP_PKEY_get_size(key.get()))) return cleared(false);
  MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) {
    return cleared(false);
  }
  // Only 1 means verified: a mismatch gives 0 and other failures can be negative, so the result
  // must not be tested as a plain truth value.
  const bool ok = EVP_DigestVerify(ctx.get(), data_of(signature), signature.size(),
                                   data_of(message), message.size()) == 1;
  return cleared(ok);
}

}  // namespace quarn::opc
