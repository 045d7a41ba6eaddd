/*
 * Turns raw attribute values and character data into their final text, with references resolved
 * and line ends normalised. decode_attribute and decode_text both run decode, which hands each
 * reference to append_reference, which reads numeric ones through char_reference_value. The
 * returned view points into the raw input when nothing had to change, otherwise into the caller's
 * scratch string, so it lasts only while both stay alive and unmodified. Error offsets are the
 * caller's base plus the position within the raw value.
 */
#include "xml/decode.hh"

#include <cctype>

#include "xml/chars.hh"

namespace quarn::xml {

using detail::is;

// Takes the reference without its ampersand and semicolon: "#x41" and "#65" both give 65. A value
// XML forbids, such as "#1", is still returned; check_attribute_value relies on that to tell it
// from a malformed one.
std::optional<uint32_t> char_reference_value(std::string_view name) {
  if (name.size() < 2 || name[0] != '#') return std::nullopt;
  bool hex = name[1] == 'x';
  size_t i = hex ? 2 : 1;
  if (i >= name.size()) return std::nullopt;
  uint32_t v = 0;
  for (; i < name.size(); ++i) {
    char c = name[i];
    uint32_t d;
    if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
    else if (hex && c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
    else return std::nullopt;
    v = v * (hex ? 16 : 10) + d;
    // Testing after each digit keeps v from wrapping on long input: at most 0x10FFFF enters the
    // next step, and sixteen times that plus 15 fits 32 bits.
    if (v > 0x10FFFF) return std::nullopt;
  }
  // Surrogates are not characters and have no UTF-8 form to append.
  if (v >= 0xD800 && v <= 0xDFFF) return std::nullopt;
  return v;
}

namespace {

// "&name;" for messages. Built by appending: GCC 12 warns falsely on the
// operator+ chain at -O3.
std::string reference_text(std::string_view name) {
  std::string s = "&";
  s += lossy_utf8(name);
  s += ';';
  return s;
}

bool ref_char_allowed(uint32_t cp, XmlVersion version) {
  if (version == XmlVersion::k11)
    return (cp >= 0x1 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
  return detail::is_xml_char(cp);
}

// Shared loop of both decoders. `attr` selects attribute normalisation
// (line ends and TAB become spaces) over text normalisation (line ends
// become LF).
std::expected<std::string_view, ReaderError> decode(std::string_view raw, std::string& out,
                                                    XmlVersion version, uint64_t base,
                                                    bool attr) {
  // Most values are ASCII with nothing to decode (no byte stops the scan, so
  // none is above 0x7F and the text is UTF-8): the raw view is the value.
  if (detail::scan_until(raw.data(), raw.data() + raw.size(), detail::kStopDecode) ==
      raw.data() + raw.size())
    return raw;
  if (auto u = check_utf8(raw); !u)
    return std::unexpected(ReaderError{ReaderErrorKind::kInvalidUtf8, base + u.error().valid_up_to, {}});
  const char* b = raw.data();
  const char* end = b + raw.size();
  const uint16_t stop = detail::kStopDecode;
  const char* p = detail::scan_until(b, end, stop);
  // Bytes >= 0x80 stop the scan only for XML 1.1 line ends; skip the rest.
  auto plain_until = [&](const char* q) {
    for (;;) {
      q = detail::scan_until(q, end, stop);
      if (q == end) return q;
      unsigned char c = static_cast<unsigned char>(*q);
      if (c < 0x80) return q;
      // Lengths are tested before the later bytes are read. Stepping one byte at a time is sound
      // because no UTF-8 continuation byte equals 0xC2 or 0xE2.
      if (version == XmlVersion::k11 &&
          ((c == 0xC2 && end - q >= 2 && static_cast<unsigned char>(q[1]) == 0x85) ||
           (c == 0xE2 && end - q >= 3 && static_cast<unsigned char>(q[1]) == 0x80 &&
            static_cast<unsigned char>(q[2]) == 0xA8)))
        return q;
      ++q;
    }
  };
  p = plain_until(b);
  if (p == end) return raw;  // nothing to change: the raw view is the value
  // In text a TAB is kept as is.
  out.clear();
  // One reservation suffices, as no reference decodes to more bytes than it occupies. raw must not
  // point into out, which is already cleared here.
  out.reserve(raw.size());
  const char* run = b;
  while (p < end) {
    out.append(run, static_cast<size_t>(p - run));
    unsigned char c = static_cast<unsigned char>(*p);
    const char line_end = attr ? ' ' : '\n';
    if (c == '&') {
      const char* semi = p + 1;
      while (semi < end && *semi != ';') ++semi;
      if (semi == end)
        return std::unexpected(ReaderError{ReaderErrorKind::kUnclosedReference,
                                           base + static_cast<uint64_t>(p - b), {}});
      std::string_view name(p + 1, static_cast<size_t>(semi - p - 1));
      // The replacement is never scanned again: "&amp;lt;" yields "&lt;", and "&#10;" in an
      // attribute stays a line feed where a literal one becomes a space.
      if (auto r = append_reference(name, out, version, base + static_cast<uint64_t>(p - b)); !r)
        return std::unexpected(r.error());
      p = semi + 1;
    } else if (c == '\t') {
      out += attr ? ' ' : '\t';
      ++p;
    } else if (c == '\n') {
      out += line_end;
      ++p;
    } else if (c == '\r') {
      out += line_end;
      ++p;
      // A pair counts as one line end, so "a\r\nb" becomes "a b" in an attribute.
      if (p < end && *p == '\n') {
        ++p;
      } else if (version == XmlVersion::k11 && end - p >= 2 &&
                 static_cast<unsigned char>(p[0]) == 0xC2 &&
                 static_cast<unsigned char>(p[1]) == 0x85) {
        p += 2;
      }
    } else if (c == 0xC2) {  // NEL, only met under XML 1.1
      // plain_until stops here only once it has seen the whole sequence, so the fixed step cannot
      // pass end.
      out += line_end;
      p += 2;
    } else {                 // LINE SEPARATOR, only met under XML 1.1
      out += line_end;
      p += 3;
    }
    run = p;
    p = plain_until(p);
  }
  out.append(run, static_cast<size_t>(end - run));
  return std::string_view(out);
}

}  // namespace

// On failure out is left as it was; offset serves only the error.
std::expected<void, ReaderError> append_reference(std::string_view name, std::string& out,
                                                  XmlVersion version, uint64_t offset) {
  if (!name.empty() && name[0] == '#') {
    auto cp = char_reference_value(name);
    if (!cp) {
      // Separates bad syntax from a bad value: "#x" and "#xZZ" are malformed, while "#xD800" has
      // proper digits but names no character.
      bool digits_ok = name.size() > (name.size() > 1 && name[1] == 'x' ? 2u : 1u);
      for (size_t i = (name.size() > 1 && name[1] == 'x') ? 2 : 1; i < name.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) digits_ok = false;
      return std::unexpected(ReaderError{digits_ok ? ReaderErrorKind::kInvalidCharReference
                                                   : ReaderErrorKind::kMalformedCharReference,
                                         offset, reference_text(name)});
    }
    if (!ref_char_allowed(*cp, version))
      return std::unexpected(ReaderError{ReaderErrorKind::kInvalidCharReference, offset,
                                         reference_text(name)});
    detail::append_utf8(out, *cp);
    return {};
  }
  // Only these five names resolve, case-sensitively; an empty name also ends as kUnknownEntity.
  if (name == "lt") out += '<';
  else if (name == "gt") out += '>';
  else if (name == "amp") out += '&';
  else if (name == "apos") out += '\'';
  else if (name == "quot") out += '"';
  else
    return std::unexpected(
        ReaderError{ReaderErrorKind::kUnknownEntity, offset, reference_text(name)});
  return {};
}

std::expected<std::string_view, ReaderError> decode_attribute(std::string_view raw,
                                                              std::string& scratch,
                                                              XmlVersion version, uint64_t base) {
  return decode(raw, scratch, version, base, true);
}

std::expected<std::string_view, ReaderError> decode_text(std::string_view raw, std::string& scratch,
                                                         XmlVersion version, uint64_t base) {
  return decode(raw, scratch, version, base, false);
}

}  // namespace quarn::xml
