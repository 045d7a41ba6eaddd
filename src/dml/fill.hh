// The fill model: one DrawingML fill choice (noFill, solidFill, gradFill,
// pattFill, blipFill). Every child the model does not type is kept as an
// OpaqueToken with the slot it stood in, so a rewrite puts it back there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "dml/color.hh"
#include "dml/namespaces.hh"

namespace quarn::dml {


// fillToRect, tileRect, srcRect, fillRect: edge insets in 1/1000 percent.
struct RelativeRect {
  std::optional<std::int32_t> l, t, r, b;
  OpaqueTokens opaque;  // all at position 0
  friend bool operator==(const RelativeRect&, const RelativeRect&) = default;
};

struct NoFill {
  OpaqueTokens opaque;  // all at position 0
  friend bool operator==(const NoFill&, const NoFill&) = default;
};

// Also the content of every colour wrapper (gs, fgClr, bgClr).
struct SolidFill {
  std::optional<Color> color;
  OpaqueTokens opaque;  // 0 before the modelled colour, 1 after it
  friend bool operator==(const SolidFill&, const SolidFill&) = default;
};

struct GradientStopSpec {
  std::int32_t pos = 0;  // 0 to 100000
  std::optional<Color> color;
  OpaqueTokens opaque;
  friend bool operator==(const GradientStopSpec&, const GradientStopSpec&) = default;
};

enum class GradientPathKind : std::uint8_t { kShape, kCircle, kRect };

struct LinearShade {
  std::int32_t ang = 0;
  bool ang_absent = true;  // an absent ang differs from an explicit 0
  std::optional<bool> scaled;
  OpaqueTokens opaque;
  friend bool operator==(const LinearShade&, const LinearShade&) = default;
};

struct PathShade {
  GradientPathKind path = GradientPathKind::kRect;
  bool path_absent = true;
  std::optional<RelativeRect> fill_to_rect;
  OpaqueTokens opaque;  // 0 before fillToRect, 1 after it
  friend bool operator==(const PathShade&, const PathShade&) = default;
};

using GradientShade = std::variant<LinearShade, PathShade>;

struct GradientFill {
  std::optional<std::string> flip;  // "x", "y", "xy" or "none", as read
  std::optional<bool> rot_with_shape;
  std::vector<GradientStopSpec> stops;  // document order, never sorted
  std::optional<GradientShade> shade;
  std::optional<RelativeRect> tile_rect;
  // Slots: 0 before gsLst, 1 after it, 2 after the shade, 3 after tileRect.
  OpaqueTokens opaque;
  // Children of gsLst other than gs; position = stops read before it.
  OpaqueTokens stop_list_opaque;
  friend bool operator==(const GradientFill&, const GradientFill&) = default;
};

struct PatternFill {
  std::optional<std::string> prst;  // any text, as read
  std::optional<Color> fg, bg;
  OpaqueTokens opaque;  // 0 before fgClr, 1 after it, 2 after bgClr
  OpaqueTokens fg_opaque, bg_opaque;
  friend bool operator==(const PatternFill&, const PatternFill&) = default;
};

struct Blip {
  std::optional<std::string> embed;  // relationship id, decoded
  std::optional<std::string> link;
  std::optional<std::int32_t> alpha_mod_fix;  // amt, 0 to 100000
  AttributePairs alpha_mod_fix_attributes;
  // Every other attribute of a:blip (cstate, namespace declarations, ...):
  // preserved children may rely on the declarations made here.
  AttributePairs attributes;
  OpaqueTokens opaque;  // 0 before alphaModFix, 1 after it
  friend bool operator==(const Blip&, const Blip&) = default;
};

struct TileMode {
  std::optional<std::int64_t> tx, ty;
  std::optional<std::int32_t> sx, sy;
  std::optional<std::string> flip;  // none, x, y, xy
  std::optional<std::string> algn;  // tl t tr l ctr r bl b br
  OpaqueTokens opaque;              // all at position 0
  friend bool operator==(const TileMode&, const TileMode&) = default;
};

struct StretchMode {
  std::optional<RelativeRect> fill_rect;
  OpaqueTokens opaque;  // 0 before fillRect, 1 after it
  friend bool operator==(const StretchMode&, const StretchMode&) = default;
};

using BlipFillMode = std::variant<TileMode, StretchMode>;

struct BlipFill {
  std::optional<std::uint32_t> dpi;
  std::optional<bool> rot_with_shape;
  AttributePairs attributes;  // every other attribute of the start tag
  std::optional<Blip> blip;
  std::optional<RelativeRect> src_rect;
  std::optional<BlipFillMode> mode;
  // Slots: 0 before blip, 1 after it, 2 after srcRect, 3 after the mode.
  OpaqueTokens opaque;
  friend bool operator==(const BlipFill&, const BlipFill&) = default;
};

// Alternatives in the fixed order NoFill, Solid, Gradient, Pattern, Blip.
using Fill = std::variant<NoFill, SolidFill, GradientFill, PatternFill, BlipFill>;

// Same variant and equal fields; tokens compare by order, position and bytes.
[[nodiscard]] inline bool fill_eq(const Fill& a, const Fill& b) { return a == b; }

}  // namespace quarn::dml

#include "dml/fill_error.hh"
#include "xml/tokenizer.hh"
#include "xml/writer.hh"

namespace quarn::dml {

// Reading. Elements are recognised by local name; every typed element must
// not bind the prefix a to another namespace.
// One fill element in a fragment (surrounding white space and comments skipped).
[[nodiscard]] std::expected<Fill, FillError> read_fill(std::string_view fragment);
// `start` was just returned by `reader`; on success the reader stands after
// its end tag.
[[nodiscard]] std::expected<Fill, FillError> read_fill_from_start(xml::Reader& reader,
                                                                  const xml::Event& start);
[[nodiscard]] std::expected<Fill, FillError> read_fill_from_empty(const xml::StartTag& tag);
// Fills `color` and `tokens` from the content of a colour wrapper (solidFill,
// gs, fgClr, bgClr): the last modelled colour wins, other children become
// tokens at 0 before it and 1 after it.
[[nodiscard]] std::expected<void, FillError> read_color_wrapper_children(
    xml::Reader& reader, const xml::Event& start, std::string_view wrapper_local,
    std::optional<Color>& color, OpaqueTokens& tokens);
// noFill, solidFill, gradFill, blipFill, pattFill.
[[nodiscard]] bool is_fill_name(std::string_view qname);

// Picture fills (a:blipFill or p:blipFill).
[[nodiscard]] std::expected<BlipFill, FillError> read_blip_fill(xml::Reader& reader,
                                                                const xml::Event& start);
[[nodiscard]] std::expected<BlipFill, FillError> blip_fill_from_attributes(
    const xml::StartTag& tag);
[[nodiscard]] std::expected<BlipFill, FillError> read_picture_blip_fill(
    std::string_view fragment);

// Writing, under the prefix a; the caller's output must bind a.
[[nodiscard]] std::expected<void, FillError> write_fill(xml::Writer& writer,
                                                        const Fill& fill);
[[nodiscard]] std::expected<std::string, FillError> fill_to_xml(const Fill& fill);
// `name` is a:blipFill or p:blipFill; children are always written under a.
[[nodiscard]] std::expected<void, FillError> write_blip_fill(xml::Writer& writer,
                                                             std::string_view name,
                                                             const BlipFill& fill);
void write_blip_fill_mode(xml::Writer& writer, const BlipFillMode& mode);

}  // namespace quarn::dml
