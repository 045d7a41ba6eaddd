/*
 * Reads colour elements from XML text into the Color model, writes them back, and compares text,
 * model or error message. color_read and color_write are the two ends of that path, and the
 * round-trip and error tables run through them. Content the model has no type for travels as
 * opaque tokens, each with a position among the transforms. Further tests cover kept scRGB and HSL
 * fragments turned into sRGB, equality, and the scan for the phClr placeholder.
 */
#include "dml/color.hh"

#include <gtest/gtest.h>

#include "xml/writer.hh"

namespace quarn::dml {
namespace {

// Starts with a space so that it can be spliced straight after a tag name.
constexpr std::string_view kColorDecl =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";

// Skips events until the first element and reads only that one. Input with no element records a
// test failure and returns a default error; ADD_FAILURE is used because the fatal gtest macros
// need a void function.
std::expected<Color, ColorError> color_read(std::string_view text) {
  xml::Reader reader(text);
  while (true) {
    auto ev = reader.next();
    if (!ev || ev->kind == xml::EventKind::kEof) {
      ADD_FAILURE() << "no element";
      return std::unexpected(ColorError());
    }
    // The reader stands just past the start tag, so the callee can go on to read the children and
    // the closing tag from it.
    if (ev->kind == xml::EventKind::kStart) return read_color_element(reader, *ev);
    // A self-closing element has no children, so its tag alone is enough and the reader is not
    // passed on.
    if (ev->kind == xml::EventKind::kEmpty) return read_color_for_import(ev->tag());
  }
}

std::string color_write(const Color& c) {
  std::string out;
  xml::Writer w(out);
  write_color(w, c);
  return out;
}

struct ColorRoundTripCase {
  const char* in;
  const char* out;
};

class ColorRoundTrip : public ::testing::TestWithParam<ColorRoundTripCase> {};

// Output may differ in spelling from the input, such as ff8000 against FF8000 or a foreign prefix
// against a, but it must read back to an equal model. That second read catches a writer that loses
// or moves something the expected text did not make obvious.
TEST_P(ColorRoundTrip, WritesBackInSlots) {
  auto c = color_read(GetParam().in);
  ASSERT_TRUE(c) << fmt_color_error(c.error());
  EXPECT_EQ(color_write(*c), GetParam().out);
  // Reading the output gives the same model.
  auto again = color_read(color_write(*c));
  // Must come before the dereference below, since an expected without a value may not be
  // dereferenced.
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *c);
}

// Whether a transform is typed or kept as a token depends on its content. An alpha holding a child
// or text stays a token with its content intact, while inv holding only a blank and a comment is
// still typed and loses them. A leading plus sign is accepted on reading and not written back.
INSTANTIATE_TEST_SUITE_P(
    Colour, ColorRoundTrip,
    ::testing::Values(
        ColorRoundTripCase{"<a:srgbClr val=\"ff8000\"/>", "<a:srgbClr val=\"FF8000\"/>"},
        ColorRoundTripCase{"<x:srgbClr val=\"0a0b0c\"></x:srgbClr>", "<a:srgbClr val=\"0A0B0C\"/>"},
        ColorRoundTripCase{"<a:sysClr val=\"windowText\" lastClr=\"000000\"/>",
                  "<a:sysClr val=\"windowText\" lastClr=\"000000\"/>"},
        ColorRoundTripCase{"<a:sysClr val=\"window\"/>", "<a:sysClr val=\"window\"/>"},
        // Transforms keep document order, not schema order; text is dropped.
        ColorRoundTripCase{"<a:schemeClr val=\"accent1\">text<a:lumOff val=\"25000\"/>"
                  "<a:lumMod val=\"+75000\"/></a:schemeClr>",
                  "<a:schemeClr val=\"accent1\"><a:lumOff val=\"25000\"/>"
                  "<a:lumMod val=\"75000\"/></a:schemeClr>"},
        // Valueless kinds: any val ignored; blank content still typed.
        ColorRoundTripCase{"<a:prstClr val=\"red\"><a:gray val=\"junk\"/><a:inv> <!--c--> </a:inv>"
                  "</a:prstClr>",
                  "<a:prstClr val=\"red\"><a:gray/><a:inv/></a:prstClr>"},
        // Another prefix on a transform is typed and written back under a.
        ColorRoundTripCase{"<a:srgbClr val=\"000000\"><q:alpha val=\"5\"/></a:srgbClr>",
                  "<a:srgbClr val=\"000000\"><a:alpha val=\"5\"/></a:srgbClr>"},
        // Tokens come back between the same transforms.
        ColorRoundTripCase{"<a:schemeClr val=\"tx1\"><a:ext1/><a:alpha val=\"1\"/>"
                  "<a:alpha val=\"2\"><a:child/></a:alpha><a:tint val=\"3\"/><a:ext2 k=\"v\"/>"
                  "</a:schemeClr>",
                  "<a:schemeClr val=\"tx1\"><a:ext1/><a:alpha val=\"1\"/>"
                  "<a:alpha val=\"2\"><a:child/></a:alpha><a:tint val=\"3\"/><a:ext2 k=\"v\"/>"
                  "</a:schemeClr>"},
        // Tokens but no transforms: start and end tag.
        ColorRoundTripCase{"<a:schemeClr val=\"bg1\"><a:alpha val=\"1\">&amp;</a:alpha></a:schemeClr>",
                  "<a:schemeClr val=\"bg1\"><a:alpha val=\"1\">&amp;</a:alpha></a:schemeClr>"},
        // Values are decoded once and escaped once.
        ColorRoundTripCase{"<a:schemeClr val=\"a&amp;b\"/>", "<a:schemeClr val=\"a&amp;b\"/>"}));

struct ColorErrorCase {
  const char* in;
  const char* text;
};

class ColorErrors : public ::testing::TestWithParam<ColorErrorCase> {};

// The whole message is compared, including the offending value as it stood in the input, so a
// trailing blank in the value shows up in the expected text.
TEST_P(ColorErrors, Text) {
  auto c = color_read(GetParam().in);
  ASSERT_FALSE(c);
  EXPECT_EQ(fmt_color_error(c.error()), GetParam().text);
}

// Several rows fix the order of checks. scrgbClr without val complains about val, and only with
// val present is the element itself refused, so the attribute check comes first. 2147483648 is one
// more than a signed 32-bit integer holds and is refused, not wrapped. Binding a to another
// namespace is refused because the writer uses that prefix for DrawingML.
INSTANTIATE_TEST_SUITE_P(
    Colour, ColorErrors,
    ::testing::Values(
        ColorErrorCase{"<a:srgbClr val=\"FF800\"/>",
                  "DrawingML RGB colour must be exactly six hexadecimal digits: FF800"},
        ColorErrorCase{"<a:srgbClr val=\"#FF8000\"/>",
                  "DrawingML RGB colour must be exactly six hexadecimal digits: #FF8000"},
        ColorErrorCase{"<a:srgbClr val=\"FF8000 \"/>",
                  "DrawingML RGB colour must be exactly six hexadecimal digits: FF8000 "},
        ColorErrorCase{"<a:srgbClr val=\"GG0000\"/>",
                  "DrawingML RGB colour must be exactly six hexadecimal digits: GG0000"},
        ColorErrorCase{"<a:sysClr val=\"x\" lastClr=\"12\"/>",
                  "DrawingML RGB colour must be exactly six hexadecimal digits: 12"},
        ColorErrorCase{"<a:srgbClr/>", "DrawingML srgbClr requires @val"},
        ColorErrorCase{"<a:scrgbClr r=\"0\" g=\"0\" b=\"0\"/>", "DrawingML scrgbClr requires @val"},
        ColorErrorCase{"<a:scrgbClr val=\"0\"/>", "unexpected DrawingML colour element: a:scrgbClr"},
        ColorErrorCase{"<a:srgbClr val=\"000000\"><a:lumMod val=\"75%\"/></a:srgbClr>",
                  "DrawingML lumMod has invalid @val: 75%"},
        ColorErrorCase{"<a:srgbClr val=\"000000\"><a:lumMod val=\"\"/></a:srgbClr>",
                  "DrawingML lumMod has invalid @val: "},
        ColorErrorCase{"<a:srgbClr val=\"000000\"><a:lumMod val=\"2147483648\"/></a:srgbClr>",
                  "DrawingML lumMod has invalid @val: 2147483648"},
        ColorErrorCase{"<a:srgbClr val=\"000000\"><a:lumMod/></a:srgbClr>",
                  "DrawingML lumMod requires @val"},
        // Child errors come before the colour's own attribute errors.
        ColorErrorCase{"<a:srgbClr><a:alpha/></a:srgbClr>", "DrawingML alpha requires @val"},
        ColorErrorCase{"<a:srgbClr val=\"000000\" xmlns:a=\"urn:other\"/>",
                  "invalid value: xmlns:a conflicts with the fixed DrawingML writer namespace"},
        ColorErrorCase{"<a:srgbClr val=\"000000\"><a:alpha val=\"1\" xmlns:a=\"urn:x\"/></a:srgbClr>",
                  "invalid value: xmlns:a conflicts with the fixed DrawingML writer namespace"},
        ColorErrorCase{"<a:schemeClr val=\"tx1\"><a:alpha val=\"1\"/>",
                  "missing required element: closing schemeClr colour element"}));

// These two kinds are refused by the ordinary reader but can be converted from their kept XML.
TEST(Colour, KeptScrgbAndHslColoursReadAsSrgb) {
  struct Case {
    const char* name;
    const char* xml;
    // No value means that read_kept_color must give nothing for this input.
    std::optional<Rgb> rgb;
    // Counts typed transforms only: the row with alpha, foo and lumMod expects 2, as foo is
    // unknown and left out.
    std::size_t transforms = 0;
  };
  // Worked values: green at 50000 is 0.5 in linear light, which encodes to 188. Blue at 20 is
  // 0.0002, and 0.0002 * 12.92 * 255 is about 0.66, so 1. Hue 14400000 / 60000 is 240 degrees,
  // which is blue. Lightness 50% gives 127.5, rounded to 128.
  const Case cases[] = {
      {"scRGB black", R"(<a:scrgbClr r="0" g="0" b="0"/>)", Rgb{0, 0, 0}},
      // Linear light: a half is sRGB's 188, a fiftieth of a percent stays dark.
      {"scRGB gamma", R"(<a:scrgbClr r="100000" g="50000" b="20"/>)", Rgb{255, 188, 1}},
      {"strict percentages", R"(<a:scrgbClr r="100%" g="0%" b="0%"/>)", Rgb{255, 0, 0}},
      {"out of range clamps", R"(<a:scrgbClr r="250000" g="-5" b="0"/>)", Rgb{255, 0, 0}},
      {"transforms kept", R"(<a:scrgbClr r="0" g="0" b="0"><a:alpha val="50000"/><a:foo/><a:lumMod val="1"/></a:scrgbClr>)",
       Rgb{0, 0, 0}, 2},
      {"HSL blue", R"(<a:hslClr hue="14400000" sat="100000" lum="50000"/>)", Rgb{0, 0, 255}},
      {"HSL grey", R"(<a:hslClr hue="0" sat="0" lum="50000"/>)", Rgb{128, 128, 128}},
      {"a channel missing", R"(<a:scrgbClr r="0" g="0"/>)", std::nullopt},
      {"a channel not a number", R"(<a:hslClr hue="x" sat="0" lum="0"/>)", std::nullopt},
      {"a bad transform value", R"(<a:scrgbClr r="0" g="0" b="0"><a:alpha val="x"/></a:scrgbClr>)", std::nullopt},
      {"a modelled colour is not kept", R"(<a:srgbClr val="FF0000"/>)", std::nullopt},
      {"not XML", "<a:scrgbClr", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto colour = read_kept_color(c.xml);
    // Once both sides agree on having a value, the early continue below makes it sound to
    // dereference c.rgb in the later checks.
    ASSERT_EQ(colour.has_value(), c.rgb.has_value()) << c.name;
    if (!colour) continue;
    // The source kind is not remembered: the result is an ordinary sRGB colour whichever element
    // it came from.
    EXPECT_EQ(colour->kind, ColorKind::kSrgb) << c.name;
    EXPECT_EQ(colour->rgb, *c.rgb) << c.name;
    EXPECT_EQ(colour->transforms.size(), c.transforms) << c.name;
  }
  // The first token is no colour, so the search has to pass over it and take the second.
  const OpaqueTokens tokens = {{"<a:ext/>", 0}, {R"(<a:scrgbClr r="0" g="0" b="100000"/>)", 0}};
  const auto first = color_or_kept(std::nullopt, tokens);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->rgb, (Rgb{0, 0, 255}));
  // With the span cut to the ext token alone there is nothing to convert, so the result is empty.
  EXPECT_FALSE(color_or_kept(std::nullopt, std::span<const OpaqueToken>(tokens).first(1)));
  // A modelled colour comes first.
  const auto modelled = color_or_kept(Color::srgb(Rgb{1, 2, 3}), tokens);
  ASSERT_TRUE(modelled);
  EXPECT_EQ(modelled->rgb, (Rgb{1, 2, 3}));
}

// Declaring a is fine when it names the DrawingML namespace itself; only a conflicting binding is
// an error.
TEST(Colour, DrawingMlBindingOfAIsAccepted) {
  auto c = color_read(std::string("<a:srgbClr") + std::string(kColorDecl) + " val=\"010203\"/>");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->rgb, (Rgb{1, 2, 3}));
}

TEST(Colour, EqualityIgnoresValuesOfValuelessKinds) {
  Color a = Color::named(ColorKind::kScheme, "tx1");
  Color b = a;
  a.transforms = {{ColorTransformKind::kGray, 0}};
  // gray takes no value, so 0 and 7 must compare equal. Otherwise a model built in code could
  // differ from the same one read back from XML, where the value is not written.
  b.transforms = {{ColorTransformKind::kGray, 7}};
  EXPECT_EQ(a, b);
  // The kind itself still counts, even with the same number.
  b.transforms = {{ColorTransformKind::kAlpha, 7}};
  EXPECT_NE(a, b);
  Color s = Color::named(ColorKind::kSystem, "x");
  Color t = s;
  // Rgb{} is black, and a recorded black is not the same as no recorded colour.
  t.last_color = Rgb{};
  EXPECT_NE(s, t);
}

TEST(Colour, TokenPastTheLastTransformIsWrittenAtTheEnd) {
  Color c = Color::named(ColorKind::kScheme, "tx1");
  c.transforms = {{ColorTransformKind::kAlpha, 1}};
  // Each number is the index of the transform the token goes before: 0 puts first ahead of alpha,
  // and 5 lies past the single transform. The list is deliberately not sorted by position, so the
  // output order has to come from the numbers.
  c.opaque = {{"<a:keep/>", 5}, {"<a:first/>", 0}};
  EXPECT_EQ(color_write(c),
            "<a:schemeClr val=\"tx1\"><a:first/><a:alpha val=\"1\"/><a:keep/></a:schemeClr>");
}

struct PhClrCase {
  const char* fragment;
  bool expected;
};

class PlaceholderScan : public ::testing::TestWithParam<PhClrCase> {};

// The fragment goes in as raw text, without the declarations of the part around it, so the scan
// must settle undeclared prefixes by itself.
TEST_P(PlaceholderScan, Finds) {
  EXPECT_EQ(fragment_uses_placeholder_color(GetParam().fragment), GetParam().expected);
}

// A match needs a schemeClr in the DrawingML namespace with val exactly phClr; capitals do not
// match. An undeclared prefix counts if the root element uses it too, but a missing prefix does
// not count even when the root also has none. An explicit binding to another namespace overrides
// that allowance. Mismatched tags give false even though a phClr element follows them.
INSTANTIATE_TEST_SUITE_P(
    Colour, PlaceholderScan,
    ::testing::Values(
        PhClrCase{"<a:effectStyle><a:effectLst><a:outerShdw><a:schemeClr val=\"phClr\"/>"
                  "</a:outerShdw></a:effectLst></a:effectStyle>",
                  true},
        PhClrCase{"<e xmlns:d=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
                  "<d:schemeClr val=\"phClr\"/></e>",
                  true},
        // A kept fragment whose prefix its part declared: the fragment's own
        // prefix counts, another undeclared one does not.
        PhClrCase{"<x:duotone><x:schemeClr val=\"phClr\"/><x:prstClr val=\"black\"/></x:duotone>", true},
        PhClrCase{"<x:effectStyle><y:schemeClr val=\"phClr\"/></x:effectStyle>", false},
        PhClrCase{"<schemeClr val=\"phClr\"/>", false},
        PhClrCase{"<effectStyle><schemeClr val=\"phClr\"/></effectStyle>", false},
        PhClrCase{"<a:schemeClr val=\"PHCLR\"/>", false},
        PhClrCase{"<a:schemeClr xmlns:a=\"urn:x\" val=\"phClr\"/>", false},
        PhClrCase{"<a:x></a:y><a:schemeClr val=\"phClr\"/>", false}));

}  // namespace
}  // namespace quarn::dml
