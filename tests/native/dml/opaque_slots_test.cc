#include "dml/opaque_slots.hh"

#include <gtest/gtest.h>

#include <chrono>

namespace quarn::dml {
namespace {

std::string emit(const OpaqueTokens& tokens, std::initializer_list<std::uint32_t> slots) {
  std::string out;
  xml::Writer w(out);
  TokenSlots s(tokens);
  for (std::uint32_t slot : slots) {
    s.write_at(w, slot);
    out += '|';
  }
  s.write_rest(w);
  return out;
}

TEST(TokenSlots, PositionsInOrderAndNothingLost) {
  const OpaqueTokens tokens = {{"<b1/>", 1}, {"<a/>", 0}, {"<late/>", 9}, {"<b2/>", 1}};
  // Reading order is kept within a position; a position past the last slot
  // comes out at the end instead of being dropped.
  EXPECT_EQ(emit(tokens, {0, 1, 2}), "<a/>|<b1/><b2/>||<late/>");
  // A slot the writer skips still gets its tokens at the next call.
  EXPECT_EQ(emit(tokens, {0, 2}), "<a/>|<b1/><b2/>|<late/>");
}

TEST(TokenSlots, LinearInTheNumberOfTokens) {
  // Many tokens spread over many slots: a scan per slot would be quadratic.
  constexpr std::uint32_t kCount = 200000;
  OpaqueTokens tokens;
  tokens.reserve(kCount);
  for (std::uint32_t i = 0; i < kCount; ++i) tokens.push_back({"<t/>", (i * 7919u) % kCount});
  std::string out;
  xml::Writer w(out);
  const auto start = std::chrono::steady_clock::now();
  TokenSlots s(tokens);
  for (std::uint32_t slot = 0; slot < kCount; ++slot) s.write_at(w, slot);
  s.write_rest(w);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(out.size(), 4u * kCount);
  EXPECT_LT(elapsed, std::chrono::seconds(2));
}

}  // namespace
}  // namespace quarn::dml
