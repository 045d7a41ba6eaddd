// The error type of the package layer. Every fallible operation of quarn::opc
// returns std::expected<T, OpcError>; the Display texts are what users read,
// so message() is fixed word for word.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "xml/error.hh"

namespace quarn::opc {

// An I/O failure: either one the operating system reported (printed with its
// errno) or one the program made with its own message.
struct IoError {
  enum class Kind : std::uint8_t {
    kOs,            // errno-based; message is derived from os_code
    kInvalidInput,  // e.g. "too many levels of symbolic links"
    kAlreadyExists,
    kOutOfMemory,
    kInvalidData,  // corrupt compressed data, CRC mismatch, size overrun
    kWriteZero,    // "failed to write whole buffer"
    kOther,
  };
  Kind kind = Kind::kOther;
  int os_code = 0;      // errno, for kOs
  std::string message;  // for every kind other than kOs
  // What failed on which of the caller's files ("cannot open 'deck.pptx'"),
  // or empty: the system's reasons name no file.
  std::string subject;

  [[nodiscard]] static IoError from_errno(int err);
  [[nodiscard]] static IoError make(Kind kind, std::string message);
  // The error of `action` ("open", "save") on the file the caller named
  // `path`, with the path as the caller wrote it. Only the system's reasons
  // take it: the program's own already say what is wrong.
  [[nodiscard]] IoError about_path(std::string_view action, std::string_view path) &&;
  // "{strerror} (os error {n})" for kOs, else the message; after the
  // subject and ": " when there is one.
  [[nodiscard]] std::string text() const;
};

// A failure of our ZIP container code, printed like an archive library's
// error: "invalid Zip archive: {detail}" and so on.
struct ZipError {
  enum class Kind : std::uint8_t {
    kIo,                      // "i/o error: {}"
    kInvalidArchive,          // "invalid Zip archive: {}"
    kUnsupportedArchive,      // "unsupported Zip archive: {}"
    kFileNotFound,            // "specified file not found in archive"
    kInvalidPassword,         // "provided password is incorrect"
    kUnsupportedCompression,  // "compression method not supported: {}"
  };
  Kind kind = Kind::kInvalidArchive;
  std::string detail;  // the reason, or the I/O error's text for kIo

  [[nodiscard]] static ZipError invalid(std::string detail) {
    return {Kind::kInvalidArchive, std::move(detail)};
  }
  [[nodiscard]] static ZipError unsupported(std::string detail) {
    return {Kind::kUnsupportedArchive, std::move(detail)};
  }
  [[nodiscard]] std::string text() const;
};

// The variants, in declaration order; the enum values are the tags.
enum class OpcErrorCode : std::uint8_t {
  kZip = 0,
  kIo = 1,
  kXml = 2,
  kXmlAttr = 3,
  kPartNotFound = 4,
  kDuplicatePartName = 5,
  kPackageLimitExceeded = 6,
  kInvalidContentTypes = 7,
  kInvalidRelationship = 8,
  kInvalidXmlCharacter = 9,
  kInvalidSignatureXml = 10,
  kUnsupportedSignatureAlgorithm = 11,
  kInvalidSigningCertificate = 12,
  kInvalidSigningKey = 13,
  kSignatureCreationFailed = 14,
  kUtf8 = 15,
  kUnsupportedEncoding = 16,
};

class OpcError {
 public:
  struct PartNotFound { std::string name; };
  struct DuplicatePartName { std::string name; };
  struct PackageLimitExceeded {
    const char* kind;  // a constant text: "entry count", "part size", ...
    std::uint64_t limit;
  };
  // What is wrong, when the reader can tell ("" when it cannot).
  struct InvalidContentTypes { std::string detail; };
  struct InvalidRelationship {};
  struct InvalidXmlCharacter {
    std::string part;  // a part name with its leading "/"
    std::uint32_t code_point;
    std::uint64_t line;
    std::uint64_t column;
  };
  struct InvalidSignatureXml { std::string text; };
  struct UnsupportedSignatureAlgorithm {
    const char* kind;  // the algorithm's role, e.g. "digest method"
    std::string algorithm;
  };
  struct InvalidSigningCertificate { std::string text; };
  struct InvalidSigningKey { std::string text; };
  struct SignatureCreationFailed { std::string text; };
  // A part the package reads to open, in an encoding no reader decodes.
  struct UnsupportedEncoding {
    std::string part;      // with its leading "/"
    std::string encoding;  // "UTF-16 (little-endian)"
  };

  // Alternative order is the tag order of OpcErrorCode.
  // Xml carries the XML layer's error (a reader error, or the UTF-8 error
  // of a value the reader could not decode); XmlAttr an attribute error.
  using Value = std::variant<ZipError, IoError, xml::OxmlError, xml::AttrError,
                             PartNotFound, DuplicatePartName,
                             PackageLimitExceeded, InvalidContentTypes,
                             InvalidRelationship, InvalidXmlCharacter,
                             InvalidSignatureXml, UnsupportedSignatureAlgorithm,
                             InvalidSigningCertificate, InvalidSigningKey,
                             SignatureCreationFailed, xml::Utf8Error, UnsupportedEncoding>;

  OpcError(Value value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose

  // Shorthands for the common variants.
  [[nodiscard]] static OpcError zip(ZipError e) { return OpcError(std::move(e)); }
  [[nodiscard]] static OpcError io(IoError e) { return OpcError(std::move(e)); }
  [[nodiscard]] static OpcError xml(xml::OxmlError e) { return OpcError(Value(std::move(e))); }
  [[nodiscard]] static OpcError xml_attr(xml::AttrError e) { return OpcError(Value(e)); }
  // Routes an XML-layer error to its variant: attribute errors to XmlAttr,
  // UTF-8 errors to Utf8, I/O errors to Io, everything else to Xml.
  [[nodiscard]] static OpcError from_xml(const xml::OxmlError& e);
  [[nodiscard]] static OpcError part_not_found(std::string name) {
    return OpcError(PartNotFound{std::move(name)});
  }
  [[nodiscard]] static OpcError duplicate_part_name(std::string name) {
    return OpcError(DuplicatePartName{std::move(name)});
  }
  [[nodiscard]] static OpcError limit_exceeded(const char* kind, std::uint64_t limit) {
    return OpcError(PackageLimitExceeded{kind, limit});
  }
  [[nodiscard]] static OpcError invalid_content_types(std::string detail = {}) {
    return OpcError(InvalidContentTypes{std::move(detail)});
  }
  [[nodiscard]] static OpcError invalid_relationship() {
    return OpcError(InvalidRelationship{});
  }
  [[nodiscard]] static OpcError invalid_xml_character(std::string part,
                                                      std::uint32_t code_point,
                                                      std::uint64_t line,
                                                      std::uint64_t column) {
    return OpcError(InvalidXmlCharacter{std::move(part), code_point, line, column});
  }
  [[nodiscard]] static OpcError utf8(xml::Utf8Error e) { return OpcError(Value(e)); }
  [[nodiscard]] static OpcError unsupported_encoding(std::string part, std::string_view encoding) {
    return OpcError(UnsupportedEncoding{std::move(part), std::string(encoding)});
  }

  [[nodiscard]] OpcErrorCode code() const {
    return static_cast<OpcErrorCode>(value_.index());
  }
  [[nodiscard]] const Value& value() const { return value_; }
  template <class T>
  [[nodiscard]] const T* get() const { return std::get_if<T>(&value_); }

  // The Display text users read.
  [[nodiscard]] std::string message() const;
  // Variant names and fields, for reports of broken invariants only.
  [[nodiscard]] std::string debug() const;

 private:
  Value value_;
};

}  // namespace quarn::opc
