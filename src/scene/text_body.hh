// Text bodies in drawable form: body properties inherited from the master
// and layout placeholders and converted to points, paragraphs and runs with
// complete, concrete styles (sizes in points, colours resolved, theme fonts
// named, fills as paints, hyperlink targets looked up).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dml/paint.hh"
#include "dml/text_body_model.hh"
#include "pml/shape_element.hh"
#include "scene/error.hh"
#include "scene/layout_context.hh"
#include "scene/relationship_index.hh"
#include "scene/text_style.hh"
#include "text/shaped_text.hh"

namespace quarn::scene {

struct AutofitPolicy {
  enum class Tag : std::uint8_t { ShrinkOnOverflow = 0, StoredScale = 1, None = 2, Shape = 3 };
  Tag tag = Tag::None;
  double font_scale = 1.0;                // StoredScale
  std::optional<double> line_reduction;   // ShrinkOnOverflow, StoredScale
  bool operator==(const AutofitPolicy&) const = default;
};

struct SpacingValue {
  enum class Kind : std::uint8_t { Percent = 0, Points = 1, Unset = 2 };
  Kind kind = Kind::Unset;
  double value = 0;
  bool operator==(const SpacingValue&) const = default;
};

struct RunStyle {
  std::optional<double> size;
  std::optional<dml::Rgba> highlight;
  std::optional<double> character_spacing;
  std::optional<double> baseline;
  std::string language;
  std::optional<std::string> latin, east_asian, complex_script, symbol;
  std::optional<std::string> hyperlink;
  std::optional<dml::Paint> fill;
  std::optional<text::TextOutline> outline;
  // The colour a link is shown in, over `fill`; a bullet keeps `fill`.
  std::optional<dml::Rgba> link_colour;
  bool bold = false, italic = false, all_caps = false, small_caps = false;
  bool underline = false, strike = false;
  bool operator==(const RunStyle&) const = default;
};

struct TextRunItem {
  RunStyle style;
  std::string text;
  bool operator==(const TextRunItem&) const = default;
};
// Its size is that of its own properties: a line that holds nothing but
// the break is as tall as the break.
struct LineBreakItem {
  std::optional<double> size;
  bool operator==(const LineBreakItem&) const = default;
};
struct FieldRunItem {
  RunStyle style;
  std::string text;
  std::optional<std::string> field_type;
  bool operator==(const FieldRunItem&) const = default;
};
using StyledRun = std::variant<TextRunItem, LineBreakItem, FieldRunItem>;

struct BulletSize {
  enum class Kind : std::uint8_t { FollowText, Points, Fraction };
  Kind kind = Kind::FollowText;
  double value = 0;
  bool operator==(const BulletSize&) const = default;
};

// A picture bullet is drawn from the media under `media_key`; it is shaped
// as its stand-in `character`, U+2022, whose box the picture takes.
struct Bullet {
  enum class Kind : std::uint8_t { AutoNumber, Character, Picture };
  Kind kind = Kind::Character;
  std::string scheme;     // AutoNumber
  std::uint32_t start_at = 1;
  std::string character;  // Character, Picture
  std::uint64_t media_key = 0;  // Picture
  std::optional<dml::Rgba> colour;
  BulletSize size;
  std::optional<std::string> typeface;
  bool operator==(const Bullet&) const = default;
};

struct RichParagraph {
  RunStyle paragraph_style;
  SpacingValue line_spacing, space_before, space_after;
  std::optional<Bullet> bullet;
  std::vector<StyledRun> runs;
  double margin_left = 0, margin_right = 0, indent = 0;
  double default_tab = 0;  // points between default tab stops; 0 when no style sets it
  std::vector<ParagraphTab> tabs;  // explicit stops, in position order
  std::uint8_t alignment = 0;
  std::uint8_t level = 0;
  std::uint8_t direction = 0;  // 0 unset, 1 ltr, 2 rtl; moved out before layout
  bool operator==(const RichParagraph&) const = default;
};

struct TextFrameInput {
  AutofitPolicy autofit;
  std::vector<RichParagraph> paragraphs;
  double inset_left = 0, inset_top = 0, inset_right = 0, inset_bottom = 0;
  std::uint8_t wrap = 1;
  std::uint8_t spc_first_last_para = 0;
  std::uint8_t vertical_anchor = 0;
  std::uint8_t vertical_text = 0;
  bool operator==(const TextFrameInput&) const = default;
};

struct ResolvedTextBody {
  TextFrameInput frame;
  std::vector<std::uint8_t> paragraph_directions;
};

// The inheritance record of body properties; absent fields are unset.
using MergedBodyProperties = dml::TextBodyProperties;

void merge_body_properties(MergedBodyProperties& into, const dml::TextBodyProperties& layer);

// The defaults a shape body starts from: 7.2 pt left and right, 3.6 pt top
// and bottom, no autofit, square wrap, top anchor, horizontal text.
[[nodiscard]] MergedBodyProperties default_body_properties();

[[nodiscard]] std::expected<TextFrameInput, StyleResolutionError> finish_text_body(
    const MergedBodyProperties& merged, std::vector<RichParagraph> paragraphs);

[[nodiscard]] std::expected<double, StyleResolutionError> parse_universal_measure(
    std::string_view text);

// `owner`: 0 background, 1 master, 2 layout, 3 slide.
[[nodiscard]] std::expected<ResolvedTextBody, StyleResolutionError> resolve_shape_text_body(
    const LayoutContext& context, const pml::ShapeElement& shape, const dml::TextBody& body,
    std::uint8_t owner, const RelationshipIndex* relationships, std::vector<std::string>& diagnostics);

[[nodiscard]] std::expected<RunStyle, StyleResolutionError> resolve_run_style(
    const LayoutContext& context, const ResolvedParagraphStyle& block, std::string language);

[[nodiscard]] std::optional<std::string> resolve_run_hyperlink(
    const dml::TextCharacterProperties* properties, std::uint8_t owner,
    const RelationshipIndex* relationships, std::vector<std::string>& diagnostics);

// A picture bullet's id is looked up in the relationships of the part that
// stated it; one that names no picture there is drawn as a character
// bullet U+2022, with a diagnostic.
[[nodiscard]] std::expected<std::optional<Bullet>, StyleResolutionError> resolve_bullet(
    const LayoutContext& context, const ResolvedParagraphStyle& block,
    const RelationshipIndex* relationships, std::vector<std::string>& diagnostics);

// The rest of a paragraph once its runs are resolved: spacing, bullet,
// margins, alignment, level and direction from the block, and the style of
// its end-of-paragraph properties.
[[nodiscard]] std::expected<void, StyleResolutionError> finish_paragraph(
    const LayoutContext& context, const ResolvedParagraphStyle& end_block, RichParagraph& out,
    const RelationshipIndex* relationships, std::vector<std::string>& diagnostics);

}  // namespace quarn::scene

#include <functional>

namespace quarn::scene {

// The inherited style block of a paragraph with, when given, a run's own
// properties over it. resolve_paragraph_with asks once per paragraph without
// run properties and lays each run's over a copy.
using ParagraphStyleSource = std::function<ResolvedParagraphStyle(
    const dml::TextParagraphProperties*, const dml::TextCharacterProperties*)>;

// One paragraph with its styles from `style_of`. `default_field_type` is
// given to fields without a type (a slide-number placeholder's "slidenum").
[[nodiscard]] std::expected<RichParagraph, StyleResolutionError> resolve_paragraph_with(
    const LayoutContext& context, const dml::TextParagraph& paragraph,
    const ParagraphStyleSource& style_of, std::optional<std::string_view> default_field_type,
    std::uint8_t owner, const RelationshipIndex* relationships,
    std::vector<std::string>& diagnostics);

}  // namespace quarn::scene
