// Render errors, shape placement, line ends and autonumbering.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "render/error.hh"
#include "render/numbering.hh"
#include "render/shape_transform.hh"

namespace quarn::render {
namespace {

TEST(RenderErrors, DisplayTextsAndPrefixes) {
  const std::pair<RenderError, const char*> cases[] = {
      {RenderError::missing_relationship("rId4", OwnerKind::Layout),
       "missing layout relationship rId4"},
      {RenderError::missing_media_target("rId2", "../media/a.png", OwnerKind::Master),
       "missing media target ../media/a.png for master relationship rId2"},
      {RenderError::slide_index_out_of_bounds(5, 3), "slide index 5 is out of bounds for 3 slides"},
      {RenderError::missing_picture_media(42), "missing picture media 42"},
      {RenderError::invalid_picture_media(7, "source crop"), "invalid picture media 7: source crop"},
      {RenderError::text_layout("layout error: x"), "text layout failed: layout error: x"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.display(), text);

  // Positions go before message-style failures only, the page's first.
  auto nested = RenderError::text_layout("layout error: x")
                    .prefixed("shape 3 in draw order: ")
                    .prefixed("slide 2, ");
  // Each later prefix goes in front of the earlier ones but behind the fixed "text layout failed:
  // ", so callers add positions from the inside out: the shape first, then the slide.
  EXPECT_EQ(nested.display(), "text layout failed: slide 2, shape 3 in draw order: layout error: x");
  // An error that carries a media key instead of a message ignores the prefix, so a caller may
  // prefix any error without checking its kind.
  auto media = RenderError::missing_picture_media(42).prefixed("slide 2, ");
  EXPECT_EQ(media.display(), "missing picture media 42");
}

// A 100 x 40 box at (10, 20), whose centre is therefore (60, 40). Flips and rotation turn about
// that centre, and the expected points below are worked out from it.
ShapePlacement box(double rotation = 0, bool flip_h = false, bool flip_v = false,
                   scene::ItemTransform parent = {}) {
  return {10, 20, 100, 40, rotation, flip_h, flip_v, parent};
}

TEST(ShapeTransform, FlipsAndRotation) {
  struct Case {
    const char* name;
    ShapePlacement shape;
    dml::ScenePoint in;
    dml::ScenePoint out;
  };
  // Input points are local to the shape, with its corner at (0, 0). For the corner at 90 degrees,
  // the offset from the centre is (-50, -20); with y pointing down the turn makes it (20, -50),
  // and adding (60, 40) gives (80, -10). The parent acts on the placed point: (10, 20) doubled
  // plus 5 is (25, 45).
  const Case cases[] = {
      {"plain", box(), {0, 0}, {10, 20}},
      {"flipH corner", box(0, true), {0, 0}, {110, 20}},
      {"flipV corner", box(0, false, true), {0, 0}, {10, 60}},
      {"90 degrees corner", box(90), {0, 0}, {80, -10}},
      {"90 degrees centre", box(90), {50, 20}, {60, 40}},
      {"parent applies last", box(0, false, false, {2, 0, 0, 2, 5, 5}), {0, 0}, {25, 45}},
  };
  for (const Case& c : cases) {
    const dml::ScenePoint p = shape_transform(c.shape).apply(c.in);
    EXPECT_NEAR(p.x, c.out.x, 1e-9) << c.name;
    EXPECT_NEAR(p.y, c.out.y, 1e-9) << c.name;
  }
}

// Keeps the corners of a straight-sided outline. Curve and close segments are dropped, so the oval
// below is checked on its segments instead.
std::vector<dml::ScenePoint> points(const dml::ScenePath& path) {
  std::vector<dml::ScenePoint> out;
  for (const auto& s : path.segments) {
    if (s.kind == dml::ScenePathSegmentKind::MoveTo || s.kind == dml::ScenePathSegmentKind::LineTo) {
      out.push_back(s.points[0]);
    }
  }
  return out;
}

// Width comes before length, both as size steps: 0 small, 1 medium, 2 large. Swapping the two
// would still compile, since they have the same type.
LineEndShape end_of(LineEndKind kind, uint8_t width, uint8_t length) {
  return {uint8_t(kind), width, length};
}

TEST(LineEnds, SizesAndShapes) {
  // A line along +x ending at the origin.
  const EndAnchor anchor{{0, 0}, {1, 0}};
  struct Case {
    const char* name;
    LineEndShape end;
    double width;
    std::vector<dml::ScenePoint> expected;
  };
  // The steps stand for 2, 3 and 5 times the line width, taken as at least 2 pt. Large wide and
  // short at 2 pt is thus 10 across, 5 to each side, and 4 long; large at 3 pt is 15 long. An
  // arrow's inner points use the real width: at 0.5 pt the half width 3 less 0.5 gives 2.5, and
  // the inner tip lies at -0.5.
  const Case cases[] = {
      {"triangle medium", end_of(LineEndKind::Triangle, 1, 1), 2, {{0, 0}, {-6, 3}, {-6, -3}}},
      {"triangle large wide, short", end_of(LineEndKind::Triangle, 2, 0), 2, {{0, 0}, {-4, 5}, {-4, -5}}},
      {"stealth notch", end_of(LineEndKind::Stealth, 1, 1), 2, {{0, 0}, {-6, 3}, {-3, 0}, {-6, -3}}},
      {"diamond", end_of(LineEndKind::Diamond, 1, 1), 2, {{0, 0}, {-3, 3}, {-6, 0}, {-3, -3}}},
      {"arrow medium: inner points 1 pt off the axis",
       end_of(LineEndKind::Arrow, 1, 1), 2, {{0, 0}, {-6, 3}, {-6, 1}, {-2, 0}, {-6, -1}, {-6, -3}}},
      {"arrow small: inner points on the axis",
       end_of(LineEndKind::Arrow, 0, 1), 2, {{0, 0}, {-6, 2}, {-6, 0}, {-2, 0}, {-6, 0}, {-6, -2}}},
      // A thinner line has the heads of a 2 pt line, a chevron of its own
      // width.
      {"triangle medium on a thin line", end_of(LineEndKind::Triangle, 1, 1), 0.75, {{0, 0}, {-6, 3}, {-6, -3}}},
      {"arrow medium on a thin line",
       end_of(LineEndKind::Arrow, 1, 1), 0.5, {{0, 0}, {-6, 3}, {-6, 2.5}, {-0.5, 0}, {-6, -2.5}, {-6, -3}}},
      {"triangle large on a thick line", end_of(LineEndKind::Triangle, 2, 2), 3, {{0, 0}, {-15, 7.5}, {-15, -7.5}}},
  };
  for (const Case& c : cases) {
    auto path = line_end_outline(c.end, anchor, c.width);
    ASSERT_TRUE(path) << c.name;
    EXPECT_EQ(path->segments.back().kind, dml::ScenePathSegmentKind::Close) << c.name;
    const auto got = points(*path);
    // Stops here on a mismatch, because the loop below indexes both lists by the same counter.
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].x, c.expected[i].x, 1e-12) << c.name << " " << i;
      EXPECT_NEAR(got[i].y, c.expected[i].y, 1e-12) << c.name << " " << i;
    }
  }

  auto oval = line_end_outline(end_of(LineEndKind::Oval, 1, 1), anchor, 2);
  ASSERT_TRUE(oval);
  // The outline starts at the tip, and its fifth segment comes back there before the sixth closes
  // it. Halfway round, the third segment ends 3 x 2 = 6 behind the tip.
  ASSERT_EQ(oval->segments.size(), 6u);
  EXPECT_EQ(oval->segments.front().points[0], (dml::ScenePoint{0, 0}));
  EXPECT_EQ(oval->segments[4].points[2], (dml::ScenePoint{0, 0}));
  EXPECT_NEAR(oval->segments[2].points[2].x, -6, 1e-12);  // the far point, L behind

  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A width that is not positive and finite yields no outline, and neither does an anchor with a
  // non-finite point or direction.
  for (double width : {0.0, -1.0, inf, nan}) {
    EXPECT_FALSE(line_end_outline({}, anchor, width)) << width;
  }
  EXPECT_FALSE(line_end_outline({}, {{inf, 0}, {1, 0}}, 2));
  EXPECT_FALSE(line_end_outline({}, {{0, 0}, {nan, 0}}, 2));
}

TEST(Autonumbers, SchemesLettersAndNumerals) {
  struct Case {
    const char* scheme;
    uint32_t n;
    const char* text;
  };
  // Letters count without a zero digit: 26 is z, 27 is aa, 702 (26 x 26 + 26) is zz and 703 is
  // aaa. Zero is written as 1 in letters and numerals, which have no sign for it, while arabic
  // prints 0. Numerals above 3999 just repeat M. A scheme that is not handled, such as "alphaLc"
  // or "hebrew2Minus", falls back to the plain number and a period.
  const Case cases[] = {
      {"arabicPlain", 7, "7"},         {"arabicPeriod", 0, "0."},
      {"arabicParenR", 3, "3)"},       {"arabicParenBoth", 12, "(12)"},
      {"alphaUcPeriod", 27, "AA."},    {"alphaLcPeriod", 0, "a."},
      {"alphaLcPeriod", 26, "z."},     {"alphaLcPeriod", 52, "az."},
      {"alphaLcPeriod", 53, "ba."},    {"alphaLcPeriod", 702, "zz."},
      {"alphaLcPeriod", 703, "aaa."},  {"romanLcPeriod", 1994, "mcmxciv."},
      {"romanUcPeriod", 0, "I."},      {"romanUcPeriod", 4000, "MMMM."},
      {"circleNumDbPlain", 5, "5."},   {"hebrew2Minus", 4294967295u, "4294967295."},
      {"alphaLcParenR", 3, "c)"},      {"alphaUcParenR", 28, "AB)"},
      {"alphaLcParenBoth", 1, "(a)"},  {"alphaUcParenBoth", 4, "(D)"},
      {"romanLcParenR", 4, "iv)"},     {"romanUcParenR", 9, "IX)"},
      {"romanLcParenBoth", 28, "(xxviii)"}, {"romanUcParenBoth", 3, "(III)"},
      {"arabicDbPlain", 2, "2."},      {"arabic1Minus", 6, "6."},
      {"thaiAlphaParenR", 2, "2."},    {"alphaLc", 2, "2."},
  };
  for (const Case& c : cases) EXPECT_EQ(autonumber_text(c.scheme, c.n), c.text) << c.scheme;
}

TEST(Autonumbers, CountersPerLevel) {
  // Each step: level, scheme (empty: no autonumber), start; expected number.
  struct Step {
    uint32_t level;
    const char* scheme;
    uint32_t start;
    std::optional<uint32_t> expected;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // A count goes on only while the scheme at its level stays the same; `start` matters just when a
  // count begins. In the last case the second step asks for 1 but continues from 4294967295, where
  // the counter stays instead of wrapping to 0. Levels 12 and 8 share one counter, so the second
  // step there gives 2.
  const Case cases[] = {
      {"counts on", {{0, "arabicPeriod", 5, 5}, {0, "arabicPeriod", 5, 6}, {0, "arabicPeriod", 5, 7}}},
      {"deeper level keeps the shallower count and restarts itself",
       {{0, "arabicPeriod", 1, 1}, {1, "alphaLcPeriod", 1, 1}, {1, "alphaLcPeriod", 1, 2},
        {0, "arabicPeriod", 1, 2}, {1, "alphaLcPeriod", 1, 1}}},
      {"unnumbered paragraph restarts", {{0, "arabicPeriod", 1, 1}, {0, "", 0, std::nullopt},
                                         {0, "arabicPeriod", 1, 1}}},
      {"scheme switch restarts", {{0, "arabicPeriod", 3, 3}, {0, "alphaLcPeriod", 3, 3}}},
      {"level above 8 is 8", {{12, "arabicPeriod", 1, 1}, {8, "arabicPeriod", 1, 2}}},
      {"saturates", {{0, "arabicPeriod", 4294967295u, 4294967295u},
                     {0, "arabicPeriod", 1, 4294967295u}}},
  };
  for (const Case& c : cases) {
    // The state carries the counts from step to step, so each case needs a fresh one and its steps
    // have to run in order.
    NumberingState state;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      AutoNumber number{s.scheme, s.start};
      const bool numbered = *s.scheme != '\0';
      // A null number marks a paragraph without autonumber; it returns no value and also ends the
      // count at its level, so the call must not be skipped for such paragraphs.
      EXPECT_EQ(numbering_step(state, s.level, numbered ? &number : nullptr), s.expected)
          << c.name << " step " << i;
    }
  }
}

TEST(Autonumbers, SymbolBulletsRewritten) {
  struct Case {
    const char* family;
    const char* in;
    const char* out;
  };
  // Family names match in any letter case, and the same code means different signs in different
  // fonts: U+F0A7 is U+25AA in Wingdings but U+1F794 in Wingdings 2. Codes may also come without
  // the private-use offset, as U+0050 or U+00FE. Each character is mapped by itself, so one
  // without a mapping stays as it is beside one that changes, and a family with no table, such as
  // Arial, keeps its text.
  const Case cases[] = {
      {"Wingdings", "\uF0A7", "\u25AA"},
      {"wingdings", "\uF0B7", "\u2022"},
      {"Wingdings", "\u00B7", "\u00B7"},  // only the private-use code maps to a bullet
      {"Wingdings", "\uF0D8\uF0FC\u00FE", "\u27A2\u2713\u2611"},
      {"Wingdings", "\uF0E0", "\uF0E0"},  // no mapping: stays private use
      {"Wingdings 2", "\uF097\u0050\uF098", "\u2981\U0001F5F8\u25CF"},
      {"wingdings 2", "\uF0A7", "\U0001F794"},
      {"Wingdings 2", "\uF0B7\uF021", "\u2B27\uF021"},  // pens and hands keep their codes
      {"Wingdings 3", "\uF070\uF07D\uF0F0", "\u25B2\U0001F782\U0001F897"},
      {"Webdings", "\uF03C\uF061\u006E", "\u23F9\u2714\u2B24"},
      {"Webdings", "\uF021", "\uF021"},
      {"Wingdings 4", "\uF070", "\uF070"},
      {"Symbol", "\uF0B7", "\u2022"},
      {"SYMBOL", "\u00B7", "\u2022"},
      {"Arial", "\uF0B7", "\uF0B7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(remap_symbol_bullet(c.family, c.in), c.out) << c.family << " " << c.in;
  }
}

}  // namespace
}  // namespace quarn::render
