// How a left-out chart text is named in its diagnostic.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "chart_draw/left_out.hh"
#include "xml/error.hh"

namespace quarn::chart_draw {
namespace {

std::string times(size_t n, std::string_view piece) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// A long text is cut between grapheme clusters, never after its 100th
// character, and never inside a cluster unless its first is longer than the limit.
TEST(LeftOutName, CutBetweenGraphemeClusters) {
  const std::string acute = "e\u0301";  // two characters, one cluster
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // five characters
  const std::string france = "\U0001F1EB\U0001F1F7";  // a pair of regional indicators
  const std::string more = "\u2026";
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> shown;  // unquoted; nothing for no name
  };
  const Case cases[] = {
      {"empty", "", std::nullopt},
      {"ASCII of 100", times(100, "x"), times(100, "x")},
      {"ASCII of 101", times(101, "x"), times(100, "x") + more},
      {"ASCII of 150", times(150, "a"), times(100, "a") + more},
      {"a mark after the 100th", times(99, "x") + acute + "yz", times(99, "x") + more},
      {"a mark that ends the text", times(99, "x") + acute, times(99, "x") + more},
      {"a cluster that ends at the 100th", times(98, "x") + acute + "yz", times(98, "x") + acute + more},
      {"a family across the 100th", times(99, "x") + family + "z", times(99, "x") + more},
      {"a family ending past the 100th", times(97, "x") + family + "z", times(97, "x") + more},
      {"a family ending at the 100th", times(95, "x") + family + "z", times(95, "x") + family + more},
      {"CR LF across the 100th", times(99, "x") + "\r\ny", times(99, "x") + more},
      // Regional indicators pair from the start of the text.
      {"flags ending at the 100th", times(50, france) + france, times(50, france) + more},
      {"a flag across the 100th", "x" + times(50, france), "x" + times(49, france) + more},
      {"a first cluster over the limit", "e" + times(150, "\u0301") + "z", "e" + times(99, "\u0301") + more},
      {"one cluster over the limit", "e" + times(150, "\u0301"), "e" + times(99, "\u0301") + more},
  };
  for (const Case& c : cases) {
    const auto name = left_out_name(c.text);
    ASSERT_EQ(name.has_value(), c.shown.has_value()) << c.name;
    if (c.shown) {
      EXPECT_EQ(*name, xml::debug_quoted(*c.shown)) << c.name;
    }
  }
}

}  // namespace
}  // namespace quarn::chart_draw
