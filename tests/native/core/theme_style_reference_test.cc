// A style reference made explicit from the source theme: the indexed entry
// of a style list, found by namespace and position, its placeholder colour
// replaced by the reference's colour.

#include "core/theme_style_reference.hh"

#include <gtest/gtest.h>

namespace quarn::core {
namespace {

// Names the part that holds the reference. It does not choose the theme; the refusals below quote
// it in their messages.
constexpr std::string_view kThemeStyleReferencePart = "/ppt/notesSlides/notesSlide1.xml";
const std::string kThemeStyleReferenceA = "http://schemas.openxmlformats.org/drawingml/2006/main";

// The binding is a whole attribute such as xmlns:a="...", which lets a case bind DrawingML to
// another prefix. The elements are still written with a:, so such a case must rename them as well.
std::string theme_style_reference_theme(std::string_view prefix_binding, std::string_view lists) {
  return "<a:theme " + std::string(prefix_binding) + " name=\"T\"><a:themeElements><a:clrScheme name=\"C\"/>"
         "<a:fmtScheme name=\"F\">" + std::string(lists) + "</a:fmtScheme></a:themeElements></a:theme>";
}

// The positions here are what the cases index, counted from 1, so an entry added in the middle
// shifts them. The fill list has four children but three countable entries, since
// mc:AlternateContent is in another namespace. The effect styles are, in order: self-closing,
// white space only, one that declares a prefix, one with a plain attribute, and one holding a
// comment.
const std::string kLists =
    "<a:fillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"/>"
    "<a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill>"
    "<a:solidFill><a:schemeClr val=\"phClr\"><a:tint val=\"50000\"/></a:schemeClr></a:solidFill></a:fillStyleLst>"
    "<a:lnStyleLst><a:ln w=\"9525\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln></a:lnStyleLst>"
    "<a:effectStyleLst><a:effectStyle/><a:effectStyle>\n  </a:effectStyle>"
    "<a:effectStyle xmlns:q=\"urn:q\"><a:effectLst><a:outerShdw blurRad=\"40000\"><a:schemeClr val=\"phClr\"/>"
    "</a:outerShdw></a:effectLst></a:effectStyle>"
    "<a:effectStyle q=\"1\"><a:effectLst/></a:effectStyle><a:effectStyle><!-- c --><a:effectLst/></a:effectStyle>"
    "</a:effectStyleLst>"
    "<a:bgFillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:bgFillStyleLst>";

// Writes the properties under an a:spPr root, so the cases can compare text. A failed write is
// recorded and reads as an empty string, which would satisfy any check for an absent fragment.
std::string written(const dml::ShapeProperties& properties) {
  auto xml = dml::shape_properties_to_xml(properties, "a:spPr");
  EXPECT_TRUE(xml);
  return xml ? *xml : std::string();
}

TEST(ThemeStyleReference, FindsAndColoursTheEntry) {
  // The colour that the reference carries; it takes the place of phClr in the entry that is found.
  const dml::Color accent2 = dml::Color::named(dml::ColorKind::kScheme, "accent2");
  struct Case {
    const char* name;
    std::string theme;
    std::string list;
    std::uint32_t index;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } cases[] = {
      {"index 1, the placeholder coloured", theme_style_reference_theme("xmlns:a=\"" + kThemeStyleReferenceA + "\"", kLists), "fillStyleLst", 1,
       {"<a:solidFill><a:schemeClr val=\"accent2\"/></a:solidFill>"}, {"phClr"}},
      {"a child in another namespace is not counted", theme_style_reference_theme("xmlns:a=\"" + kThemeStyleReferenceA + "\"", kLists), "fillStyleLst", 2,
       {"00FF00"}, {}},
      {"the placeholder's tint stays", theme_style_reference_theme("xmlns:a=\"" + kThemeStyleReferenceA + "\"", kLists), "fillStyleLst", 3,
       {"<a:schemeClr val=\"accent2\"><a:tint val=\"50000\"/></a:schemeClr>"}, {}},
      {"a line style sets the line only", theme_style_reference_theme("xmlns:a=\"" + kThemeStyleReferenceA + "\"", kLists), "lnStyleLst", 1,
       {"<a:ln w=\"9525\"", "accent2"}, {"<a:spPr><a:solidFill"}},
      {"DrawingML bound to another prefix",
       [] {
         // Renames the prefix from a: to d: where it follows < or /, that is, in start and end
         // tags. The binding is passed in as xmlns:d already. The fragments expected for this case
         // still begin with a:, because the shape writer uses its own prefix whatever the source
         // had.
         std::string t = theme_style_reference_theme("xmlns:d=\"" + kThemeStyleReferenceA + "\"", kLists);
         std::string out;
         for (std::size_t i = 0; i < t.size(); ++i) {
           if (t.compare(i, 2, "a:") == 0 && (i > 0 && (t[i - 1] == '<' || t[i - 1] == '/'))) {
             out += "d:";
             // The loop's own step passes the letter and this one passes the colon, so neither is
             // copied a second time.
             ++i;
           } else {
             out += t[i];
           }
         }
         return out;
       }(),
       "fillStyleLst", 3, {"<a:tint val=\"50000\"/>", "accent2"}, {}},
      {"a whitespace-only effect style is empty", theme_style_reference_theme("xmlns:a=\"" + kThemeStyleReferenceA + "\"", kLists), "effectStyleLst", 2,
       {}, {"effectLst"}},
      {"an effect style declaring a prefix", theme_style_reference_theme("xmlns:a=\"" + kThemeStyleReferenceA + "\"", kLists), "effectStyleLst", 3,
       {"<a:outerShdw blurRad=\"40000\"", "accent2"}, {}},
      {"the background list", theme_style_reference_theme("xmlns:a=\"" + kThemeStyleReferenceA + "\"", kLists), "bgFillStyleLst", 1, {"accent2"}, {}},
  };
  for (const Case& c : cases) {
    // For index 2 of the fill list the result must be the 00FF00 entry; counting the foreign child
    // would stop at that child instead. For index 3 the colour is swapped inside the element, so
    // the tint stays as its child.
    auto resolved = resolve_theme_style_reference(c.theme, c.list, c.index, accent2, kThemeStyleReferencePart);
    ASSERT_TRUE(resolved) << c.name << ": " << resolved.error().message();
    const std::string out = written(*resolved);
    for (const auto& fragment : c.present) EXPECT_NE(out.find(fragment), std::string::npos) << c.name << ": " << out;
    // The line case forbids a fill directly after the root tag and not a:solidFill as such,
    // because the line has a solid fill of its own.
    for (const auto& fragment : c.absent) EXPECT_EQ(out.find(fragment), std::string::npos) << c.name << ": " << out;
  }
  // Checks on the properties themselves what the text search shows indirectly: the fill inside
  // a:ln belongs to the line and must not become the shape's fill.
  auto line = resolve_theme_style_reference(theme_style_reference_theme("xmlns:a=\"" + kThemeStyleReferenceA + "\"", kLists), "lnStyleLst", 1, accent2, kThemeStyleReferencePart);
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->line.has_value());
  EXPECT_FALSE(line->fill.has_value());
}

TEST(ThemeStyleReference, Refusals) {
  const dml::Color accent2 = dml::Color::named(dml::ColorKind::kScheme, "accent2");
  const std::string t = theme_style_reference_theme("xmlns:a=\"" + kThemeStyleReferenceA + "\"", kLists);
  struct Case {
    const char* name;
    std::string list;
    std::uint32_t index;
    std::string reason;
  } cases[] = {
      {"past the end", "fillStyleLst", 4, "source fillStyleLst style index 4 is out of range"},
      {"index 0", "fillStyleLst", 0, "source fillStyleLst style index 0 is out of range"},
      {"a self-closing effect style", "effectStyleLst", 1, "source effect style is empty"},
      {"an effect style attribute", "effectStyleLst", 4, "unrepresentable source effect-style owner attribute"},
      {"a comment in an effect style", "effectStyleLst", 5, "unrepresentable source effect-style owner payload"},
  };
  // One theme serves all the cases, so the list and the index alone decide which refusal comes.
  for (const Case& c : cases) {
    auto resolved = resolve_theme_style_reference(t, c.list, c.index, accent2, kThemeStyleReferencePart);
    ASSERT_FALSE(resolved) << c.name;
    // The whole message is compared, including the part name passed in, so a refusal points to the
    // part with the reference and not to the theme.
    EXPECT_EQ(resolved.error().message(), "malformed PresentationML part /ppt/notesSlides/notesSlide1.xml: " + c.reason)
        << c.name;
  }
}

}  // namespace
}  // namespace quarn::core
