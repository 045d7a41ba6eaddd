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
  std::optional<std::string> latin, east_asian, complex_script, symbol;
  std::optional<std::string> hyperlink;
  std::optional<dml::Paint> fill;
  bool bold = false, italic = false, all_caps = false, small_caps = false;
  bool underline = false, strike = false;
  bool operator==(const RunStyle&) const = default;
};

// Numbers compare equal when both are present and numerically equal, or
// both absent; NaN never equals.
bool same_style(const RunStyle& a, const RunStyle& b);

struct SpacingValue {
  enum class Kind : uint8_t { Percent = 0, Points = 1, Unset = 2 };
  Kind kind = Kind::Unset;
  double value = 0;  // a fraction for percent
  bool operator==(const SpacingValue&) const = default;
};

struct TextRunItem {
  RunStyle style;
  std::string text;
  bool operator==(const TextRunItem&) const = default;
};
struct LineBreakItem {
  bool operator==(const LineBreakItem&) const = default;
};
struct FieldRunItem {
  RunStyle style;
  std::string text;  // the cached text
  std::optional<std::string> field_type;
  bool operator==(const FieldRunItem&) const = default;
};
using StyledRun = std::variant<TextRunItem, LineBreakItem, FieldRunItem>;

struct BulletSize {
  enum class Kind : uint8_t { FollowText, Points, Fraction };
  Kind kind = Kind::FollowText;
  double value = 0;
  bool operator==(const BulletSize&) const = default;
};

struct Bullet {
  enum class Kind : uint8_t { AutoNumber, Character };
  Kind kind = Kind::Character;
  std::string scheme;  // AutoNumber
  uint32_t start_at = 1;
  std::string character;  // Character
  std::optional<dml::Rgba> colour;
  BulletSize size;
  std::optional<std::string> typeface;
  bool operator==(const Bullet&) const = default;
};

enum class Alignment : uint8_t { Left = 0, Center = 1, Right = 2, Justify = 3, Distributed = 4 };

struct RichParagraph {
  RunStyle paragraph_style;
  SpacingValue line_spacing, space_before, space_after;
  std::optional<Bullet> bullet;
  std::vector<StyledRun> runs;
  double margin_left = 0, margin_right = 0, indent = 0;  // indent < 0: hanging
  uint8_t alignment = 0;
  uint8_t level = 0;
  uint8_t direction = 0;  // read from the separate direction list, not from here
  bool operator==(const RichParagraph&) const = default;
};

struct AutofitPolicy {
  enum class Tag : uint8_t { ShrinkOnOverflow = 0, StoredScale = 1, None = 2, Shape = 3 };
  Tag tag = Tag::None;
  double font_scale = 1.0;  // StoredScale
  std::optional<double> line_reduction;
  bool operator==(const AutofitPolicy&) const = default;
};

struct TextFrameInput {
  AutofitPolicy autofit;
  std::vector<RichParagraph> paragraphs;
  double inset_left = 0, inset_top = 0, inset_right = 0, inset_bottom = 0;
  uint8_t wrap = 1;
  uint8_t spc_first_last_para = 0;
  uint8_t vertical_anchor = 0;  // 0 top, 1 centre, 2 bottom, 3 justified, 4 distributed
  uint8_t vertical_text = 0;
  bool operator==(const TextFrameInput&) const = default;
};

}  // namespace quarn::render
