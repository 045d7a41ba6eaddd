// The fonts of a render: embedded sources only when the deck asks for
// them, one source per part, and caller fonts that do not load reported
// instead of failing the render.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/render_fonts.hh"
#include "font_deck_fixture.hh"
#include "text/builtin_data.hh"

namespace quarn::core {
namespace {

using namespace testing;

std::string carlito() {
  // The explicit size keeps the whole font: building the string from the pointer alone would stop
  // at its first zero byte.
  const auto bytes = text::builtin_face_files()[0].bytes();
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(RenderFonts, EmbeddedSources) {
  FontDeck deck;
  deck.part("/ppt/fonts/font1.fntdata", carlito());
  // Two relationship calls target the one part, and the list below refers to it three times.
  // Counting sources per relationship or per face entry would therefore give more than the single
  // source expected.
  const std::string first = deck.relationship("fonts/font1.fntdata");
  const std::string second = deck.relationship("fonts/font1.fntdata");
  const std::string list = font_entry("Alpha", {{"regular", first}}) +
                           font_entry("Beta", {{"regular", second}, {"bold", first}});
  struct Case {
    const char* attribute;
    size_t sources;
    const char* error;
  };
  const Case cases[] = {
      {"", 0, ""},
      {"embedTrueTypeFonts=\"0\"", 0, ""},
      {"embedTrueTypeFonts=\"1\"", 1, ""},
      {"embedTrueTypeFonts=\"maybe\"", 0, "maybe"},
  };
  for (const Case& c : cases) {
    const Presentation p = deck.open(list, c.attribute);
    auto sources = embedded_font_sources(p.package, p.main_part_name, p.presentation_part.get());
    // An expected error ends the case here, because error() may be read only on a result without a
    // value and the checks below need one.
    if (*c.error) {
      ASSERT_FALSE(sources) << c.attribute;
      EXPECT_EQ(sources.error().code(), PresentationErrorCode::kInvalidFontEmbedding);
      continue;
    }
    ASSERT_TRUE(sources) << c.attribute;
    ASSERT_EQ(sources->size(), c.sources) << c.attribute;
    if (c.sources == 1) {
      // Beta reaches the part through both regular and bold yet is named once, and the names
      // follow the order of the font list.
      EXPECT_EQ((*sources)[0].names, (std::vector<std::string>{"Alpha", "Beta"}));
      // A view of the part's own buffer, not a copy.
      const std::string_view part = *opc::part_bytes(p.package, "/ppt/fonts/font1.fntdata");
      EXPECT_EQ(static_cast<const void*>((*sources)[0].data.data()),
                static_cast<const void*>(part.data()));
      // No caller inputs are passed, so the one installed source can only come from the deck
      // itself.
      auto fonts = resolve_fonts(p.package, p.main_part_name, p.presentation_part.get(), {});
      ASSERT_TRUE(fonts);
      EXPECT_EQ(fonts->database.installed_sources.size(), 1u);
    }
  }
}

TEST(RenderFonts, CallerFontsThatDoNotLoad) {
  FontDeck deck;
  const Presentation p = deck.open("");
  const std::string good = carlito();
  // These pairs are only views, so good has to outlive them.
  const std::pair<std::string_view, std::string_view> pairs[] = {
      {"Good", good}, {"broken.ttf", "not a font at all"}};
  const std::vector<text::FontInput> inputs = own_font_input_pairs(pairs);
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[1].name, "broken.ttf");
  EXPECT_EQ(inputs[0].data.size(), good.size());
  // Equal sizes at different addresses show that the input owns a copy of the bytes and does not
  // lean on the caller's string.
  EXPECT_NE(static_cast<const void*>(inputs[0].data.data()), static_cast<const void*>(good.data()));
  auto fonts = resolve_fonts(p.package, p.main_part_name, p.presentation_part.get(), inputs);
  ASSERT_TRUE(fonts);
  // Comparing the whole vector pins exactly one notice, which blames the broken input and not the
  // good one.
  EXPECT_EQ(fonts->notices,
            (std::vector<std::string>{"caller fonts were not loaded: font parsing error: broken.ttf "
                                      "contains no supported faces"}));
  // The input that failed to parse is still counted here, so this size is not the number of usable
  // fonts.
  EXPECT_EQ(fonts->database.installed_inputs.size(), 2u);
  EXPECT_TRUE(text::resolve_face(fonts->database, "Good", false, false, false));
}

}  // namespace
}  // namespace quarn::core
