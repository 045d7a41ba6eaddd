/*
 * Pins the code, display text and debug text of OpcError values, whether made by a factory, from a
 * nested variant struct or out of an error of the ZIP, I/O or XML layer. A table pairs display
 * texts with codes. The tests after it cover the numeric values of the codes, the variant from_xml
 * picks, I/O errors with and without a path, and debug output. Texts are compared whole, so a
 * change of prefix, wording or punctuation fails here.
 */
#include "opc/error.hh"

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

namespace quarn::opc {
namespace {

using E = OpcError;

// Rows are filled by position, so the order of these fields is the order inside the braces of the
// table. The message pointers refer to string literals, which outlive the table.
struct TextCase {
  OpcError error;
  OpcErrorCode code;
  const char* message;
};

TEST(OpcErrorTest, DisplayTextsOfEveryVariant) {
  // Codes that come more than once cover different renderings. A ZIP error with an empty detail
  // ends without a colon. Code points print as upper-case hex padded to four digits, so 0x0B gives
  // U+000B, while line and column stay decimal. For Utf8Error the second number picks the wording:
  // 2 gives "invalid utf-8 sequence of 2 bytes", 0 gives "incomplete utf-8 byte sequence".
  const TextCase cases[] = {
      {E::zip(ZipError::invalid("end of central directory not found")), OpcErrorCode::kZip,
       "ZIP error: invalid Zip archive: end of central directory not found"},
      {E::zip(ZipError::unsupported("multi-disk archives are not supported")),
       OpcErrorCode::kZip, "ZIP error: unsupported Zip archive: multi-disk archives are not supported"},
      {E::zip({ZipError::Kind::kUnsupportedCompression, "12"}), OpcErrorCode::kZip,
       "ZIP error: compression method not supported: 12"},
      {E::zip({ZipError::Kind::kFileNotFound, ""}), OpcErrorCode::kZip,
       "ZIP error: specified file not found in archive"},
      {E::zip({ZipError::Kind::kInvalidPassword, ""}), OpcErrorCode::kZip,
       "ZIP error: provided password is incorrect"},
      {E::io(IoError::make(IoError::Kind::kInvalidInput, "too many levels of symbolic links")),
       OpcErrorCode::kIo, "I/O error: too many levels of symbolic links"},
      {E::xml(xml::ReaderError{xml::ReaderErrorKind::kUnclosedTag, 12, ""}), OpcErrorCode::kXml,
       "XML error: unclosed tag at position 12"},
      {E::xml_attr(xml::AttrError{xml::AttrErrorKind::kDuplicated, 7, 3, '"'}),
       OpcErrorCode::kXmlAttr,
       "XML attribute error: position 7: duplicated attribute, previous declaration at position 3"},
      {E::part_not_found("[Content_Types].xml"), OpcErrorCode::kPartNotFound,
       "part not found: [Content_Types].xml"},
      {E::duplicate_part_name("PPT/A.XML"), OpcErrorCode::kDuplicatePartName,
       "duplicate OPC part name: PPT/A.XML"},
      {E::limit_exceeded("entry count", 4096), OpcErrorCode::kPackageLimitExceeded,
       "OPC package exceeds entry count limit of 4096"},
      {E::limit_exceeded("part size", 67108864), OpcErrorCode::kPackageLimitExceeded,
       "OPC package exceeds part size limit of 67108864"},
      {E::invalid_content_types(), OpcErrorCode::kInvalidContentTypes, "invalid content types XML"},
      {E::invalid_relationship(), OpcErrorCode::kInvalidRelationship, "invalid relationship XML"},
      {E::invalid_xml_character("/ppt/slides/slide1.xml", 0x0B, 2, 17),
       OpcErrorCode::kInvalidXmlCharacter,
       "/ppt/slides/slide1.xml holds U+000B at line 2, column 17, a character XML 1.0 cannot carry"},
      {E::invalid_xml_character("/a.xml", 0xFFFE, 1, 1), OpcErrorCode::kInvalidXmlCharacter,
       "/a.xml holds U+FFFE at line 1, column 1, a character XML 1.0 cannot carry"},
      {E::invalid_xml_character("/a.xml", 0xD800, 3, 4), OpcErrorCode::kInvalidXmlCharacter,
       "/a.xml holds U+D800 at line 3, column 4, a character XML 1.0 cannot carry"},
      {E(E::InvalidSignatureXml{"no Signature element"}), OpcErrorCode::kInvalidSignatureXml,
       "invalid digital signature XML: no Signature element"},
      {E(E::UnsupportedSignatureAlgorithm{"digest method", "md5"}),
       OpcErrorCode::kUnsupportedSignatureAlgorithm, "unsupported digital signature digest method: md5"},
      {E(E::InvalidSigningCertificate{"expired"}), OpcErrorCode::kInvalidSigningCertificate,
       "invalid signing certificate: expired"},
      {E(E::InvalidSigningKey{"too short"}), OpcErrorCode::kInvalidSigningKey,
       "invalid signing key: too short"},
      {E(E::SignatureCreationFailed{"rng"}), OpcErrorCode::kSignatureCreationFailed,
       "digital signature creation failed: rng"},
      {E::utf8(xml::Utf8Error{5, 2}), OpcErrorCode::kUtf8, "UTF-8 error: invalid utf-8 sequence of 2 bytes from index 5"},
      {E::utf8(xml::Utf8Error{9, 0}), OpcErrorCode::kUtf8,
       "UTF-8 error: incomplete utf-8 byte sequence from index 9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
    // A mismatch here would print just two codes, so the expected text is added to tell which row
    // failed. EXPECT rather than ASSERT lets the remaining rows run.
    EXPECT_EQ(c.error.code(), c.code) << c.message;
  }
}

// Samples the first code, a middle one and UTF-8. Counted in the order of the table above, zip is
// 0, invalid relationship is the ninth code and so 8, and UTF-8 is the sixteenth and so 15.
// Inserting or moving a code ahead of a sampled one shifts its number.
TEST(OpcErrorTest, TagsFollowDeclarationOrder) {
  EXPECT_EQ(static_cast<int>(E::zip(ZipError::invalid("x")).code()), 0);
  EXPECT_EQ(static_cast<int>(E::invalid_relationship().code()), 8);
  EXPECT_EQ(static_cast<int>(E::utf8(xml::Utf8Error{}).code()), 15);
}

TEST(OpcErrorTest, XmlLayerErrorsKeepTheirTextsAndVariant) {
  // An OxmlError holds one of several error types, and from_xml must look at which one: attribute
  // and UTF-8 errors get their own codes instead of the general XML one.
  const xml::OxmlError attr = xml::AttrError{xml::AttrErrorKind::kExpectedEq, 4, 0, '"'};
  const xml::OxmlError utf8 = xml::Utf8Error{3, 1};
  const xml::OxmlError reader = xml::ReaderError{xml::ReaderErrorKind::kUnknownEntity, 9, "foo"};
  EXPECT_EQ(E::from_xml(attr).code(), OpcErrorCode::kXmlAttr);
  EXPECT_EQ(E::from_xml(attr).message(),
            "XML attribute error: position 4: attribute key must be directly followed by `=` or space");
  EXPECT_EQ(E::from_xml(utf8).code(), OpcErrorCode::kUtf8);
  EXPECT_EQ(E::from_xml(utf8).message(), "UTF-8 error: invalid utf-8 sequence of 1 bytes from index 3");
  EXPECT_EQ(E::from_xml(reader).code(), OpcErrorCode::kXml);
  // The expected text is built with xml::to_string, so this line pins the prefix and that the
  // reader's text follows it unchanged, not the reader's wording. std::get throws if the value
  // holds another error type.
  EXPECT_EQ(E::from_xml(reader).message(), "XML error: " + xml::to_string(std::get<xml::ReaderError>(reader.value())));
}

TEST(OpcErrorTest, IoFromOperatingSystemCarriesErrno) {
  const OpcError e = E::io(IoError::from_errno(ENOENT));
  // The wording of strerror differs between platforms, so the expected text is put together at run
  // time from the same errno.
  EXPECT_EQ(e.message(),
            std::string("I/O error: ") + std::strerror(ENOENT) + " (os error " +
                std::to_string(ENOENT) + ")");
}

// The caller's path goes beside the system's reasons only: the program's
// own reasons already say what is wrong.
TEST(OpcErrorTest, IoAboutAPathNamesItBesideTheSystemsReason) {
  EXPECT_EQ(E::io(IoError::from_errno(ENOENT).about_path("open", "decks/a.pptx")).message(),
            std::string("I/O error: cannot open 'decks/a.pptx': ") + std::strerror(ENOENT) + " (os error " +
                std::to_string(ENOENT) + ")");
  // The same about_path call leaves an error built by make() as it was: neither "save" nor ".."
  // appears in the text.
  EXPECT_EQ(E::io(IoError::make(IoError::Kind::kInvalidInput, "invalid PowerPoint package file name")
                      .about_path("save", ".."))
                .message(),
            "I/O error: invalid PowerPoint package file name");
}

TEST(OpcErrorTest, DebugNamesVariantAndFields) {
  // Debug output quotes strings and escapes quotes inside them: a"b is printed with a backslash
  // before its inner quote.
  EXPECT_EQ(E::duplicate_part_name("a\"b").debug(), "DuplicatePartName(\"a\\\"b\")");
  EXPECT_EQ(E::limit_exceeded("entry count", 4096).debug(),
            "PackageLimitExceeded { kind: \"entry count\", limit: 4096 }");
  // The code point is decimal here, 11, where the display text would show U+000B.
  EXPECT_EQ(E::invalid_xml_character("/x", 11, 2, 3).debug(),
            "InvalidXmlCharacter { part: \"/x\", code_point: 11, line: 2, column: 3 }");
  // A variant without fields prints its bare name, with no brackets or braces.
  EXPECT_EQ(E::invalid_content_types().debug(), "InvalidContentTypes");
}

}  // namespace
}  // namespace quarn::opc
