// Kept tokens of a list follow the entries they stood before when the list
// is edited: each goes before the current place of the first surviving
// source entry at or after its anchor, or at the end.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pml/sections.hh"

namespace quarn::pml {
namespace {

// The list written with tokens between entries: "[t]" for a token, the
// entry's name for an entry.
std::string remapped_tokens_written(const std::vector<std::string>& source, const std::vector<std::string>& current,
                    const xml::OpaqueTokens& tokens) {
  const RemappedTokens remapped(tokens, map_source_positions(source, current), current.size());
  std::string out;
  for (size_t i = 0; i < current.size(); ++i) {
    remapped.write(out, i);
    out += current[i];
  }
  remapped.write(out, current.size());
  return out;
}

TEST(RemappedTokens, TokensFollowTheirAnchors) {
  const std::vector<std::string> source = {"A", "B", "C"};
  // Tokens before A, before B (two, kept in order), before C and at the end.
  const xml::OpaqueTokens tokens = {{"[0]", 0}, {"[1]", 1}, {"[1b]", 1}, {"[2]", 2}, {"[3]", 3}};
  struct Case {
    const char* what;
    std::vector<std::string> current;
    const char* expected;
  };
  const Case cases[] = {
      {"unchanged", {"A", "B", "C"}, "[0]A[1][1b]B[2]C[3]"},
      {"reordered", {"C", "A", "B"}, "[2]C[0]A[1][1b]B[3]"},
      {"middle removed: its tokens go before the next survivor", {"A", "C"}, "[0]A[1][1b][2]C[3]"},
      {"last removed: its tokens go to the end", {"A", "B"}, "[0]A[1][1b]B[2][3]"},
      {"all removed", {}, "[0][1][1b][2][3]"},
      {"new entry added", {"A", "N", "B", "C"}, "[0]AN[1][1b]B[2]C[3]"},
      {"duplicate: the first equal entry anchors", {"B", "A", "B"}, "[1][1b]B[0]AB[2][3]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(remapped_tokens_written(source, c.current, tokens), c.expected) << c.what;
  }
}

TEST(RemappedTokens, SourcePositionsMapToTheFirstEqualCurrentItem) {
  const std::vector<std::optional<std::string>> source = {"x", std::nullopt, "y", "z"};
  const std::vector<std::optional<std::string>> current = {"y", std::nullopt, "x", "y"};
  const AnchorMap expected = {2, 1, 0, std::nullopt};
  EXPECT_EQ(map_source_positions(source, current), expected);
}

// A long list stays linear: every token of a 20,000-entry list reversed
// lands before its entry.
TEST(RemappedTokens, LongListsKeepEveryToken) {
  std::vector<std::string> source;
  xml::OpaqueTokens tokens;
  for (int i = 0; i < 20000; ++i) {
    source.push_back("e" + std::to_string(i) + ";");
    tokens.push_back({"t" + std::to_string(i) + ",", uint64_t(i)});
  }
  std::vector<std::string> current(source.rbegin(), source.rend());
  std::string out = remapped_tokens_written(source, current, tokens);
  EXPECT_NE(out.find("t19999,e19999;t19998,e19998;"), std::string::npos);
  EXPECT_TRUE(out.ends_with("t0,e0;"));
}

}  // namespace
}  // namespace quarn::pml
