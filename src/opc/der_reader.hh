// A strict reader of ASN.1 DER, enough for X.509 certificates and RSA
// public keys: tags, definite minimal lengths, nested elements read within
// their declared length, and the faults with the texts users see.
//
// Offsets count from the first byte of the whole input, also inside nested
// elements; inputs are below 4 GiB (callers check), so every offset fits.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::opc {

enum class DerClass : uint8_t { kUniversal = 0, kApplication = 1, kContext = 2, kPrivate = 3 };

struct DerTag {
  DerClass cls = DerClass::kUniversal;
  bool constructed = false;
  uint32_t number = 0;

  bool operator==(const DerTag&) const = default;
};

// The universal tags the reader knows, in the one form DER uses for each.
namespace der_tag {
inline constexpr DerTag kBoolean{DerClass::kUniversal, false, 0x01};
inline constexpr DerTag kInteger{DerClass::kUniversal, false, 0x02};
inline constexpr DerTag kBitString{DerClass::kUniversal, false, 0x03};
inline constexpr DerTag kOctetString{DerClass::kUniversal, false, 0x04};
inline constexpr DerTag kNull{DerClass::kUniversal, false, 0x05};
inline constexpr DerTag kObjectIdentifier{DerClass::kUniversal, false, 0x06};
inline constexpr DerTag kUtf8String{DerClass::kUniversal, false, 0x0C};
inline constexpr DerTag kPrintableString{DerClass::kUniversal, false, 0x13};
inline constexpr DerTag kTeletexString{DerClass::kUniversal, false, 0x14};
inline constexpr DerTag kIa5String{DerClass::kUniversal, false, 0x16};
inline constexpr DerTag kUtcTime{DerClass::kUniversal, false, 0x17};
inline constexpr DerTag kGeneralizedTime{DerClass::kUniversal, false, 0x18};
inline constexpr DerTag kBmpString{DerClass::kUniversal, false, 0x1E};
inline constexpr DerTag kSequence{DerClass::kUniversal, true, 0x10};
inline constexpr DerTag kSet{DerClass::kUniversal, true, 0x11};
[[nodiscard]] constexpr DerTag context(uint32_t number, bool constructed) {
  return {DerClass::kContext, constructed, number};
}
}  // namespace der_tag

// "INTEGER", "SEQUENCE", "CONTEXT-SPECIFIC [0] (constructed)" and so on.
[[nodiscard]] std::string der_tag_name(const DerTag& tag);

enum class DerFault : uint8_t {
  kIncomplete,        // expected, actual
  kIndefiniteLength,
  kLength,            // tag
  kNonCanonical,      // tag
  kObjectIdentifier,  // malformed OID
  kOverflow,
  kTagNumber,
  kUnexpectedTag,     // expected (optional), tag
  kUnsupportedTag,    // octet
  kTrailingData,      // decoded, remaining
  kValue,             // tag
};

struct DerError {
  DerFault kind = DerFault::kValue;
  DerTag tag{};                     // the tag found or concerned
  std::optional<DerTag> expected;   // kUnexpectedTag: the tag required
  uint64_t first = 0;               // kIncomplete: expected; kTrailingData: decoded; kUnsupportedTag: octet
  uint64_t second = 0;              // kIncomplete: actual; kTrailingData: remaining
  std::optional<uint32_t> offset;   // where the reader stood, when known

  bool operator==(const DerError&) const = default;
};

// The fault's text, then " at DER byte {}" when the offset is known.
[[nodiscard]] std::string der_error_text(const DerError& error);

template <class T>
using DerResult = std::expected<T, DerError>;

// One element: its tag and where its header, content and end lie.
struct DerElement {
  DerTag tag;
  uint32_t start = 0;    // first octet of the tag
  uint32_t content = 0;  // first content octet
  uint32_t end = 0;      // one past the last content octet
  std::string_view value;       // the content octets
  std::string_view encoding;    // tag, length and content octets
};

// Reads the elements between two offsets of an input, one after the other.
class DerReader {
 public:
  DerReader(std::string_view input, uint32_t begin, uint32_t end)
      : input_(input), pos_(begin), end_(end) {}
  // The whole input (below 4 GiB).
  explicit DerReader(std::string_view input)
      : DerReader(input, 0, uint32_t(input.size())) {}
  // The content of an element read from this reader's input.
  [[nodiscard]] DerReader nested(const DerElement& element) const {
    return DerReader(input_, element.content, element.end);
  }

  [[nodiscard]] bool at_end() const { return pos_ >= end_; }
  [[nodiscard]] uint32_t position() const { return pos_; }

  // The next tag without moving.
  [[nodiscard]] DerResult<DerTag> peek_tag() const;
  // The next element of any tag.
  [[nodiscard]] DerResult<DerElement> read_any();
  // The next element, which must carry `tag` (else an unexpected tag with
  // no offset).
  [[nodiscard]] DerResult<DerElement> read(const DerTag& tag);
  // Succeeds at the end; otherwise names what follows as an unexpected tag.
  [[nodiscard]] DerResult<void> finish() const;

  // Faults at the reader's position or at a given one.
  [[nodiscard]] DerError fault(DerFault kind, DerTag tag = {}) const;
  [[nodiscard]] static DerError fault_at(DerFault kind, DerTag tag, std::optional<uint32_t> at);

 private:
  struct TagRead {
    DerTag tag;
    uint32_t next;  // offset after the tag octets
  };
  [[nodiscard]] DerResult<TagRead> read_tag(uint32_t at) const;
  [[nodiscard]] DerError incomplete() const;

  std::string_view input_;
  uint32_t pos_;
  uint32_t end_;
};

// Value decoders over an element's content octets, with the DER rules.
[[nodiscard]] DerResult<bool> decode_der_boolean(const DerElement& element);
struct DerBitString {
  uint8_t unused_bits = 0;
  std::string bytes;
  bool operator==(const DerBitString&) const = default;
};
[[nodiscard]] DerResult<DerBitString> decode_der_bit_string(const DerElement& element);
// An OBJECT IDENTIFIER's content octets, checked.
[[nodiscard]] DerResult<std::string> decode_der_object_identifier(const DerElement& element);
// Whether INTEGER content octets are minimal: not empty, no redundant
// leading 0x00 or 0xFF.
[[nodiscard]] bool der_integer_is_minimal(std::string_view value);

// The dotted decimal text of checked OBJECT IDENTIFIER content octets.
[[nodiscard]] std::string oid_text(std::string_view encoded);

}  // namespace quarn::opc
