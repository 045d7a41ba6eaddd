#include "dml/text_list_style.hh"

#include "dml/text_container_tag.hh"

#include <gtest/gtest.h>

#include <span>
#include <thread>

namespace quarn::dml {
namespace {

const std::string kA(kDrawingMlMainUri);
const std::string kP(kPresentationMlMainUri);
const BindingList kTextListStyleSlide{{"a", kA}, {"p", kP}};
// Declaration of p, added where p is not in force.
const std::string kDeclP = " xmlns:p=\"" + kP + "\"";

// Read, then written by the model rules as a changed style would be.
std::string text_list_style_round_trip(std::string_view xml, std::string_view container,
                       const BindingList& scope = kTextListStyleSlide) {
  auto s = read_list_style_from_source(xml, scope);
  if (!s) return to_string(s.error());
  s->source_xml.reset();
  std::string out;
  auto ok = write_list_style(*s, out, container, scope);
  return ok ? out : to_string(ok.error());
}

TEST(TextListStyle, RoundTripsAndOrder) {
  struct Row {
    std::string_view xml;
    std::string_view container;
    std::string expect;
  } rows[] = {
      {"<a:lstStyle/>", "a:lstStyle", "<a:lstStyle/>"},
      {"<p:titleStyle/>", "p:titleStyle", "<p:titleStyle/>"},
      {"<p:titleStyle></p:titleStyle>", "p:titleStyle", "<p:titleStyle/>"},
      // Levels out of order come back in level order; comments stay put.
      {"<a:lstStyle><!--0--><a:lvl3pPr lvl=\"2\"/><a:lvl1pPr/></a:lstStyle>", "a:lstStyle",
       "<a:lstStyle><!--0--><a:lvl1pPr/><a:lvl3pPr lvl=\"2\"/></a:lstStyle>"},
      {"<a:lstStyle><!--a--><a:defPPr/><a:lvl1pPr/><!--b-->\n<a:lvl2pPr/></a:lstStyle>", "a:lstStyle",
       "<a:lstStyle><!--a--><a:defPPr/><a:lvl1pPr/><!--b-->\n<a:lvl2pPr/></a:lstStyle>"},
      {"<a:lstStyle><a:extLst/><a:lvl1pPr/></a:lstStyle>", "a:lstStyle",
       "<a:lstStyle><a:lvl1pPr/><a:extLst/></a:lstStyle>"},
      {"<a:lstStyle><a:lvlXpPr/></a:lstStyle>", "a:lstStyle", "<a:lstStyle><a:lvlXpPr/></a:lstStyle>"},
      // A level whose prefix is not DrawingML is kept, not read.
      {"<p:bodyStyle><p:lvl1pPr/></p:bodyStyle>", "p:bodyStyle", "<p:bodyStyle><p:lvl1pPr/></p:bodyStyle>"},
      {"<p:bodyStyle><a:lvl1pPr marL=\"1\"/></p:bodyStyle>", "a:lstStyle",
       "<a:lstStyle><a:lvl1pPr marL=\"1\"/></a:lstStyle>"},
      {"<lstStyle/>", "a:lstStyle", "<a:lstStyle/>"},
      // Errors.
      {"<a:lstStyle><a:lvl0pPr/></a:lstStyle>", "a:lstStyle", "unexpected DrawingML text element: lvl0pPr"},
      {"<a:lstStyle><a:lvl10pPr/></a:lstStyle>", "a:lstStyle", "unexpected DrawingML text element: lvl10pPr"},
      {"<a:lstStyle><a:lvl2pPr/><a:lvl2pPr/></a:lstStyle>", "a:lstStyle", "DrawingML text contains duplicate lvl2pPr"},
      {"<a:lstStyle><a:defPPr/><a:defPPr/></a:lstStyle>", "a:lstStyle", "DrawingML text contains duplicate defPPr"},
      {"<a:lstStyle><a:lvl1pPr/>", "a:lstStyle", "missing required element: closing DrawingML lstStyle"},
      {"<a:lstStyle xmlns:a=\"urn:x\"/>", "a:lstStyle", "DrawingML DrawingML text has invalid @namespace: foreign root"},
      {"<a:bodyPr/>", "a:lstStyle", "unexpected DrawingML text element: a:bodyPr"},
      {" ", "a:lstStyle", "missing required element: DrawingML list style"},
  };
  for (const auto& row : rows) EXPECT_EQ(text_list_style_round_trip(row.xml, row.container), row.expect) << row.xml;
  std::string out;
  ASSERT_TRUE(write_list_style(TextListStyle{}, out, "a:lstStyle", kTextListStyleSlide));
  EXPECT_EQ(out, "<a:lstStyle/>");
  // Written where its prefixes are not in force, a style read from a part
  // declares what it uses from there.
  auto title = read_list_style_from_source("<p:titleStyle><a:lvl1pPr/></p:titleStyle>", kTextListStyleSlide);
  ASSERT_TRUE(title);
  out.clear();
  ASSERT_TRUE(write_list_style(*title, out, "p:titleStyle", {}));
  EXPECT_EQ(out, "<p:titleStyle xmlns:a=\"" + kA + "\"" + kDeclP + "><a:lvl1pPr/></p:titleStyle>");
  // An unprefixed container whose own prefix-less name is accepted anywhere.
  auto q = read_list_style_from_source("<q:lstStyle/>", {});
  EXPECT_TRUE(q);
}

// Unchanged, a style goes back as read, whatever the model rules would
// reorder or shorten; any change to it or a level rebuilds it.
TEST(TextListStyle, UnchangedStylesGoBackAsRead) {
  for (std::string_view xml : {
           "<a:lstStyle />",
           "<p:titleStyle></p:titleStyle>",
           "<a:lstStyle><!--0--><a:lvl3pPr lvl=\"2\" /><a:lvl1pPr/></a:lstStyle>",
           "<a:lstStyle><a:extLst/><a:lvl1pPr algn='l' marL=\"0\"><a:defRPr kern=\"0\" sz=\"1800\"/>"
           "</a:lvl1pPr></a:lstStyle>",
       }) {
    auto s = read_list_style_from_source(xml, kTextListStyleSlide);
    ASSERT_TRUE(s) << xml << ": " << to_string(s.error());
    const std::string_view container = xml.starts_with("<p:") ? "p:titleStyle" : "a:lstStyle";
    std::string out;
    ASSERT_TRUE(write_list_style(*s, out, container, kTextListStyleSlide));
    EXPECT_EQ(out, xml);
    s->levels[0].emplace().lvl = 0;
    out.clear();
    ASSERT_TRUE(write_list_style(*s, out, container, kTextListStyleSlide));
    EXPECT_NE(out, xml);
  }
  auto bare = read_list_style_from_source("<lstStyle ><lvl1pPr algn=\"r\" marL=\"0\"/></lstStyle>",
                                          {{"", kA}});
  ASSERT_TRUE(bare);
  std::string out;
  ASSERT_TRUE(write_list_style(*bare, out, "a:lstStyle", {{"", kA}}));
  EXPECT_EQ(out, "<lstStyle ><lvl1pPr algn=\"r\" marL=\"0\"/></lstStyle>");
}

// One write of a style: under which container, where which prefixes are
// in force.
struct Write {
  const TextListStyle* style;
  std::string_view container;
  BindingList scope;
};

std::string written(const Write& w) {
  std::string out;
  auto ok = write_list_style(*w.style, out, w.container, w.scope);
  return ok ? out : to_string(ok.error());
}

// Each write made on a thread of its own, which never wrote before.
std::vector<std::string> written_on_fresh_threads(std::span<const Write> writes) {
  std::vector<std::string> fresh;
  for (const Write& w : writes) {
    std::thread([&] { fresh.push_back(written(w)); }).join();
  }
  return fresh;
}

// A style written again on a thread is written as a thread that never wrote
// it writes it, though other writes of its source come between: the style
// changed so that it is written fresh, and the style under another
// container or where other prefixes are in force.
TEST(TextListStyle, RepeatedWritesMatchAFreshThread) {
  auto read = read_list_style_from_source("<a:lstStyle />", kTextListStyleSlide);
  ASSERT_TRUE(read) << to_string(read.error());
  TextListStyle changed = *read;
  changed.root_tokens.push_back("marL=\"1\"");
  const Write writes[] = {
      {&*read, "a:lstStyle", kTextListStyleSlide},
      {&changed, "a:lstStyle", kTextListStyleSlide},
      {&*read, "p:titleStyle", kTextListStyleSlide},
      {&*read, "a:lstStyle", {{"p", kP}}},
  };
  const std::vector<std::string> fresh = written_on_fresh_threads(writes);
  EXPECT_EQ(fresh[0], "<a:lstStyle />");
  for (size_t i = 1; i < fresh.size(); ++i) EXPECT_NE(fresh[i], fresh[0]) << i;
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i < std::size(writes); ++i) EXPECT_EQ(written(writes[i]), fresh[i]) << i;
  }
}

// The same for styles with levels, whose writes compare the style with its
// source read again: styles read from one source, unchanged, changed inside
// a level, changed in which levels there are, and changed back, under
// another container and where other prefixes are in force.
TEST(TextListStyle, RepeatedWritesOfLevelsMatchAFreshThread) {
  const std::string_view source =
      "<a:lstStyle><a:lvl1pPr marL=\"0\"><a:defRPr sz=\"1800\"/></a:lvl1pPr>"
      "<a:lvl2pPr indent=\"5\"/></a:lstStyle>";
  auto read = read_list_style_from_source(source, kTextListStyleSlide);
  ASSERT_TRUE(read) << to_string(read.error());
  TextListStyle inside = *read;
  inside.levels[0]->marL = 914400;
  TextListStyle more = *read;
  more.levels[4].emplace().algn = TextAlignment::kRight;
  TextListStyle back = inside;
  back.levels[0]->marL = 0;
  const Write writes[] = {
      {&*read, "a:lstStyle", kTextListStyleSlide}, {&inside, "a:lstStyle", kTextListStyleSlide},
      {&more, "a:lstStyle", kTextListStyleSlide},  {&back, "a:lstStyle", kTextListStyleSlide},
      {&inside, "p:titleStyle", kTextListStyleSlide}, {&inside, "a:lstStyle", {{"a", kA}}},
  };
  const std::vector<std::string> fresh = written_on_fresh_threads(writes);
  EXPECT_EQ(fresh[0], source);
  EXPECT_NE(fresh[1].find("marL=\"914400\""), std::string::npos) << fresh[1];
  EXPECT_NE(fresh[2].find("<a:lvl5pPr algn=\"r\"/>"), std::string::npos) << fresh[2];
  EXPECT_EQ(fresh[3], source);
  EXPECT_TRUE(fresh[4].starts_with("<p:titleStyle")) << fresh[4];
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i < std::size(writes); ++i) EXPECT_EQ(written(writes[i]), fresh[i]) << round << " " << i;
    for (size_t i = std::size(writes); i-- > 0;) EXPECT_EQ(written(writes[i]), fresh[i]) << round << " " << i;
  }
}

TEST(TextListStyle, WrittenWhereAIsUnbound) {
  BindingList pml_default{{"", kP}};
  auto s = read_list_style_from_source("<titleStyle><a:lvl1pPr xmlns:a=\"" + kA + "\" algn=\"ctr\"/></titleStyle>",
                                       pml_default);
  ASSERT_TRUE(s);
  s->levels[0]->algn = TextAlignment::kLeft;
  std::string out;
  ASSERT_TRUE(write_list_style(*s, out, "p:titleStyle", {{"", kP}, {"p", kP}}));
  // The level's attributes keep their source order.
  EXPECT_EQ(out, "<p:titleStyle><a:lvl1pPr xmlns:a=\"" + kA + "\" algn=\"l\"/></p:titleStyle>");
}

TEST(TextContainerTag, PrefixChoice) {
  struct Row {
    std::string_view default_name, read_name;
    std::vector<std::string> tokens;
    std::string name, content;
  } rows[] = {
      {"p:titleStyle", "", {}, "p:titleStyle", "p:titleStyle"},
      {"p:bodyStyle", "q:bodyStyle", {" xmlns:q=\"" + kP + "\""}, "q:bodyStyle", "q:bodyStyle xmlns:q=\"" + kP + "\""},
      {"p:bodyStyle", "x:bodyStyle", {" xmlns:x=\"urn:o\""}, "p:bodyStyle",
       "p:bodyStyle xmlns:x=\"urn:o\" xmlns:p=\"" + kP + "\""},
      {"p:bodyStyle", "p:bodyStyle", {" xmlns:p=\"urn:o\""}, "p1:bodyStyle",
       "p1:bodyStyle xmlns:p=\"urn:o\" xmlns:p1=\"" + kP + "\""},
      {"c:rich", "x:rich", {" xmlns:x=\"urn:o\""}, "c:rich", "c:rich xmlns:x=\"urn:o\""},
  };
  for (const auto& row : rows) {
    auto t = text_body_start_tag(row.default_name, row.read_name, row.tokens);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->name, row.name);
    EXPECT_EQ(t->content, row.content);
  }
}

}  // namespace
}  // namespace quarn::dml
