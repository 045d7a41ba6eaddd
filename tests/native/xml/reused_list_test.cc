#include "xml/reused_list.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarn::xml {
namespace {

TEST(ReusedList, HandsOverExactlyAndKeepsOnlyAModestList) {
  std::vector<std::string> list{"left", "over"};
  {
    ReusedList<std::string> gathering(list);
    EXPECT_TRUE(gathering->empty());  // what an earlier gathering left is gone
    gathering->push_back("a long string that is not held inline");
    gathering->push_back("b");
    gathering->push_back("c");
    const std::vector<std::string> out = gathering.exact();
    EXPECT_EQ(out, (std::vector<std::string>{"a long string that is not held inline", "b", "c"}));
    EXPECT_EQ(out.capacity(), 3u);
  }
  EXPECT_TRUE(list.empty());
  EXPECT_GE(list.capacity(), 3u);  // room kept for the next gathering
  {
    ReusedList<std::string> gathering(list);
    for (std::size_t i = 0; i <= ReusedList<std::string>::kKeptCapacity; ++i) {
      gathering->push_back(std::to_string(i));
    }
    EXPECT_EQ(gathering.exact().size(), ReusedList<std::string>::kKeptCapacity + 1);
  }
  EXPECT_EQ(list.capacity(), 0u);  // a rare large list is let go
}

}  // namespace
}  // namespace quarn::xml
