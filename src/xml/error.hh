// Errors of the XML layer, as values.
//
// Every fallible function of quarn::xml returns std::expected<T, OxmlError>
// (or one of the narrower errors below, which convert into it). Print an error
// with to_string(); upper layers wrap it and print it inside their own
// message, never rewriting its text. Debug form (variant name and field) is
// debug_string(). Errors own their texts, so they outlive the parsed buffer.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace quarn::xml {

// What the tokenizer or the on-demand decoder refused. The kind selects the
// conformance variant a failure maps to, so keep kinds distinct.
enum class ReaderErrorKind : uint8_t {
  kUnclosedTag,
  kTagWithoutName,
  kUnclosedEndTag,
  kEndTagMismatch,
  kUnmatchedEndTag,
  kMalformedMarkup,        // "<!" followed by something we do not know
  kUnclosedComment,
  kDoubleHyphenInComment,
  kUnclosedCdata,
  kUnclosedDoctype,
  kDoctypeWithoutName,
  kUnclosedPi,
  kUnclosedDeclaration,
  kDeclarationWithoutVersion,
  kUnknownVersion,
  kMalformedDeclaration,
  kUnclosedReference,      // "&" that starts no reference
  kMalformedCharReference,
  kInvalidCharReference,   // a reference to a character XML cannot carry
  kUnknownEntity,
  kInvalidUtf8,
  kDepthLimit,
  kUnsupportedEncoding,  // detail: the encoding, "UTF-16 (little-endian)"
};

struct ReaderError {
  ReaderErrorKind kind{};
  uint64_t offset = 0;  // byte offset in the reader's input
  std::string detail;   // optional: names involved (tag names, entity)
};
std::string to_string(const ReaderError& e);

// A malformed or repeated attribute. Positions are byte offsets within the
// start tag, its "<" being position 0.
enum class AttrErrorKind : uint8_t {
  kExpectedEq,       // name not followed by "=" or white space
  kExpectedValue,    // "=" followed by nothing
  kUnquotedValue,
  kExpectedQuote,    // value not closed
  kDuplicated,
  kExpectedSpace,    // two attributes not separated by white space
};

struct AttrError {
  AttrErrorKind kind{};
  uint64_t position = 0;
  uint64_t previous = 0;  // kDuplicated: position of the first declaration
  char quote = '"';       // kExpectedQuote
};
std::string to_string(const AttrError& e);

// A UTF-8 decoding failure: the length of the valid prefix and the length of
// the bad sequence (0 when the input ends inside a sequence).
struct Utf8Error {
  uint64_t valid_up_to = 0;
  uint8_t error_len = 0;
};
std::string to_string(const Utf8Error& e);

enum class ParseIntError : uint8_t { kEmpty, kInvalidDigit, kPosOverflow, kNegOverflow, kZero };
std::string to_string(ParseIntError e);

struct IoError {
  int code = 0;         // errno, or 0 for an error made by the program
  std::string message;  // the system's description
};
std::string to_string(const IoError& e);
// The IoError of an errno value, with the system's description.
IoError io_error_from_errno(int code);

struct UnexpectedElement { std::string name; };
struct MissingElement { std::string name; };
struct InvalidValue { std::string message; };

// The shared read error of every part reader. Variants in fixed order:
// Xml, Io, XmlAttr, UnexpectedElement, MissingElement, InvalidValue, Utf8,
// ParseInt.
class OxmlError {
 public:
  using Value = std::variant<ReaderError, IoError, AttrError, UnexpectedElement,
                             MissingElement, InvalidValue, Utf8Error, ParseIntError>;
  enum class Kind : uint8_t { Xml, Io, XmlAttr, UnexpectedElement, MissingElement,
                              InvalidValue, Utf8, ParseInt };

  OxmlError(ReaderError e) : value_(std::move(e)) {}         // NOLINT: implicit by design
  OxmlError(IoError e) : value_(std::move(e)) {}             // NOLINT
  OxmlError(AttrError e) : value_(e) {}                      // NOLINT
  OxmlError(UnexpectedElement e) : value_(std::move(e)) {}   // NOLINT
  OxmlError(MissingElement e) : value_(std::move(e)) {}      // NOLINT
  OxmlError(InvalidValue e) : value_(std::move(e)) {}        // NOLINT
  OxmlError(Utf8Error e) : value_(e) {}                      // NOLINT
  OxmlError(ParseIntError e) : value_(e) {}                  // NOLINT

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  const Value& value() const { return value_; }
  template <class T> const T* get() const { return std::get_if<T>(&value_); }

  bool operator==(const OxmlError&) const = default;

 private:
  Value value_;
};

inline bool operator==(const ReaderError& a, const ReaderError& b) {
  return a.kind == b.kind && a.offset == b.offset && a.detail == b.detail;
}
inline bool operator==(const IoError& a, const IoError& b) {
  return a.code == b.code && a.message == b.message;
}
inline bool operator==(const AttrError& a, const AttrError& b) {
  return a.kind == b.kind && a.position == b.position && a.previous == b.previous &&
         a.quote == b.quote;
}
inline bool operator==(const Utf8Error& a, const Utf8Error& b) {
  return a.valid_up_to == b.valid_up_to && a.error_len == b.error_len;
}
inline bool operator==(const UnexpectedElement& a, const UnexpectedElement& b) { return a.name == b.name; }
inline bool operator==(const MissingElement& a, const MissingElement& b) { return a.name == b.name; }
inline bool operator==(const InvalidValue& a, const InvalidValue& b) { return a.message == b.message; }

// Printed form: "XML error: ...", "invalid value: ...", and so on.
std::string to_string(const OxmlError& e);
// Diagnostic form: variant name and field, e.g. InvalidValue("x"); with
// `alternate` the field stands on its own indented line with a trailing comma.
std::string debug_string(const OxmlError& e, bool alternate = false);

// Marked cold: a reader meets them on faulty input alone, so the code that
// reports a fault is laid apart from the code that reads.
[[gnu::cold]] OxmlError invalid_value_error(std::string_view message);
// "{element} requires @{attribute}" as a MissingElement.
[[gnu::cold]] OxmlError missing_attribute_error(std::string_view element,
                                                std::string_view attribute);
// An UnexpectedElement naming `qname` as written; invalid UTF-8 becomes U+FFFD.
[[gnu::cold]] OxmlError unexpected_element_error(std::string_view qname);
[[gnu::cold]] OxmlError missing_element_error(std::string_view qname);

template <class T>
using Result = std::expected<T, OxmlError>;

// A text in diagnostic form: double-quoted, with quotes, backslashes and
// control characters escaped.
std::string debug_quoted(std::string_view text);

// Text from bytes with every invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);
// `bytes` between backticks, as messages quote a name or value taken from a
// part: names are bytes no reader has checked as UTF-8, so the quote shows
// every invalid sequence as U+FFFD.
std::string backquoted(std::string_view bytes);
// Checks `bytes` is UTF-8; the error carries the valid prefix length.
[[nodiscard]] std::expected<void, Utf8Error> check_utf8(std::string_view bytes);

// Integer parsing of an attribute value: an optional "+" (or "-" for signed
// types) and decimal digits, nothing else, no white space.
template <class T>
[[nodiscard]] std::expected<T, ParseIntError> parse_integer(std::string_view s) {
  static_assert(std::is_integral_v<T>);
  if (s.empty()) return std::unexpected(ParseIntError::kEmpty);
  bool neg = false;
  if (s[0] == '+' || (std::is_signed_v<T> && s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
    if (s.empty()) return std::unexpected(ParseIntError::kInvalidDigit);
  }
  T v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::unexpected(ParseIntError::kInvalidDigit);
    T d = static_cast<T>(c - '0');
    if (__builtin_mul_overflow(v, T{10}, &v) ||
        (neg ? __builtin_sub_overflow(v, d, &v) : __builtin_add_overflow(v, d, &v)))
      return std::unexpected(neg ? ParseIntError::kNegOverflow : ParseIntError::kPosOverflow);
  }
  return v;
}

}  // namespace quarn::xml
