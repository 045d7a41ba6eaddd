// A text body as the text pipeline reads it: resolved paragraphs whose
// runs carry complete styles in points, with the body's autofit, insets,
// wrap and anchors. The page scene fills these from the drawing model;
// the pipeline only reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "dml/paint.hh"

namespace quarn::render {

struct RunStyle {
  std::optional<double> size;  // points
  std::optional<dml::Rgba> highlight;
  std::optional<double> character_spacing;  // points
  std::optional<double> baseline;           // fraction of the size, + raises
  std::string language;
  std::optional<std::string> latin;
  std::optional<std::string> east_asian;
  std::optional<std::string> complex_script;
  std::optional<std::string> symbol;
  std::optional<std::string> hyperlink;
  std::optional<dml::Paint> fill;
  bool bold = false;
  bool italic = false;
  bool all_caps = false;
  bool small_caps = false;
  bool underline = false;
  bool strike = false;
};

// Numbers compare equal when both are present and numerically equal, or
// both absent; NaN never equals.
bool same_style(const RunStyle& a, const RunStyle& b);

enum class SpacingKind : uint8_t { Percent = 0, Points = 1, Unset = 2 };
struct SpacingValue {
  SpacingKind kind = SpacingKind::Unset;
  double value = 0;  // a fraction for percent
};

struct TextRun {
  RunStyle style;
  std::string text;
};
struct LineBreakRun {};
struct FieldRun {
  RunStyle style;
  std::string text;  // the cached text
  std::optional<std::string> type;
};
using StyledRun = std::variant<TextRun, LineBreakRun, FieldRun>;

// Follow-text when neither is set.
struct BulletSize {
  std::optional<double> points;
  std::optional<double> fraction;
};
struct AutoNumberBullet {
  std::string scheme;
  uint32_t start_at = 1;
  std::optional<dml::Rgba> color;
  BulletSize size;
  std::optional<std::string> typeface;
};
struct CharacterBullet {
  std::string character;
  std::optional<dml::Rgba> color;
  BulletSize size;
  std::optional<std::string> typeface;
};
using Bullet = std::variant<AutoNumberBullet, CharacterBullet>;

enum class Alignment : uint8_t { Left = 0, Center = 1, Right = 2, Justify = 3, Distributed = 4 };

struct RichParagraph {
  RunStyle paragraph_style;
  SpacingValue line_spacing;
  SpacingValue space_before;
  SpacingValue space_after;
  std::optional<Bullet> bullet;
  std::vector<StyledRun> runs;
  double margin_left = 0;
  double margin_right = 0;
  double indent = 0;  // negative: a hanging first line
  uint8_t alignment = 0;
  uint8_t level = 0;
};

enum class AutofitKind : uint8_t { Shrink = 0, Stored = 1, None = 2, Shape = 3 };
struct AutofitPolicy {
  AutofitKind kind = AutofitKind::None;
  double font_scale = 1;
  std::optional<double> line_reduction;
};

struct TextFrameInput {
  AutofitPolicy autofit;
  std::vector<RichParagraph> paragraphs;
  double inset_left = 7.2;
  double inset_top = 3.6;
  double inset_right = 7.2;
  double inset_bottom = 3.6;
  uint8_t wrap = 1;
  uint8_t spc_first_last_para = 0;
  uint8_t vertical_anchor = 0;  // 0 top, 1 centre, 2 bottom, 3 justified, 4 distributed
  uint8_t vertical_text = 0;
};

}  // namespace quarn::render
