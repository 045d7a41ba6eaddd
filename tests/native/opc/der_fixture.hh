// DER built by hand for certificate tests: elements, object identifiers,
// names, and a certificate whose every field can be swapped for a faulty
// one. Nothing here is signed; decoding does not check signatures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn::opc::testing {

// One element with the minimal definite length.
inline std::string tlv(uint8_t tag, std::string_view content) {
  std::string out(1, char(tag));
  const size_t n = content.size();
  if (n < 0x80) {
    out += char(n);
  } else {
    std::string length;
    for (size_t v = n; v > 0; v >>= 8) length.insert(length.begin(), char(v & 0xFF));
    out += char(0x80 | length.size());
    out += length;
  }
  out += content;
  return out;
}

inline std::string seq(const std::vector<std::string>& parts) {
  std::string content;
  for (const std::string& p : parts) content += p;
  return tlv(0x30, content);
}

inline std::string set_of(const std::vector<std::string>& parts) {
  std::string content;
  for (const std::string& p : parts) content += p;
  return tlv(0x31, content);
}

// The content octets of a dotted object identifier.
inline std::string oid_bytes(std::string_view dotted) {
  std::vector<uint64_t> arcs;
  uint64_t v = 0;
  for (char c : dotted) {
    if (c == '.') {
      arcs.push_back(v);
      v = 0;
    } else {
      v = v * 10 + uint64_t(c - '0');
    }
  }
  arcs.push_back(v);
  std::string out(1, char(arcs[0] * 40 + arcs[1]));
  for (size_t i = 2; i < arcs.size(); ++i) {
    std::string arc(1, char(arcs[i] & 0x7F));
    for (uint64_t rest = arcs[i] >> 7; rest > 0; rest >>= 7) arc.insert(arc.begin(), char(0x80 | (rest & 0x7F)));
    out += arc;
  }
  return out;
}

inline std::string oid(std::string_view dotted) { return tlv(0x06, oid_bytes(dotted)); }

// One attribute of a relative distinguished name.
inline std::string attribute(std::string_view type, uint8_t tag, std::string_view value) {
  return seq({oid(type), tlv(tag, value)});
}

// A name of single-attribute RDNs, in encoded order.
inline std::string name(const std::vector<std::string>& attributes) {
  std::vector<std::string> rdns;
  for (const std::string& a : attributes) rdns.push_back(set_of({a}));
  return seq(rdns);
}

inline constexpr uint8_t kUtf8 = 0x0C;
inline constexpr uint8_t kPrintable = 0x13;
inline constexpr uint8_t kIa5 = 0x16;
inline constexpr uint8_t kBmp = 0x1E;

// A certificate assembled from replaceable fields.
struct CertificateParts {
  std::string version = tlv(0xA0, tlv(0x02, std::string(1, '\x02')));
  std::string serial = tlv(0x02, std::string(1, '\x01'));
  std::string algorithm = seq({oid("1.2.840.113549.1.1.11"), tlv(0x05, "")});
  std::string issuer = name({attribute("2.5.4.3", kUtf8, "Issuer")});
  std::string validity = seq({tlv(0x17, "240101000000Z"), tlv(0x17, "340101000000Z")});
  std::string subject = name({attribute("2.5.4.3", kUtf8, "Subject")});
  std::string key = seq({seq({oid("1.2.840.113549.1.1.1"), tlv(0x05, "")}),
                         tlv(0x03, std::string("\x00\x30\x06\x02\x01\x05\x02\x01\x03", 9))});
  std::string unique_ids;  // [1] and [2] elements, when any
  std::string extensions;  // the whole [3] element, when any

  [[nodiscard]] std::string tbs() const {
    return seq({version, serial, algorithm, issuer, validity, subject, key, unique_ids, extensions});
  }
  [[nodiscard]] std::string der() const {
    return seq({tbs(), algorithm, tlv(0x03, std::string("\x00\x01\x02", 3))});
  }
};

// The [3] element holding the given extensions.
inline std::string extensions(const std::vector<std::string>& list) {
  return tlv(0xA3, seq(list));
}

}  // namespace quarn::opc::testing
