/*
 * Runs the master text style calls against a built-in template and a corpus deck, and checks the
 * outcome both through the model and in the raw XML of the first master. The helpers load a deck,
 * copy out that master's XML and build paragraph properties that carry a single margin. Both
 * editing tests first select a level to show that it is absent, which comes back as a successful
 * result holding null, then edit it and select it again.
 */
#include "core/master_text_styles.hh"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/master_lookup.hh"
#include "core/open.hh"
#include "core/package_relations.hh"
#include "opc/package.hh"

namespace quarn::core {
namespace {

// A missing file and a deck that fails to open both give nullopt, so the caller cannot tell the
// two apart.
std::optional<Presentation> corpus_deck(const char* name) {
  std::ifstream in(std::filesystem::path(QUARN_CORPUS_DIR) / name, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream bytes;
  bytes << in.rdbuf();
  auto p = open_presentation_bytes(bytes.str());
  if (!p) return std::nullopt;
  return std::move(*p);
}

// Returns a copy, so text taken before an edit can still be compared afterwards. The deck must
// have at least one master whose part exists, since neither is checked here.
std::string master_xml(const Presentation& p) {
  return std::string(*opc::part_bytes(p.package, p.masters[0].part_name));
}

dml::TextParagraphProperties indented(int32_t margin) {
  dml::TextParagraphProperties properties;
  properties.marL = margin;
  return properties;
}

TEST(MasterTextStyles, SelectionRefusals) {
  auto p = open_builtin_template();
  ASSERT_TRUE(p);
  struct Case {
    uint64_t master;
    std::string_view style;
    uint32_t level;
    std::string expected;
  };
  // The second row has both a bad master and a bad level yet expects the level message, so the
  // level is checked first. "Title" is refused because style names are case-sensitive.
  const std::vector<Case> cases = {
      {0, "body", 0, "master text style failed: level must be from 1 through 9"},
      {9, "body", 10, "master text style failed: level must be from 1 through 9"},
      {9, "body", 1, "master text style failed: master owner is absent or malformed"},
      {0, "Title", 1, "master text style failed: style must be title, body or other"},
  };
  for (const Case& c : cases) {
    auto level = select_master_text_level(*p, c.master, c.style, c.level);
    ASSERT_FALSE(level);
    EXPECT_EQ(level.error().message(), c.expected);
  }
  // Two layers are checked: the call succeeded, and the pointer inside is set because the level
  // exists.
  auto present = select_master_text_level(*p, 0, "body", 1);
  ASSERT_TRUE(present);
  EXPECT_NE(*present, nullptr);
}

// Where a new level lands among its siblings, and that it reads back.
TEST(MasterTextStyles, LevelsLandInSchemaOrder) {
  struct Case {
    const char* deck;  // corpus deck, or null for the template
    std::string_view style;
    uint32_t level;
    std::string before;  // the local text the new level must precede
  };
  const std::vector<Case> cases = {
      {"keyframes.pptx", "title", 2, "<a:extLst/>"},
      {nullptr, "title", 2, "</p:titleStyle>"},
  };
  for (const Case& c : cases) {
    std::optional<Presentation> p = c.deck ? corpus_deck(c.deck) : std::optional(*open_builtin_template());
    if (!p) GTEST_SKIP() << "no " << c.deck << " in the corpus";
    auto absent = select_master_text_level(*p, 0, c.style, c.level);
    ASSERT_TRUE(absent);
    ASSERT_EQ(*absent, nullptr) << "the case needs a level the style lacks";
    const std::string old_xml = master_xml(*p);
    auto done = edit_master_text_style(*p, 0, c.style, c.level, indented(123456));
    ASSERT_TRUE(done) << done.error().message();
    auto read = select_master_text_level(*p, 0, c.style, c.level);
    ASSERT_TRUE(read && *read);
    EXPECT_EQ((*read)->marL, std::optional<int32_t>(123456));
    const std::string xml = master_xml(*p);
    // The tags searched for are fixed to the title style and level 2, so a row for another style
    // or level needs these lines changed too. Searching from the style's start skips any equal tag
    // earlier in the master.
    const size_t style_at = xml.find("<p:titleStyle");
    const size_t level_at = xml.find("<a:lvl2pPr", style_at);
    ASSERT_NE(level_at, std::string::npos);
    EXPECT_GT(level_at, xml.find("</a:lvl1pPr>", style_at));
    EXPECT_LT(level_at, xml.find(c.before, style_at));
    // Every byte before the text styles stays.
    const size_t styles_at = old_xml.find("<p:txStyles");
    EXPECT_EQ(xml.substr(0, styles_at), old_xml.substr(0, styles_at));
    auto again = edit_master_text_style(*p, 0, c.style, c.level, indented(123456));
    ASSERT_TRUE(again);
    EXPECT_EQ(master_xml(*p), xml) << "an equal level commits nothing";
  }
}

TEST(MasterTextStyles, MasterWithoutTextStylesGetsThem) {
  auto opened = open_builtin_template();
  ASSERT_TRUE(opened);
  Presentation p = std::move(*opened);
  std::string xml = master_xml(p);
  const size_t from = xml.find("<p:txStyles>");
  // 13 is the length of the closing tag, so the erase takes the whole element.
  const size_t to = xml.find("</p:txStyles>") + 13;
  ASSERT_NE(from, std::string::npos);
  xml.erase(from, to - from);
  // The model in p was read with the styles present, so the shortened XML goes into a copy of the
  // package and is read afresh.
  auto reopened = [&] {
    opc::OpcPackage package = p.package;
    opc::set_part_bytes(package, p.masters[0].part_name, xml);
    return inventory_opened_package(std::move(package));
  }();
  ASSERT_TRUE(reopened) << reopened.error().message();
  auto none = select_master_text_level(*reopened, 0, "body", 2);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, nullptr);
  ASSERT_TRUE(edit_master_text_style(*reopened, 0, "body", 2, indented(7)));
  const std::string made = master_xml(*reopened);
  // Editing only the body style also creates empty title and other styles around it, in that
  // order.
  EXPECT_NE(made.find("<p:titleStyle></p:titleStyle><p:bodyStyle><a:lvl2pPr"), std::string::npos) << made;
  EXPECT_NE(made.find("</p:bodyStyle><p:otherStyle></p:otherStyle></p:txStyles>"), std::string::npos);
  auto read = select_master_text_level(*reopened, 0, "body", 2);
  ASSERT_TRUE(read && *read);
  EXPECT_EQ((*read)->marL, std::optional<int32_t>(7));
}

}  // namespace
}  // namespace quarn::core
