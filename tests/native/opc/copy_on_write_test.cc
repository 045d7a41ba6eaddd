/*
 * Checks a copy-on-write holder of a string vector. Copies share one value until mut() or take()
 * is called on one of them, while reading by index, iteration or size leaves the sharing as it
 * was.
 */
#include "opc/copy_on_write.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarn::opc {
namespace {

using List = CopyOnWrite<std::vector<std::string>>;

TEST(CopyOnWrite, ChangesStayInTheHolderThatMadeThem) {
  List a(std::vector<std::string>{"x", "y"});
  List b = a;
  EXPECT_TRUE(a.shares(b));
  EXPECT_FALSE(a.unique());
  b.mut().push_back("z");
  EXPECT_FALSE(a.shares(b));
  EXPECT_EQ(*a, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(*b, (std::vector<std::string>{"x", "y", "z"}));
  // Alone again, a holder changes its value in place.
  EXPECT_TRUE(a.unique());
  // The element's address shows whether mut() copied: a cloned vector would keep its strings in
  // other storage.
  const std::string* first = &a[0];
  a.mut()[0] = "w";
  EXPECT_EQ(&a[0], first);
  EXPECT_EQ(a[0], "w");
}

TEST(CopyOnWrite, AKeptReferenceMakesEveryChangeCopy) {
  List a(std::vector<std::string>{"x"});
  auto kept = a.share();
  EXPECT_TRUE(a.shares(kept));
  // The reference from share() counts as a holder, so this append has to copy first: kept stays at
  // one string while a has two.
  a.mut().push_back("y");
  EXPECT_FALSE(a.shares(kept));
  EXPECT_EQ(kept->size(), 1u);
  // Reading never unshares.
  List b = a;
  size_t seen = 0;
  for (const std::string& s : b) seen += s.size();
  EXPECT_EQ(seen, 2u);
  EXPECT_EQ(b.size(), 2u);
  EXPECT_FALSE(b.empty());
  EXPECT_TRUE(a.shares(b));
}

TEST(CopyOnWrite, TakeLeavesOnlyThisHolderEmpty) {
  List a(std::vector<std::string>{"x", "y"});
  List b = a;
  std::vector<std::string> taken = b.take();
  EXPECT_EQ(taken.size(), 2u);
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(a.size(), 2u);
  EXPECT_TRUE(a == List(std::vector<std::string>{"x", "y"}));
  EXPECT_FALSE(a == b);
}

}  // namespace
}  // namespace quarn::opc
