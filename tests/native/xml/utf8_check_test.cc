// check_utf8 against a byte-by-byte reading of the encoding's rules: the
// same verdict, the same offset and the same length of the bad sequence,
// for every one- and two-byte text, and for every lead byte of a longer
// sequence with each second and third byte, behind ASCII runs around the
// eight-byte stride.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "xml/error.hh"

namespace quarn::xml {
namespace {

// Offset and length of the first bad sequence; nullopt when all is UTF-8.
std::optional<Utf8Error> first_fault(std::string_view s) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = byte(i);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return Utf8Error{i, 1};
    }
    for (size_t k = 1; k < len; ++k) {
      if (i + k >= s.size()) return Utf8Error{i, 0};
      const unsigned char b = byte(i + k);
      const bool ok = k == 1 ? (b >= lo && b <= hi) : (b & 0xC0) == 0x80;
      if (!ok) return Utf8Error{i, static_cast<uint8_t>(k)};
    }
    i += len;
  }
  return std::nullopt;
}

void expect_alike(const std::string& s) {
  const auto got = check_utf8(s);
  const auto want = first_fault(s);
  ASSERT_EQ(got.has_value(), !want.has_value()) << testing::PrintToString(s);
  if (want) {
    ASSERT_EQ(got.error().valid_up_to, want->valid_up_to) << testing::PrintToString(s);
    ASSERT_EQ(got.error().error_len, want->error_len) << testing::PrintToString(s);
  }
}

TEST(Utf8Check, EveryShortTextAgreesWithTheRules) {
  for (const size_t ascii : {0, 1, 3, 7, 8, 9, 15, 17}) {
    const std::string run(ascii, 'n');
    for (int a = 0; a < 256; ++a) {
      expect_alike(run + char(a));
      for (int b = 0; b < 256; ++b) {
        const std::string two = run + char(a) + char(b);
        expect_alike(two);
        expect_alike(two + "tail");
      }
    }
  }
  for (const size_t ascii : {0, 5, 8}) {
    const std::string run(ascii, 'x');
    for (int a = 0xC0; a < 256; ++a) {
      for (int b = 0x70; b < 0xD0; ++b) {
        for (int c = 0x70; c < 0xD0; ++c) {
          const std::string three = run + char(a) + char(b) + char(c);
          expect_alike(three);
          expect_alike(three + "\x80" + "ab");
          expect_alike(three + "\xBF" + "\xC3\xA9");
        }
      }
    }
  }
}

}  // namespace
}  // namespace quarn::xml
