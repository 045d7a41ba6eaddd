// Shaped text as line layout carries it: ShapedText is one piece set in one
// face at one size; ShapedRun adds full glyph positions, the cluster table
// tying glyphs to characters, the script, direction and bidi level, and is
// only made through new_shaped_run, which refuses inconsistent runs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dml/paint.hh"
#include "text/error.hh"
#include "text/trace.hh"

namespace quarn::text {

using dml::Rgba;

// Glyphs [glyph_start, glyph_end) draw characters [char_start, char_end)
// (Unicode scalar values of the text) as one indivisible unit.
struct GlyphCluster {
  uint32_t glyph_start = 0;
  uint32_t glyph_end = 0;
  uint32_t char_start = 0;
  uint32_t char_end = 0;
  bool operator==(const GlyphCluster&) const = default;
};

// The script a piece is shaped under: one of the eight scripts the
// itemiser's table names, Common where no character decides, or any other
// Unicode script, held by its ICU script code.
class ScriptClass {
 public:
  enum Named : uint8_t { Latin, Arabic, Hebrew, Devanagari, Thai, Han, Hangul, Kana, Common };

  constexpr ScriptClass() = default;
  // Implicit, so that ScriptClass::Latin is a ScriptClass.
  constexpr ScriptClass(Named named) : named_(named) {}
  // Another script by its ICU code (USCRIPT_BENGALI); a code out of ICU's
  // range is Common.
  static constexpr ScriptClass other(int code) {
    ScriptClass script;
    if (code >= 0 && code <= INT16_MAX) {
      script.named_ = kOther;
      script.code_ = int16_t(code);
    }
    return script;
  }
  // Whether it is a script of its own rather than a named class.
  constexpr bool is_other() const { return named_ == kOther; }
  // The named class, when it is one.
  constexpr std::optional<Named> named() const {
    return is_other() ? std::nullopt : std::optional<Named>(Named(named_));
  }
  // The ICU script code of a script of its own; -1 for a named class.
  constexpr int icu_code() const { return is_other() ? code_ : -1; }
  bool operator==(const ScriptClass&) const = default;

 private:
  static constexpr uint8_t kOther = 0xFF;
  uint8_t named_ = Common;
  int16_t code_ = -1;
};
// "Latin", ..., "Common"; another script's Unicode name ("Bengali").
std::string_view script_class_name(ScriptClass script);

// Run attributes the renderer sets when it builds a piece and every piece
// cut or shaped from it copies unchanged. Layout reads only the two gating
// attributes: trailing spaces are split off a piece only while both are
// absent.
// A text outline: its colour and width in points; `hollow` when the text
// has no fill, so only the outline shows.
struct TextOutline {
  Rgba color;
  double width = 0;
  bool hollow = false;
  bool operator==(const TextOutline&) const = default;
};

struct CarriedAttributes {
  std::optional<Rgba> highlight;
  uint64_t highlight_extra = 0;
  std::optional<uint32_t> gate_word;
  std::optional<std::string> link_target;
  uint32_t value = 0;
  std::optional<uint8_t> gate_byte;
  uint64_t first_word = 0;
  uint64_t second_word = 0;
  uint32_t third_word = 0;
  uint8_t style_byte = 0;
  uint8_t flag = 0;
  std::optional<uint8_t> underline;  // absent reads as 255
  std::optional<TextOutline> outline;
  // The layout set the letters apart (character spacing, a distributed
  // line), so gaps after them are the layout's, not the face's.
  bool spread = false;
  bool operator==(const CarriedAttributes&) const = default;
};

struct ShapedText {
  std::string text;
  std::vector<uint16_t> glyphs;
  // Horizontal advance of each glyph in points, extra spacing included.
  std::vector<double> advances;
  double size = 0;
  double width = 0;
  double ascent = 0;
  double descent = 0;  // positive below the baseline
  double line_gap = 0;
  Rgba color{0, 0, 0, 1};
  double baseline_offset = 0;
  // Character range of the piece within the run it was cut from.
  std::optional<std::pair<uint32_t, uint32_t>> source_range;
  FontId font = 0;
  bool bold = false;
  bool italic = false;
  // The run's explicit direction: 0 none, 2 right to left, else left to right.
  uint8_t direction_request = 0;
  CarriedAttributes attributes;
  bool operator==(const ShapedText&) const = default;
};

struct ShapedRun {
  ShapedText piece;
  std::vector<double> x_advances;
  std::vector<double> y_advances;
  std::vector<double> x_offsets;
  std::vector<double> y_offsets;
  std::vector<GlyphCluster> clusters;
  std::optional<std::string> language;
  uint64_t serial = 0;
  bool ends_at_boundary = false;
  uint8_t direction = 1;  // 1 left to right, 2 right to left
  ScriptClass script = ScriptClass::Common;
  uint8_t level = 0;
  bool operator==(const ShapedRun&) const = default;
};

// Whether the clusters cover `glyph_count` glyphs and `char_count`
// characters exactly once each, walking the text forwards, or backwards
// for right-to-left runs.
bool clusters_valid(std::span<const GlyphCluster> clusters, size_t glyph_count,
                    size_t char_count, bool right_to_left);

struct GlyphPositions {
  std::vector<double> x_advances;
  std::vector<double> y_advances;
  std::vector<double> x_offsets;
  std::vector<double> y_offsets;
};

[[nodiscard]] TextResult<ShapedRun> new_shaped_run(ShapedText piece, uint64_t serial,
                                                   std::optional<std::string> language,
                                                   ScriptClass script, uint8_t direction,
                                                   uint8_t level, GlyphPositions positions,
                                                   std::vector<GlyphCluster> clusters,
                                                   bool ends_at_boundary);

// Whether new_shaped_run would accept the run's own parts as they stand.
bool shaped_run_valid(const ShapedRun& run);

// The glyph run of a text display item, as the back-ends check it.
struct GlyphRunView {
  std::span<const uint16_t> glyphs;
  std::span<const double> x_advances;
  std::span<const double> y_advances;
  std::span<const double> x_offsets;
  std::span<const double> y_offsets;
  std::span<const GlyphCluster> clusters;
  std::string_view text;
  uint8_t level = 0;
};
bool validate_glyph_run(const GlyphRunView& run);

}  // namespace quarn::text
