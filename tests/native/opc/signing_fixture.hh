// Keys, certificates and small packages for signature tests. Keys and
// certificates are made with libcrypto when a test first asks for them,
// never stored.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "opc/content_types.hh"
#include "opc/package.hh"
#include "opc/relationships.hh"
#include "opc/signing_material.hh"

namespace quarn::opc::testing {

// Generates throwaway keys with self-signed certificates and assembles a small package to sign.
// make_signer consumes a fresh key and reduces it to DER bytes, so no libcrypto object outlives
// it. The signer accessors and identity() keep their result in a function-local static: it is
// built on first use and shared by all callers in the process, but differs from run to run, so no
// test may depend on particular key bytes. small_package builds a new value on each call, so a
// test can change its copy freely.
struct TestSigner {
  std::string key_der;          // PKCS#8
  std::string certificate_der;  // self-signed, CN=Test,O=Example,C=US
};

inline std::string der_of_certificate(X509* x) {
  // A null pointer makes i2d_X509 allocate the buffer and leave `out` at its start, which is why
  // it can be read and then freed here.
  unsigned char* out = nullptr;
  const int n = i2d_X509(x, &out);
  // The length is passed explicitly because DER can contain zero bytes.
  std::string der(reinterpret_cast<char*>(out), size_t(n));
  OPENSSL_free(out);
  return der;
}

// A self-signed certificate for `key`.
inline std::string certificate_for(EVP_PKEY* key) {
  X509* x = X509_new();
  // Versions are stored counting from zero, so 2 means X.509 v3.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 0x8F1A);
  // This is the certificate's own name object, so entries are added in place and it is not freed
  // separately.
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("US"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Example"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Test"), -1, -1, 0);
  // The issuer is copied from the subject, so this must come after the last entry; equal names
  // make the certificate self-issued.
  X509_set_issuer_name(x, name);
  X509_gmtime_adj(X509_getm_notBefore(x), 0);
  X509_gmtime_adj(X509_getm_notAfter(x), 86400L * 30);
  X509_set_pubkey(x, key);
  // Signing comes last because the signature covers all the fields set above.
  X509_sign(x, key, EVP_sha256());
  std::string der = der_of_certificate(x);
  X509_free(x);
  return der;
}

inline TestSigner make_signer(EVP_PKEY* key) {
  TestSigner signer;
  PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
  unsigned char* out = nullptr;
  const int n = i2d_PKCS8_PRIV_KEY_INFO(info, &out);
  signer.key_der.assign(reinterpret_cast<char*>(out), size_t(n));
  OPENSSL_free(out);
  PKCS8_PRIV_KEY_INFO_free(info);
  signer.certificate_der = certificate_for(key);
  // make_signer takes ownership of the key, so callers pass a fresh one and must not use it
  // afterwards. The free has to follow certificate_for, which still needs the key.
  EVP_PKEY_free(key);
  return signer;
}

inline const TestSigner& rsa_signer() {
  static const TestSigner signer = make_signer(EVP_RSA_gen(2048));
  return signer;
}
// A second key of the same strength as rsa_signer's, so that pairing it with the other certificate
// can fail only on the mismatch.
inline const TestSigner& other_rsa_signer() {
  static const TestSigner signer = make_signer(EVP_RSA_gen(2048));
  return signer;
}
// 1024 bits lies below the 2048 minimum that load_signing_identity enforces.
inline const TestSigner& weak_rsa_signer() {
  static const TestSigner signer = make_signer(EVP_RSA_gen(1024));
  return signer;
}
inline const TestSigner& ec_signer() {
  static const TestSigner signer = make_signer(EVP_EC_gen("P-256"));
  return signer;
}

// The identity of the main test signer, loaded once.
inline const SigningIdentity& identity() {
  static const SigningIdentity loaded = [] {
    auto identity = load_signing_identity(rsa_signer().key_der, rsa_signer().certificate_der);
    // Returning a reference leaves no way to report failure, so a broken fixture stops the whole
    // run.
    if (!identity) std::abort();
    return std::move(*identity);
  }();
  return loaded;
}

inline constexpr std::string_view kOfficeDocumentType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr std::string_view kSlideType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide";

// A package of three parts with relationships from the package and from
// the main part, and content types for all of them.
inline OpcPackage small_package() {
  OpcPackage package;
  set_part_bytes(package, "/ppt/presentation.xml", std::string("<p/>"));
  set_part_bytes(package, "/ppt/slides/slide1.xml", std::string("<s/>"));
  set_part_bytes(package, "/docProps/core.xml", std::string("<c/>"));
  add_default_content_type(package.content_types, "xml", "application/xml");
  add_default_content_type(package.content_types, "rels",
                           "application/vnd.openxmlformats-package.relationships+xml");
  // The override applies to this part alone; the slide and core.xml fall back to the "xml"
  // default.
  set_override_content_type(package.content_types, "/ppt/presentation.xml", "application/main+xml");
  add_relationship(package.package_relationships, kOfficeDocumentType, "ppt/presentation.xml");
  // The target is relative to the source part's folder, so from /ppt/presentation.xml it resolves
  // to /ppt/slides/slide1.xml.
  add_relationship(part_relationships_entry(package, "/ppt/presentation.xml"), kSlideType,
                   "slides/slide1.xml");
  return package;
}

}  // namespace quarn::opc::testing
