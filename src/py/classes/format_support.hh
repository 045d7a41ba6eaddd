// What the fill, line, colour and shadow views share: the owner a view
// addresses (a shape's fill or outline, a background, a table cell's fill
// or one of its borders), the reads of that owner's fill, line and effect
// list, and the two roads a change takes. Owner fills (shape, background,
// cell) go through one published transaction; lines, borders, line fills
// and effect lists are changed in the live model in place, keeping the
// revision and every handle, and reach the package at the next build.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dml/effect.hh"
#include "dml/fill.hh"
#include "dml/line.hh"
#include "py/classes/slide_support.hh"
#include "py/document.hh"

namespace quarn::py {

// The byte values are what the views store as their identity's index.
enum class FillOwnerKind : uint8_t {
  kBorderLeft = 0,
  kBorderRight = 1,
  kBorderTop = 2,
  kBorderBottom = 3,
  kShapeFill = 4,
  kShapeLine = 5,
  kBackground = 6,
  kCellFill = 7,
};

[[nodiscard]] inline bool is_line_kind(FillOwnerKind kind) {
  return uint8_t(kind) <= 3 || kind == FillOwnerKind::kShapeLine;
}
[[nodiscard]] inline bool is_border_kind(FillOwnerKind kind) { return uint8_t(kind) <= 3; }
// ".fill", ".line.fill", ".background.fill", ".border_left.fill" ...
[[nodiscard]] std::string_view fill_suffix(FillOwnerKind kind);
// The fill suffix without its ".fill": ".line", ".border_top" ...
[[nodiscard]] std::string_view line_suffix(FillOwnerKind kind);
[[nodiscard]] inline HandleKind fill_handle_kind(FillOwnerKind kind) { return {"fill", fill_suffix(kind)}; }
[[nodiscard]] inline HandleKind line_handle_kind(FillOwnerKind kind) { return {"line", line_suffix(kind)}; }
inline constexpr HandleKind kShadowHandle{"shadow", ".shadow"};

// The kind a view's identity carries; none for an index that names none.
[[nodiscard]] std::optional<FillOwnerKind> fill_owner_kind_of(const HandleObject& view);
[[nodiscard]] PyError internal_kind_error();

// "_NoneFill" (no fill element), "_NoFill", "_SolidFill", "_GradFill",
// "_PattFill", "_BlipFill".
[[nodiscard]] const char* fill_type_name(const std::optional<dml::Fill>& fill);
[[nodiscard]] PyError no_foreground_error(const std::optional<dml::Fill>& fill);
[[nodiscard]] PyError no_pattern_error(const std::optional<dml::Fill>& fill);
[[nodiscard]] PyError not_gradient_error(const std::optional<dml::Fill>& fill);

// The owner's fill (or none) in `model`; `identity` is the view's own,
// `owner` its rebased identity (null when the owner is gone).
[[nodiscard]] PyResult<std::optional<dml::Fill>> current_owner_fill(const core::Presentation& model,
                                                                    const DocumentLedger& ledger,
                                                                    const HandleIdentity& identity,
                                                                    const HandleIdentity* owner,
                                                                    FillOwnerKind kind);
// The outline of a shape (none for groups, frames and alternate contents)
// or one border of a cell, for a line kind.
[[nodiscard]] PyResult<std::optional<dml::LineProperties>> current_owner_line(
    const core::Presentation& model, const DocumentLedger& ledger, const HandleIdentity& identity,
    const HandleIdentity* owner, FillOwnerKind kind);

// The liveness check with `handle_kind`, then the current fill or line.
[[nodiscard]] PyResult<std::optional<dml::Fill>> checked_current_fill(HandleObject& view, FillOwnerKind kind,
                                                                      HandleKind handle_kind);
[[nodiscard]] PyResult<std::optional<dml::LineProperties>> checked_current_line(HandleObject& view,
                                                                                FillOwnerKind kind);

// The one road of a new fill: nothing when it equals the current one; an
// owner fill is published as "FillFormat.fill", a line fill is stored in
// the owner's line in place (an empty line made when there is none).
// `handle_kind` is the liveness check's word and suffix.
[[nodiscard]] PyResult<void> set_owner_fill(HandleObject& view, FillOwnerKind kind, HandleKind handle_kind,
                                            dml::Fill fill);
// set_owner_fill, then the owner's gradient stops are forgotten; the
// liveness words are the fill's unless given.
[[nodiscard]] PyResult<void> replace_view_fill(HandleObject& view, FillOwnerKind kind, dml::Fill fill,
                                               std::optional<HandleKind> handle_kind = std::nullopt);
// A shadow colour: the default outer shadow is made first when the shape
// has none.
[[nodiscard]] PyResult<void> write_shadow_color(HandleObject& view, HandleKind handle_kind, dml::Color color);

// Stores a line (none removes it) in place, after the liveness check with
// `handle_kind`. A group, frame or alternate content refuses "set line".
[[nodiscard]] PyResult<void> set_owner_line(HandleObject& view, FillOwnerKind kind, HandleKind handle_kind,
                                            std::optional<dml::LineProperties> line);

// The effect list of a shape (none for frames and alternate contents, and
// for a shape without one).
[[nodiscard]] PyResult<std::optional<dml::EffectList>> current_shape_effects(HandleObject& view,
                                                                             HandleKind handle_kind);
// Stores the effect list (none removes it) in place.
[[nodiscard]] PyResult<void> set_shape_effects(HandleObject& view, HandleKind handle_kind,
                                               std::optional<dml::EffectList> effects);
// Black at 40% opacity, 4 pt blur, 3 pt away at 45 degrees.
[[nodiscard]] dml::OuterShadow default_outer_shadow();

// Drops the colour elements kept as preserved content of a colour slot
// (slots 0 before the colour, 1 after it) before a modelled colour takes
// the slot, so it never holds two colours; what followed a dropped colour
// moves after the new one.
void drop_preserved_colors(dml::OpaqueTokens& tokens);

// A new view of `def` over the view's owner with `index` as its secondary index.
[[nodiscard]] PyResult<Ref> derived_view(HandleObject& view, ClassDef& def, uint64_t index);
[[nodiscard]] PyResult<Ref> new_fill_view(HandleObject& owner, FillOwnerKind kind);

}  // namespace quarn::py

namespace quarn::py {

// What one ColorFormat addresses, kept as its identity's secondary index:
// the two font slots are 0 and 1, the others carry a variant in the
// second byte and the fill owner kind in the first; a stop's colour carries
// the stop token above them.
enum class ColorOwnerVariant : uint8_t {
  kFontColor = 0,
  kFontHighlight = 1,
  kFill = 2,       // a fill's foreground, refused on other fills
  kLineColor = 3,  // a line's foreground, which replaces other fills
  kBackColor = 4,  // a pattern's background
  kShadow = 5,
  kGradientStop = 6,
};
struct ColorOwner {
  ColorOwnerVariant variant = ColorOwnerVariant::kFill;
  FillOwnerKind kind = FillOwnerKind::kShapeFill;
  uint64_t token = 0;  // kGradientStop only
};
[[nodiscard]] uint64_t color_owner_index(ColorOwner owner);
[[nodiscard]] std::optional<ColorOwner> color_owner_of(const HandleObject& view);

// ------------------------------------------------------------ gradient stops
//
// A stop token names one stop of one gradient while other stops come and
// go and other edits advance the revision. The tokens of a gradient live
// in the ledger beside the document (never cloned or published), keyed by
// the owner's innermost Owner scope and the fill kind; replacing the fill
// forgets them. A view keeps the token above the kind in its secondary
// index, so tokens stop below 2^48 (far beyond what a document can use).
inline constexpr uint64_t kStopTokenLimit = uint64_t(1) << 48;

// The tokens of the owner's gradient in stop order, handed out on first
// use. `view` is any handle on the owner's identity.
[[nodiscard]] PyResult<std::vector<uint64_t>> gradient_stop_tokens(HandleObject& view, FillOwnerKind kind);
// The owner's gradient fill and the current index of the stop `token`
// names.
struct GradientStopAt {
  dml::Fill fill;  // a GradientFill
  size_t index = 0;
};
[[nodiscard]] PyResult<GradientStopAt> resolve_gradient_stop(HandleObject& view, FillOwnerKind kind,
                                                             uint64_t token);
// Replaces the owner's token list (the entry exists: gradient_stop_tokens
// made it) and, when given, the next token to hand out.
[[nodiscard]] PyResult<void> store_stop_tokens(HandleObject& view, FillOwnerKind kind,
                                               std::vector<uint64_t> tokens,
                                               std::optional<uint64_t> next_token);
// The next token the Presentation hands out.
[[nodiscard]] uint64_t next_stop_token(HandleObject& view);
// The secondary index of a GradientStop view, and back.
[[nodiscard]] inline uint64_t stop_view_index(uint64_t token, FillOwnerKind kind) {
  return (token << 8) | uint64_t(kind);
}

}  // namespace quarn::py
