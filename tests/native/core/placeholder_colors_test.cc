// Placeholder colours of a theme style replaced by the style reference's
// colour, the placeholder's own transforms kept after the colour's; every
// other byte stays.

#include "core/placeholder_colors.hh"

#include <gtest/gtest.h>

namespace quarn::core {
namespace {

// Starts with a space so that it can follow an element name directly. sp_pr() uses it on the root,
// and some cases use it on an inner element.
const std::string kPlaceholderColorsA = " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";
// Passed with each input and quoted in refusals. The failure check below spells the same name out,
// so the two must change together.
constexpr std::string_view kPlaceholderColorsPart = "/ppt/notesSlides/notesSlide1.xml";

// Wraps a fragment in a root that binds the prefix a, without which the a: elements inside would
// have no namespace.
std::string sp_pr(std::string_view inner) { return "<a:spPr" + kPlaceholderColorsA + ">" + std::string(inner) + "</a:spPr>"; }

dml::Color placeholder_colors_scheme(std::string val, std::vector<dml::ColorTransform> transforms = {}) {
  dml::Color c = dml::Color::named(dml::ColorKind::kScheme, std::move(val));
  c.transforms = std::move(transforms);
  return c;
}

// The transforms of an actual colour, read from its XML.
dml::Color read(std::string_view xml) {
  // The start event is handed over together with the reader, which by then stands just after that
  // tag, so the colour's transforms are read from there.
  xml::Reader reader(xml);
  auto start = reader.next();
  EXPECT_TRUE(start);
  auto colour = dml::read_color_element(reader, *start);
  EXPECT_TRUE(colour);
  return *colour;
}

// A schemeClr with the value phClr is the placeholder. The whole element gives way to the actual
// colour's, so it can come out as srgbClr, and namespace declarations written on the placeholder
// go with it. A placeholder inside an extLst stays, even when an actual colour is given.
TEST(PlaceholderColors, Replacements) {
  const dml::Color accent2 = placeholder_colors_scheme("accent2");
  // An actual colour with a transform of its own, which makes the order visible: lumMod 75000
  // comes first in the result, then the placeholder's shade and satMod.
  const dml::Color with_lum = read("<a:srgbClr" + kPlaceholderColorsA + " val=\"FF0000\"><a:lumMod val=\"75000\"/></a:srgbClr>");
  // Input and output are compared as whole strings, so a case also pins the bytes around the
  // colour. For example, the two spaces inside the a:solidFill tags must come back.
  struct Case {
    const char* name;
    std::string input;
    // Null means that there is no colour to put in. That is accepted while the input has no
    // placeholder and refused once it has one.
    std::optional<dml::Color> actual;
    std::string expected;  // output, or the refusal's reason
    bool fails = false;
  } cases[] = {
      {"no placeholder, no colour: unchanged", sp_pr("<a:solidFill><a:schemeClr val=\"accent1\"/></a:solidFill>"),
       std::nullopt, sp_pr("<a:solidFill><a:schemeClr val=\"accent1\"/></a:solidFill>")},
      {"an empty placeholder takes the scheme colour",
       sp_pr("<a:solidFill  ><a:schemeClr val=\"phClr\"/></a:solidFill  >"), accent2,
       sp_pr("<a:solidFill  ><a:schemeClr val=\"accent2\"/></a:solidFill  >")},
      {"transforms: the colour's first, then the placeholder's",
       sp_pr("<a:solidFill><a:schemeClr val=\"phClr\"><a:shade val=\"50000\"/><a:satMod val=\"300000\"/>"
             "</a:schemeClr></a:solidFill>"),
       with_lum,
       sp_pr("<a:solidFill><a:srgbClr val=\"FF0000\"><a:lumMod val=\"75000\"/><a:shade val=\"50000\"/>"
             "<a:satMod val=\"300000\"/></a:srgbClr></a:solidFill>")},
      {"several placeholders, each with its own transforms",
       sp_pr("<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:schemeClr val=\"phClr\"><a:tint val=\"1\"/></a:schemeClr>"
             "</a:gs><a:gs pos=\"100000\"><a:schemeClr val=\"phClr\"/></a:gs></a:gsLst></a:gradFill>"),
       accent2,
       sp_pr("<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:schemeClr val=\"accent2\"><a:tint val=\"1\"/></a:schemeClr>"
             "</a:gs><a:gs pos=\"100000\"><a:schemeClr val=\"accent2\"/></a:gs></a:gsLst></a:gradFill>")},
      {"inside an extension list it stays",
       sp_pr("<a:extLst><a:ext uri=\"{X}\"><a:schemeClr val=\"phClr\"/></a:ext></a:extLst>"), accent2,
       sp_pr("<a:extLst><a:ext uri=\"{X}\"><a:schemeClr val=\"phClr\"/></a:ext></a:extLst>")},
      {"namespace declarations on the placeholder are accepted",
       sp_pr("<a:solidFill><a:schemeClr" + kPlaceholderColorsA + " val=\"phClr\"/></a:solidFill>"), accent2,
       sp_pr("<a:solidFill><a:schemeClr val=\"accent2\"/></a:solidFill>")},
      {"no actual colour", sp_pr("<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"), std::nullopt,
       "source style placeholder color has no actual reference", true},
      {"the actual colour is the placeholder", sp_pr("<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"),
       placeholder_colors_scheme("phClr"), "source style reference has unresolved placeholder color", true},
      {"another attribute", sp_pr("<a:solidFill><a:schemeClr val=\"phClr\" x=\"1\"/></a:solidFill>"), accent2,
       "unrepresentable source placeholder-color attribute", true},
      {"an unmodelled child",
       sp_pr("<a:solidFill><a:schemeClr val=\"phClr\"><a:extLst/></a:schemeClr></a:solidFill>"), accent2,
       "unrepresentable opaque source placeholder-color payload", true},
  };
  for (const Case& c : cases) {
    auto out = import_placeholder_colors(c.input, c.actual, kPlaceholderColorsPart);
    if (c.fails) {
      ASSERT_FALSE(out) << c.name;
      // The message is a fixed prefix, the part name and then the reason, so the table holds the
      // reason alone.
      EXPECT_EQ(out.error().message(), "malformed PresentationML part /ppt/notesSlides/notesSlide1.xml: " + c.expected)
          << c.name;
    } else {
      ASSERT_TRUE(out) << c.name << ": " << out.error().message();
      EXPECT_EQ(*out, c.expected) << c.name;
    }
  }
}

}  // namespace
}  // namespace quarn::core
