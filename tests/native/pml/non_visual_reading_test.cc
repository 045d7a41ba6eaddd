#include <gtest/gtest.h>

#include "pml/shape_reading.hh"
#include "test_support.hh"
#include "xml/attributes.hh"

namespace quarn::pml {
namespace {

using testing::printed;

struct NameCase {
  std::string tag;
  std::optional<std::string> name;  // when the tag reads
  bool fails = false;
};

// The name is read as the whole tag is: every attribute checked and decoded
// in order, so a fault after the name still fails the read, with the error
// collecting all of them gives.
TEST(ReadCnvprName, KeepsTheNameAndFailsAsCollectingAll) {
  const NameCase cases[] = {
      {"<p:cNvPr id=\"2\" name=\"Title 1\"/>", "Title 1"},
      {"<p:cNvPr name='Title 1' id=\"2\" descr=\"d\"/>", "Title 1"},
      {"<p:cNvPr id=\"2\"/>", std::nullopt},
      {"<p:cNvPr id=\"2\" p:name=\"not this\" name=\"this\"/>", "this"},
      {"<p:cNvPr name=\"a&amp;b&#10;c\td\"/>", "a&b\nc d"},
      {"<p:cNvPr name=\"T\xC3\xADtulo\"/>", "T\xC3\xADtulo"},
      {"<p:cNvPr name=\"a\" descr=\"&bogus;\"/>", std::nullopt, true},
      {"<p:cNvPr name=\"a\" descr=\"x&#0;\"/>", std::nullopt, true},
      {"<p:cNvPr name=\"a\" descr=\"\xC3\"/>", std::nullopt, true},
      {"<p:cNvPr name=\"a\" d\xFF=\"1\"/>", std::nullopt, true},
      {"<p:cNvPr name=\"a\" name=\"b\"/>", std::nullopt, true},
      {"<p:cNvPr name=\"a\" descr/>", std::nullopt, true},
      {"<p:cNvPr name=\"a\"descr=\"d\"/>", std::nullopt, true},
      {"<p:cNvPr name=\"&#xD800;\" id=\"1\"/>", std::nullopt, true},
  };
  for (const auto& c : cases) {
    auto tag = xml::parse_start_tag(c.tag);
    ASSERT_TRUE(tag) << c.tag;
    auto read = read_cnvpr_name(*tag);
    auto all = xml::collect_attributes(*tag);
    EXPECT_EQ(printed(read), printed(all)) << c.tag;
    EXPECT_EQ(!read, c.fails) << c.tag;
    if (read) {
      EXPECT_EQ(*read, c.name) << c.tag;
    }
  }
}

}  // namespace
}  // namespace quarn::pml
