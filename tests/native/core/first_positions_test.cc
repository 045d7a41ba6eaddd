// The first position of each text, as a scan from the start finds it, and
// whether any text repeats.
#include "core/first_positions.hh"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quarn::core {
namespace {

// The plain reference that the lookup is held to: the lowest index wins, and an absent text gives
// no value.
std::optional<std::size_t> scan(const std::vector<std::string>& list, std::string_view text) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == text) return i;
  }
  return std::nullopt;
}

TEST(FirstPositions, FindsWhatAScanFindsAndTellsRepeats) {
  std::vector<std::string> many;
  // Makes rId1 to rId1000, so rId1000 sits at index 999 and the probe rId1001 is absent.
  for (int i = 0; i < 1000; ++i) many.push_back("rId" + std::to_string(i + 1));
  std::vector<std::string> many_repeated = many;
  // rId500 is now at 499 and at 1000; a lookup that let later entries overwrite earlier ones would
  // answer 1000.
  many_repeated.push_back("rId500");
  struct Case {
    const char* what;
    std::vector<std::string> list;
    bool repeated;
  } cases[] = {
      {"none", {}, false},
      {"one", {"rId1"}, false},
      {"the empty text", {"", "rId1"}, false},
      {"repeated next to each other", {"rId1", "rId1", "rId2"}, true},
      {"repeated far apart", {"rId2", "rId1", "rId3", "rId4", "rId5", "rId2"}, true},
      {"the empty text twice", {"", "a", ""}, true},
      {"other case is another text", {"rId1", "RID1", "rid1"}, false},
      {"a thousand", many, false},
      {"a thousand and one repeated at the end", many_repeated, true},
  };
  // Each list is also asked for texts it lacks, where both sides must give no value.
  const std::vector<std::string> asked = {"rId1", "rId2", "RID1", "", "rId500", "rId1000", "rId1001", "a", "x"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The views point into the case's own strings, so the list must stay alive and unchanged while
    // the positions are in use.
    auto text_at = [&c](std::size_t i) { return std::string_view(c.list[i]); };
    const FirstPositions<decltype(text_at)> positions(c.list.size(), text_at);
    EXPECT_EQ(positions.repeated(), c.repeated);
    for (const std::string& text : c.list) EXPECT_EQ(positions.find(text), scan(c.list, text)) << text;
    for (const std::string& text : asked) EXPECT_EQ(positions.find(text), scan(c.list, text)) << text;
  }
}

}  // namespace
}  // namespace quarn::core
