// Certificates decoded from hand-built DER: the fault texts and offsets,
// the text forms of names and serial numbers, and the fields callers read.
#include <gtest/gtest.h>

#include "der_fixture.hh"
#include "opc/certificate.hh"

namespace quarn::opc {
namespace {

using namespace testing;

// The EXPECT is not fatal, so a certificate that decodes by mistake gives an empty text here
// instead of a call to error() on a good result. The caller's text comparison then fails as well.
std::string fault_of(std::string_view der) {
  auto decoded = decode_certificate(der);
  EXPECT_FALSE(decoded) << "decoded unexpectedly";
  return decoded ? std::string() : der_error_text(decoded.error());
}

// The streamed error text is evaluated only when the expectation fails, so error() is not called
// on a decoded certificate. On failure a default Certificate comes back, and the caller's field
// reads stay defined.
Certificate decoded(std::string_view der) {
  auto certificate = decode_certificate(der);
  EXPECT_TRUE(certificate) << der_error_text(certificate.error());
  return certificate ? *certificate : Certificate{};
}

// Starts with a space because callers append it straight to the fault text; at(0) is " at DER byte
// 0".
std::string at(size_t offset) { return " at DER byte " + std::to_string(offset); }

TEST(Certificate, OuterFaultsCarryTheirPositions) {
  const std::string good = CertificateParts{}.der();
  EXPECT_EQ(fault_of(""), "ASN.1 DER message is incomplete: expected 1, actual 0" + at(0));
  // One stray byte after a whole certificate. The decoder stops at the end of the outer element,
  // so good.size() is both the count decoded and the offset of the fault.
  EXPECT_EQ(fault_of(good + "\x05"),
            "trailing data at end of DER message: decoded " + std::to_string(good.size()) +
                " bytes, 1 bytes remaining" + at(good.size()));
  const std::string cut = good.substr(0, good.size() / 2);
  // The expected count is one past the bytes at hand, not the full length the header announces,
  // and the offset is the end of the input.
  EXPECT_EQ(fault_of(cut), "ASN.1 DER message is incomplete: expected " +
                               std::to_string(cut.size() + 1) + ", actual " +
                               std::to_string(cut.size()) + at(cut.size()));
  std::string indefinite = good;
  // Byte 1 is the first length octet of the outer SEQUENCE, and 0x80 there means the indefinite
  // length of BER, which DER forbids. The fault is placed at the element's start, byte 0, not at
  // the length octet.
  indefinite[1] = '\x80';
  EXPECT_EQ(fault_of(indefinite), "indefinite length disallowed/malformed" + at(0));
  // A known but wrong outer tag is reported without an offset, unlike the two tag faults below.
  EXPECT_EQ(fault_of(tlv(0x31, "")), "unexpected ASN.1 DER tag: expected SEQUENCE, got SET");
  // The length is passed explicitly because the literal holds a NUL byte. 0x24 is the constructed
  // form of OCTET STRING (0x20 plus 4); in 0x1f below, the five low bits are all set, which
  // announces a tag number in further octets.
  EXPECT_EQ(fault_of(std::string("\x24\x00", 2)), "unknown/unsupported ASN.1 DER tag: 0x24" + at(0));
  EXPECT_EQ(fault_of(std::string("\x1f\x00", 2)), "invalid tag number" + at(0));
  // A length written in more octets than it needs.
  EXPECT_EQ(fault_of(std::string("\x30\x81\x05", 3)), "incorrect length for SEQUENCE" + at(0));
}

TEST(Certificate, VersionsAndSerialNumbers) {
  CertificateParts v1;
  // An empty version leaves the field out, so the default applies. The stored number is one less
  // than the name: 0 for v1, 2 for v3, and the 3 used for v4 below is refused.
  v1.version.clear();
  EXPECT_EQ(decoded(v1.der()).tbs_certificate.version, 0);
  EXPECT_EQ(decoded(CertificateParts{}.der()).tbs_certificate.version, 2);

  CertificateParts v4;
  v4.version = tlv(0xA0, tlv(0x02, std::string(1, '\x03')));
  const std::string der = v4.der();
  // The +2 steps over the tag and length octets of the 0xA0 wrapper, so the expected offset is
  // that of the INTEGER inside it.
  EXPECT_EQ(fault_of(der), "malformed ASN.1 DER value for INTEGER" + at(der.find(v4.version) + 2));

  std::string twenty_one = "11";
  for (int i = 1; i < 21; ++i) twenty_one += ":11";
  struct Case {
    std::string content;
    std::string serial;  // the text, when it decodes
    std::string fault;   // the fault, when it does not
    bool positioned;     // whether the fault carries the serial's offset
  };
  // A leading 00 is accepted when the next octet has its top bit set, as in 00 8F, and refused as
  // padding in 00 0F. FF, a negative INTEGER, is accepted and printed as it stands. 21 octets
  // still decode, 22 do not.
  const Case cases[] = {
      {std::string("\x00\x8f", 2), "00:8F", "", false},
      {std::string("\xff", 1), "FF", "", false},
      {std::string(21, '\x11'), twenty_one, "", false},
      {std::string(22, '\x11'), "", "malformed ASN.1 DER value for INTEGER", false},
      {std::string("\x00\x0f", 2), "", "ASN.1 INTEGER not canonically encoded as DER", true},
      {std::string(), "", "ASN.1 INTEGER not canonically encoded as DER", true},
  };
  for (const Case& c : cases) {
    CertificateParts parts;
    parts.serial = tlv(0x02, c.content);
    const std::string bytes = parts.der();
    auto certificate = decode_certificate(bytes);
    if (c.fault.empty()) {
      ASSERT_TRUE(certificate) << der_error_text(certificate.error());
      EXPECT_EQ(serial_text(certificate->tbs_certificate.serial_number), c.serial);
      // The field keeps the raw content octets, so the leading 00 of 00 8F is still there.
      EXPECT_EQ(certificate->tbs_certificate.serial_number, c.content);
      continue;
    }
    ASSERT_FALSE(certificate);
    // The find returns the first occurrence, so the encoded serial must not appear earlier in the
    // certificate; a new row has to keep to that.
    EXPECT_EQ(der_error_text(certificate.error()),
              c.fault + (c.positioned ? at(bytes.find(parts.serial)) : std::string()));
  }
}

TEST(Certificate, NamesInStringForm) {
  struct Case {
    std::string name_der;
    std::string text;
  };
  // In DER order ou1 comes before cn3 because the second octets, their lengths, are 08 and 0A.
  const std::string cn3 = attribute("2.5.4.3", kPrintable, "abc");
  const std::string ou1 = attribute("2.5.4.11", kPrintable, "x");
  // RDNs are printed last to first. A leading space or #, a trailing space and a comma get a
  // backslash, a tab becomes \09, and an inner # or = stays as it is. Where the type has no short
  // name, the value is a BMPString, or the bytes do not fit the string type (* or & in a
  // PrintableString, FF in UTF-8), the text is the dotted identifier and # with the hex of the
  // whole encoded value: 13 03 61 2a 62 for "a*b".
  const Case cases[] = {
      {name({attribute("2.5.4.6", kPrintable, "US"), attribute("2.5.4.10", kPrintable, "Example"),
             attribute("2.5.4.3", kPrintable, "Test")}),
       "CN=Test,O=Example,C=US"},
      // A multi-valued RDN comes out in DER order whatever its input order.
      {seq({set_of({cn3, ou1})}), "OU=x+CN=abc"},
      {name({attribute("2.5.4.3", kUtf8, " #a,b ")}), "CN=\\ #a\\,b\\ "},
      {name({attribute("2.5.4.3", kUtf8, "#x")}), "CN=\\#x"},
      {name({attribute("2.5.4.3", kUtf8, "a\tb=#")}), "CN=a\\09b=#"},
      {name({attribute("2.5.4.3", kUtf8, " ")}), "CN=\\ "},
      {name({attribute("2.5.4.3", kUtf8, "caf\xc3\xa9")}), "CN=caf\xc3\xa9"},
      {name({attribute("2.5.4.3", kPrintable, "a*b")}), "2.5.4.3=#1303612a62"},
      {name({attribute("2.5.4.3", kPrintable, "a&b")}), "2.5.4.3=#1303612662"},
      {name({attribute("2.5.4.3", kUtf8, "\xff")}), "2.5.4.3=#0c01ff"},
      {name({attribute("2.5.4.3", kBmp, std::string("\x00\x41", 2))}), "2.5.4.3=#1e020041"},
      {name({attribute("2.5.4.97", kUtf8, "abc")}), "2.5.4.97=#0c03616263"},
      {name({attribute("1.3.6.1.4.1.311.60.2.1.3", kPrintable, "US")}),
       "1.3.6.1.4.1.311.60.2.1.3=#13025553"},
      {name({attribute("1.2.840.113549.1.9.1", kIa5, "a@b.c")}), "EMAIL=a@b.c"},
      {name({attribute("0.9.2342.19200300.100.1.25", kIa5, "com")}), "DC=com"},
      {name({attribute("2.5.4.5", kPrintable, "42")}), "SERIALNUMBER=42"},
      {seq({}), ""},
  };
  for (const Case& c : cases) {
    CertificateParts parts;
    parts.issuer = c.name_der;
    EXPECT_EQ(name_text(decoded(parts.der()).tbs_certificate.issuer), c.text);
  }
}

TEST(Certificate, Times) {
  struct Case {
    uint8_t tag;
    std::string text;
    int year;  // 0: refused
  };
  // Tag 0x17 is UTCTime, 0x18 GeneralizedTime. Two-digit 49 gives 2049 and 70 gives 1970, while
  // 50, which X.509 reads as 1950, is refused. The other refused rows have 29 February in a common
  // year, a fraction, no Z, a digit in place of Z, and a letter among the digits.
  const Case cases[] = {
      {0x17, "491231235959Z", 2049}, {0x17, "700101000000Z", 1970},
      {0x17, "500101000000Z", 0},    {0x18, "20240229120000Z", 2024},
      {0x18, "20230229120000Z", 0},  {0x18, "20240229120000.5Z", 0},
      {0x18, "20240229120000", 0},   {0x17, "4912312359590", 0},
      {0x17, "49123123595aZ", 0},
  };
  for (const Case& c : cases) {
    CertificateParts parts;
    const std::string time = tlv(c.tag, c.text);
    // Only the first time varies; the second is valid in all rows, so a fault comes from the row's
    // own text.
    parts.validity = seq({time, tlv(0x17, "340101000000Z")});
    const std::string der = parts.der();
    auto certificate = decode_certificate(der);
    if (c.year != 0) {
      ASSERT_TRUE(certificate) << c.text << ": " << der_error_text(certificate.error());
      EXPECT_EQ(certificate->tbs_certificate.not_before.year, c.year);
      continue;
    }
    ASSERT_FALSE(certificate) << c.text;
    std::string expected = std::string("malformed ASN.1 DER value for ") +
                           (c.tag == 0x17 ? "UTCTime" : "GeneralizedTime");
    // A non-digit is the one time fault found without a position.
    if (c.text != "49123123595aZ") expected += at(der.find(time));
    EXPECT_EQ(der_error_text(certificate.error()), expected) << c.text;
  }
  const CertificateTime epoch = decoded(CertificateParts{}.der()).tbs_certificate.not_before;
  EXPECT_EQ(epoch.unix_seconds, 1704067200u);  // 2024-01-01T00:00:00Z

  CertificateParts other;
  other.validity = seq({tlv(0x13, "x"), tlv(0x17, "340101000000Z")});
  const std::string der = other.der();
  // The +2 passes the header of the validity SEQUENCE and lands on the first time. Two time types
  // are allowed there, and the text names just the tag found.
  EXPECT_EQ(fault_of(der), "unexpected ASN.1 DER tag: got PrintableString" + at(der.find(other.validity) + 2));
}

TEST(Certificate, KeysBitStringsExtensionsAndIdentifiers) {
  CertificateParts ec;
  // The parameters are a curve identifier here, not the NULL used with the keys below.
  ec.key = seq({seq({oid("1.2.840.10045.2.1"), oid("1.2.840.10045.3.1.7")}), tlv(0x03, std::string("\x00\x04\x01", 3))});
  EXPECT_EQ(oid_text(decoded(ec.der()).tbs_certificate.subject_public_key_info.algorithm.algorithm),
            "1.2.840.10045.2.1");

  CertificateParts unaligned;
  // The first content octet of a BIT STRING counts the unused bits of the last one, from 0 to 7:
  // 01 is read as 1, and the 08 below is refused.
  unaligned.key = seq({seq({oid("1.2.840.113549.1.1.1"), tlv(0x05, "")}), tlv(0x03, std::string("\x01\x80", 2))});
  EXPECT_EQ(decoded(unaligned.der()).tbs_certificate.subject_public_key_info.subject_public_key.unused_bits, 1);
  CertificateParts eight;
  eight.key = seq({seq({oid("1.2.840.113549.1.1.1"), tlv(0x05, "")}), tlv(0x03, std::string("\x08\x80", 2))});
  EXPECT_TRUE(fault_of(eight.der()).starts_with("malformed ASN.1 DER value for BIT STRING at DER byte "));
  CertificateParts empty_bits;
  empty_bits.key = seq({seq({oid("1.2.840.113549.1.1.1"), tlv(0x05, "")}), tlv(0x03, "")});
  // With no content the count octet itself is absent, which gives a different fault, without an
  // offset.
  EXPECT_EQ(fault_of(empty_bits.der()), "integer overflow");

  // An empty critical argument adds no bytes, so the flag is left out and decodes as false.
  auto extension = [](std::string id, std::string critical) {
    return seq({std::move(id), std::move(critical), tlv(0x04, "v")});
  };
  CertificateParts flags;
  // An explicit false (00) is accepted next to an explicit true (ff) and an omitted flag. The
  // single flag 01 further down is refused, since DER writes true as ff alone.
  flags.extensions = extensions({extension(oid("2.5.29.19"), tlv(0x01, std::string(1, '\x00'))),
                                 extension(oid("2.5.29.15"), tlv(0x01, std::string(1, '\xff'))),
                                 extension(oid("2.5.29.14"), "")});
  const auto list = decoded(flags.der()).tbs_certificate.extensions;
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_FALSE((*list)[0].critical);
  EXPECT_TRUE((*list)[1].critical);
  EXPECT_FALSE((*list)[2].critical);
  CertificateParts one;
  one.extensions = extensions({extension(oid("2.5.29.19"), tlv(0x01, std::string(1, '\x01')))});
  EXPECT_TRUE(fault_of(one.der()).starts_with("ASN.1 BOOLEAN not canonically encoded as DER at DER byte "));
  CertificateParts primitive;
  // 0x83 is context tag 3 without the constructed bit; the extensions field wraps a SEQUENCE and
  // so needs 0xA3.
  primitive.extensions = tlv(0x83, "");
  EXPECT_TRUE(fault_of(primitive.der()).starts_with(
      "ASN.1 CONTEXT-SPECIFIC [3] (primitive) not canonically encoded as DER"));

  // Identifiers of 39 content octets read; 40 and a first octet of 0x81 do not.
  const std::string long_arcs = std::string(1, '\x2a') + std::string(38, '\x01');
  // long_arcs is one octet for 1.2 followed by 38 arcs of one octet, 39 in all. The next case
  // appends one more to reach 40.
  CertificateParts id39;
  id39.extensions = extensions({extension(tlv(0x06, long_arcs), "")});
  EXPECT_EQ(decoded(id39.der()).tbs_certificate.extensions->at(0).extn_id, long_arcs);
  CertificateParts id40;
  id40.extensions = extensions({extension(tlv(0x06, long_arcs + "\x01"), "")});
  EXPECT_TRUE(fault_of(id40.der()).starts_with("incorrect length for OBJECT IDENTIFIER at DER byte "));
  CertificateParts id81;
  // The top bit of 0x81 carries the first number over into the next octet, so the two octets
  // together stand for 129, or 2.49.
  id81.extensions = extensions({extension(tlv(0x06, std::string("\x81\x01", 2)), "")});
  EXPECT_TRUE(fault_of(id81.der()).starts_with("malformed OID at DER byte "));

  // Fields left over after the last one of a fixed SEQUENCE are refused.
  CertificateParts extra;
  // The first NULL is the algorithm's parameters; the second is the field left over.
  extra.algorithm = seq({oid("1.2.840.113549.1.1.11"), tlv(0x05, ""), tlv(0x05, "")});
  EXPECT_TRUE(fault_of(extra.der()).starts_with("unexpected ASN.1 DER tag: got NULL at DER byte "));
}

}  // namespace
}  // namespace quarn::opc
