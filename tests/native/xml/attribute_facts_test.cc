// A tag's attribute facts against a walk of its attributes: what the facts
// claim is what a checking walk finds, asked cold or remembered, and a
// buffer whose bytes change is answered as it now reads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "xml/attribute_facts.hh"

namespace quarn::xml {
namespace {

using V = std::vector<std::string>;

V walk(const StartTag& tag) {
  V out;
  for (Attributes it(tag);;) {
    auto a = it.next();
    if (!a) {
      out.push_back("!" + to_string(a.error()));
      return out;
    }
    if (!*a) return out;
    out.push_back(std::string((*a)->name) + "=" + std::string((*a)->raw_value) + "@" +
                  std::to_string((*a)->name_pos) + "/" + std::to_string((*a)->value_offset) +
                  (*a)->quote);
  }
}

std::string many(int n, std::string_view tail) {
  std::string tag = "<a";
  for (int i = 0; i < n; ++i) tag += " n" + std::to_string(i) + "=\"v\"";
  return tag + std::string(tail) + "/>";
}

struct Case {
  std::string tag;
  bool clean;
  bool declares;
};

std::vector<Case> cases() {
  return {
      {"<a/>", true, false},
      {"<a>", true, false},
      {"<a:p>", true, false},
      {"<a:t/>", true, false},
      {"<a >", true, false},
      {"<a\n/>", true, false},
      {"<a:rPr lang=\"en-US\" sz='1200' dirty=\"0\"/>", true, false},
      {"<a xmlns=\"urn:d\">", true, true},
      {"<a b=\"1\" xmlns:p=\"urn:p\" p:c=\"2\"/>", true, true},
      {"<a xmlns:p=\"&bogus;\"/>", true, true},  // a value is no part of the walk
      {"<a xmlnsx=\"1\" x:xmlns=\"2\" xmlns_=\"3\"/>", true, false},
      {"<a b=\"xmlns:p\"/>", true, false},
      {"<a b=\"1\" b='2'>", false, false},
      {"<a xmlns:p=\"u\" xmlns:p=\"v\"/>", false, false},
      {"<a xmlns=\"u\" b>", false, false},
      {"<a b=\"1\"c=\"2\">", false, false},
      {"<a b=>", false, false},
      {"<a b=x>", false, false},
      {"<a /x=\"1\">", false, false},
      {many(40, ""), true, false},
      {many(40, " xmlns:q=\"urn:q\""), true, true},
      {many(15, " n3=\"w\""), false, false},
      {many(40, " n3=\"w\""), false, false},
  };
}

TEST(AttributeFacts, ClaimWhatAWalkFinds) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.tag);
    auto tag = parse_start_tag(c.tag, 77);
    ASSERT_TRUE(tag);
    const V fresh = walk(*tag);
    const bool walked_clean = fresh.empty() || !fresh.back().starts_with('!');
    ASSERT_EQ(walked_clean, c.clean);
    // Asked cold, then remembered.
    for (int ask = 0; ask < 2; ++ask) {
      const AttributeFacts facts = attribute_facts(*tag);
      EXPECT_EQ(facts.clean, c.clean);
      EXPECT_EQ(facts.declares, c.declares);
    }
  }
}

TEST(AttributeFacts, RememberedByBytesNotByAddress) {
  // The same buffer, its bytes changed between asks: each answer is the
  // tag's as it now reads, however many tags were asked about between.
  for (int between = 0; between < 12; ++between) {
    SCOPED_TRACE(between);
    std::string buffer = "<a:r b=\"1\" c=\"2\"/>";
    auto tag = parse_start_tag(buffer);
    ASSERT_TRUE(tag);
    EXPECT_TRUE(attribute_facts(*tag).clean);
    for (int k = 0; k < between; ++k) {
      const std::string other = "<o n" + std::to_string(k) + "=\"1\"/>";
      (void)attribute_facts(*parse_start_tag(other));
    }
    buffer.replace(buffer.find("c="), 2, "b=");
    EXPECT_FALSE(attribute_facts(*tag).clean);
    buffer.replace(buffer.find("b=\"2"), 1, "x");
    // Now <a:r b="1" x="2"/>: clean again, declaring nothing.
    EXPECT_TRUE(attribute_facts(*tag).clean);
    EXPECT_FALSE(attribute_facts(*tag).declares);
  }
  // A tag with no bytes at all has no attributes to fault, asked first on
  // a thread or after others.
  bool first = false;
  std::thread([&] { first = attribute_facts(StartTag{}).clean; }).join();
  EXPECT_TRUE(first);
  EXPECT_TRUE(attribute_facts(StartTag{}).clean);
  // The same bytes read with another name length are another tag.
  const std::string bytes = "<a b=\"1\"/>";
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(attribute_facts(StartTag{bytes, 0, 1, true}).clean);
    EXPECT_FALSE(attribute_facts(StartTag{bytes, 0, 3, true}).clean);
  }
  // Longer than what is remembered: walked each time, same answers.
  std::string long_tag = many(100, " xmlns=\"urn:d\"");
  auto tag = parse_start_tag(long_tag);
  ASSERT_TRUE(tag);
  EXPECT_TRUE(attribute_facts(*tag).declares);
  long_tag.replace(long_tag.find("n99="), 4, "n98=");
  EXPECT_FALSE(attribute_facts(*tag).clean);
}

TEST(AttributeFacts, OffWhileAGuardLives) {
  auto tag = parse_start_tag("<a xmlns:p=\"urn:p\" b=\"1\"/>");
  ASSERT_TRUE(tag);
  EXPECT_TRUE(attribute_facts(*tag).clean);
  {
    AttributeFactsOffWhileAlive off;
    {
      AttributeFactsOffWhileAlive nested;
    }
    const AttributeFacts facts = attribute_facts(*tag);
    EXPECT_FALSE(facts.clean);
    EXPECT_FALSE(facts.declares);
    // Nor for a tag of its name alone, which needs no walk.
    auto bare = parse_start_tag("<a:p>");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(attribute_facts(*bare).clean);
  }
  EXPECT_TRUE(attribute_facts(*tag).clean);
  EXPECT_TRUE(attribute_facts(*tag).declares);
}

}  // namespace
}  // namespace quarn::xml
