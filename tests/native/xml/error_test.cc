/*
 * Pins the printed and debug forms of OxmlError, the kind each underlying error maps to, and the
 * results of the UTF-8 and integer parsers that supply some of those errors. Most checks are
 * tables of an input or error beside its expected outcome. The texts are compared in full, so a
 * change of wording shows up here.
 */
#include "xml/error.hh"

#include <gtest/gtest.h>

namespace quarn::xml {
namespace {

TEST(OxmlError, PrintedForms) {
  struct Case {
    OxmlError error;
    const char* text;
  };
  // Rows start from the underlying error types and convert to OxmlError. A length of 0 in
  // Utf8Error prints as an incomplete sequence, other lengths as an invalid one. In AttrError the
  // third value is the position of the earlier attribute and the fourth the missing quote. A byte
  // that is not UTF-8 in an element name prints as U+FFFD.
  const Case cases[] = {
      {invalid_value_error("XML payload must contain exactly one root"),
       "invalid value: XML payload must contain exactly one root"},
      {ParseIntError::kEmpty, "parse int error: cannot parse integer from empty string"},
      {ParseIntError::kInvalidDigit, "parse int error: invalid digit found in string"},
      {ParseIntError::kPosOverflow, "parse int error: number too large to fit in target type"},
      {ParseIntError::kNegOverflow, "parse int error: number too small to fit in target type"},
      {ParseIntError::kZero, "parse int error: number would be zero for non-zero type"},
      {missing_attribute_error("p14:sldId", "id"),
       "missing required element: p14:sldId requires @id"},
      {unexpected_element_error("p:b\xFFx"), "unexpected element: p:b\xEF\xBF\xBDx"},
      {missing_element_error("p:cNvPr"), "missing required element: p:cNvPr"},
      {Utf8Error{5, 0}, "UTF-8 error: incomplete utf-8 byte sequence from index 5"},
      {Utf8Error{2, 1}, "UTF-8 error: invalid utf-8 sequence of 1 bytes from index 2"},
      {IoError{2, "No such file or directory"},
       "I/O error: No such file or directory (os error 2)"},
      {AttrError{AttrErrorKind::kExpectedEq, 7},
       "XML attribute error: position 7: attribute key must be directly followed by `=` or space"},
      {AttrError{AttrErrorKind::kExpectedValue, 3},
       "XML attribute error: position 3: `=` must be followed by an attribute value"},
      {AttrError{AttrErrorKind::kUnquotedValue, 4},
       "XML attribute error: position 4: attribute value must be enclosed in `\"` or `'`"},
      {AttrError{AttrErrorKind::kExpectedQuote, 4, 0, '\''},
       "XML attribute error: position 4: missing closing quote `'` in attribute value"},
      {AttrError{AttrErrorKind::kDuplicated, 12, 3},
       "XML attribute error: position 12: duplicated attribute, previous declaration at position 3"},
      {ReaderError{ReaderErrorKind::kUnclosedComment, 9, {}},
       "XML error: unclosed comment at position 9"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_string(c.error), c.text);
}

TEST(OxmlError, KindsFollowVariantOrder) {
  EXPECT_EQ(OxmlError(ReaderError{}).kind(), OxmlError::Kind::Xml);
  EXPECT_EQ(OxmlError(IoError{}).kind(), OxmlError::Kind::Io);
  EXPECT_EQ(OxmlError(AttrError{}).kind(), OxmlError::Kind::XmlAttr);
  EXPECT_EQ(unexpected_element_error("a").kind(), OxmlError::Kind::UnexpectedElement);
  EXPECT_EQ(missing_element_error("a").kind(), OxmlError::Kind::MissingElement);
  EXPECT_EQ(invalid_value_error("a").kind(), OxmlError::Kind::InvalidValue);
  EXPECT_EQ(OxmlError(Utf8Error{}).kind(), OxmlError::Kind::Utf8);
  EXPECT_EQ(OxmlError(ParseIntError::kEmpty).kind(), OxmlError::Kind::ParseInt);
}

TEST(OxmlError, DebugForm) {
  // Quotes inside the message are escaped, so the result reads as a string literal.
  EXPECT_EQ(debug_string(invalid_value_error("a \"b\"")), "InvalidValue(\"a \\\"b\\\"\")");
  // The second argument asks for the form over several lines, with four spaces of indent and a
  // trailing comma.
  EXPECT_EQ(debug_string(missing_element_error("p:x"), true), "MissingElement(\n    \"p:x\",\n)");
}

TEST(Utf8, CheckReportsValidPrefixAndBadLength) {
  struct Case {
    std::string_view in;
    bool ok;
    uint64_t valid;
    uint8_t len;
  };
  // For bad input, valid counts the bytes before the fault and len those of the broken sequence,
  // with 0 for input that ends inside one. So "ab" plus E2 82 gives 2 and 0, but with z behind it
  // 2 and 2, as z cannot continue the sequence. After ED, the byte A0 is already impossible, which
  // leaves a length of 1. Rows marked ok leave both numbers unchecked.
  const Case cases[] = {
      {"plain ascii text that is long", true, 0, 0},
      {"caf\xC3\xA9", true, 0, 0},
      {"\xF0\x9F\x98\x80", true, 0, 0},
      {"ab\xC3", false, 2, 0},            // ends inside a sequence
      {"ab\xE2\x82", false, 2, 0},
      {"ab\xFFz", false, 2, 1},
      {"ab\xE2\x82z", false, 2, 2},
      {"\xED\xA0\x80", false, 0, 1},      // surrogate
      {"\xC0\x80", false, 0, 1},          // overlong
      {"\xF4\x90\x80\x80", false, 0, 1},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    auto r = check_utf8(c.in);
    EXPECT_EQ(r.has_value(), c.ok) << c.in;
    if (!r) {
      EXPECT_EQ(r.error().valid_up_to, c.valid) << c.in;
      EXPECT_EQ(r.error().error_len, c.len) << c.in;
    }
  }
  // A lone bad byte and a sequence cut off at the end each become one U+FFFD. The literals are
  // split so that b is not taken into the hex escape.
  EXPECT_EQ(lossy_utf8("a\xFF" "b\xC3"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(ParseInteger, RangesAndErrors) {
  EXPECT_EQ(parse_integer<int32_t>("-42").value(), -42);
  EXPECT_EQ(parse_integer<int32_t>("+7").value(), 7);
  EXPECT_EQ(parse_integer<int32_t>("2147483647").value(), 2147483647);
  // One past either end of the range is an overflow, with the sign choosing between the two
  // errors.
  EXPECT_EQ(parse_integer<int32_t>("2147483648").error(), ParseIntError::kPosOverflow);
  EXPECT_EQ(parse_integer<int32_t>("-2147483649").error(), ParseIntError::kNegOverflow);
  // An unsigned type takes no minus sign at all, so this is a bad digit and not an overflow below
  // zero.
  EXPECT_EQ(parse_integer<uint32_t>("-1").error(), ParseIntError::kInvalidDigit);
  EXPECT_EQ(parse_integer<int64_t>("").error(), ParseIntError::kEmpty);
  // White space is not skipped, and a sign without digits counts as a bad digit, not as empty
  // input.
  EXPECT_EQ(parse_integer<int64_t>(" 1").error(), ParseIntError::kInvalidDigit);
  EXPECT_EQ(parse_integer<int64_t>("-").error(), ParseIntError::kInvalidDigit);
}

}  // namespace
}  // namespace quarn::xml
