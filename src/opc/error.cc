/*
 * Builds the package layer's errors and turns them into text. Failures start as an IoError, a
 * ZipError or an XML-layer error; from_xml sorts the last kind into the matching alternative of
 * OpcError's variant. message() and debug() then visit that variant, the first for prose and the
 * second for variant names with quoted fields, and both lean on the text() methods and xml_text
 * for the inner wording. Text is put together only when asked for, so an OS error carries just its
 * number until then.
 */
#include "opc/error.hh"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quarn::opc {
namespace {

// Fixed texts of IoError kinds that need no message of their own.
std::string os_message(int err) {
  // The buffer is local, so the result is copied into a std::string before returning. Read the
  // returned pointer, not buf, which may have been left unfilled.
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* text = strerror_r(err, buf, sizeof buf);
  return text != nullptr ? std::string(text) : std::string("unknown error");
}

// Wraps s in double quotes for debug(), with a backslash before quotes and backslashes and a
// newline spelt as two characters, so a"b becomes "a\"b".
std::string quoted(std::string_view s) {
  std::string out;
  // Two extra bytes cover the enclosing quotes; escapes may still make the string grow.
  out.reserve(s.size() + 2);
  out.push_back('"');
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    // The continue keeps the raw newline from being appended after its escape.
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Four digits is a minimum width, not a limit: 0xB gives 000B, while 0x1F600 gives 1F600.
std::string hex4(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(v));
  return buf;
}

// Merges several lambdas into one visitor. The using declaration puts their call operators into
// one overload set; without it a call would be ambiguous between the bases.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace

// Leaves message empty, because text() derives the wording of a kOs error from os_code.
IoError IoError::from_errno(int err) {
  IoError e;
  e.kind = Kind::kOs;
  e.os_code = err;
  return e;
}

IoError IoError::make(Kind kind, std::string message) {
  IoError e;
  e.kind = kind;
  e.message = std::move(message);
  return e;
}

// Consumes the error it is called on: the result is moved out of *this, hence the rvalue
// qualifier. Other kinds pass through with their subject unchanged.
IoError IoError::about_path(std::string_view action, std::string_view path) && {
  if (kind == Kind::kOs) subject = "cannot " + std::string(action) + " '" + std::string(path) + "'";
  return std::move(*this);
}

// On Linux, from_errno(2) followed by about_path("open", "a.pptx") reads: cannot open 'a.pptx': No
// such file or directory (os error 2).
std::string IoError::text() const {
  std::string reason =
      kind == Kind::kOs ? os_message(os_code) + " (os error " + std::to_string(os_code) + ")" : message;
  return subject.empty() ? reason : subject + ": " + reason;
}

std::string ZipError::text() const {
  // There is no default case, so a compiler can warn when a new Kind is not handled. The return
  // after the switch serves only values outside the enumerators.
  switch (kind) {
    case Kind::kIo: return "i/o error: " + detail;
    case Kind::kInvalidArchive: return "invalid Zip archive: " + detail;
    case Kind::kUnsupportedArchive: return "unsupported Zip archive: " + detail;
    case Kind::kFileNotFound: return "specified file not found in archive";
    case Kind::kInvalidPassword: return "provided password is incorrect";
    case Kind::kUnsupportedCompression:
      return "compression method not supported: " + detail;
  }
  return detail;
}

// The wrapped XML error's own text, without the XML layer's prefixes.
std::string xml_text(const xml::OxmlError& e) {
  // OpcError::xml accepts any OxmlError without routing it, so attribute and UTF-8 errors are
  // unwrapped here too, although from_xml sends those elsewhere.
  if (const auto* r = e.get<xml::ReaderError>()) return xml::to_string(*r);
  if (const auto* a = e.get<xml::AttrError>()) return xml::to_string(*a);
  if (const auto* u = e.get<xml::Utf8Error>()) return xml::to_string(*u);
  return xml::to_string(e);
}

// The specific alternatives are tried first, and what none of them claims stays whole under kXml.
OpcError OpcError::from_xml(const xml::OxmlError& e) {
  if (const auto* a = e.get<xml::AttrError>()) return xml_attr(*a);
  if (const auto* u = e.get<xml::Utf8Error>()) return utf8(*u);
  if (const auto* io = e.get<xml::IoError>()) {
    // A nonzero code becomes a kOs error and the XML layer's message is dropped, since text()
    // rebuilds the wording from the code. Code 0 means there is no errno to print, so the message
    // is kept.
    return OpcError(io->code != 0 ? IoError::from_errno(io->code)
                                  : IoError::make(IoError::Kind::kOther, io->message));
  }
  return xml(e);
}

// Every lambda must return std::string, as std::visit needs one common return type; that is why
// bare literals are wrapped. An alternative of Value that no lambda accepts stops the build.
std::string OpcError::message() const {
  return std::visit(
      Overloaded{
          [](const ZipError& e) { return "ZIP error: " + e.text(); },
          [](const IoError& e) { return "I/O error: " + e.text(); },
          [](const xml::OxmlError& e) { return "XML error: " + xml_text(e); },
          [](const xml::AttrError& e) { return "XML attribute error: " + xml::to_string(e); },
          [](const PartNotFound& e) { return "part not found: " + e.name; },
          [](const DuplicatePartName& e) { return "duplicate OPC part name: " + e.name; },
          [](const PackageLimitExceeded& e) {
            // kind is a C string, so the first literal must be a std::string for + to concatenate.
            // Kind "part size" with limit 100 gives: OPC package exceeds part size limit of 100.
            return std::string("OPC package exceeds ") + e.kind + " limit of " +
                   std::to_string(e.limit);
          },
          [](const InvalidContentTypes& e) {
            // The colon appears only with a detail, so an empty one leaves no dangling separator.
            return std::string("invalid content types XML") + (e.detail.empty() ? "" : ": " + e.detail);
          },
          [](const InvalidRelationship&) { return std::string("invalid relationship XML"); },
          [](const InvalidXmlCharacter& e) {
            return e.part + " holds U+" + hex4(e.code_point) + " at line " +
                   std::to_string(e.line) + ", column " + std::to_string(e.column) +
                   ", a character XML 1.0 cannot carry";
          },
          [](const InvalidSignatureXml& e) { return "invalid digital signature XML: " + e.text; },
          [](const UnsupportedSignatureAlgorithm& e) {
            return std::string("unsupported digital signature ") + e.kind + ": " + e.algorithm;
          },
          [](const InvalidSigningCertificate& e) { return "invalid signing certificate: " + e.text; },
          [](const InvalidSigningKey& e) { return "invalid signing key: " + e.text; },
          [](const SignatureCreationFailed& e) {
            return "digital signature creation failed: " + e.text;
          },
          [](const xml::Utf8Error& e) { return "UTF-8 error: " + xml::to_string(e); },
          [](const UnsupportedEncoding& e) {
            return "part " + e.part + " is encoded in " + e.encoding +
                   ", which is not supported (parts are read as UTF-8)";
          },
      },
      value_);
}

// Shares the inner texts with message() but quotes them. InvalidContentTypes prints its name
// alone, without the detail that message() shows.
std::string OpcError::debug() const {
  return std::visit(
      Overloaded{
          [](const ZipError& e) { return "Zip(" + quoted(e.text()) + ")"; },
          [](const IoError& e) { return "Io(" + quoted(e.text()) + ")"; },
          [](const xml::OxmlError& e) { return "Xml(" + quoted(xml_text(e)) + ")"; },
          [](const xml::AttrError& e) { return "XmlAttr(" + quoted(xml::to_string(e)) + ")"; },
          [](const PartNotFound& e) { return "PartNotFound(" + quoted(e.name) + ")"; },
          [](const DuplicatePartName& e) { return "DuplicatePartName(" + quoted(e.name) + ")"; },
          [](const PackageLimitExceeded& e) {
            // quoted takes a string_view, so kind must point to a terminated string and not be
            // null.
            return "PackageLimitExceeded { kind: " + quoted(e.kind) +
                   ", limit: " + std::to_string(e.limit) + " }";
          },
          [](const InvalidContentTypes&) { return std::string("InvalidContentTypes"); },
          [](const InvalidRelationship&) { return std::string("InvalidRelationship"); },
          [](const InvalidXmlCharacter& e) {
            // The code point is printed in decimal here, so U+000B shows as 11.
            return "InvalidXmlCharacter { part: " + quoted(e.part) +
                   ", code_point: " + std::to_string(e.code_point) +
                   ", line: " + std::to_string(e.line) +
                   ", column: " + std::to_string(e.column) + " }";
          },
          [](const InvalidSignatureXml& e) { return "InvalidSignatureXml(" + quoted(e.text) + ")"; },
          [](const UnsupportedSignatureAlgorithm& e) {
            return "UnsupportedSignatureAlgorithm { kind: " + quoted(e.kind) +
                   ", algorithm: " + quoted(e.algorithm) + " }";
          },
          [](const InvalidSigningCertificate& e) {
            return "InvalidSigningCertificate(" + quoted(e.text) + ")";
          },
          [](const InvalidSigningKey& e) { return "InvalidSigningKey(" + quoted(e.text) + ")"; },
          [](const SignatureCreationFailed& e) {
            return "SignatureCreationFailed(" + quoted(e.text) + ")";
          },
          [](const xml::Utf8Error& e) { return "Utf8(" + quoted(xml::to_string(e)) + ")"; },
          [](const UnsupportedEncoding& e) {
            return "UnsupportedEncoding { part: " + quoted(e.part) + ", encoding: " + quoted(e.encoding) + " }";
          },
      },
      value_);
}

}  // namespace quarn::opc
