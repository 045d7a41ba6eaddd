#include <gtest/gtest.h>

#include "pml/shape_readers.hh"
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

// An empty child kept whole keeps the bytes as written, white space before
// "/>" and the quotes it was written with included, placed after p:ph when it
// follows one.
TEST(ReadNvPr, KeepsEmptyChildrenAsWritten) {
  const std::string xml =
      "<p:nvPr><p:custDataLst/><p:ph type='title' /><p:extLst  a:x='1' \t/></p:nvPr>";
  const NamespaceScope scope =
      testing::root_scope().with({{"a", "http://schemas.openxmlformats.org/drawingml/2006/main"}});
  auto read = read_nv_pr(xml, scope);
  ASSERT_TRUE(read) << printed(read);
  ASSERT_EQ(read->preserved.size(), 2u);
  EXPECT_EQ(read->preserved[0].xml, "<p:custDataLst/>");
  EXPECT_EQ(read->preserved[0].position, 0u);
  EXPECT_EQ(read->preserved[1].xml, "<p:extLst  a:x='1' \t/>");
  EXPECT_EQ(read->preserved[1].position, 1u);
  EXPECT_TRUE(read->placeholder);
}

}  // namespace
}  // namespace quarn::pml
