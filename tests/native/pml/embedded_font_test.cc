// Embedded-font entries, the list that holds them, moving entries between
// namespace contexts, and the root switches.

#include <gtest/gtest.h>

#include "pml/embedded_font_list_edits.hh"
#include "pml/embedded_font_transfer.hh"
#include "embedded_font_fixture.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::font_list_scope;
using testing::kR;
using testing::printed;

// Declares no namespaces of its own, so the result reads only under a scope that binds p and r,
// which the tests supply with font_list_scope().
std::string entry(std::string_view inner) {
  return "<p:embeddedFont>" + std::string(inner) + "</p:embeddedFont>";
}

// Rows compare the exact printed message, so each one pins which fault is reported as well as the
// refusal. A successful read prints "ok".
TEST(EmbeddedFont, EntryReading) {
  struct Case {
    const char* label;
    std::string xml;
    std::string expected;
  };
  // Names are matched by namespace and not by prefix. In "two relationship ids" q is bound to the
  // same URI as r, so r:id and q:id both count and the face is ambiguous, while a plain id counts
  // for nothing. Likewise "foreign root" fails because it rebinds p on itself.
  const Case cases[] = {
      {"font only", entry(R"(<p:font typeface="Carlito"/>)"), "ok"},
      {"faces out of order",
       entry(R"(<p:font typeface="A"/><p:bold r:id="rId1"/><p:regular r:id="rId2"/>)"),
       "invalid value: ambiguous or out-of-order embedded font face"},
      {"face before font", entry(R"(<p:regular r:id="rId2"/><p:font typeface="A"/>)"),
       "invalid value: ambiguous or out-of-order embedded font face"},
      {"font after face", entry(R"(<p:font typeface="A"/><p:regular r:id="rId2"/><p:font typeface="B"/>)"),
       "invalid value: duplicate PresentationML embedded font description"},
      {"two relationship ids",
       entry(std::string(R"(<p:font typeface="A"/><p:regular r:id="rId2" xmlns:q=")") + std::string(kR) +
             R"(" q:id="rId3"/>)"),
       "invalid value: missing or ambiguous embedded font face relationship"},
      {"unprefixed id only", entry(R"(<p:font typeface="A"/><p:regular id="rId2"/>)"),
       "invalid value: missing or ambiguous embedded font face relationship"},
      {"space in id", entry(R"(<p:font typeface="A"/><p:regular r:id="rId 2"/>)"),
       "invalid value: embedded font relationship id must be nonempty and contain no whitespace"},
      {"blank typeface", entry(R"(<p:font typeface="   "/>)"),
       "invalid value: embedded font typeface is empty"},
      {"no typeface", entry(R"(<p:font/>)"), "missing required element: embedded font requires @typeface"},
      {"no font", entry(""), "missing required element: embedded font requires @p:font"},
      {"charset 128", entry(R"(<p:font typeface="A" charset="128"/>)"), "invalid value: invalid font charset"},
      {"empty charset", entry(R"(<p:font typeface="A" charset=""/>)"), "invalid value: invalid font charset"},
      {"bad pitch", entry(R"(<p:font typeface="A" pitchFamily="x"/>)"),
       "invalid value: invalid font pitchFamily"},
      {"foreign root", R"(<p:embeddedFont xmlns:p="urn:x"><p:font typeface="A"/></p:embeddedFont>)",
       "invalid value: foreign embedded font entry"},
      {"space before root", " " + entry(R"(<p:font typeface="A"/>)"), "invalid value: foreign embedded font entry"},
      {"other element", R"(<p:font typeface="A"/>)", "invalid value: not an embedded font entry"},
      {"unclosed", "<p:embeddedFont><p:font typeface=\"A\"/>", "invalid value: missing font element end"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printed(read_embedded_font_entry(c.xml, font_list_scope())), c.expected) << c.label;
  }
  // One entry gathers what a read must tolerate: a comment, a foreign element and an unknown p
  // element between the faces, a plus sign on a number and a negative charset. Here -2 reads,
  // while 128 is refused in the table above.
  auto read = read_embedded_font_entry(
      entry(R"(<!-- c --><p:font typeface=" A " pitchFamily="+18" charset="-2" panose="020F0502020204030204"/>)"
            R"(<x:y xmlns:x="urn:x"/><p:regular r:id="rId1"/><p:other/><p:boldItalic r:id="rId4"/>)"),
      font_list_scope());
  ASSERT_TRUE(read) << printed(read);
  // The spaces around the name are kept, although a typeface made only of spaces is refused.
  EXPECT_EQ(read->typeface, " A ");
  EXPECT_EQ(read->pitch_family, 18);
  EXPECT_EQ(read->charset, -2);
  EXPECT_EQ(read->panose, "020F0502020204030204");
  // Faces have fixed slots and are not packed in the order found. Regular takes slot 0, and
  // boldItalic, though only the second face present, lands in slot 3, leaving slot 1 empty.
  EXPECT_EQ(read->faces[0], "rId1");
  EXPECT_FALSE(read->faces[1]);
  EXPECT_EQ(read->faces[3], "rId4");
  // The entry reads the same under the scope its bindings describe.
  auto again = read_embedded_font_entry(read->xml, entry_scope(*read));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *read);
}

// Line breaks, indentation and comments must survive as pieces, since joining the parts has to
// give back the source byte for byte.
TEST(EmbeddedFont, SplitAndJoin) {
  const std::string text = "<p:embeddedFont>\n  <p:font typeface=\"A\"/>\n  <!-- c --><p:regular r:id=\"r\"></p:regular>\n</p:embeddedFont>";
  auto split = split_raw_font_element(text);
  ASSERT_TRUE(split) << printed(split);
  EXPECT_EQ(split->start_tag, "<p:embeddedFont>");
  EXPECT_EQ(split->end_tag, "</p:embeddedFont>");
  EXPECT_EQ(concat_with_parts(*split), text);
  // An empty element is opened up into a start tag and an end tag with nothing between them, so
  // content can be put inside. Its parts therefore no longer spell the self-closed source.
  auto empty = split_raw_font_element(R"(<p:bold r:id="x"/>)");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->start_tag, R"(<p:bold r:id="x">)");
  EXPECT_TRUE(empty->pieces.empty());
  EXPECT_EQ(empty->end_tag, "</p:bold>");
  // The element must begin at the first byte; even one leading space is refused.
  EXPECT_EQ(printed(split_raw_font_element(" <a/>")), "invalid value: missing font element start");
}

// The root binds p and r for the entries inside, and the content follows p:notesSz, the element
// after which a new font list is expected to appear.
std::string embedded_font_presentation(std::string_view content) {
  return std::string(
             R"(<p:presentation xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><p:notesSz cx="1" cy="1"/>)") +
         std::string(content) + "</p:presentation>";
}

TEST(EmbeddedFont, ListItemsCountsAndEdits) {
  // Bold stands before regular here, the order EntryReading shows to be refused. The presentation
  // must still read, with this one entry held as text.
  const std::string raw = R"(<p:embeddedFont><p:font typeface="Raw"/><p:bold r:id="rId1"/><p:regular r:id="rId2"/></p:embeddedFont>)";
  const std::string good = entry(R"(<p:font typeface="Good"/><p:regular r:id="rId3"/>)");
  auto part = read_presentation(embedded_font_presentation("<p:embeddedFontLst>" + raw + "\n" + good + "</p:embeddedFontLst>"));
  ASSERT_TRUE(part) << printed(part);
  ASSERT_TRUE(part->embedded_fonts);
  const auto& items = part->embedded_fonts->items;
  // The line break between the two entries is an item of its own, which is why two entries give
  // three items.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(std::get<std::string>(items[0]), raw);  // does not read: kept raw
  EXPECT_EQ(std::get<std::string>(items[1]), "\n");
  EXPECT_EQ(std::get<EmbeddedFontEntry>(items[2]).typeface, "Good");
  // Counting also sees typefaces inside entries kept raw. If the count fails, value_or gives 9,
  // which cannot pass for the expected 1.
  EXPECT_EQ(count_embedded_font_typeface(*part->embedded_fonts, "Raw").value_or(9), 1u);

  struct Case {
    const char* typeface;
    std::string expected;
  };
  // A typeface held only by a raw entry gives an error and not "none", so a caller can tell a font
  // that cannot be edited from one that is absent.
  const Case cases[] = {
      {"Raw", "invalid value: unsupported embedded font source cannot be edited safely"},
      {"Good", "found"},
      {"None", "none"},
  };
  for (const auto& c : cases) {
    // Lookups work on a copy, so the part written at the end differs from what was read by the one
    // insert alone.
    PresentationPart copy = *part;
    auto found = embedded_font_entry_for_typeface(copy, c.typeface);
    // There are two layers to unpack: the outer result fails on an error, and the inner value is
    // empty when no entry has the typeface.
    const std::string got = !found ? printed(found) : (*found ? "found" : "none");
    EXPECT_EQ(got, c.expected) << c.typeface;
  }

  {
    // The new entry is sound by itself. It is refused because the raw entry already uses the name,
    // so the duplicate check must look past the entries that read.
    auto fresh = read_embedded_font_entry(entry(R"(<p:font typeface="Raw"/>)"), font_list_scope());
    ASSERT_TRUE(fresh);
    PresentationPart copy = *part;
    EXPECT_EQ(printed(insert_embedded_font_entry(copy, *fresh)),
              "invalid value: embedded font typeface already exists");
  }
  auto added = read_embedded_font_entry(entry(R"(<p:font typeface="New"/><p:regular r:id="rId9"/>)"),
                                        font_list_scope());
  ASSERT_TRUE(added);
  ASSERT_TRUE(insert_embedded_font_entry(*part, *added));
  auto written = write_presentation(*part);
  ASSERT_TRUE(written) << printed(written);
  // The insert goes after the last item with no separator added, and the raw entry, the line break
  // and the good entry are written back exactly as they stood.
  EXPECT_NE(written->find("<p:embeddedFontLst>" + raw + "\n" + good + added->xml + "</p:embeddedFontLst>"),
            std::string::npos)
      << *written;
}

TEST(EmbeddedFont, FirstInsertCreatesTheList) {
  auto part = read_presentation(embedded_font_presentation(R"(<p:defaultTextStyle/>)"));
  ASSERT_TRUE(part) << printed(part);
  auto added = read_embedded_font_entry(entry(R"(<p:font typeface="New"/>)"), font_list_scope());
  ASSERT_TRUE(added);
  ASSERT_TRUE(insert_embedded_font_entry(*part, *added));
  auto written = write_presentation(*part);
  ASSERT_TRUE(written) << printed(written);
  // The new list must land between p:notesSz and p:defaultTextStyle, not at the end of the root.
  // It declares p itself, although the root already binds it.
  EXPECT_NE(written->find(R"(<p:notesSz cx="1" cy="1"/><p:embeddedFontLst xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main">)" +
                          added->xml + "</p:embeddedFontLst><p:defaultTextStyle"),
            std::string::npos)
      << *written;
  // Two lists do not stop the presentation from reading. Only the insert refuses, as it has no
  // single list to add to.
  auto ambiguous = read_presentation(embedded_font_presentation("<p:embeddedFontLst/><p:embeddedFontLst/>"));
  ASSERT_TRUE(ambiguous);
  EXPECT_EQ(printed(insert_embedded_font_entry(*ambiguous, *added)),
            "invalid value: ambiguous embedded font lists cannot be edited safely");
}

TEST(EmbeddedFont, Transfer) {
  auto read = read_embedded_font_entry(entry(R"(<p:font typeface="A"/><p:regular r:id="rId1"/>)"), font_list_scope());
  ASSERT_TRUE(read);
  // When the target binds the prefixes alike, nothing is declared and the bytes stay the same.
  auto same = transfer_embedded_font_entry(*read, font_list_scope());
  ASSERT_TRUE(same) << printed(same);
  EXPECT_EQ(same->xml, read->xml);
  // The target gives r another meaning, so r:id would change sense there. The entry takes its own
  // xmlns:r along, but not xmlns:p, which the target binds alike.
  auto rebound = transfer_embedded_font_entry(
      *read, new_namespace_scope({{"p", std::string(testing::kP)}, {"r", "urn:other"}}));
  ASSERT_TRUE(rebound) << printed(rebound);
  EXPECT_EQ(rebound->xml, "<p:embeddedFont xmlns:r=\"" + std::string(kR) +
                              "\"><p:font typeface=\"A\"/><p:regular r:id=\"rId1\"/></p:embeddedFont>");
  // The target has a default namespace that the entry did not have around it, so the root resets
  // it with an empty xmlns. The tag closes right after that, which shows that p and r are not
  // declared again.
  auto defaulted = transfer_embedded_font_entry(
      *read, new_namespace_scope({{"p", std::string(testing::kP)}, {"r", std::string(kR)}, {"", "urn:d"}}));
  ASSERT_TRUE(defaulted) << printed(defaulted);
  EXPECT_TRUE(defaulted->xml.starts_with("<p:embeddedFont xmlns=\"\">")) << defaulted->xml;
  // Only declarations on the root's own start tag are removed. Its ordinary attribute x stays, and
  // so does the inner xmlns:p, though it repeats the root's.
  auto stripped = strip_root_namespace_declarations(
      R"(<p:a xmlns:p="urn:p" x="1" xmlns:q="urn:q"><p:b xmlns:p="urn:p"/></p:a>)");
  ASSERT_TRUE(stripped);
  EXPECT_EQ(*stripped, R"(<p:a x="1"><p:b xmlns:p="urn:p"/></p:a>)");
}

TEST(EmbeddedFont, RootSwitches) {
  struct Case {
    const char* value;
    std::string expected;
  };
  const Case cases[] = {{" 1 ", "true"}, {"false", "false"}, {"yes", "invalid value: invalid embedded font Boolean embedTrueTypeFonts: yes"}};
  for (const auto& c : cases) {
    // The result holds an optional value, hence the double dereference below. The attribute is
    // present in each row, so a successful read always has a value inside.
    auto flag = bool_attribute_in_pairs({{"embedTrueTypeFonts", c.value}}, "embedTrueTypeFonts");
    EXPECT_EQ(!flag ? printed(flag) : (**flag ? "true" : "false"), c.expected) << c.value;
  }
  PresentationPart part;
  part.root_attributes = {{"embedTrueTypeFonts", "true"}, {"saveSubsetFonts", "yes"}};
  set_root_bool_attribute(part, "embedTrueTypeFonts", true);  // equal: kept as written
  set_root_bool_attribute(part, "saveSubsetFonts", true);     // unreadable: replaced
  // A name not yet present is added at the end, and false is written as 0.
  set_root_bool_attribute(part, "other", false);
  EXPECT_EQ(part.root_attributes,
            (AttributePairs{{"embedTrueTypeFonts", "true"}, {"saveSubsetFonts", "1"}, {"other", "0"}}));
  // An empty value removes the attribute altogether, taking the three pairs down to two.
  set_root_bool_attribute(part, "embedTrueTypeFonts", std::nullopt);
  EXPECT_EQ(part.root_attributes.size(), 2u);

  // Zero and a leading plus sign are accepted, so "+7" gives 7. A negative or empty value is
  // refused, and the message ends with the text as given.
  const std::pair<const char*, std::string> numbers[] = {
      {"0", "0"}, {"+7", "7"}, {"-1", "invalid value: invalid firstSlideNum: -1"}, {"", "invalid value: invalid firstSlideNum: "}};
  for (const auto& [value, expected] : numbers) {
    auto n = first_slide_number({{"firstSlideNum", value}});
    EXPECT_EQ(!n ? printed(n) : std::to_string(**n), expected) << value;
  }
}

}  // namespace
}  // namespace quarn::pml
