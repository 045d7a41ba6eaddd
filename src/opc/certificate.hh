// X.509 certificates decoded from DER: the whole structure is checked, the
// signer's names, serial number and public key are what callers read. No
// chain, validity period or signature of the certificate itself is checked;
// signatures name their signer, they do not vouch for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "opc/der_reader.hh"

namespace quarn::opc {

// An element kept raw: its tag and content octets, and its whole encoding.
struct DerValue {
  DerTag tag;
  std::string value;
  std::string encoding;
  bool operator==(const DerValue&) const = default;
};

struct AlgorithmIdentifier {
  std::string algorithm;  // OBJECT IDENTIFIER content octets
  std::optional<DerValue> parameters;
  bool operator==(const AlgorithmIdentifier&) const = default;
};

struct AttributeTypeAndValue {
  std::string attribute_type;  // OBJECT IDENTIFIER content octets
  DerValue value;
  uint32_t sequence_length = 0;  // content length of its SEQUENCE, for DER order
  bool operator==(const AttributeTypeAndValue&) const = default;
};

// Attributes in ascending DER order (X.690's SET OF rule).
using RelativeDistinguishedName = std::vector<AttributeTypeAndValue>;
// In encoded order: the most significant (typically the country) first.
using DistinguishedName = std::vector<RelativeDistinguishedName>;

struct CertificateTime {
  bool generalized = false;  // GeneralizedTime, else UTCTime
  uint16_t year = 1970;
  uint8_t month = 1, day = 1, hour = 0, minute = 0, second = 0;
  uint64_t unix_seconds = 0;
  bool operator==(const CertificateTime&) const = default;
};

struct CertificateExtension {
  std::string extn_id;
  bool critical = false;
  std::string extn_value;
  bool operator==(const CertificateExtension&) const = default;
};

struct SubjectPublicKeyInfo {
  AlgorithmIdentifier algorithm;
  DerBitString subject_public_key;  // for RSA: the DER RSAPublicKey
  bool operator==(const SubjectPublicKeyInfo&) const = default;
};

struct TbsCertificate {
  uint8_t version = 0;  // 0, 1, 2 for versions 1, 2, 3
  std::string serial_number;  // INTEGER content octets as encoded, 1 to 21
  AlgorithmIdentifier signature;
  DistinguishedName issuer;
  CertificateTime not_before;
  CertificateTime not_after;
  DistinguishedName subject;
  SubjectPublicKeyInfo subject_public_key_info;
  std::optional<DerBitString> issuer_unique_id;
  std::optional<DerBitString> subject_unique_id;
  std::optional<std::vector<CertificateExtension>> extensions;
  bool operator==(const TbsCertificate&) const = default;
};

struct Certificate {
  TbsCertificate tbs_certificate;
  AlgorithmIdentifier signature_algorithm;
  DerBitString signature;
  bool operator==(const Certificate&) const = default;
};

// The object identifier of rsaEncryption, the one key algorithm signatures use.
inline constexpr std::string_view kRsaEncryptionOid = "1.2.840.113549.1.1.1";

// The certificate, or the first fault; the bytes must be exactly one.
[[nodiscard]] DerResult<Certificate> decode_certificate(std::string_view der);

// The string form of RFC 4514: relative names last to first, joined by ",".
[[nodiscard]] std::string name_text(const DistinguishedName& name);
// Serial octets as upper-case hex pairs joined by ":".
[[nodiscard]] std::string serial_text(std::string_view serial);

// The label of an attribute type ("CN", "O", ...) by its dotted text, when
// the published attribute type modules name it.
[[nodiscard]] std::optional<std::string_view> attribute_type_label(std::string_view dotted);

}  // namespace quarn::opc
