/*
 * Prints and builds the XML layer's error values, and holds the UTF-8 checks they share. The
 * to_string overload for OxmlError picks the held alternative and puts a prefix before the
 * narrower overload's text; debug_string quotes most of those same texts under the variant's name.
 * Both check_utf8 and lossy_utf8 step through bytes with utf8_seq, so they agree on where a bad
 * sequence starts and how long it is: the first stops there, the second replaces it and goes on.
 */
#include "xml/error.hh"

#include <cstdio>
#include <cstring>

namespace quarn::xml {
namespace {

std::string num(uint64_t v) { return std::to_string(v); }

// There is no default case, so a compiler can warn when a new kind lacks a text. The return after
// the switch serves only values outside the enum.
const char* reader_kind_text(ReaderErrorKind k) {
  switch (k) {
    case ReaderErrorKind::kUnclosedTag: return "unclosed tag";
    case ReaderErrorKind::kTagWithoutName: return "tag without a name";
    case ReaderErrorKind::kUnclosedEndTag: return "unclosed closing tag";
    case ReaderErrorKind::kEndTagMismatch: return "closing tag does not match the open element";
    case ReaderErrorKind::kUnmatchedEndTag: return "closing tag without an open element";
    case ReaderErrorKind::kMalformedMarkup: return "malformed markup after \"<!\"";
    case ReaderErrorKind::kUnclosedComment: return "unclosed comment";
    case ReaderErrorKind::kDoubleHyphenInComment: return "\"--\" inside a comment";
    case ReaderErrorKind::kUnclosedCdata: return "unclosed CDATA section";
    case ReaderErrorKind::kUnclosedDoctype: return "unclosed document type";
    case ReaderErrorKind::kDoctypeWithoutName: return "document type without a name";
    case ReaderErrorKind::kUnclosedPi: return "unclosed processing instruction";
    case ReaderErrorKind::kUnclosedDeclaration: return "unclosed XML declaration";
    case ReaderErrorKind::kDeclarationWithoutVersion: return "XML declaration without a version";
    case ReaderErrorKind::kUnknownVersion: return "unknown XML version";
    case ReaderErrorKind::kMalformedDeclaration: return "malformed XML declaration";
    case ReaderErrorKind::kUnclosedReference: return "unclosed reference";
    case ReaderErrorKind::kMalformedCharReference: return "malformed character reference";
    case ReaderErrorKind::kInvalidCharReference: return "character reference to a character XML cannot carry";
    case ReaderErrorKind::kUnknownEntity: return "unknown entity reference";
    case ReaderErrorKind::kInvalidUtf8: return "invalid UTF-8";
    case ReaderErrorKind::kDepthLimit: return "elements nested too deeply";
    case ReaderErrorKind::kUnsupportedEncoding: return "unsupported encoding";
  }
  return "reader error";
}

void append_quoted(std::string& out, std::string_view s) {
  out += '"';
  // Read as unsigned char so that bytes from 0x80 up do not turn negative and pass the c < 0x20
  // test; UTF-8 sequences are copied through unchanged.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

}  // namespace

std::string debug_quoted(std::string_view text) {
  std::string s;
  append_quoted(s, text);
  return s;
}

std::string to_string(const ReaderError& e) {
  // This kind prints a sentence of its own built around detail and leaves out the position, which
  // says nothing when the whole part is refused.
  if (e.kind == ReaderErrorKind::kUnsupportedEncoding) {
    return "the part is encoded in " + e.detail + ", which is not supported (parts are read as UTF-8)";
  }
  std::string s = reader_kind_text(e.kind);
  s += " at position " + num(e.offset);
  // With detail "a:t" and offset 12, an unclosed tag reads "unclosed tag at position 12: a:t";
  // without detail the colon is dropped too.
  if (!e.detail.empty()) s += ": " + e.detail;
  return s;
}

std::string to_string(const AttrError& e) {
  std::string s = "position " + num(e.position) + ": ";
  switch (e.kind) {
    case AttrErrorKind::kExpectedEq:
      return s + "attribute key must be directly followed by `=` or space";
    case AttrErrorKind::kExpectedValue:
      return s + "`=` must be followed by an attribute value";
    case AttrErrorKind::kUnquotedValue:
      return s + "attribute value must be enclosed in `\"` or `'`";
    case AttrErrorKind::kExpectedQuote:
      return s + "missing closing quote `" + std::string(1, e.quote) + "` in attribute value";
    case AttrErrorKind::kDuplicated:
      return s + "duplicated attribute, previous declaration at position " + num(e.previous);
    case AttrErrorKind::kExpectedSpace:
      return s + "attributes must be separated by white space";
  }
  return s;
}

std::string to_string(const Utf8Error& e) {
  // A zero length means the input ended inside a sequence, so there is no bad byte count to print.
  if (e.error_len == 0) return "incomplete utf-8 byte sequence from index " + num(e.valid_up_to);
  return "invalid utf-8 sequence of " + num(e.error_len) + " bytes from index " + num(e.valid_up_to);
}

std::string to_string(ParseIntError e) {
  switch (e) {
    case ParseIntError::kEmpty: return "cannot parse integer from empty string";
    case ParseIntError::kInvalidDigit: return "invalid digit found in string";
    case ParseIntError::kPosOverflow: return "number too large to fit in target type";
    case ParseIntError::kNegOverflow: return "number too small to fit in target type";
    case ParseIntError::kZero: return "number would be zero for non-zero type";
  }
  return "parse int error";
}

std::string to_string(const IoError& e) {
  if (e.code == 0) return e.message;
  return e.message + " (os error " + num(static_cast<uint64_t>(e.code)) + ")";
}

IoError io_error_from_errno(int code) {
  char buf[256];
  // The GNU strerror_r returns the text, which may not be in buf.
  const char* text = strerror_r(code, buf, sizeof buf);
  // The text is copied into the error's own string here, before buf goes out of scope.
  return IoError{code, text ? text : "unknown error"};
}

std::string to_string(const OxmlError& e) {
  // One overload per alternative of OxmlError::Value: std::visit does not compile if an
  // alternative has no overload that accepts it.
  struct V {
    std::string operator()(const ReaderError& x) { return "XML error: " + to_string(x); }
    std::string operator()(const IoError& x) { return "I/O error: " + to_string(x); }
    std::string operator()(const AttrError& x) { return "XML attribute error: " + to_string(x); }
    std::string operator()(const UnexpectedElement& x) { return "unexpected element: " + x.name; }
    std::string operator()(const MissingElement& x) { return "missing required element: " + x.name; }
    std::string operator()(const InvalidValue& x) { return "invalid value: " + x.message; }
    std::string operator()(const Utf8Error& x) { return "UTF-8 error: " + to_string(x); }
    std::string operator()(ParseIntError x) { return "parse int error: " + to_string(x); }
  };
  return std::visit(V{}, e.value());
}

std::string debug_string(const OxmlError& e, bool alternate) {
  // Indexed by the variant's index() below, so the names must stay in the order of
  // OxmlError::Value's alternatives; a swap there would compile and print the wrong name.
  static constexpr const char* kNames[] = {"Xml", "Io", "XmlAttr", "UnexpectedElement",
                                           "MissingElement", "InvalidValue", "Utf8", "ParseInt"};
  std::string field;
  struct V {
    std::string& f;
    void operator()(const ReaderError& x) { append_quoted(f, to_string(x)); }
    void operator()(const IoError& x) { append_quoted(f, to_string(x)); }
    void operator()(const AttrError& x) { append_quoted(f, to_string(x)); }
    void operator()(const UnexpectedElement& x) { append_quoted(f, x.name); }
    void operator()(const MissingElement& x) { append_quoted(f, x.name); }
    void operator()(const InvalidValue& x) { append_quoted(f, x.message); }
    // This and ParseIntError are written as structures, without quotes. An input cut off after 3
    // valid bytes gives "Utf8Error { valid_up_to: 3, error_len: None }".
    void operator()(const Utf8Error& x) {
      f = "Utf8Error { valid_up_to: " + std::to_string(x.valid_up_to) + ", error_len: " +
          (x.error_len ? "Some(" + std::to_string(x.error_len) + ")" : std::string("None")) + " }";
    }
    void operator()(ParseIntError x) {
      // Indexed by the enum's numeric value, so the order must follow ParseIntError's declaration.
      static constexpr const char* kKinds[] = {"Empty", "InvalidDigit", "PosOverflow",
                                               "NegOverflow", "Zero"};
      f = std::string("ParseIntError { kind: ") + kKinds[static_cast<int>(x)] + " }";
    }
  };
  std::visit(V{field}, e.value());
  std::string s = kNames[e.value().index()];
  if (alternate) return s + "(\n    " + field + ",\n)";
  return s + "(" + field + ")";
}

OxmlError invalid_value_error(std::string_view message) {
  return InvalidValue{std::string(message)};
}
OxmlError missing_attribute_error(std::string_view element, std::string_view attribute) {
  // Both names are copied as given, without the U+FFFD replacement that the two functions below
  // apply.
  return MissingElement{std::string(element) + " requires @" + std::string(attribute)};
}
OxmlError unexpected_element_error(std::string_view qname) {
  return UnexpectedElement{lossy_utf8(qname)};
}
OxmlError missing_element_error(std::string_view qname) {
  return MissingElement{lossy_utf8(qname)};
}

namespace {
// Length of the valid UTF-8 sequence at s[i], or 0 with `bad` set to the
// number of bytes that make the invalid sequence (0: input ended inside it).
size_t utf8_seq(std::string_view s, size_t i, uint8_t& bad) {
  // Reads without a bounds check, so callers must pass i < s.size() and each later index is
  // compared with n first. cont checks the bound itself.
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t n = s.size();
  if (c < 0x80) return 1;
  auto cont = [&](size_t k) { return k < n && (b(k) & 0xC0) == 0x80; };
  // C0 and C1 are left out because they could only start overlong forms of ASCII; they fall
  // through to the end as one bad byte.
  if (c >= 0xC2 && c <= 0xDF) {
    if (i + 1 >= n) { bad = 0; return 0; }
    if (!cont(i + 1)) { bad = 1; return 0; }
    return 2;
  }
  if (c >= 0xE0 && c <= 0xEF) {
    if (i + 1 >= n) { bad = 0; return 0; }
    unsigned char c1 = b(i + 1);
    // The second byte's range is narrower after two lead bytes. After E0 it starts at A0, which
    // rejects overlong forms such as E0 80 80; after ED it stops at 9F, which rejects the
    // surrogates U+D800 to U+DFFF.
    bool ok1 = (c == 0xE0)   ? (c1 >= 0xA0 && c1 <= 0xBF)
               : (c == 0xED) ? (c1 >= 0x80 && c1 <= 0x9F)
                             : (c1 & 0xC0) == 0x80;
    // Only the lead byte counts as bad, so the byte after it is looked at afresh: in E2 41 the "A"
    // survives lossy_utf8.
    if (!ok1) { bad = 1; return 0; }
    if (i + 2 >= n) { bad = 0; return 0; }
    if (!cont(i + 2)) { bad = 2; return 0; }
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (i + 1 >= n) { bad = 0; return 0; }
    unsigned char c1 = b(i + 1);
    // After F0 the second byte starts at 90, as anything lower would be an overlong form of a code
    // point below U+10000. After F4 it stops at 8F, which keeps the value within U+10FFFF.
    bool ok1 = (c == 0xF0)   ? (c1 >= 0x90 && c1 <= 0xBF)
               : (c == 0xF4) ? (c1 >= 0x80 && c1 <= 0x8F)
                             : (c1 & 0xC0) == 0x80;
    if (!ok1) { bad = 1; return 0; }
    if (i + 2 >= n) { bad = 0; return 0; }
    if (!cont(i + 2)) { bad = 2; return 0; }
    if (i + 3 >= n) { bad = 0; return 0; }
    // The three bytes before the wrong one formed a valid beginning, so they are reported together
    // as a single bad sequence.
    if (!cont(i + 3)) { bad = 3; return 0; }
    return 4;
  }
  // Reached by stray continuation bytes 80 to BF, by C0 and C1, and by F5 to FF, none of which can
  // start a sequence.
  bad = 1;
  return 0;
}
}  // namespace

std::expected<void, Utf8Error> check_utf8(std::string_view s) {
  size_t i = 0, n = s.size();
  while (i < n) {
    // ASCII fast path, eight bytes at a time.
    while (i + 8 <= n) {
      uint64_t w;
      // Copied rather than read through a cast pointer, since the address may not be aligned for
      // uint64_t.
      __builtin_memcpy(&w, s.data() + i, 8);
      // The mask picks the top bit of each byte, which is clear in ASCII. The test does not depend
      // on byte order; it only tells that some byte of the eight is not ASCII, and the loop below
      // finds which.
      if (w & 0x8080808080808080ULL) break;
      i += 8;
    }
    // Short texts (most names) and the tail: ASCII a byte at a time.
    while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    if (i >= n) break;
    uint8_t bad = 0;
    size_t len = utf8_seq(s, i, bad);
    // Everything before i has passed, so i is the valid prefix length. "ab" followed by FF gives 2
    // and 1; "ab" followed by E2 82 at the end of input gives 2 and 0.
    if (len == 0) return std::unexpected(Utf8Error{i, bad});
    i += len;
  }
  return {};
}

std::string lossy_utf8(std::string_view s) {
  std::string out;
  // Only a first estimate: a single bad byte grows into the three bytes of U+FFFD, so the result
  // can be longer than the input.
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    uint8_t bad = 0;
    size_t len = utf8_seq(s, i, bad);
    if (len) {
      out.append(s.data() + i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // When bad is 0 the input ended inside a sequence, so one U+FFFD stands for all that
      // remains: "a" followed by E2 82 becomes "a" and a single U+FFFD. Either way i moves forward
      // by at least one byte, which ends the loop.
      i += bad ? bad : s.size() - i;
    }
  }
  return out;
}

std::string backquoted(std::string_view bytes) { return "`" + lossy_utf8(bytes) + "`"; }

}  // namespace quarn::xml
