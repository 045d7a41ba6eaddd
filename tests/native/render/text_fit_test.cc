// Placing a shape's text, measuring its fit and the admitted autofit trials.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/text_fit.hh"

namespace quarn::render {
namespace {

TextFrameInput body(std::vector<double> sizes) {
  TextFrameInput input;
  input.inset_left = input.inset_right = input.inset_top = input.inset_bottom = 0;
  for (double size : sizes) {
    RichParagraph p;
    RunStyle style;
    style.latin = "Carlito";
    if (size > 0) style.size = size;
    p.runs.push_back(TextRunItem{style, "Some words"});
    input.paragraphs.push_back(p);
  }
  return input;
}

class TextFit : public ::testing::Test {
 protected:
  text::FontDatabase fonts;
};

TEST_F(TextFit, TurnedFrames) {
  struct Case {
    uint8_t vertical_text;
    bool rotated;
    FrameRect frame;
    double sin;
  };
  const Case cases[] = {
      {0, false, {0, 0, 100, 40}, 0},
      {1, true, {30, -30, 40, 100}, 1},
      {5, true, {30, -30, 40, 100}, 1},
      {2, true, {30, -30, 40, 100}, -1},
      {4, true, {30, -30, 40, 100}, -1},
  };
  for (const Case& c : cases) {
    TextFrameInput input = body({12});
    input.vertical_text = c.vertical_text;
    auto placed = layout_shape_text({0, 0, 100, 40}, input, fonts, 1, nullptr, 1.0);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->rotated, c.rotated);
    EXPECT_DOUBLE_EQ(placed->frame.x, c.frame.x);
    EXPECT_DOUBLE_EQ(placed->frame.y, c.frame.y);
    EXPECT_DOUBLE_EQ(placed->frame.width, c.frame.width);
    EXPECT_DOUBLE_EQ(placed->frame.height, c.frame.height);
    if (c.rotated) {
      EXPECT_DOUBLE_EQ(placed->transform.ky, c.sin);
      // The turn keeps the centre (50, 20).
      const auto centre = placed->transform.apply({50, 20});
      EXPECT_NEAR(centre.x, 50, 1e-9);
      EXPECT_NEAR(centre.y, 20, 1e-9);
    }
  }
  // Insets wider than the shape give an empty frame, not a negative one.
  TextFrameInput wide = body({12});
  wide.inset_left = wide.inset_right = 80;
  auto placed = layout_shape_text({0, 0, 100, 40}, wide, fonts, 1, nullptr, 1.0);
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->frame.width, 0);
}

TEST_F(TextFit, AdmittedPairsAndQuantisedSizes) {
  struct Case {
    const char* name;
    double size;
    uint32_t scale;
    int32_t reduction;
    double quantized;  // 0: refused
    const char* error;
  };
  const Case cases[] = {
      {"11 pt at 62.5 %", 11, 62500, 20000, 7, ""},
      {"10 pt at 25 %: halves go up", 10, 25000, 20000, 3, ""},
      {"no size counts as 18", 0, 92500, 20000, 17, ""},
      {"rounds to nothing", 0.1, 25000, 20000, 0,
       "text layout failed: autofit quantized point size is not positive and representable"},
      {"pair not admitted", 11, 92500, 15000, 0,
       "text layout failed: autofit pair is outside the admitted policy"},
      {"scale not admitted", 11, 90000, 0, 0,
       "text layout failed: autofit pair is outside the admitted policy"},
  };
  const TextRect rect{0, 0, 300, 200};
  for (const Case& c : cases) {
    auto trials = autofit_text(rect, body({c.size}), fonts, 1, nullptr, c.scale, c.reduction);
    if (c.quantized == 0) {
      ASSERT_FALSE(trials) << c.name;
      EXPECT_EQ(trials.error().display(), c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(trials) << c.name << ": " << trials.error().display();
    // The quantised trial measures as the rounded size laid out at full scale.
    TextFrameInput rounded = body({c.quantized});
    rounded.autofit = {AutofitPolicy::Tag::StoredScale, 1.0, c.reduction / 100000.0};
    auto expected = measure_text_fit(rect, rounded, fonts, 1, nullptr);
    ASSERT_TRUE(expected);
    EXPECT_DOUBLE_EQ(trials->quantized_trial.physical_height, expected->physical_height) << c.name;
    EXPECT_EQ(trials->quantized_trial.font_scale, 1.0) << c.name;
    EXPECT_EQ(trials->persisted_trial.font_scale, c.scale / 100000.0) << c.name;
  }
  for (const auto& [scale, reduction] : kAutofitPairs) {
    EXPECT_TRUE(autofit_text(rect, body({12}), fonts, 1, nullptr, scale, reduction)) << scale;
  }
}

TEST_F(TextFit, PhysicalHeightAndFit) {
  const TextRect rect{0, 0, 300, 200};
  auto plain = measure_text_fit(rect, body({20}), fonts, 1, nullptr);
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->fits);
  EXPECT_GT(plain->physical_height, 0);

  // The last paragraph's space after counts only with the flag.
  TextFrameInput spaced = body({20});
  spaced.paragraphs[0].space_after = {SpacingValue::Kind::Percent, 0.5};
  auto off = measure_text_fit(rect, spaced, fonts, 1, nullptr);
  spaced.spc_first_last_para = 1;
  auto on = measure_text_fit(rect, spaced, fonts, 1, nullptr);
  ASSERT_TRUE(off && on);
  EXPECT_NEAR(on->physical_height - off->physical_height, 12, 1e-9);

  // Fits up to 0.01 pt over the height; no further.
  const double h = plain->physical_height;
  for (const auto& [height, fits] : {std::pair{h - 0.005, true}, std::pair{h - 0.02, false}}) {
    auto trial = measure_text_fit({0, 0, 300, height}, body({20}), fonts, 1, nullptr);
    ASSERT_TRUE(trial);
    EXPECT_EQ(trial->fits, fits) << height;
    auto in_place = text_fits_shape({0, 0, 300, height}, body({20}), fonts, 1, nullptr);
    ASSERT_TRUE(in_place);
    EXPECT_EQ(*in_place, fits) << height;
  }

  // No room: the measurement refuses, the in-place check answers false.
  TextFrameInput crowded = body({20});
  crowded.inset_left = crowded.inset_right = 200;
  auto refused = measure_text_fit(rect, crowded, fonts, 1, nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(),
            "text layout failed: autofit usable bounds must be finite and positive");
  auto answer = text_fits_shape(rect, crowded, fonts, 1, nullptr);
  ASSERT_TRUE(answer);
  EXPECT_FALSE(*answer);
}

}  // namespace
}  // namespace quarn::render
