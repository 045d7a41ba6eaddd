#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "opc/crc32.hh"

namespace quarn::opc {
namespace {

std::string random_bytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(gen());
  return out;
}

TEST(Crc32, KnownChecksums) {
  struct Case {
    std::string_view bytes;
    std::uint32_t crc;
  };
  const std::string zeros(4096, '\0');
  const std::string ones(100, '\xff');
  for (const Case& c : {Case{"", 0}, Case{"123456789", 0xCBF43926u},
                        Case{"The quick brown fox jumps over the lazy dog", 0x414FA339u},
                        Case{zeros, 0xC71C0011u}, Case{ones, 0x03D28681u}}) {
    EXPECT_EQ(crc32_update(0, c.bytes), c.crc) << c.bytes.size() << " bytes";
    EXPECT_EQ(detail::crc32_plain(0, c.bytes), c.crc) << c.bytes.size() << " bytes";
  }
}

// Every length around the block and lane sizes, at every alignment, from
// a start and continued from a running checksum.
TEST(Crc32, MatchesThePlainLoopAtEveryLengthAndAlignment) {
  const std::string data = random_bytes(700, 7);
  for (std::size_t at = 0; at < 16; ++at) {
    for (std::size_t n = 0; at + n <= data.size(); ++n) {
      const std::string_view bytes(data.data() + at, n);
      ASSERT_EQ(crc32_update(0, bytes), detail::crc32_plain(0, bytes)) << at << "+" << n;
      ASSERT_EQ(crc32_update(0xDEADBEEFu, bytes), detail::crc32_plain(0xDEADBEEFu, bytes))
          << at << "+" << n;
    }
  }
}

// A checksum taken in pieces, as the inflater feeds it, is the checksum of
// the whole.
TEST(Crc32, PiecesChainToTheWhole) {
  const std::string data = random_bytes(1 << 20, 11);
  const std::uint32_t whole = detail::crc32_plain(0, data);
  EXPECT_EQ(crc32_update(0, data), whole);
  std::mt19937 gen(3);
  std::uint32_t crc = 0;
  for (std::size_t at = 0; at < data.size();) {
    const std::size_t n = std::min<std::size_t>(data.size() - at, gen() % 5000);
    crc = crc32_update(crc, std::string_view(data).substr(at, n));
    at += n;
  }
  EXPECT_EQ(crc, whole);
  // One flipped bit anywhere changes the sum.
  std::string flipped = data;
  flipped[123457] ^= 0x10;
  EXPECT_NE(crc32_update(0, flipped), whole);
}

}  // namespace
}  // namespace quarn::opc
