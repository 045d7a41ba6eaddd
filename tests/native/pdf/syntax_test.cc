/*
 * Compares PDF syntax helpers with the exact text they must produce, so a change of one output
 * byte fails. The number formatter returns its text, while the string and name helpers append to a
 * buffer that starts empty here. The content builder gathers operands until an operator closes the
 * line.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pdf/content.hh"
#include "pdf/syntax.hh"

namespace quarn::pdf {
namespace {

TEST(PdfSyntax, RealsAreShortestDigitsWithoutExponent) {
  struct Case {
    double value;
    const char* text;
  };
  // Digits are the shortest that identify the single-precision value: 100.00000001 rounds to 100,
  // and 1/3 gives 0.33333334.
  const Case cases[] = {
      {1.0, "1"},
      {0.5, "0.5"},
      {-0.0, "0"},
      {792, "792"},
      {-1, "-1"},
      {0.0000001, "0.0000001"},
      {0.0000015, "0.0000015"},
      {12.75, "12.75"},
      {-0.21255656, "-0.21255656"},
      {2.5e12, "2500000000000"},
      {3e9, "3000000000.0"},
      {100.00000001, "100"},
      {1.0 / 3, "0.33333334"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_real(c.value), c.text) << c.value;
}

TEST(PdfSyntax, ByteStringsEscapeOrTurnHexadecimal) {
  struct Case {
    std::string bytes;
    const char* text;
  };
  // A byte above 0x7F turns the whole string hexadecimal; control bytes alone are escaped.
  // Balanced parentheses stay bare, but ")(" closes before it opens, so both are escaped.
  const Case cases[] = {
      {std::string("\x00\x28", 2), "(\\000\\()"},
      {"\x01\x9A", "<019A>"},
      {"A(b)", "(A(b))"},
      {")(", "(\\)\\()"},
      {"a\\b\n\t\x7F", "(a\\\\b\\n\\t\\177)"},
      {"", "()"},
  };
  for (const Case& c : cases) {
    std::string out;
    append_byte_string(out, c.bytes);
    EXPECT_EQ(out, c.text);
  }
}

TEST(PdfSyntax, TextStringsAreAsciiOrUtf16WithMark) {
  struct Case {
    const char* utf8;
    const char* text;
  };
  // The tab is ASCII, yet it also forces UTF-16.
  const Case cases[] = {
      {"A(b)", "(A(b))"},
      {"\xC3\xA9", "<FEFF00E9>"},
      {"\xF0\x9F\x98\x80", "<FEFFD83DDE00>"},
      {"tab\there", "<FEFF00740061006200090068006500720065>"},
  };
  for (const Case& c : cases) {
    std::string out;
    append_text_string(out, c.utf8);
    EXPECT_EQ(out, c.text);
  }
}

TEST(PdfSyntax, NamesEscapeDelimitersAndSpaces) {
  std::string out;
  append_name(out, "Liberation Sans#1/(x)");
  // "#" starts an escape, so a literal one becomes #23.
  EXPECT_EQ(out, "/Liberation#20Sans#231#2F#28x#29");
}

TEST(ContentBuilder, OneOperationPerLineAndPropertyDictionaries) {
  ContentBuilder b;
  b.op("q");
  b.real(1).real(0).real(0).real(-1).real(0).real(540).op("cm");
  const double dash[] = {3, 1.5};
  b.reals(dash).integer(0).op("d");
  b.name("P").property("MCID", "0").op("BDC");
  b.op("EMC");
  b.op("Q");
  // No newline follows the last operator.
  EXPECT_EQ(b.bytes(), "q\n1 0 0 -1 0 540 cm\n[3 1.5] 0 d\n/P <<\n  /MCID 0\n>> BDC\nEMC\nQ");
}

}  // namespace
}  // namespace quarn::pdf
