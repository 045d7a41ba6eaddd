// Inputs the fuzzers found, kept as regression cases: each must pass the
// properties the harnesses check.
#include <gtest/gtest.h>

#include <string>

#include "xml/conformance.hh"
#include "xml/raw_tag.hh"

namespace quarn::xml {
namespace {

// Names holding "/", quotes, "=", "<", ">" or a form feed were split one way
// by the attribute walk and another by the raw tag scan, so a set could not
// be undone by a removal.
TEST(FuzzRegression, RawTagEditsAgreeWithTheAttributeWalk) {
  const std::string inputs[] = {
      std::string("<p\x0d""\x0d""\x0d""\x0d""\x0d""\x0d""\x0d""\x0d""\x0d""\x0d""\x0d""\x0d""\x0d""\x0d""\x0d""/xmlns:a=\x22""u\x22"">\x0d""\x0d""\x0d""\x0d""\x0d""\x0d""/>\x22""\xef""\xbb""\xbf""/>", 44),
      std::string("<gd xmlns:p=\x22""urn:p\x22"" ///////////////////////////////////////////////////////////////////////////////////////////////////xmlns:r=\x22""http://sps\x22""><a rzid=\x22""rId1\x22"" vIp=\x22""urn:p\x22"" xmlnzid=\x22""rId1\x22"" vIp=\x22""urn8p\x22"" xmlns:rs:r=\x22""httmlns:a/sps\x22""><a c <\x3f""-", 229)
,
      // Quotes, "=", "<", ">" and form feeds inside names made the two scans
      // split a tag differently.
      std::string("<sda\x00"" \x00""\x00""\x00""\x00""\x14""\x22""u#=\x22""0xP1F;\x22"" >\x00""\x14""\x22""u#=\x22""0xP1F;\x22"" >", 41),
      std::string("<\xca""\xc9""\xdf""i\x0c""=\x22""e=\xc9""<p:cNvPr id=\x22""/\x22"" descr=\x22""x\x22""/>\xdf""i\x0c""=\x22""e=  descr=\x22""j\x22""/>", 58)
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
