// Theme style references, phClr substitution and colour resolution.
#include <gtest/gtest.h>

#include "dml/color.hh"
#include "pml/shape_tree.hh"
#include "scene/colour.hh"
#include "scene/preset_colours.hh"
#include "scene/shape_style.hh"
#include "scene_fixture.hh"

namespace quarn::scene {
namespace {

using testing::Deck;
using testing::ThemeParts;

// Builds a 10 pt square whose extra properties follow the geometry. The style argument is a whole
// p:style element; an empty one leaves the shape without a style, which is a case of its own in
// the tests below.
std::string shape_with(const std::string& sp_pr_tail, const std::string& style) {
  return R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="S"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>)"
         R"(<a:xfrm><a:off x="0" y="0"/><a:ext cx="127000" cy="127000"/></a:xfrm>)"
         R"(<a:prstGeom prst="rect"><a:avLst/></a:prstGeom>)" +
         sp_pr_tail + "</p:spPr>" + style + "</p:sp>";
}

// Line, fill and effect references carry accent1, accent2 and accent3, so the accent in a result
// tells which reference supplied it. A fill colour, when given, replaces the entire accent2
// element.
std::string style_refs(int ln, int fill, int effect, const std::string& fill_colour = "",
                       const std::string& font_colour = "") {
  return R"(<p:style><a:lnRef idx=")" + std::to_string(ln) +
         R"("><a:schemeClr val="accent1"/></a:lnRef><a:fillRef idx=")" + std::to_string(fill) + R"(">)" +
         (fill_colour.empty() ? R"(<a:schemeClr val="accent2"/>)" : fill_colour) +
         R"(</a:fillRef><a:effectRef idx=")" + std::to_string(effect) +
         R"("><a:schemeClr val="accent3"/></a:effectRef><a:fontRef idx="minor">)" + font_colour +
         "</a:fontRef></p:style>";
}

// The first page shape has to exist and be a p:sp, because the pointer is dereferenced without a
// check; an empty page makes at() throw. The reference is usable only while the deck lives.
const pml::SpShape& first_shape(const Deck& deck) { return *deck.context->page_shapes().at(0).sp(); }

// A colour as written: its name or value, then its transforms in order.
std::string written(const dml::Color& c) {
  // An sRGB colour is reduced to the word srgb, without its digits. Other kinds keep their name,
  // so accent2 with a 50% tint reads accent2+tint50000. This shows a substitution before any
  // palette lookup, where colour_text shows the final bytes.
  std::string out = c.kind == dml::ColorKind::kSrgb ? "srgb" : c.val;
  for (const auto& t : c.transforms)
    out += "+" + std::string(dml::color_transform_name(t.kind)) + std::to_string(t.value);
  return out;
}

std::string colour_text(const dml::Rgba& c) {
  // Channels run from 0 to 1, and adding a half rounds to the nearest byte: an alpha of 0.5 gives
  // 127.5 + 0.5, which is 128.
  auto byte = [](double v) { return static_cast<int>(v * 255 + 0.5); };
  // Six hex digits, a slash, up to three alpha digits and the terminator need 11 bytes when the
  // channels are in range.
  char out[16];
  std::snprintf(out, sizeof out, "%02X%02X%02X/%d", byte(c.red), byte(c.green), byte(c.blue), byte(c.alpha));
  return out;
}

// Fill indexes fall into ranges: 0 means no fill, values up to 1000 address the fill list, and
// larger ones address the background list after 1000 is subtracted, so 1004 is reported as
// background index 4. The last case has three bad indexes and expects the effect error, which
// fixes the order of the checks: the effect index is looked at before the line and fill indexes.
TEST(ShapeStyle, ReferenceIndexesSelectOrFail) {
  struct Case {
    const char* name;
    int ln, fill, effect;
    std::string expected;  // error text, or "fill <kind>" of the resolved fill
  };
  // Three fill styles, three background fills, three lines, three effects.
  const Case cases[] = {
      {"fill 0 gives none", 0, 0, 0, "no fill"},
      {"fill 1 is the first fill style", 0, 1, 0, "solid ED7D31/255"},
      {"fill 1000 is past three", 0, 1000, 0, "fill style index 1000 is outside the 3 available entries"},
      {"fill 1001 is the first background fill", 0, 1001, 0, "solid ED7D31/255"},
      {"fill 1002 is the second background fill", 0, 1002, 0, "solid ABCDEF/255"},
      {"fill 1004 is past three background fills", 0, 1004, 0,
       "background fill style index 4 is outside the 3 available entries"},
      {"line 4 is past three", 4, 1, 0, "line style index 4 is outside the 3 available entries"},
      {"effect first", 4, 1000, 9, "effect style index 9 is outside the 3 available entries"},
  };
  for (const Case& c : cases) {
    auto deck = Deck::slide_only(shape_with("", style_refs(c.ln, c.fill, c.effect)));
    ASSERT_TRUE(deck);
    const auto& sp = first_shape(*deck);
    // The double dereference needs a style to be present, which style_refs guarantees for every
    // case here.
    auto style = resolve_shape_style(*deck->context, sp.shape_properties, &**sp.style, false);
    // Stays empty if the fill is of a kind not handled below. No case expects empty text, so such
    // a result fails the comparison.
    std::string got;
    if (!style) {
      got = describe_style_error(style.error());
    } else if (!style->fill) {
      got = "no fill";
    } else if (const auto* solid = std::get_if<dml::SolidFill>(&*style->fill)) {
      // The colour result is dereferenced unchecked because the placeholder should have become
      // accent2 by now, and accent2 has a value in the palette.
      got = "solid " + colour_text(*resolve_scene_colour(*deck->context, *solid->color));
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(ShapeStyle, OwnPropertiesOverTheTheme) {
  struct Case {
    const char* name;
    std::string sp_pr_tail;
    std::string style;
    std::string expected;
  };
  const Case cases[] = {
      {"own noFill wins but the index is still checked", "<a:noFill/>", style_refs(1, 2, 0), "nofill line w9525 accent1 dash round"},
      {"own noFill with a short list fails", "<a:noFill/>", style_refs(1, 7, 0),
       "fill style index 7 is outside the 3 available entries"},
      {"lnRef 0 takes the own line whole", R"(<a:ln w="12700"/>)", style_refs(0, 0, 0), "none line w12700 nofill"},
      {"own width over theme line 1 keeps its fill, dash and join", R"(<a:ln w="50800"/>)",
       style_refs(1, 0, 0), "none line w50800 accent1 dash round"},
      {"theme phClr with a tint takes the reference colour then the tint", "", style_refs(0, 2, 0),
       "solid accent2+tint50000"},
      // An unresolved placeholder colour leaves the fill out alone.
      {"own phClr without p:style drops the fill", R"(<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>)", "",
       "none (fill style retains an unresolved phClr placeholder colour)"},
      {"a phClr reference colour cannot stand for phClr", "",
       style_refs(1, 1, 0, R"(<a:schemeClr val="phClr"/>)"),
       "none (fill style retains an unresolved phClr placeholder colour) line w9525 accent1 dash round"},
  };
  for (const Case& c : cases) {
    auto deck = Deck::slide_only(shape_with(c.sp_pr_tail, c.style));
    ASSERT_TRUE(deck);
    const auto& sp = first_shape(*deck);
    // A shape without p:style passes null, which leaves no reference colour to put in place of
    // phClr.
    auto style = resolve_shape_style(*deck->context, sp.shape_properties,
                                     sp.style ? &**sp.style : nullptr, false);
    std::string got;
    if (!style) {
      got = describe_style_error(style.error());
    } else {
      if (!style->fill) {
        // An absent fill reads "none", while an explicit a:noFill reads "nofill". The two must
        // stay distinct, because only the absent one can come with a reason in unresolved_fill.
        got = "none";
        if (style->unresolved_fill) got += " (" + describe_style_error(*style->unresolved_fill) + ")";
      } else if (std::holds_alternative<dml::NoFill>(*style->fill)) {
        got = "nofill";
      } else if (const auto* solid = std::get_if<dml::SolidFill>(&*style->fill)) {
        got = "solid " + written(*solid->color);
      }
      if (style->line) {
        got += " line w" + std::to_string(style->line->w.value_or(0));
        // A line whose fill is missing or is not solid ends up as null here and is written as
        // nofill, as in the case with line reference 0.
        const auto* fill = style->line->fill ? std::get_if<dml::SolidFill>(&*style->line->fill) : nullptr;
        got += fill ? " " + written(*fill->color) : " nofill";
        if (style->line->dash) got += " dash";
        // Only a round join is written out, since that is the one the theme's first line carries.
        if (style->line->join && style->line->join->kind == dml::LineJoinKind::kRound) got += " round";
      }
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// Whether a gradient's placeholder stops are replaced depends on the gradient and the caller's
// flag. With rotWithShape set to 0, the flag keeps phClr in the stops; without the flag they take
// the reference colour. A flipped gradient keeps phClr even with the flag off. Unlike a solid fill
// with an unresolved placeholder, a gradient left this way must still be returned as the fill.
TEST(ShapeStyle, GradientPlaceholderColoursFollowTheFlagAndTheShape) {
  const std::string gradient_head = R"(<a:gradFill)";
  struct Case {
    const char* name;
    std::string fill;
    // Passed as the last argument of resolve_shape_style; the other tests pass false.
    bool keep;
    // When false, the first stop must still read phClr, not merely differ from accent2.
    bool substituted;
  };
  const std::string stops = R"(<a:gsLst><a:gs pos="0"><a:schemeClr val="phClr"/></a:gs>)"
                            R"(<a:gs pos="100000"><a:schemeClr val="phClr"/></a:gs></a:gsLst>)";
  const Case cases[] = {
      {"unrotated gradient kept under the flag", R"(<a:gradFill rotWithShape="0">)" + stops + "<a:lin ang=\"0\"/></a:gradFill>", true, false},
      {"unrotated gradient substituted without it", R"(<a:gradFill rotWithShape="0">)" + stops + "<a:lin ang=\"0\"/></a:gradFill>", false, true},
      {"flipped gradient is left alone", R"(<a:gradFill flip="x">)" + stops + "<a:lin ang=\"0\"/></a:gradFill>", false, false},
      {"off-centre path draws, so it is substituted", R"(<a:gradFill>)" + stops + R"(<a:path path="circle"><a:fillToRect l="0" t="0" r="50000" b="50000"/></a:path></a:gradFill>)", false, true},
      {"centred path is substituted", R"(<a:gradFill>)" + stops + R"(<a:path path="circle"><a:fillToRect l="50000" t="50000" r="50000" b="50000"/></a:path></a:gradFill>)", false, true},
  };
  for (const Case& c : cases) {
    ThemeParts theme;
    // The list now has a single entry, so 1 is the only ordinary fill index that works with this
    // theme.
    theme.fills = c.fill;
    auto deck = Deck::slide_only(shape_with("", style_refs(0, 1, 0)), theme);
    ASSERT_TRUE(deck);
    const auto& sp = first_shape(*deck);
    auto style = resolve_shape_style(*deck->context, sp.shape_properties, &**sp.style, c.keep);
    ASSERT_TRUE(style) << c.name << ": " << describe_style_error(style.error());
    // std::get throws if the fill is of another kind, so a gradient turned into something else
    // fails the test here.
    const auto& g = std::get<dml::GradientFill>(*style->fill);
    EXPECT_EQ(g.stops[0].color->val, c.substituted ? "accent2" : "phClr") << c.name;
  }
}

// Effects are resolved in two steps: the reference first picks a theme style, then the shape's own
// properties are weighed against it. An own list wins even when empty, and an effect DAG
// suppresses the theme shadow without supplying effects of its own. A placeholder inside the DAG
// is an error for the whole result, where a solid fill would only be dropped.
TEST(ShapeStyle, EffectsComeFromTheShapeOrTheTheme) {
  struct Case {
    const char* name;
    std::string sp_pr_tail;
    int effect;
    std::string expected;
  };
  const Case cases[] = {
      {"theme shadow takes the reference colour", "", 3, "shadow accent3"},
      {"own effect list wins", R"(<a:effectLst/>)", 3, "list without shadow"},
      {"an effect DAG gives no effects",
       R"(<a:effectDag><a:cont/></a:effectDag>)", 3, "none"},
      {"an effect DAG using phClr fails",
       R"(<a:effectDag><a:outerShdw><a:schemeClr val="phClr"/></a:outerShdw></a:effectDag>)", 3,
       "effect style retains an unresolved phClr placeholder colour"},
      {"no reference gives none", "", 0, "none"},
  };
  for (const Case& c : cases) {
    auto deck = Deck::slide_only(shape_with(c.sp_pr_tail, style_refs(0, 0, c.effect)));
    ASSERT_TRUE(deck);
    const auto& sp = first_shape(*deck);
    auto theme_style = resolve_effect_reference(*deck->context, &**sp.style);
    // Must hold for index 0 as well: having no theme effect is a successful outcome that the next
    // step turns into "none".
    ASSERT_TRUE(theme_style);
    auto effects = resolve_shape_effects(*theme_style, &**sp.style, sp.shape_properties);
    std::string got;
    if (!effects) {
      got = describe_style_error(effects.error());
    } else if (!*effects) {
      got = "none";
    } else if ((*effects)->outer_shadow) {
      // The name is read without resolving it, which shows that the theme's phClr was replaced by
      // accent3 from the effect reference.
      got = "shadow " + (*effects)->outer_shadow->color->val;
    } else {
      got = "list without shadow";
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// A scheme name goes through the colour map to a slot and then to the palette: tx2 becomes dk2 and
// then 44546A. Failures name the slot reached, so an unusable tx2 is reported as dk2. One slot
// without a value must not spoil the rest, which is why tx1 is looked up with the same broken
// theme.
TEST(SceneColour, PaletteSlotsPresetsAndFailures) {
  struct Case {
    const char* name;
    std::string colour;  // one colour element
    std::string dk2;     // the theme's dk2 slot
    std::string expected;
  };
  const std::string srgb_dk2 = R"(<a:srgbClr val="44546A"/>)";
  // Without a lastClr attribute the system colour has no concrete value to fall back on, so the
  // slot cannot be filled.
  const std::string bare_system_dk2 = R"(<a:sysClr val="windowText"/>)";
  const Case cases[] = {
      {"sRGB needs no palette", R"(<a:srgbClr val="102030"/>)", srgb_dk2, "102030/255"},
      {"scheme name through the map", R"(<a:schemeClr val="tx2"/>)", srgb_dk2, "44546A/255"},
      {"slot name directly", R"(<a:schemeClr val="accent6"/>)", srgb_dk2, "70AD47/255"},
      {"preset white", R"(<a:prstClr val="white"/>)", srgb_dk2, "FFFFFF/255"},
      {"preset red from the named table", R"(<a:prstClr val="red"/>)", srgb_dk2, "FF0000/255"},
      {"short preset name", R"(<a:prstClr val="dkSlateGray"/>)", srgb_dk2, "2F4F4F/255"},
      {"preset with a transform", R"(<a:prstClr val="navy"><a:alpha val="50000"/></a:prstClr>)", srgb_dk2,
       "000080/128"},
      {"preset names match case exactly", R"(<a:prstClr val="Red"/>)", srgb_dk2,
       "cannot resolve colour to a concrete value: no concrete colour is available for: Red"},
      {"system colour uses its last colour", R"(<a:sysClr val="window" lastClr="F0F0F0"/>)", srgb_dk2,
       "F0F0F0/255"},
      {"a slot that does not resolve leaves the palette", R"(<a:schemeClr val="tx2"/>)", bare_system_dk2,
       "cannot resolve colour to a concrete value: no concrete colour is available for: dk2"},
      {"other slots still resolve", R"(<a:schemeClr val="tx1"/>)", bare_system_dk2, "000000/255"},
      {"phClr never resolves", R"(<a:schemeClr val="phClr"/>)", srgb_dk2,
       "cannot resolve colour to a concrete value: no concrete colour is available for: phClr"},
  };
  for (const Case& c : cases) {
    ThemeParts theme;
    theme.dk2 = c.dk2;
    // The colour is placed in the shape's own fill with no style and is read back from the parsed
    // properties. Theme substitution never runs, so phClr reaches the colour resolver as written.
    auto deck = Deck::slide_only(shape_with("<a:solidFill>" + c.colour + "</a:solidFill>", ""), theme);
    ASSERT_TRUE(deck) << c.name;
    const auto& fill = std::get<dml::SolidFill>(*first_shape(*deck).shape_properties.fill);
    auto rgba = resolve_scene_colour(*deck->context, *fill.color);
    EXPECT_EQ(rgba ? colour_text(*rgba) : describe_style_error(rgba.error()), c.expected) << c.name;
  }
}

// Covers two rules of the preset table: names in strictly rising order, and a short form for each
// long one.
TEST(SceneColour, PresetTableIsSortedAndComplete) {
  const auto table = preset_colours();
  ASSERT_FALSE(table.empty());
  // Starts at 1 because each entry is compared with the one before it. The strict comparison also
  // rules out duplicate names.
  for (std::size_t i = 1; i < table.size(); ++i)
    EXPECT_LT(table[i - 1].name, table[i].name) << "table must stay sorted for lookup";
  // Every long form has its short schema form with the same value.
  for (const auto& entry : table) {
    // Swapping the prefix gives the short name, so darkSlateGray becomes dkSlateGray. It is looked
    // up through preset_colour, which puts the lookup itself under test along with the table.
    for (auto [longer, shorter] : {std::pair<std::string_view, std::string_view>{"dark", "dk"},
                                   {"light", "lt"},
                                   {"medium", "med"}}) {
      // Names without one of the three prefixes have no short form to check.
      if (!entry.name.starts_with(longer)) continue;
      const std::string short_name = std::string(shorter) + std::string(entry.name.substr(longer.size()));
      auto value = preset_colour(short_name);
      // A fatal check is needed because the value is dereferenced on the next line.
      ASSERT_TRUE(value) << short_name;
      EXPECT_EQ(*value, entry.rgb) << short_name;
    }
  }
}

}  // namespace
}  // namespace quarn::scene
