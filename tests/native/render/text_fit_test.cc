// Placing a shape's text, measuring its fit and the admitted autofit trials.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "render/text_fit.hh"
#include "text/trace.hh"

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
  // Insets that overlap give an empty frame, not a negative one, midway
  // between the edges they set: text centred in it stays on the shape.
  struct Overlap {
    double left, right, top, bottom;
    FrameRect frame;
  };
  const Overlap overlaps[] = {
      {80, 80, 0, 0, {50, 0, 0, 40}},
      {90, 50, 0, 0, {70, 0, 0, 40}},
      {0, 0, 60, 20, {0, 40, 100, 0}},
      {0, 0, 72, 72, {0, 20, 100, 0}},
      {10, 10, 20, 20, {10, 20, 80, 0}},  // exactly no room: no shift
  };
  for (const Overlap& o : overlaps) {
    TextFrameInput tight = body({12});
    tight.inset_left = o.left;
    tight.inset_right = o.right;
    tight.inset_top = o.top;
    tight.inset_bottom = o.bottom;
    auto placed = layout_shape_text({0, 0, 100, 40}, tight, fonts, 1, nullptr, 1.0);
    ASSERT_TRUE(placed);
    EXPECT_DOUBLE_EQ(placed->frame.x, o.frame.x) << o.left << " " << o.right;
    EXPECT_DOUBLE_EQ(placed->frame.y, o.frame.y) << o.top << " " << o.bottom;
    EXPECT_DOUBLE_EQ(placed->frame.width, o.frame.width);
    EXPECT_DOUBLE_EQ(placed->frame.height, o.frame.height);
  }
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

  // The last paragraph's space after counts only with the flag; half of the
  // 20-point text's size.
  TextFrameInput spaced = body({20});
  spaced.paragraphs[0].space_after = {SpacingValue::Kind::Percent, 0.5};
  auto off = measure_text_fit(rect, spaced, fonts, 1, nullptr);
  spaced.spc_first_last_para = 1;
  auto on = measure_text_fit(rect, spaced, fonts, 1, nullptr);
  ASSERT_TRUE(off && on);
  EXPECT_NEAR(on->physical_height - off->physical_height, 10, 1e-9);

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

// Lines set tighter than single spacing hold their text in their height:
// the text is as tall as its lines advance, whether the glyphs' descents
// would fall short of the last line's bottom (90 %) or reach past it
// (50 %), as single and wider spacing are with a face of full descent. A
// glyph lowered below its line by a baseline shift still counts.
TEST_F(TextFit, TightLinesAreAsTallAsTheirLines) {
  const TextRect rect{0, 0, 300, 400};
  for (double spacing : {0.5, 0.6, 0.8, 0.85, 0.9, 0.95, 0.99, 1.0, 1.2, 1.5}) {
    TextFrameInput input = body({18, 18, 18});
    for (RichParagraph& p : input.paragraphs) p.line_spacing = {SpacingValue::Kind::Percent, spacing};
    auto trial = measure_text_fit(rect, input, fonts, 1, nullptr);
    ASSERT_TRUE(trial) << spacing;
    EXPECT_NEAR(trial->physical_height, trial->line_advance_height, 1e-9) << spacing;

    auto& last = input.paragraphs.back().runs;
    RunStyle lowered = std::get<TextRunItem>(last[0]).style;
    lowered.baseline = -0.25;
    last.push_back(TextRunItem{lowered, "2"});
    auto shifted = measure_text_fit(rect, input, fonts, 1, nullptr);
    ASSERT_TRUE(shifted) << spacing;
    EXPECT_GT(shifted->physical_height, shifted->line_advance_height + 1) << spacing;
  }
}

// Text taller than its frame does not fit it wherever it is anchored: a
// bottom-anchored text rises above the frame's top instead of below its
// bottom.
TEST_F(TextFit, OverfullTextFitsNoFrameAtAnyAnchor) {
  const double tall = measure_text_fit({0, 0, 300, 400}, body({20, 20, 20}), fonts, 1, nullptr)->physical_height;
  for (uint8_t anchor : {0, 1, 2}) {
    TextFrameInput input = body({20, 20, 20});
    input.vertical_anchor = anchor;
    auto roomy = text_fits_shape({0, 0, 300, tall}, input, fonts, 1, nullptr);
    auto short_of = text_fits_shape({0, 0, 300, tall - 1}, input, fonts, 1, nullptr);
    ASSERT_TRUE(roomy && short_of);
    EXPECT_TRUE(*roomy) << int(anchor);
    EXPECT_FALSE(*short_of) << int(anchor);
  }
}

bool same_trial(const FitTrial& a, const FitTrial& b) {
  auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
  return bits(a.usable.x) == bits(b.usable.x) && bits(a.usable.y) == bits(b.usable.y) &&
         bits(a.usable.width) == bits(b.usable.width) && bits(a.usable.height) == bits(b.usable.height) &&
         bits(a.physical_height) == bits(b.physical_height) &&
         bits(a.line_advance_height) == bits(b.line_advance_height) &&
         bits(a.font_scale) == bits(b.font_scale) && a.width_fits == b.width_fits && a.fits == b.fits;
}

// The remembered trials answer every ladder pair and every autofit as the
// plain measurements do, and leave the trace state as they do, also after
// the trace was reset between calls (the replay puts back what a second
// measurement would add): whole, fractional and absent sizes, an empty
// paragraph, a font whose request gives an approximation note.
TEST_F(TextFit, RememberedTrialsAnswerAsMeasured) {
  TextFrameInput mixed = body({17, 0, 23.5});
  for (RichParagraph& p : mixed.paragraphs) {
    std::get<TextRunItem>(p.runs[0]).style.latin = "Aptos";
    std::get<TextRunItem>(p.runs[0]).text = "Some words that wrap over a line or two of the frame";
  }
  // An empty paragraph is as tall as its own size, 18 points when absent.
  mixed.paragraphs.insert(mixed.paragraphs.begin() + 1, RichParagraph{});
  const std::vector<TextFrameInput> inputs{body({12, 20}), mixed};
  const std::vector<AutofitPolicy> policies{
      {}, {AutofitPolicy::Tag::StoredScale, 1.0, 0.0}, {AutofitPolicy::Tag::StoredScale, 0.625, 0.2},
      {AutofitPolicy::Tag::ShrinkOnOverflow, 1.0, std::nullopt}};
  for (const TextFrameInput& input : inputs) {
    const TextRect rect{0, 0, 120, 60};
    text::FontDatabase plain_fonts;
    text::FontDatabase memo_fonts;
    ContextTrials trials(rect, input, 1, nullptr);
    auto same_state = [&] {
      return plain_fonts.trace.contributing_faces == memo_fonts.trace.contributing_faces &&
             plain_fonts.trace.approximation_notes == memo_fonts.trace.approximation_notes &&
             !memo_fonts.trace.trace;
    };
    for (int pass = 0; pass < 2; ++pass) {
      for (const auto& [scale, reduction] : kAutofitPairs) {
        text::reset_font_trace(plain_fonts);
        text::reset_font_trace(memo_fonts);
        // The two trials measured plainly: every size rounded at scale 1,
        // and the sizes as stored at the scale.
        const double t = scale / 100000.0;
        const double r = reduction / 100000.0;
        TextFrameInput quantized = input;
        auto round = [&](std::optional<double>& size) { size = std::floor(size.value_or(18) * t + 0.5); };
        for (RichParagraph& p : quantized.paragraphs) {
          round(p.paragraph_style.size);
          for (StyledRun& run : p.runs) round(std::get<TextRunItem>(run).style.size);
        }
        quantized.autofit = {AutofitPolicy::Tag::StoredScale, 1.0, r};
        TextFrameInput persisted = input;
        persisted.autofit = {AutofitPolicy::Tag::StoredScale, t, r};
        auto expected_quantized = measure_text_fit(rect, quantized, plain_fonts, 1, nullptr);
        auto expected_persisted = measure_text_fit(rect, persisted, plain_fonts, 1, nullptr);
        auto got = trials.autofit(memo_fonts, scale, reduction);
        ASSERT_TRUE(expected_quantized && expected_persisted && got);
        EXPECT_TRUE(same_trial(*expected_quantized, got->quantized_trial)) << scale;
        EXPECT_TRUE(same_trial(*expected_persisted, got->persisted_trial)) << scale;
        EXPECT_TRUE(same_state()) << scale << " " << reduction;
      }
      for (const AutofitPolicy& policy : policies) {
        text::reset_font_trace(plain_fonts);
        text::reset_font_trace(memo_fonts);
        TextFrameInput under = input;
        under.autofit = policy;
        auto expected = measure_text_fit(rect, under, plain_fonts, 1, nullptr);
        auto got = trials.measure(memo_fonts, policy);
        ASSERT_TRUE(expected && got);
        EXPECT_TRUE(same_trial(*expected, *got));
        EXPECT_TRUE(same_state());
      }
    }
  }
  // The mixed text asks for Aptos, which the built-in faces approximate.
  text::FontDatabase fonts_again;
  ContextTrials again(TextRect{0, 0, 120, 60}, mixed, 1, nullptr);
  ASSERT_TRUE(again.measure(fonts_again, {}));
  ASSERT_TRUE(again.measure(fonts_again, {}));
  text::reset_font_trace(fonts_again);
  ASSERT_TRUE(again.measure(fonts_again, {}));
  ASSERT_EQ(fonts_again.trace.approximation_notes.size(), 1u);
  EXPECT_TRUE(fonts_again.trace.approximation_notes[0].starts_with("Font 'Aptos' is approximate: "));
}

// The trials of a ladder shape each text they lay out once: the text as
// stored serves every persisted trial (and the quantized ones of whole
// sizes), each quantized copy the pairs of its scale; a text is shaped
// again only after the database changed.
TEST_F(TextFit, LadderShapesEachTextOnce) {
  const TextFrameInput input = body({12, 20});
  const TextRect rect{0, 0, 40, 20};
  // The faces the text needs are opened first: a shaping that opens one is
  // not kept.
  ASSERT_TRUE(measure_text_fit(rect, input, fonts, 1, nullptr));
  ContextTrials trials(rect, input, 1, nullptr);
  for (const auto& [scale, reduction] : kAutofitPairs) ASSERT_TRUE(trials.autofit(fonts, scale, reduction));
  // The stored text, and one copy for each of the ten scales below 100 %.
  EXPECT_EQ(trials.shaped_bodies(), 11u);
  ASSERT_TRUE(text::resolve_face(fonts, "DejaVu Serif", true, true, false));
  ASSERT_TRUE(trials.measure(fonts, {AutofitPolicy::Tag::StoredScale, 0.5, 0.0}));
  ASSERT_TRUE(trials.measure(fonts, {AutofitPolicy::Tag::StoredScale, 0.4, 0.0}));
  EXPECT_EQ(trials.shaped_bodies(), 12u);
}

// A trial is taken from memory only while the database stays as the first
// measurement left it and no trace is open: a measurement takes scope
// serials, a remembered one none; a face opened since, or an open scope
// (whose entries the measurement must record), measures again.
TEST_F(TextFit, RememberedTrialsOnlyWhileNothingChanged) {
  const TextFrameInput input = body({12, 20});
  const TextRect rect{0, 0, 300, 200};
  ContextTrials trials(rect, input, 1, nullptr);
  auto serials_taken = [&](auto&& work) {
    const uint64_t before = text::scope_serials_left();
    work();
    return before - text::scope_serials_left();
  };
  auto measure = [&] { ASSERT_TRUE(trials.measure(fonts, {})); };
  // The first measurement opens the faces, so it is not kept; the second is.
  EXPECT_GT(serials_taken(measure), 0u);
  EXPECT_GT(serials_taken(measure), 0u);
  EXPECT_EQ(serials_taken(measure), 0u);
  EXPECT_EQ(serials_taken([&] { ASSERT_TRUE(trials.autofit(fonts, 100000, 0)); }), 0u);

  ASSERT_TRUE(text::resolve_face(fonts, "DejaVu Serif", true, true, false));
  EXPECT_GT(serials_taken(measure), 0u);
  EXPECT_EQ(serials_taken(measure), 0u);

  std::vector<text::FontTraceEntry> plain;
  for (int k = 0; k < 2; ++k) {
    const text::ContributionScope scope = text::begin_font_contribution_scope(fonts);
    ASSERT_EQ(scope.state, text::ScopeState::Created);
    auto trial = k == 0 ? measure_text_fit(rect, input, fonts, 1, nullptr) : trials.measure(fonts, {});
    ASSERT_TRUE(trial);
    auto captured = text::end_font_contribution_scope(fonts, scope);
    ASSERT_TRUE(captured && *captured);
    if (k == 0) {
      plain = **captured;
      EXPECT_FALSE(plain.empty());
    } else {
      EXPECT_EQ(**captured, plain);
    }
  }
}

}  // namespace
}  // namespace quarn::render
