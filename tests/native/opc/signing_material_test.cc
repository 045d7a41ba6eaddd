// Signing material as callers hand it over, PEM or DER, and the checks that
// turn it into a signing identity, in their order.
#include <gtest/gtest.h>

#include "opc/base64.hh"
#include "opc/limits.hh"
#include "signing_fixture.hh"

namespace quarn::opc {
namespace {

using namespace testing;

// Wraps DER from the fixture's signers as PEM and runs tables of good and damaged input through
// parse_signing_material and load_signing_identity, comparing exact reasons. `pem` cuts the base64
// text every `width` characters and ends each line with `eol`, so a case can vary the layout
// without changing the bytes; empty DER gives a frame with no body. The last test checks the
// base64 functions by themselves, including encode_base64, on which `pem` relies.
std::string pem(std::string_view label, std::string_view der, std::string_view eol = "\n", size_t width = 64) {
  const std::string body = encode_base64(der);
  std::string out = "-----BEGIN " + std::string(label) + "-----" + std::string(eol);
  for (size_t i = 0; i < body.size(); i += width) out += body.substr(i, width) + std::string(eol);
  return out + "-----END " + std::string(label) + "-----" + std::string(eol);
}

TEST(SigningMaterial, ParseTable) {
  const std::string der = rsa_signer().certificate_der;
  const std::string cert = pem("CERTIFICATE", der);
  struct Case {
    std::string material;
    std::string expected;  // DER, or "!" and the reason
  };
  // Input that does not begin with a PEM frame, leading white space aside, comes back unchanged,
  // even when a frame follows later as in the "explanation" case. A width of 17 splits base64
  // groups across lines, which must not matter. Two blocks in a row fail as bad base64 and not as
  // bad framing: the first BEGIN and the last END match, and the frame lines between them end up
  // in the body.
  const Case cases[] = {
      {cert, der},
      {"\r\n\r\n" + pem("CERTIFICATE", der, "\r\n", 17) + "\n", der},
      {der, der},
      {"  plain text  ", "  plain text  "},
      {" \t", " \t"},
      {"\n" + der, "\n" + der},  // DER after white space is taken whole
      {"", "!signing material must contain between 1 byte and 1 MiB"},
      {std::string(kMaxSigningMaterialBytes + 1, 'x'), "!signing material must contain between 1 byte and 1 MiB"},
      {cert + "\xc3\xa9", "!PEM framing must be ASCII"},
      {pem("CERTIFICATE", "") , "!empty PEM body"},
      {"-----BEGIN CERTIFICATE-----\n \t\n-----END CERTIFICATE-----", "!empty PEM body"},
      {pem("X509 CRL", der), "!expected exactly one matching unencrypted PEM block"},
      {cert + "trailing", "!expected exactly one matching unencrypted PEM block"},
      {"explanation\n" + cert, "explanation\n" + cert},
      {cert + cert, "!invalid padded PEM base64"},
      {"-----BEGIN CERTIFICATE-----\nQUJ\n-----END CERTIFICATE-----", "!invalid padded PEM base64"},
      {"-----BEGIN CERTIFICATE-----\nProc-Type: 4,ENCRYPTED\nQUJD\n-----END CERTIFICATE-----",
       "!invalid padded PEM base64"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_signing_material(c.material, "CERTIFICATE");
    // No expected output in the table starts with '!', DER certificates starting with the SEQUENCE
    // byte 0x30, so the marker is unambiguous.
    if (c.expected.starts_with('!')) {
      // The cut keeps the case of more than 1 MiB from flooding the failure output.
      ASSERT_FALSE(parsed) << c.material.substr(0, 80);
      EXPECT_EQ(parsed.error(), c.expected.substr(1));
    } else {
      ASSERT_TRUE(parsed) << parsed.error();
      EXPECT_EQ(*parsed, c.expected);
    }
  }
  // The limit is inclusive: exactly this many bytes pass, and one more was refused in the table.
  std::string exactly(kMaxSigningMaterialBytes, 'x');
  EXPECT_TRUE(parse_signing_material(exactly, "CERTIFICATE"));
}

TEST(SigningMaterial, IdentityChecksInOrder) {
  const TestSigner& good = rsa_signer();
  const std::string key = pem("PRIVATE KEY", good.key_der);
  const std::string cert = pem("CERTIFICATE", good.certificate_der);
  struct Case {
    std::string key;
    std::string certificate;
    std::string expected;
  };
  // Several cases carry two faults to show which one is reported. "not DER" passes the PEM stage
  // as raw bytes, so the empty key is reported first. With a usable key, the certificate is
  // decoded before its key algorithm is looked at. The weak signer's key and certificate belong
  // together, which leaves size as the only fault, and the other RSA key is sound and large
  // enough, which leaves only the mismatch.
  const Case cases[] = {
      // The certificate's PEM faults come first, then the key's, then decoding.
      {"", "", "invalid signing certificate: signing material must contain between 1 byte and 1 MiB"},
      {"", cert, "invalid signing key: signing material must contain between 1 byte and 1 MiB"},
      {"", "not DER", "invalid signing key: signing material must contain between 1 byte and 1 MiB"},
      {pem("RSA PRIVATE KEY", good.key_der), cert,
       "invalid signing key: expected exactly one matching unencrypted PEM block"},
      {pem("ENCRYPTED PRIVATE KEY", good.key_der), cert,
       "invalid signing key: expected exactly one matching unencrypted PEM block"},
      {key, std::string("\x02\x01\x01", 3), "invalid signing certificate: unexpected ASN.1 DER tag: expected SEQUENCE, got INTEGER"},
      {key, ec_signer().certificate_der, "unsupported digital signature key algorithm: 1.2.840.10045.2.1"},
      {"junk", cert, "invalid signing key: malformed PKCS#8 private key"},
      {good.key_der + "x", cert, "invalid signing key: trailing data after PKCS#8 private key"},
      {ec_signer().key_der, cert, "invalid signing key: not an RSA private key"},
      {weak_rsa_signer().key_der, weak_rsa_signer().certificate_der,
       "invalid signing key: RSA modulus of 1024 bits is outside 2048 to 8192"},
      {other_rsa_signer().key_der, cert, "invalid signing key: private key does not match certificate"},
  };
  for (const Case& c : cases) {
    auto loaded = load_signing_identity(c.key, c.certificate);
    ASSERT_FALSE(loaded) << c.expected;
    EXPECT_EQ(loaded.error().message(), c.expected);
  }
  auto loaded = load_signing_identity(key, cert);
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(loaded->certificate_der, good.certificate_der);
  EXPECT_EQ(loaded->key_pair.modulus_bits(), 2048u);
  // An RSA signature is as long as the modulus: 2048 / 8 = 256 bytes.
  EXPECT_EQ(loaded->key_pair.sign_sha256("m")->size(), 256u);
  // Signing the same message twice must give the same bytes, which a scheme with a random salt
  // would not do.
  EXPECT_EQ(*loaded->key_pair.sign_sha256("m"), *loaded->key_pair.sign_sha256("m"));
  EXPECT_TRUE(verify_rsa_sha256(loaded->key_pair.public_key_der(), "m", *loaded->key_pair.sign_sha256("m")));
  // The same signature must fail for another message; otherwise the check above would prove
  // nothing.
  EXPECT_FALSE(verify_rsa_sha256(loaded->key_pair.public_key_der(), "n", *loaded->key_pair.sign_sha256("m")));
}

TEST(Base64, StrictDecoding) {
  // Lengths 0 to 6 go through each padding form twice: none for multiples of three, two signs for
  // "f" and "foob", one for "fo" and "fooba".
  for (std::string_view bytes : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
    EXPECT_EQ(*decode_base64(encode_base64(bytes)), bytes);
  }
  EXPECT_EQ(encode_base64("foobar"), "Zm9vYmFy");
  EXPECT_EQ(encode_base64("fo"), "Zm8=");
  // Zm9= differs from the valid Zm8= only in spare bits: 9 is 111101, so its low two bits are not
  // zero. The others lack padding, have too much of it, or go on after it. The space is refused
  // because this decoder skips nothing; decode_base64_text accepts white space that this function
  // does not.
  for (std::string_view bad : {"Zm8", "Zm9=", "Zg=A", "Z===", "====", "Zm 8=", "Zm8=Zm8="}) {
    EXPECT_FALSE(decode_base64(bad)) << bad;
  }
}

}  // namespace
}  // namespace quarn::opc
