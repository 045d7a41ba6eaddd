// Inputs the fuzzers found, kept as regression cases: each must pass the
// properties the harnesses check.
#include <gtest/gtest.h>

#include <string>

#include "xml/conformance.hh"
#include "xml/raw_tag.hh"

namespace quarn::xml {
namespace {

// Attribute names starting with "/" were accepted by the attribute walk but
// not by the raw tag scan, so a set could not be undone by a removal.
TEST(FuzzRegression, RawTagEditsAgreeWithTheAttributeWalk) {
  const std::string inputs[] = {
      std::string("<p\x0d""\x0d""\x0d""\x0d""\x0d""\x0d""\x0d""\x0d""\x0d""\x0d""\x0d""\x0d""\x0d""\x0d""\x0d""/xmlns:a=\x22""u\x22"">\x0d""\x0d""\x0d""\x0d""\x0d""\x0d""/>\x22""\xef""\xbb""\xbf""/>", 44),
      std::string("<gd xmlns:p=\x22""urn:p\x22"" ///////////////////////////////////////////////////////////////////////////////////////////////////xmlns:r=\x22""http://sps\x22""><a rzid=\x22""rId1\x22"" vIp=\x22""urn:p\x22"" xmlnzid=\x22""rId1\x22"" vIp=\x22""urn8p\x22"" xmlns:rs:r=\x22""httmlns:a/sps\x22""><a c <\x3f""-", 229)
  };
  for (const auto& in : inputs) {
    (void)check_xml_conformance(in);
    std::string text = in;
    auto set = set_raw_tag_attribute(text, "descr", "a\nb<");
    if (!set) {
      EXPECT_EQ(text, in);
      continue;
    }
    EXPECT_EQ(root_attribute_value(text, "descr"), std::optional<std::string>("a\nb<"));
    ASSERT_TRUE(set_raw_tag_attribute(text, "descr", std::nullopt));
    EXPECT_FALSE(root_attribute_value(text, "descr"));
  }
}

}  // namespace
}  // namespace quarn::xml
