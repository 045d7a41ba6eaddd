/*
 * Checks the conversion between number text and double in both directions: parse_geometry_number,
 * which gives no value for text outside its syntax, and format_geometry_number, which writes
 * digits without an exponent. A table fixes the grammar, a generated set compares integers with
 * std::from_chars, and the last test formats values and parses them back.
 */
#include "dml/geometry_number.hh"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>
#include <limits>

namespace quarn::dml {
namespace {

// Results are compared with ==, which NaN fails even against itself and which takes -0 and 0 as
// equal. Those two inputs are therefore checked on their own after the loop.
struct ParseCase {
  const char* text;
  std::optional<double> want;  // none: not a number
};

TEST(GeometryNumber, ParsesTheDecimalSyntax) {
  const double inf = std::numeric_limits<double>::infinity();
  // Overflow and underflow count as successful parses: 1e999 gives infinity and 1e-999 gives 0. A
  // caller that needs a finite number has to test for it.
  const ParseCase cases[] = {
      {"0", 0.0},          {"50000", 50000.0},   {"-4653", -4653.0},  {"+7", 7.0},
      {"5.0", 5.0},        {".5", 0.5},          {"5.", 5.0},         {"1e3", 1000.0},
      {"1.5E+3", 1500.0},  {"25e-1", 2.5},       {"1e999", inf},      {"-1e999", -inf},
      {"1e-999", 0.0},     {"INF", inf},         {"-Infinity", -inf}, {"1e99999999999999999999", inf},
      {"", std::nullopt},  {" 1", std::nullopt}, {"1 ", std::nullopt}, {"+", std::nullopt},
      {".", std::nullopt}, {"1e", std::nullopt}, {"e3", std::nullopt}, {"1e+", std::nullopt},
      {"0x10", std::nullopt}, {"nan(1)", std::nullopt}, {"w", std::nullopt}, {"--1", std::nullopt},
      {"1.2.3", std::nullopt}, {"infin", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = parse_geometry_number(c.text);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (c.want) {
      EXPECT_EQ(*got, *c.want);
    }
  }
  auto nan = parse_geometry_number("NaN");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan));
  auto minus_zero = parse_geometry_number("-0");
  ASSERT_TRUE(minus_zero);
  EXPECT_TRUE(std::signbit(*minus_zero));
}

// Plain integers take a short road; every one reads as the full decimal
// reader (from_chars) reads it, at every length and sign.
TEST(GeometryNumber, PlainIntegersReadAsTheDecimalReaderReadsThem) {
  std::vector<std::string> texts = {"0",   "00",  "007", "-0",  "+0",  "-007",
                                    "1",   "9",   "10",  "-1",  "+42", "4294967296"};
  std::string digits;
  // Builds the prefixes of 12345678901234567890 up to its full twenty digits, plus runs of nines.
  // Twenty nines no longer fit an unsigned 64-bit integer, and values above 2^53 need rounding to
  // fit a double.
  for (char d = '1'; digits.size() < 20; d = d == '9' ? '0' : static_cast<char>(d + 1)) {
    digits += d;
    texts.push_back(digits);
    texts.push_back("-" + digits);
    texts.push_back(std::string(digits.size(), '9'));
  }
  // The fixed seed makes the sequence repeat on each run. It must not be zero, since xorshift
  // would then yield zeros forever.
  std::uint64_t x = 88172645463325252ull;
  for (int i = 0; i < 2000; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    // The remainder binds tighter than the shift, so values start below 10^15. A shift of 39
    // leaves at most 1818, which spreads the lengths.
    texts.push_back((i % 2 ? "-" : "") + std::to_string(x % 1'000'000'000'000'000ull >> (i % 40)));
  }
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    std::string_view body = text;
    const bool negative = body.starts_with('-');
    // from_chars accepts no leading plus, so the sign is taken off here and put back by negation.
    // Negating 0.0 gives -0.0, hence the extra signbit check below.
    if (negative || body.starts_with('+')) body.remove_prefix(1);
    double want = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), want);
    ASSERT_EQ(ec, std::errc{});
    ASSERT_EQ(end, body.data() + body.size());
    if (negative) want = -want;
    auto got = parse_geometry_number(text);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, want);
    EXPECT_EQ(std::signbit(*got), std::signbit(want));
  }
}

TEST(GeometryNumber, FormatsShortestPlainDecimal) {
  const std::pair<double, const char*> cases[] = {
      {50000, "50000"}, {0.5, "0.5"}, {-4653, "-4653"}, {1000.0, "1000"},
      {0.1, "0.1"}, {1e21, "1000000000000000000000"}, {1.5e-7, "0.00000015"},
      {33.333333333333336, "33.333333333333336"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_geometry_number(value), text);
  // Every form reads back as the same value.
  for (double v : {1e300, -2.2250738585072014e-308, 4.9e-324, 0.30000000000000004}) {
    // The values reach the edges of double: 4.9e-324 is the smallest subnormal.
    auto back = parse_geometry_number(format_geometry_number(v));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, v);
    EXPECT_EQ(format_geometry_number(v).find('e'), std::string::npos);
  }
}

}  // namespace
}  // namespace quarn::dml
