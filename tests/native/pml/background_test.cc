// Slide backgrounds: typed reading beside the kept bytes, and edits that
// change only the fill bytes.

#include <gtest/gtest.h>

#include "pml/background.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

// The samples use p: and a: without declaring them, so each read in these tests is handed the two
// bindings from outside. Without them the prefixes would have no namespace and p:bg could not be
// matched.
const NamespaceScope kScope = new_namespace_scope(
    {{"p", "http://schemas.openxmlformats.org/presentationml/2006/main"},
     {"a", "http://schemas.openxmlformats.org/drawingml/2006/main"}});

// The replacement used by the edits below. No sample holds this colour, so an edit that did
// nothing would show up in the compared bytes.
dml::Fill red() {
  dml::SolidFill fill;
  fill.color = dml::Color::srgb({255, 0, 0});
  return fill;
}

// Builds the expected text through OxmlError, the same wrapping the reader's failure goes through,
// so the wording of number errors is not repeated in the table.
std::string parse_int(xml::ParseIntError e) { return xml::to_string(xml::OxmlError(e)); }

TEST(Background, ReadRefusals) {
  struct Case {
    const char* label;
    std::string xml;
    std::string expected;
  };
  // The idx rows mark the limits of the number: 4294967296 is one above the largest 32-bit
  // unsigned value and overflows, "-1" fails on its sign as an invalid digit, a leading space is
  // refused, and "+5" is accepted. A p:bg with no children also gets a different message from one
  // whose child is neither choice.
  const Case cases[] = {
      {"nothing", "<!-- -->", "missing required element: p:bg"},
      {"empty bg", "<p:bg/>", "missing required element: p:bg requires p:bgPr or p:bgRef"},
      {"not bg", "<p:bgx><p:bgPr/></p:bgx>", "unexpected element: p:bgx"},
      {"no choice", "<p:bg><x/></p:bg>", "missing required element: p:bgPr or p:bgRef"},
      {"both", R"(<p:bg><p:bgPr/><p:bgRef idx="1"/></p:bg>)",
       "invalid value: duplicate PresentationML background choice"},
      {"two fills", "<p:bg><p:bgPr><a:noFill/><a:noFill/></p:bgPr></p:bg>",
       "invalid value: duplicate PresentationML background fill"},
      {"two colours",
       R"(<p:bg><p:bgRef idx="1"><a:schemeClr val="bg1"/><a:schemeClr val="bg2"/></p:bgRef></p:bg>)",
       "invalid value: duplicate PresentationML background reference colour"},
      {"no idx", "<p:bg><p:bgRef/></p:bg>", "missing required element: p:bgRef requires @idx"},
      {"minus idx", R"(<p:bg><p:bgRef idx="-1"/></p:bg>)", parse_int(xml::ParseIntError::kInvalidDigit)},
      {"space idx", R"(<p:bg><p:bgRef idx=" 1"/></p:bg>)", parse_int(xml::ParseIntError::kInvalidDigit)},
      {"idx too large", R"(<p:bg><p:bgRef idx="4294967296"/></p:bg>)",
       parse_int(xml::ParseIntError::kPosOverflow)},
      {"plus idx", R"(<p:bg><p:bgRef idx="+5"/></p:bg>)", "ok"},
      {"unclosed", "<p:bg><p:bgPr/>", "missing required element: closing p:bg"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printed(read_background(c.xml, kScope)), c.expected) << c.label;
  }
}

TEST(Background, Choices) {
  auto reference = read_background(
      R"(<p:bg><p:bgRef idx="1001"><a:schemeClr val="bg1"><a:lumMod val="5000"/></a:schemeClr></p:bgRef></p:bg>)",
      kScope);
  ASSERT_TRUE(reference) << printed(reference);
  auto* ref = std::get_if<BackgroundReference>(&reference->choice);
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->idx, 1001u);
  ASSERT_TRUE(ref->color);
  // A colour modifier such as lumMod does not make the reference opaque.
  EXPECT_TRUE(reference->reference_plain);
  ASSERT_TRUE(reference->reference_range);
  // The start tag "<p:bg>" fills bytes 0 to 5, so the reference begins at byte 6.
  EXPECT_EQ(reference->reference_range->start, 6u);

  // Both rows are valid choices that the typed model does not cover. The read still succeeds and
  // carries a reason; it is the edit that refuses.
  const std::pair<std::string, std::string> unsupported[] = {
      {R"(<p:bg><p:bgRef idx="1"><a:hslClr hue="0" sat="0" lum="0"/></p:bgRef></p:bg>)",
       "reference colour"},
      {"<p:bg><p:bgPr><a:grpFill/></p:bgPr></p:bg>", "group fill"},
  };
  for (const auto& [xml, reason] : unsupported) {
    auto read = read_background(xml, kScope);
    ASSERT_TRUE(read) << printed(read);
    auto* u = std::get_if<BackgroundUnsupported>(&read->choice);
    ASSERT_TRUE(u) << xml;
    EXPECT_EQ(u->reason, reason);
    // The edit works in place, so it runs on a copy. Comparing with the original afterwards proves
    // that a refused edit leaves the typed fields, the ranges and the bytes as they were.
    SlideBackground copy = *read;
    EXPECT_EQ(printed(edit_background(copy, red())),
              "invalid value: cannot replace a background that has no safe direct fill range");
    EXPECT_EQ(copy, *read);
  }
  // A fill in another namespace is neither read nor located.
  auto foreign = read_background(
      R"(<p:bg><p:bgPr><x:solidFill xmlns:x="urn:x"/><a:effectLst/></p:bgPr></p:bg>)", kScope);
  ASSERT_TRUE(foreign) << printed(foreign);
  EXPECT_FALSE(std::get<BackgroundProperties>(foreign->choice).fill);
  EXPECT_FALSE(foreign->fill_range);
}

TEST(Background, PlainReferences) {
  // A reference is plain when the typed value accounts for its whole source, which includes having
  // no colour at all. An extra attribute, a comment inside it, or an unknown attribute on a colour
  // modifier makes it opaque, because turning it into a fill would lose those bytes.
  const std::pair<std::string, bool> cases[] = {
      {R"(<p:bg><p:bgRef idx="1"><a:schemeClr val="bg1"/></p:bgRef></p:bg>)", true},
      {R"(<p:bg><p:bgRef idx="1"/></p:bg>)", true},
      {R"(<p:bg><p:bgRef idx="1" x="2"><a:schemeClr val="bg1"/></p:bgRef></p:bg>)", false},
      {R"(<p:bg><p:bgRef idx="1"><!-- c --><a:schemeClr val="bg1"/></p:bgRef></p:bg>)", false},
      {R"(<p:bg><p:bgRef idx="1"><a:schemeClr val="bg1"><a:alpha val="1" q="2"/></a:schemeClr></p:bgRef></p:bg>)",
       false},
  };
  for (const auto& [xml, plain] : cases) {
    auto read = read_background(xml, kScope);
    ASSERT_TRUE(read) << printed(read);
    EXPECT_EQ(read->reference_plain, plain) << xml;
    SlideBackground edited = *read;
    auto result = edit_background(edited, red());
    if (plain) {
      ASSERT_TRUE(result) << printed(result);
      EXPECT_TRUE(std::holds_alternative<BackgroundProperties>(edited.choice));
      // The new p:bgPr declares p and a itself, so the inserted fill does not depend on what the
      // surrounding slide binds.
      EXPECT_TRUE(edited.xml.starts_with(
          R"(<p:bg><p:bgPr xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:solidFill>)"))
          << edited.xml;
      EXPECT_TRUE(edited.xml.ends_with("</p:bgPr></p:bg>"));
      auto reread = read_background(edited.xml, kScope);
      ASSERT_TRUE(reread) << printed(reread);
      // Equality with a fresh read shows that the edit updates the typed choice and the ranges
      // together with the bytes, so a second edit can start from the result.
      EXPECT_EQ(*reread, edited);
    } else {
      EXPECT_EQ(printed(result),
                "invalid value: background reference has opaque source that cannot move to a fill");
      EXPECT_EQ(edited, *read);
    }
  }
}

// Only the fill's bytes change; attributes, effects and spacing stay.
TEST(Background, FillEditTouchesOnlyTheFill) {
  // The attribute, the line breaks and the effect list sit outside the fill, so any reformatting
  // by the edit would break the comparison below.
  const std::string head = "<p:bg>\n <p:bgPr shadeToTitle=\"1\">\n  ";
  const std::string tail = "\n  <a:effectLst/>\n </p:bgPr>\n</p:bg>";
  auto read = read_background(head + R"(<a:solidFill><a:schemeClr val="bg1"/></a:solidFill>)" + tail,
                              kScope);
  ASSERT_TRUE(read) << printed(read);
  ASSERT_TRUE(read->fill_range);
  SlideBackground edited = *read;
  ASSERT_TRUE(edit_background(edited, red()));
  auto fill = dml::fill_to_xml(red());
  ASSERT_TRUE(fill);
  EXPECT_EQ(edited.xml, head + *fill + tail);
  // The range is half open and must follow the new fill's length. The head is 36 bytes long, so
  // the span runs from 36 to 36 plus the size of the written fill.
  EXPECT_EQ(edited.fill_range, (xml::ByteSpan{head.size(), head.size() + fill->size()}));
  auto reread = read_background(edited.xml, kScope);
  ASSERT_TRUE(reread) << printed(reread);
  EXPECT_EQ(*reread, edited);

  // Written fresh, then edited: the edit replaces exactly the fill bytes.
  auto fresh = write_background_fill(dml::Fill(dml::NoFill{}));
  ASSERT_TRUE(fresh) << printed(fresh);
  auto no_fill = dml::fill_to_xml(dml::Fill(dml::NoFill{}));
  EXPECT_EQ(fresh->xml, "<p:bg><p:bgPr>" + *no_fill + "</p:bgPr></p:bg>");
  // No read comes between writing and editing, so write_background_fill has to record the fill
  // range itself.
  ASSERT_TRUE(edit_background(*fresh, red()));
  EXPECT_EQ(fresh->xml, "<p:bg><p:bgPr>" + *fill + "</p:bgPr></p:bg>");

  // No fill at all: nothing to replace.
  auto bare = read_background("<p:bg><p:bgPr><a:effectLst/></p:bgPr></p:bg>", kScope);
  ASSERT_TRUE(bare);
  EXPECT_EQ(printed(edit_background(*bare, red())),
            "invalid value: cannot replace a background that has no safe direct fill range");
}

}  // namespace
}  // namespace quarn::pml
