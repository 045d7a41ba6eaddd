/*
 * Reads DER elements one after another from a window of the input and decodes a few value types,
 * reporting each fault as a DerError. read_any does the main work: read_tag classifies the
 * identifier octets, then the length is checked against the window and the position moves past the
 * whole element. read, peek_tag and finish build on these two, while nested readers keep the same
 * input, so offsets stay absolute. The decoders and oid_text work on content octets that have
 * already been cut out.
 */
#include "opc/der_reader.hh"

#include <array>

namespace quarn::opc {
namespace {

// The universal tag octets the reader accepts, each in its DER form.
constexpr std::array<std::pair<uint8_t, std::string_view>, 22> kUniversalNames{{
    {0x01, "BOOLEAN"},
    {0x02, "INTEGER"},
    {0x03, "BIT STRING"},
    {0x04, "OCTET STRING"},
    {0x05, "NULL"},
    {0x06, "OBJECT IDENTIFIER"},
    {0x09, "REAL"},
    {0x0A, "ENUMERATED"},
    {0x0C, "UTF8String"},
    {0x0D, "RELATIVE OID"},
    {0x30, "SEQUENCE"},
    {0x31, "SET"},
    {0x12, "NumericString"},
    {0x13, "PrintableString"},
    {0x14, "TeletexString"},
    {0x15, "VideotexString"},
    {0x16, "IA5String"},
    {0x17, "UTCTime"},
    {0x18, "GeneralizedTime"},
    {0x1A, "VisibleString"},
    {0x1B, "GeneralString"},
    {0x1E, "BMPString"},
}};

// Rebuilds the identifier octet: constructed 0x10 gives 0x30, SEQUENCE. Numbers from 0x1F up do
// not fit the five bits, so the caller rules them out first.
uint8_t universal_octet(const DerTag& tag) {
  return uint8_t((tag.constructed ? 0x20 : 0) | (tag.number & 0x1F));
}

// The lookup uses the whole octet, constructed bit included, so 0x24, a constructed OCTET STRING,
// is not found. read_tag refuses universal tags that give an empty name here, so a new table row
// also makes that type readable.
std::string_view universal_name(uint8_t octet) {
  for (const auto& [known, name] : kUniversalNames) {
    if (known == octet) return name;
  }
  return {};
}

}  // namespace

std::string der_tag_name(const DerTag& tag) {
  if (tag.cls == DerClass::kUniversal) {
    std::string_view name = tag.number < 0x1F ? universal_name(universal_octet(tag)) : "";
    if (!name.empty()) return std::string(name);
    return "UNIVERSAL [" + std::to_string(tag.number) + "]";
  }
  const char* cls = tag.cls == DerClass::kApplication ? "APPLICATION"
                    : tag.cls == DerClass::kContext   ? "CONTEXT-SPECIFIC"
                                                      : "PRIVATE";
  return std::string(cls) + " [" + std::to_string(tag.number) + "] (" +
         (tag.constructed ? "constructed" : "primitive") + ")";
}

std::string der_error_text(const DerError& e) {
  std::string text;
  switch (e.kind) {
    case DerFault::kIncomplete:
      text = "ASN.1 DER message is incomplete: expected " + std::to_string(e.first) +
             ", actual " + std::to_string(e.second);
      break;
    case DerFault::kIndefiniteLength: text = "indefinite length disallowed/malformed"; break;
    case DerFault::kLength: text = "incorrect length for " + der_tag_name(e.tag); break;
    case DerFault::kNonCanonical:
      text = "ASN.1 " + der_tag_name(e.tag) + " not canonically encoded as DER";
      break;
    case DerFault::kObjectIdentifier: text = "malformed OID"; break;
    case DerFault::kOverflow: text = "integer overflow"; break;
    case DerFault::kTagNumber: text = "invalid tag number"; break;
    case DerFault::kUnexpectedTag:
      text = e.expected ? "unexpected ASN.1 DER tag: expected " + der_tag_name(*e.expected) +
                              ", got " + der_tag_name(e.tag)
                        : "unexpected ASN.1 DER tag: got " + der_tag_name(e.tag);
      break;
    case DerFault::kUnsupportedTag: {
      static constexpr char kHex[] = "0123456789abcdef";
      text = "unknown/unsupported ASN.1 DER tag: 0x";
      text += kHex[(e.first >> 4) & 15];
      text += kHex[e.first & 15];
      break;
    }
    case DerFault::kTrailingData:
      text = "trailing data at end of DER message: decoded " + std::to_string(e.first) +
             " bytes, " + std::to_string(e.second) + " bytes remaining";
      break;
    case DerFault::kValue: text = "malformed ASN.1 DER value for " + der_tag_name(e.tag); break;
  }
  if (e.offset) text += " at DER byte " + std::to_string(*e.offset);
  return text;
}

DerError DerReader::fault_at(DerFault kind, DerTag tag, std::optional<uint32_t> at) {
  DerError e;
  e.kind = kind;
  e.tag = tag;
  e.offset = at;
  return e;
}

DerError DerReader::fault(DerFault kind, DerTag tag) const { return fault_at(kind, tag, pos_); }

// Running past the end of what is readable here: the innermost element's
// end, or the input's.
DerError DerReader::incomplete() const {
  DerError e = fault_at(DerFault::kIncomplete, {}, end_);
  // Widened before adding, so an end of 0xFFFFFFFF does not wrap. The count is one byte more than
  // there is, not the element's full size: an end of 10 reports expected 11, actual 10.
  e.first = uint64_t(end_) + 1;
  e.second = end_;
  return e;
}

DerResult<DerReader::TagRead> DerReader::read_tag(uint32_t at) const {
  if (at >= end_) return std::unexpected(incomplete());
  const uint8_t octet = uint8_t(input_[at]);
  DerTag tag{DerClass(octet >> 6), (octet & 0x20) != 0, uint32_t(octet & 0x1F)};
  uint32_t next = at + 1;
  if (tag.cls == DerClass::kUniversal) {
    if (tag.number == 0x1F) return std::unexpected(fault_at(DerFault::kTagNumber, tag, at));
    if (universal_name(octet).empty()) {
      DerError e = fault_at(DerFault::kUnsupportedTag, tag, at);
      e.first = octet;
      return std::unexpected(e);
    }
    return TagRead{tag, next};
  }
  if (tag.number != 0x1F) return TagRead{tag, next};
  // High tag numbers: base 128, most significant first, minimal, 32 bits,
  // and only for numbers the short form cannot hold.
  uint64_t number = 0;
  for (bool first = true;; first = false) {
    if (next >= end_) return std::unexpected(incomplete());
    const uint8_t b = uint8_t(input_[next++]);
    if (first && b == 0x80) return std::unexpected(fault_at(DerFault::kTagNumber, tag, at));
    number = (number << 7) | (b & 0x7F);
    // Tested each round, so the number is below 2^32 before the next shift and cannot overflow 64
    // bits. The octets 0x81 0x00 give 1, then 128.
    if (number > 0xFFFFFFFFull) return std::unexpected(fault_at(DerFault::kTagNumber, tag, at));
    if ((b & 0x80) == 0) break;
  }
  // 0xBF 0x1E spells 30, which fits the short form, so it is refused; 31 is the first number
  // allowed here.
  if (number < 0x1F) return std::unexpected(fault_at(DerFault::kTagNumber, tag, at));
  tag.number = uint32_t(number);
  return TagRead{tag, next};
}

DerResult<DerTag> DerReader::peek_tag() const {
  auto read = read_tag(pos_);
  if (!read) return std::unexpected(read.error());
  return read->tag;
}

// pos_ moves only once the whole element has been accepted, so after a fault the reader still
// stands at the element's first octet, and fault() reports that offset.
DerResult<DerElement> DerReader::read_any() {
  auto read = read_tag(pos_);
  if (!read) return std::unexpected(read.error());
  const DerTag tag = read->tag;
  uint32_t p = read->next;
  if (p >= end_) return std::unexpected(incomplete());
  const uint8_t first = uint8_t(input_[p++]);
  uint64_t length = first;
  if (first == 0x80) return std::unexpected(fault(DerFault::kIndefiniteLength, tag));
  if (first > 0x80) {
    const unsigned count = first & 0x7F;
    if (count > 4) return std::unexpected(fault(DerFault::kLength, tag));
    if (end_ - p < count) return std::unexpected(incomplete());
    // The fewest octets: no leading zero, and the long form only from 128.
    if (uint8_t(input_[p]) == 0) return std::unexpected(fault(DerFault::kLength, tag));
    length = 0;
    for (unsigned i = 0; i < count; ++i) length = (length << 8) | uint8_t(input_[p++]);
    // 0x81 0x7F would say 127, which one octet can hold; 0x82 0x01 0x00 gives 256 and passes.
    if (length < 0x80) return std::unexpected(fault(DerFault::kLength, tag));
  }
  // Once this passes, p + length is at most end_ and the narrowing below loses nothing.
  if (length > end_ - p) return std::unexpected(incomplete());
  DerElement element;
  element.tag = tag;
  element.start = pos_;
  element.content = p;
  element.end = uint32_t(p + length);
  // Both views point into the input, which must outlive the element. For 30 03 02 01 05 at offset
  // 0, content is 2, end is 5 and value is the last three octets.
  element.value = input_.substr(element.content, size_t(length));
  element.encoding = input_.substr(element.start, element.end - element.start);
  pos_ = element.end;
  return element;
}

DerResult<DerElement> DerReader::read(const DerTag& tag) {
  auto element = read_any();
  if (!element) return element;
  // read_any has already moved past the element, so after a mismatch the caller cannot retry with
  // another tag; use peek_tag to choose between alternatives.
  if (element->tag != tag) {
    DerError e = fault_at(DerFault::kUnexpectedTag, element->tag, std::nullopt);
    e.expected = tag;
    return std::unexpected(e);
  }
  return element;
}

DerResult<void> DerReader::finish() const {
  if (at_end()) return {};
  auto tag = peek_tag();
  if (!tag) return std::unexpected(tag.error());
  return std::unexpected(fault(DerFault::kUnexpectedTag, *tag));
}

DerResult<bool> decode_der_boolean(const DerElement& element) {
  if (element.value.size() != 1) {
    return std::unexpected(DerReader::fault_at(DerFault::kLength, element.tag, element.start));
  }
  const uint8_t b = uint8_t(element.value[0]);
  // BER takes any nonzero octet as true; DER only 0xFF, so 0x01 is refused.
  if (b != 0x00 && b != 0xFF) {
    return std::unexpected(DerReader::fault_at(DerFault::kNonCanonical, element.tag, element.start));
  }
  return b == 0xFF;
}

DerResult<DerBitString> decode_der_bit_string(const DerElement& element) {
  if (element.value.empty()) {
    return std::unexpected(DerReader::fault_at(DerFault::kOverflow, element.tag, std::nullopt));
  }
  const uint8_t unused = uint8_t(element.value[0]);
  // The first octet counts the unused low bits of the last one: 04 F0 carries four bits. With no
  // octet after it, only 0 makes sense.
  if (unused > 7 || (unused != 0 && element.value.size() == 1)) {
    return std::unexpected(DerReader::fault_at(DerFault::kValue, element.tag, element.start));
  }
  return DerBitString{unused, std::string(element.value.substr(1))};
}

DerResult<std::string> decode_der_object_identifier(const DerElement& element) {
  const std::string_view v = element.value;
  if (v.size() >= 40) {
    return std::unexpected(DerReader::fault_at(DerFault::kLength, element.tag, element.start));
  }
  auto malformed = [&] {
    return std::unexpected(
        DerReader::fault_at(DerFault::kObjectIdentifier, element.tag, element.start));
  };
  // The first two arcs share one octet: 0.0 to 2.39.
  if (v.empty() || uint8_t(v[0]) >= 120) return malformed();
  uint64_t arc = 0;
  // True at the first octet of an arc, where 0x80 would be a leading zero group.
  bool fresh = true;
  for (size_t i = 1; i < v.size(); ++i) {
    const uint8_t b = uint8_t(v[i]);
    if (fresh && b == 0x80) return malformed();
    arc = (arc << 7) | (b & 0x7F);
    if (arc > 0xFFFFFFFFull) return malformed();
    fresh = (b & 0x80) == 0;
    if (fresh) arc = 0;
  }
  // The last octet still had its continuation bit set, so an arc is cut off.
  if (!fresh) return malformed();
  return std::string(v);
}

bool der_integer_is_minimal(std::string_view v) {
  if (v.empty()) return false;
  if (v.size() == 1) return true;
  const uint8_t a = uint8_t(v[0]);
  const uint8_t b = uint8_t(v[1]);
  // 00 7F is refused because 7F alone is 127, but 00 80 is kept since 80 alone is -128. Likewise
  // FF 80 is redundant and FF 7F is not.
  return !(a == 0x00 && b < 0x80) && !(a == 0xFF && b >= 0x80);
}

std::string oid_text(std::string_view encoded) {
  if (encoded.empty()) return {};
  const uint8_t first = uint8_t(encoded[0]);
  // Relies on a first octet below 120, as the decoder ensures: 0x2A is 42, giving 1.2.
  std::string text = std::to_string(first / 40) + "." + std::to_string(first % 40);
  uint64_t arc = 0;
  for (size_t i = 1; i < encoded.size(); ++i) {
    const uint8_t b = uint8_t(encoded[i]);
    // Seven bits per octet, high group first: 86 48 gives 6, then 6 * 128 + 72 = 840.
    arc = (arc << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) {
      text += '.';
      text += std::to_string(arc);
      arc = 0;
    }
  }
  return text;
}

}  // namespace quarn::opc
