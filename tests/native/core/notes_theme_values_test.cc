// Theme values written into an imported notes slide: font tokens become the
// source theme's typefaces, scheme colours the source theme's RGB colours,
// and every other byte stays as it was.

#include "core/notes_theme_values.hh"

#include <gtest/gtest.h>

#include "core/open.hh"
#include "opc/package.hh"

namespace quarn::core {
namespace {

// Handed to the rewrite just to be named in its errors; notes_theme_values_run checks that a
// failure carries it back.
constexpr std::string_view kNotesThemeValuesPart = "/ppt/notesSlides/notesSlide1.xml";
// Both declarations begin with a space, so they can be joined directly to an element name.
const std::string kNotesThemeValuesA = " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";
const std::string kNotesThemeValuesP = " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

// The built-in template's theme serves as a complete base, and the tests then overwrite just the
// slots and fonts they look at.
dml::ThemeData notes_theme_values_template_theme() {
  auto presentation = open_builtin_template();
  EXPECT_TRUE(presentation);
  auto data = dml::parse_theme(*opc::part_bytes(presentation->package, "/ppt/theme/theme1.xml"));
  EXPECT_TRUE(data);
  return *data;
}

// A source theme with recognisable values: accent1 12AB34, dk1 000001 (tx1
// under the standard map), minor latin "Src & Co", minor ea left to the
// per-script list, major latin "Big".
dml::ThemeData source_theme() {
  dml::ThemeData theme = notes_theme_values_template_theme();
  auto& slots = theme.elements.color_scheme.slots;
  // Slots are addressed by index: 0 is dk1, 1 is lt1 and 4 is accent1. A wrong index would still
  // give a valid theme, but the expected colours below would no longer match.
  slots[4].color = dml::Color::srgb({0x12, 0xAB, 0x34});
  slots[0].color = dml::Color::srgb({0x00, 0x00, 0x01});
  auto& fonts = theme.elements.font_scheme;
  // The ampersand is deliberate test data: written into an attribute it has to become "&amp;",
  // which shows whether the rewrite escapes the names it inserts.
  fonts.minor.latin.typeface = "Src & Co";
  fonts.minor.ea.typeface = "";
  fonts.major.latin.typeface = "Big";
  return theme;
}

// Puts the fragment inside a run of a minimal notes slide. Inputs and expected outputs both go
// through it, so a change to the wrapper's own bytes fails the comparison too.
std::string notes_theme_values_body(std::string_view inner) {
  return "<p:notes" + kNotesThemeValuesP + kNotesThemeValuesA + "><p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r>" + std::string(inner) +
         "</a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:notes>";
}

// The rewritten XML, with " [script fonts follow the destination]"
// appended when a token now resolves through the destination's list.
std::string notes_theme_values_run(const dml::ThemeData& source, const dml::ThemeData& destination, const std::string& xml) {
  auto out = bake_source_notes_theme(xml, source, destination, dml::kStandardColorMap, kNotesThemeValuesPart);
  if (!out) {
    // A failure has to be a MalformedPart that names the notes part. Another kind is recorded as a
    // test failure, and "error: ?" is returned so that the missing field is not read.
    const auto* malformed = out.error().get<error_fields::MalformedPart>();
    EXPECT_NE(malformed, nullptr);
    if (malformed == nullptr) return "error: ?";
    EXPECT_EQ(malformed->part_name, kNotesThemeValuesPart);
    return "error: " + malformed->message;
  }
  return out->xml + (out->script_fonts_follow_destination ? " [script fonts follow the destination]" : "");
}

// Outputs are compared byte for byte, spacing and quotes included. In the tx1 case, for example,
// the map leads to dk1, so the value becomes 000001, the lumMod child stays, and the end tag
// changes its name but keeps the spaces before its bracket.
TEST(NotesThemeValues, Rewrites) {
  const dml::ThemeData source = source_theme();
  dml::ThemeData same_minor = notes_theme_values_template_theme();
  // With equal minor fonts on both sides, a token that has to stay as written means the same in
  // either theme, so no notice about script fonts is due.
  same_minor.elements.font_scheme.minor = source.elements.font_scheme.minor;
  dml::ThemeData other_scripts = same_minor;
  // One more script entry is the only difference from same_minor. The +mn-ea token then resolves
  // through another list than before, and that must raise the flag although the XML keeps the
  // token.
  other_scripts.elements.font_scheme.minor.scripts.push_back({"Zzzz", "Other", {}, {}});
  struct Case {
    const char* name;
    const dml::ThemeData* destination;
    std::string input;
    // A bare "error: " accepts whatever reason the rewrite gives, as long as there is one.
    std::string expected;  // output, or "error: " and the reason
  } cases[] = {
      {"no tokens and no scheme colours: byte for byte", &same_minor,
       notes_theme_values_body("<a:rPr  sz='1200'><a:latin typeface=\"Arial\"/><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:rPr>"),
       notes_theme_values_body("<a:rPr  sz='1200'><a:latin typeface=\"Arial\"/><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:rPr>")},
      {"minor latin token takes the source typeface, escaped", &same_minor,
       notes_theme_values_body("<a:rPr><a:latin typeface=\"+mn-lt\" pitchFamily=\"34\"/></a:rPr>"),
       notes_theme_values_body("<a:rPr><a:latin typeface=\"Src &amp; Co\" pitchFamily=\"34\"/></a:rPr>")},
      {"major token on a bullet font, single quotes kept", &same_minor, notes_theme_values_body("<a:pPr><a:buFont typeface='+mj-lt'/></a:pPr>"),
       notes_theme_values_body("<a:pPr><a:buFont typeface='Big'/></a:pPr>")},
      {"ordinary names, other lengths and prefixed attributes stay", &same_minor,
       notes_theme_values_body("<a:rPr><a:latin typeface=\"+mn-ltx\"/><a:cs typeface=\"mn-lt\"/><a:ea a:typeface=\"+mn-lt\"/></a:rPr>"),
       notes_theme_values_body("<a:rPr><a:latin typeface=\"+mn-ltx\"/><a:cs typeface=\"mn-lt\"/><a:ea a:typeface=\"+mn-lt\"/></a:rPr>")},
      {"a script-list token stays when both collections agree", &same_minor, notes_theme_values_body("<a:rPr><a:ea typeface=\"+mn-ea\"/></a:rPr>"),
       notes_theme_values_body("<a:rPr><a:ea typeface=\"+mn-ea\"/></a:rPr>")},
      {"a script-list token stays as written when only the script lists differ", &other_scripts,
       notes_theme_values_body("<a:rPr><a:ea typeface=\"+mn-ea\"/><a:latin typeface=\"+mn-lt\"/></a:rPr>"),
       notes_theme_values_body("<a:rPr><a:ea typeface=\"+mn-ea\"/><a:latin typeface=\"Src &amp; Co\"/></a:rPr>") +
           " [script fonts follow the destination]"},
      {"a self-closing scheme colour becomes an RGB colour", &same_minor,
       notes_theme_values_body("<a:rPr><a:solidFill><a:schemeClr val=\"accent1\"/></a:solidFill></a:rPr>"),
       notes_theme_values_body("<a:rPr><a:solidFill><a:srgbClr val=\"12AB34\"/></a:solidFill></a:rPr>")},
      {"transforms kept, end tag renamed, through the map: tx1 is dk1", &same_minor,
       notes_theme_values_body("<a:rPr><a:solidFill><a:schemeClr val=\"tx1\"><a:lumMod val=\"75000\"/></a:schemeClr   ></a:solidFill></a:rPr>"),
       notes_theme_values_body("<a:rPr><a:solidFill><a:srgbClr val=\"000001\"><a:lumMod val=\"75000\"/></a:srgbClr   ></a:solidFill></a:rPr>")},
      {"another prefix keeps its prefix", &same_minor,
       "<p:notes" + kNotesThemeValuesP + " xmlns:d=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><p:cSld><p:spTree><p:sp>"
       "<p:txBody><d:p><d:r><d:rPr><d:solidFill><d:schemeClr val=\"accent1\"></d:schemeClr></d:solidFill></d:rPr>"
       "</d:r></d:p></p:txBody></p:sp></p:spTree></p:cSld></p:notes>",
       "<p:notes" + kNotesThemeValuesP + " xmlns:d=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><p:cSld><p:spTree><p:sp>"
       "<p:txBody><d:p><d:r><d:rPr><d:solidFill><d:srgbClr val=\"12AB34\"></d:srgbClr></d:solidFill></d:rPr>"
       "</d:r></d:p></p:txBody></p:sp></p:spTree></p:cSld></p:notes>"},
      {"inside an extension list it stays", &same_minor,
       notes_theme_values_body("<a:rPr><a:extLst><a:ext uri=\"{X}\"><a:schemeClr val=\"accent1\"/><a:latin typeface=\"+mn-lt\"/></a:ext>"
            "</a:extLst></a:rPr>"),
       notes_theme_values_body("<a:rPr><a:extLst><a:ext uri=\"{X}\"><a:schemeClr val=\"accent1\"/><a:latin typeface=\"+mn-lt\"/></a:ext>"
            "</a:extLst></a:rPr>")},
      {"an unresolvable scheme name fails", &same_minor,
       notes_theme_values_body("<a:rPr><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:rPr>"), "error: "},
      {"unreadable XML fails", &same_minor, notes_theme_values_body("<a:rPr><a:latin typeface=\"+mn-lt\"></a:rPr>"), "error: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = notes_theme_values_run(source, *c.destination, c.input);
    if (c.expected == "error: ") {
      EXPECT_TRUE(out.starts_with("error: ")) << out;
      // The prefix comes from the helper, so only a longer text proves that the rewrite supplied a
      // message.
      EXPECT_GT(out.size(), std::string("error: ").size());
    } else {
      EXPECT_EQ(out, c.expected);
    }
  }
}

TEST(NotesThemeValues, TranslucentSlotRefusedEvenWithoutColours) {
  dml::ThemeData source = source_theme();
  // Adds 50 percent alpha to slot 7; DrawingML counts in thousandths of a percent, so that is
  // 50000. The notes passed in use no colour at all and are still refused, so the check covers the
  // theme's slots and not just those in use.
  source.elements.color_scheme.slots[7].color.transforms.push_back({dml::ColorTransformKind::kAlpha, 50000});
  EXPECT_EQ(notes_theme_values_run(source, source, notes_theme_values_body("<a:t/>")), "error: source notes theme has a non-opaque scheme base");
}

TEST(NotesThemeValues, ColourMapChoosesTheSlot) {
  dml::ColorMap swapped = dml::kStandardColorMap;
  // Map slot 1 belongs to tx1 and the value 1 is the theme slot lt1. So tx1 now goes to theme slot
  // 1 and gives FEDCBA. Slot 0 still holds 000001 from source_theme, so a rewrite using the
  // standard map would give a different result.
  swapped.slots[1] = 1;  // tx1 -> lt1
  dml::ThemeData source = source_theme();
  source.elements.color_scheme.slots[1].color = dml::Color::srgb({0xFE, 0xDC, 0xBA});
  // The colour stands directly in the run, without a fill around it: the rewrite goes by the
  // element, not by its parent.
  auto out = bake_source_notes_theme(notes_theme_values_body("<a:schemeClr val=\"tx1\"/>"), source, source, swapped, kNotesThemeValuesPart);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->xml, notes_theme_values_body("<a:srgbClr val=\"FEDCBA\"/>"));
}

}  // namespace
}  // namespace quarn::core
