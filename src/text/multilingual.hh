// Shaping one styled run that may mix scripts, directions and faces: the
// run is cut into items of one script class and one bidi level, each
// grapheme cluster gets the run's face or a fallback face that draws it,
// small and all capitals are applied, and every piece is shaped into a
// ShapedRun, all in logical order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/error.hh"
#include "text/shaped_text.hh"

namespace quarn::text {

class FontDatabase;

// The script class a character decides, or nothing for neutral characters
// (digits, punctuation below A, spaces, marks). A character of the table's
// ranges decides its class there; one of another script (Bengali, Cyrillic)
// decides that script, by Unicode's Script property.
std::optional<ScriptClass> script_class_of(char32_t c);
// The class of a character outside the table's ranges: its script when it
// is one of its own, nothing for Common, Inherited and Unknown characters
// and for those of the scripts the table's classes stand for.
std::optional<ScriptClass> other_script_class(char32_t c);
// "Latn", "Arab", ...: the shaper's script tag of a class ("Beng" for
// Bengali).
uint32_t script_class_tag(ScriptClass script);
// Whether the text holds a character that the multilingual shaper must
// take apart from its neighbours: right-to-left, Indic, Thai and East Asian
// text, text of any script of its own (Bengali, Cyrillic), and the
// embeddings, overrides and isolates that order text. Read from the same
// table as the script classes.
bool needs_script_items(std::string_view text);

// A stretch of a run of one script class and one bidi level (byte offsets).
struct ScriptItem {
  size_t start = 0;
  size_t end = 0;
  ScriptClass script;
  uint8_t level = 0;
  bool operator==(const ScriptItem&) const = default;
};

// The run's items, cut where the class or the level changes between
// grapheme clusters and after every break position (and before the spaces
// that precede it). A cluster that decides no class takes the one before
// it; one of no script of its own beside text of a script of its own takes
// that text's: an opening mark the text after it, a closing mark the text
// it closes (a quotation mark closes an open quote of its pair, „“ and »«
// as «»), any other the text before it (at the run's start, after it).
// `levels` holds one level per byte.
[[nodiscard]] TextResult<std::vector<ScriptItem>> script_items(std::string_view text,
                                                               std::span<const size_t> breaks,
                                                               std::span<const uint8_t> levels);

struct CapsOptions {
  bool small_caps = false;
  bool all_caps = false;
  // The caller's diagnostics; a note is appended once when a face lacks
  // small capitals. May be null.
  std::vector<std::string>* diagnostics = nullptr;
};

// The letters of the paragraph just before and after a run, given when the
// run starts or ends inside a word of cursive script, so that the letters at
// its ends take the forms that join them to the next run's (logical order).
struct JoiningContext {
  std::string_view before;
  std::string_view after;
};

struct SegmentProps {
  std::optional<std::string> language;
  ScriptClass script = ScriptClass::Common;
  uint8_t direction = 1;  // 1 left to right, 2 right to left
};

struct SegmentGlyphs {
  std::vector<uint16_t> glyphs;
  GlyphPositions positions;
  std::vector<GlyphCluster> clusters;
};

// `breaks` are byte offsets (line-break opportunities inside the run);
// `levels` holds one bidi level per byte of the run's text.
[[nodiscard]] TextResult<std::vector<ShapedRun>> shape_multilingual_run(
    FontDatabase& database, const ShapedText& run, std::optional<std::string_view> language,
    std::span<const size_t> breaks, std::span<const uint8_t> levels, uint64_t serial_base,
    CapsOptions caps, JoiningContext joining = {});

// A run of a line shaped alone and its offset from the line's start.
struct PlacedRun {
  ShapedRun run;
  double x = 0;
};

// The run's text as one line of a paragraph of its own that does not wrap,
// laid out as a text box lays out such a line: bidi levels over the whole
// text at an automatic base, pieces cut at its break opportunities and
// shaped in their level's direction with the faces a run takes, then put
// in display order. The runs come in logical order (serials from 0), each
// at its place in display order.
[[nodiscard]] TextResult<std::vector<PlacedRun>> shape_single_line(FontDatabase& database,
                                                                  const ShapedText& run);

// The run's text shaped whole in its face, its script and direction left to
// the shaper as shape_cached leaves them: the same glyphs and advances, as
// one run at the level of that direction, with the glyphs' offsets and the
// clusters that tie them to the text.
[[nodiscard]] TextResult<ShapedRun> shape_whole_run(const FontDatabase& database, const ShapedText& run);

[[nodiscard]] TextResult<SegmentGlyphs> shape_segment(const FontDatabase& database, FontId font,
                                                      std::string_view text, double size,
                                                      const SegmentProps& props, bool small_caps);

}  // namespace quarn::text
