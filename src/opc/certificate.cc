// Certificate decoding over the DER reader. Every field of the structure is
// read and checked, also those nobody reads afterwards, so that a
// certificate is either sound as a whole or refused.
#include "opc/certificate.hh"

#include <algorithm>

#include "xml/error.hh"

namespace quarn::opc {
namespace {

using der_tag::kBitString;
using der_tag::kBoolean;
using der_tag::kInteger;
using der_tag::kObjectIdentifier;
using der_tag::kOctetString;
using der_tag::kSequence;
using der_tag::kSet;

// DerResult values of different types do not convert into each other, so a fault from a nested
// read is taken out and wrapped again for the caller's result type. The DerError itself passes
// through as it was.
template <class T>
DerResult<T> certificate_fail(DerError e) {
  return std::unexpected(std::move(e));
}

// The octets are copied into strings that DerValue owns, so a kept value does not depend on the
// input buffer. The whole encoding is kept beside the content because ordering and the hex form of
// a name need the tag and length octets too.
DerValue raw_value(const DerElement& element) {
  return DerValue{element.tag, std::string(element.value), std::string(element.encoding)};
}

DerResult<std::string> read_oid(DerReader& r) {
  auto element = r.read(kObjectIdentifier);
  if (!element) return certificate_fail<std::string>(element.error());
  return decode_der_object_identifier(*element);
}

// Absent parameters and an explicit NULL stay distinct: the first leaves the optional empty, the
// second stores a DerValue with the NULL tag. The defaulted equality therefore tells the two
// apart.
DerResult<AlgorithmIdentifier> read_algorithm(DerReader& r) {
  auto sequence = r.read(kSequence);
  if (!sequence) return certificate_fail<AlgorithmIdentifier>(sequence.error());
  DerReader in = r.nested(*sequence);
  AlgorithmIdentifier algorithm;
  auto oid = read_oid(in);
  if (!oid) return certificate_fail<AlgorithmIdentifier>(oid.error());
  algorithm.algorithm = std::move(*oid);
  if (!in.at_end()) {
    auto parameters = in.read_any();
    if (!parameters) return certificate_fail<AlgorithmIdentifier>(parameters.error());
    algorithm.parameters = raw_value(*parameters);
  }
  if (auto done = in.finish(); !done) return certificate_fail<AlgorithmIdentifier>(done.error());
  return algorithm;
}

DerResult<DerBitString> read_bit_string(DerReader& r) {
  auto element = r.read(kBitString);
  if (!element) return certificate_fail<DerBitString>(element.error());
  return decode_der_bit_string(*element);
}

// X.690's SET OF order: by encoding, which for attribute SEQUENCEs comes
// down to length, then the identifier, then the value.
bool der_order_less(const AttributeTypeAndValue& a, const AttributeTypeAndValue& b) {
  // Length octets come right after the shared SEQUENCE tag, so the shorter content sorts first.
  // Comparing the numbers agrees with comparing DER length octets: 127 is 7F and 128 is 81 80.
  if (a.sequence_length != b.sequence_length) return a.sequence_length < b.sequence_length;
  if (a.attribute_type.size() != b.attribute_type.size()) {
    return a.attribute_type.size() < b.attribute_type.size();
  }
  // Comparison of std::string treats chars as unsigned, so octets of 0x80 and above sort after the
  // ASCII range, as an order by encoding needs.
  if (a.attribute_type != b.attribute_type) return a.attribute_type < b.attribute_type;
  const std::string_view ea = a.value.encoding;
  const std::string_view eb = b.value.encoding;
  // Content is the tail of the encoding, so the difference in size is the header's length. This
  // holds only while value and encoding come from the same element, as raw_value makes them.
  const size_t ha = ea.size() - a.value.value.size();  // tag and length octets
  const size_t hb = eb.size() - b.value.value.size();
  // Tag octets, then length, then content.
  const auto ta = ea.substr(0, ha), tb = eb.substr(0, hb);
  if (ta != tb) {
    // With different tags the identifier octets decide, and they lead the header, so comparing
    // whole headers is enough. With equal tags the headers can differ only in length.
    if (a.value.tag != b.value.tag) return ta < tb;
    return a.value.value.size() < b.value.value.size();
  }
  return a.value.value < b.value.value;
}

// Builds a name from three levels: a SEQUENCE of SETs, each holding SEQUENCEs of type and value.
// The relative names keep their encoded order, while attributes inside one SET are sorted. An
// empty outer SEQUENCE gives an empty name.
DerResult<DistinguishedName> read_name(DerReader& r) {
  auto sequence = r.read(kSequence);
  if (!sequence) return certificate_fail<DistinguishedName>(sequence.error());
  DerReader in = r.nested(*sequence);
  DistinguishedName name;
  while (!in.at_end()) {
    auto set = in.read(kSet);
    if (!set) return certificate_fail<DistinguishedName>(set.error());
    DerReader attributes = in.nested(*set);
    RelativeDistinguishedName rdn;
    while (!attributes.at_end()) {
      auto pair = attributes.read(kSequence);
      if (!pair) return certificate_fail<DistinguishedName>(pair.error());
      DerReader fields = attributes.nested(*pair);
      AttributeTypeAndValue attribute;
      auto oid = read_oid(fields);
      if (!oid) return certificate_fail<DistinguishedName>(oid.error());
      attribute.attribute_type = std::move(*oid);
      auto value = fields.read_any();
      if (!value) return certificate_fail<DistinguishedName>(value.error());
      attribute.value = raw_value(*value);
      if (auto done = fields.finish(); !done) return certificate_fail<DistinguishedName>(done.error());
      // Only the content is counted, without the SEQUENCE's own tag and length octets.
      // der_order_less compares this first, so it must be set before the sort.
      attribute.sequence_length = pair->end - pair->content;
      rdn.push_back(std::move(attribute));
    }
    // Sorting makes the order of attributes independent of how the SET listed them, so two names
    // with the same attributes compare equal and name_text prints them alike.
    std::ranges::stable_sort(rdn, der_order_less);
    name.push_back(std::move(rdn));
  }
  return name;
}

// Century years are leap only when divisible by 400: 2000 is, 2100 is not.
constexpr bool is_leap(unsigned year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days from 1970-01-01 to a proleptic Gregorian date.
constexpr int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // January and February count as months of the year before, so a year starts in March and the
  // leap day falls at its end, where it shifts no later month.
  y -= m <= 2;
  // Division truncates toward zero, so a negative year is first moved down by 399 to round toward
  // the earlier era. This keeps yoe within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  // Day of the March-based year, from 0. The integer formula gives the days before each month:
  // April is month 1, and (153 + 2) / 5 is 31, the length of March.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the shifted year is 1969, so era is 4, yoe 369, doy 306 and doe 135080. Then 4
  // * 146097 + 135080 - 719468 is 0, the epoch.
  return era * 146097 + int64_t(doe) - 719468;
}

// Accepts either time type, so it reads any element and checks the tag itself. The position is
// taken before the read because a fault should point at the element's start, not past it.
DerResult<CertificateTime> read_time(DerReader& r) {
  const uint32_t at = r.position();
  auto element = r.read_any();
  if (!element) return certificate_fail<CertificateTime>(element.error());
  const bool generalized = element->tag == der_tag::kGeneralizedTime;
  if (!generalized && element->tag != der_tag::kUtcTime) {
    return certificate_fail<CertificateTime>(DerReader::fault_at(DerFault::kUnexpectedTag, element->tag, at));
  }
  // Faults in form or range carry the element's offset, while a non-digit is reported without one.
  auto bad = [&](bool with_offset) {
    return certificate_fail<CertificateTime>(DerReader::fault_at(
        DerFault::kValue, element->tag, with_offset ? std::optional<uint32_t>(at) : std::nullopt));
  };
  const std::string_view v = element->value;
  const size_t digits = generalized ? 14 : 12;
  // Exactly one form passes per type: YYMMDDHHMMSSZ or YYYYMMDDHHMMSSZ. Fractions, missing seconds
  // and numeric zone offsets all change the length or the last character. The fixed length also
  // keeps the indexing below in bounds.
  if (v.size() != digits + 1 || v.back() != 'Z') return bad(true);
  for (size_t i = 0; i < digits; ++i) {
    if (v[i] < '0' || v[i] > '9') return bad(false);
  }
  auto number = [&](size_t i) { return unsigned(v[i] - '0') * 10 + unsigned(v[i + 1] - '0'); };
  size_t i = 0;
  unsigned year = 0;
  if (generalized) {
    year = number(0) * 100 + number(2);
    i = 4;
  } else {
    const unsigned yy = number(0);
    // The two-digit year pivots at 50: 49 becomes 2049 and 50 becomes 1950. Years 50 to 69
    // therefore fall before 1970 and are refused by the range check.
    year = yy < 50 ? 2000 + yy : 1900 + yy;
    i = 2;
  }
  CertificateTime time;
  time.generalized = generalized;
  const unsigned month = number(i), day = number(i + 2), hour = number(i + 4),
                 minute = number(i + 6), second = number(i + 8);
  static constexpr unsigned kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes kMonthDays, and short-circuit evaluation makes that
  // order matter. February gains a day in leap years, and a leap second of 60 is refused.
  if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > kMonthDays[month - 1] + (month == 2 && is_leap(year) ? 1 : 0) || hour > 23 ||
      minute > 59 || second > 59) {
    return bad(true);
  }
  time.year = uint16_t(year);
  time.month = uint8_t(month);
  time.day = uint8_t(day);
  time.hour = uint8_t(hour);
  time.minute = uint8_t(minute);
  time.second = uint8_t(second);
  // The year check keeps the day count from being negative, so the conversion to unsigned cannot
  // wrap. 240229120000Z gives day 19782, and 19782 * 86400 + 43200 is 1709208000.
  time.unix_seconds = uint64_t(days_from_civil(year, month, day)) * 86400 + hour * 3600 +
                      minute * 60 + second;
  return time;
}

// The version inside its explicit [0]: one octet, or two when the first is
// a zero before an octet of 0x80 or above.
DerResult<uint8_t> read_version(DerReader& r) {
  auto outer = r.read_any();
  if (!outer) return certificate_fail<uint8_t>(outer.error());
  // The caller matched only the tag's class and number, so the constructed bit, which an explicit
  // wrapper needs to hold an INTEGER, is checked here.
  if (!outer->tag.constructed) {
    return certificate_fail<uint8_t>(DerReader::fault_at(DerFault::kNonCanonical, outer->tag, outer->start));
  }
  DerReader in = r.nested(*outer);
  auto integer = in.read(kInteger);
  if (!integer) return certificate_fail<uint8_t>(integer.error());
  const std::string_view v = integer->value;
  auto error = [&](DerFault kind) {
    return certificate_fail<uint8_t>(DerReader::fault_at(kind, kInteger, integer->start));
  };
  unsigned value = 0;
  if (v.empty()) return error(DerFault::kLength);
  if (v.size() >= 3) return error(DerFault::kNonCanonical);
  if (v.size() == 2) {
    if (!der_integer_is_minimal(v)) return error(DerFault::kNonCanonical);
    // A first octet of 0x80 or above means a negative number and is a value fault; any other
    // nonzero one means a number too wide for one octet. 00 80 gets past this as 128 and is then
    // refused by the upper bound.
    if (uint8_t(v[0]) != 0) return error(uint8_t(v[0]) >= 0x80 ? DerFault::kValue : DerFault::kLength);
    value = uint8_t(v[1]);
  } else {
    value = uint8_t(v[0]);
    if (value >= 0x80) return error(DerFault::kValue);  // negative
  }
  if (value > 2) return error(DerFault::kValue);
  if (auto done = in.finish(); !done) return certificate_fail<uint8_t>(done.error());
  return uint8_t(value);
}

// The content octets are kept as encoded, including a leading zero that marks a positive number.
// That zero is why a 20-octet serial can take 21 octets.
DerResult<std::string> read_serial(DerReader& r) {
  auto integer = r.read(kInteger);
  if (!integer) return certificate_fail<std::string>(integer.error());
  if (!der_integer_is_minimal(integer->value)) {
    return certificate_fail<std::string>(DerReader::fault_at(DerFault::kNonCanonical, kInteger, integer->start));
  }
  if (integer->value.size() > 21) {
    return certificate_fail<std::string>(DerReader::fault_at(DerFault::kValue, kInteger, std::nullopt));
  }
  return std::string(integer->value);
}

// Whether the next element of `r` is the context-specific tag `number`.
DerResult<bool> next_is_context(const DerReader& r, uint32_t number) {
  // Running out of input counts as absent, not as a fault, because the optional fields sit at the
  // end of the structure. Nothing is consumed, so the caller can still read the element.
  if (r.at_end()) return false;
  auto tag = r.peek_tag();
  if (!tag) return certificate_fail<bool>(tag.error());
  return tag->cls == DerClass::kContext && tag->number == number;
}

// An implicitly tagged unique identifier: primitive, read as a BIT STRING.
DerResult<DerBitString> read_unique_id(DerReader& r) {
  // Implicit tagging replaces the BIT STRING tag with the context tag, so a read that expects
  // kBitString would not match. The content is still that of a BIT STRING.
  auto element = r.read_any();
  if (!element) return certificate_fail<DerBitString>(element.error());
  if (element->tag.constructed) {
    return certificate_fail<DerBitString>(
        DerReader::fault_at(DerFault::kNonCanonical, element->tag, element->start));
  }
  return decode_der_bit_string(*element);
}

// Unwraps two layers, the explicit context tag and the SEQUENCE inside it, then collects
// extensions in encoded order. An empty list gives a present but empty vector, unlike an absent
// field, which the caller leaves unset.
DerResult<std::vector<CertificateExtension>> read_extensions(DerReader& r) {
  using Result = std::vector<CertificateExtension>;
  auto outer = r.read_any();
  if (!outer) return certificate_fail<Result>(outer.error());
  if (!outer->tag.constructed) {
    return certificate_fail<Result>(DerReader::fault_at(DerFault::kNonCanonical, outer->tag, outer->start));
  }
  DerReader explicit_tag = r.nested(*outer);
  auto list = explicit_tag.read(kSequence);
  if (!list) return certificate_fail<Result>(list.error());
  DerReader in = explicit_tag.nested(*list);
  Result extensions;
  while (!in.at_end()) {
    auto sequence = in.read(kSequence);
    if (!sequence) return certificate_fail<Result>(sequence.error());
    DerReader fields = in.nested(*sequence);
    CertificateExtension extension;
    auto oid = read_oid(fields);
    if (!oid) return certificate_fail<Result>(oid.error());
    extension.extn_id = std::move(*oid);
    if (!fields.at_end()) {
      auto tag = fields.peek_tag();
      if (!tag) return certificate_fail<Result>(tag.error());
      // The critical flag may be left out, in which case the field keeps its default of false.
      // Peeking leaves an OCTET STRING in place for the read that follows.
      if (*tag == kBoolean) {
        auto flag = fields.read_any();
        if (!flag) return certificate_fail<Result>(flag.error());
        auto critical = decode_der_boolean(*flag);
        if (!critical) return certificate_fail<Result>(critical.error());
        extension.critical = *critical;
      }
    }
    auto value = fields.read(kOctetString);
    if (!value) return certificate_fail<Result>(value.error());
    // Only the octets inside the OCTET STRING are kept; the structure they hold, which depends on
    // the extension, is not decoded here.
    extension.extn_value = std::string(value->value);
    if (auto done = fields.finish(); !done) return certificate_fail<Result>(done.error());
    extensions.push_back(std::move(extension));
  }
  // The inner reader needs no such call, since its loop ends only at the end of the list. This one
  // catches anything after the list within the explicit tag.
  if (auto done = explicit_tag.finish(); !done) return certificate_fail<Result>(done.error());
  return extensions;
}

DerResult<TbsCertificate> read_tbs(DerReader& r) {
  auto sequence = r.read(kSequence);
  if (!sequence) return certificate_fail<TbsCertificate>(sequence.error());
  DerReader in = r.nested(*sequence);
  TbsCertificate tbs;
// Returns from read_tbs itself on a fault and otherwise moves the value into target. The do-while
// wrapper makes it a single statement, which the unbraced ifs below rely on.
#define QUARN_TRY(target, expr)                                         \
  do {                                                                  \
    auto value_ = (expr);                                               \
    if (!value_) return certificate_fail<TbsCertificate>(std::move(value_.error())); \
    target = std::move(*value_);                                        \
  } while (false)
  bool present = false;
  QUARN_TRY(present, next_is_context(in, 0));
  // Without the [0] element the version keeps its default of 0, which means version 1.
  if (present) QUARN_TRY(tbs.version, read_version(in));
  QUARN_TRY(tbs.serial_number, read_serial(in));
  QUARN_TRY(tbs.signature, read_algorithm(in));
  QUARN_TRY(tbs.issuer, read_name(in));
  auto validity = in.read(kSequence);
  if (!validity) return certificate_fail<TbsCertificate>(validity.error());
  DerReader times = in.nested(*validity);
  QUARN_TRY(tbs.not_before, read_time(times));
  QUARN_TRY(tbs.not_after, read_time(times));
  if (auto done = times.finish(); !done) return certificate_fail<TbsCertificate>(done.error());
  QUARN_TRY(tbs.subject, read_name(in));
  auto key_info = in.read(kSequence);
  if (!key_info) return certificate_fail<TbsCertificate>(key_info.error());
  DerReader key = in.nested(*key_info);
  QUARN_TRY(tbs.subject_public_key_info.algorithm, read_algorithm(key));
  QUARN_TRY(tbs.subject_public_key_info.subject_public_key, read_bit_string(key));
  if (auto done = key.finish(); !done) return certificate_fail<TbsCertificate>(done.error());
  // Tags 1, 2 and 3 are tried in this order and each at most once. A repeated or out-of-order
  // field is thus left unread for the final finish call.
  QUARN_TRY(present, next_is_context(in, 1));
  if (present) QUARN_TRY(tbs.issuer_unique_id, read_unique_id(in));
  QUARN_TRY(present, next_is_context(in, 2));
  if (present) QUARN_TRY(tbs.subject_unique_id, read_unique_id(in));
  QUARN_TRY(present, next_is_context(in, 3));
  if (present) QUARN_TRY(tbs.extensions, read_extensions(in));
#undef QUARN_TRY
  if (auto done = in.finish(); !done) return certificate_fail<TbsCertificate>(done.error());
  return tbs;
}

bool printable_char(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // The string_view is built from a literal and leaves out its terminator, so a NUL character does
  // not match.
  return std::string_view(" '()+,-./:=?").find(char(c)) != std::string_view::npos;
}

// Whether a value's content may be shown as text.
bool value_is_text(const DerValue& value) {
  if (value.tag == der_tag::kUtf8String) return bool(xml::check_utf8(value.value));
  if (value.tag == der_tag::kPrintableString) {
    return std::ranges::all_of(value.value, [](char c) { return printable_char(uint8_t(c)); });
  }
  if (value.tag == der_tag::kTeletexString || value.tag == der_tag::kIa5String) {
    return std::ranges::all_of(value.value, [](char c) { return uint8_t(c) < 0x80; });
  }
  return false;
}

void append_hex(std::string& out, uint8_t b, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  out += digits[b >> 4];
  out += digits[b & 15];
}

// RFC 4514 escaping of one value, character by character (the value is
// valid UTF-8 or ASCII here; multi-byte characters pass unchanged).
void append_escaped(std::string& out, std::string_view value) {
  for (size_t i = 0; i < value.size(); ++i) {
    const uint8_t c = uint8_t(value[i]);
    const bool first = i == 0, last = i + 1 == value.size();
    if ((first && c == '#') || ((first || last) && c == ' ')) {
      out += '\\';
      out += char(c);
    } else if (c == '"' || c == '+' || c == ',' || c == ';' || c == '<' || c == '>' ||
               c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c == 0x7F) {
      // Control characters are written as a backslash and two hex digits, so a line feed becomes
      // \0a.
      out += '\\';
      append_hex(out, c, false);
    } else {
      out += char(c);
    }
  }
}

void append_attribute(std::string& out, const AttributeTypeAndValue& attribute) {
  const std::string dotted = oid_text(attribute.attribute_type);
  const auto label = attribute_type_label(dotted);
  if (label && value_is_text(attribute.value)) {
    out += *label;
    out += '=';
    append_escaped(out, attribute.value.value);
    return;
  }
  out += dotted;
  out += "=#";
  for (char b : attribute.value.encoding) append_hex(out, uint8_t(b), false);
}

}  // namespace

DerResult<Certificate> decode_certificate(std::string_view der) {
  // Positions are held in 32 bits, so a longer input is refused before any reader is built over
  // it.
  if (der.size() > 0xFFFFFFFFull) {
    return certificate_fail<Certificate>(DerReader::fault_at(DerFault::kOverflow, {}, std::nullopt));
  }
  DerReader r(der);
  auto outer = r.read(kSequence);
  if (!outer) return certificate_fail<Certificate>(outer.error());
  DerReader in = r.nested(*outer);
  Certificate certificate;
  // The three parts are read in encoded order from one reader: the signed body, the signature
  // algorithm, the signature. Each read moves that reader on, so the calls cannot be swapped.
  auto tbs = read_tbs(in);
  if (!tbs) return certificate_fail<Certificate>(tbs.error());
  certificate.tbs_certificate = std::move(*tbs);
  auto algorithm = read_algorithm(in);
  if (!algorithm) return certificate_fail<Certificate>(algorithm.error());
  certificate.signature_algorithm = std::move(*algorithm);
  auto signature = read_bit_string(in);
  if (!signature) return certificate_fail<Certificate>(signature.error());
  certificate.signature = std::move(*signature);
  if (auto done = in.finish(); !done) return certificate_fail<Certificate>(done.error());
  // Bytes after the outer SEQUENCE are a fault of their own. If it ends at 1000 in an input of
  // 1003 bytes, first is 1000 and second is 3.
  if (!r.at_end()) {
    DerError e = DerReader::fault_at(DerFault::kTrailingData, {}, r.position());
    e.first = r.position();
    e.second = der.size() - r.position();
    return certificate_fail<Certificate>(e);
  }
  return certificate;
}

std::string name_text(const DistinguishedName& name) {
  std::string out;
  // Testing before decrementing lets the unsigned index run down to 0 without wrapping, and an
  // empty name skips the loop. O=A followed by CN=B in the encoding prints as CN=B,O=A.
  for (size_t i = name.size(); i-- > 0;) {
    if (i + 1 != name.size()) out += ',';
    const RelativeDistinguishedName& rdn = name[i];
    // Attributes within one relative name are not reversed: they print in their sorted order,
    // joined by +.
    for (size_t j = 0; j < rdn.size(); ++j) {
      if (j > 0) out += '+';
      append_attribute(out, rdn[j]);
    }
  }
  return out;
}

// Works on the octets as stored, so a leading zero octet shows: 00 9C prints as 00:9C. Empty input
// gives an empty string.
std::string serial_text(std::string_view serial) {
  std::string out;
  for (size_t i = 0; i < serial.size(); ++i) {
    if (i > 0) out += ':';
    append_hex(out, uint8_t(serial[i]), true);
  }
  return out;
}

}  // namespace quarn::opc
