/*
 * Decides whether glyph positions, clusters, text and bidi level agree with each other before a
 * run is used. clusters_valid checks the cluster table alone; run_parts_valid adds the array
 * lengths, finiteness and level, and serves both new_shaped_run, which builds a run from loose
 * parts, and shaped_run_valid, which tests a finished one. validate_glyph_run makes similar checks
 * on a view that owns nothing. The code keeps no state, and script_class_name stands apart as a
 * plain name lookup.
 */
#include "text/shaped_text.hh"

#include <unicode/uscript.h>

#include <cmath>

#include "text/limits.hh"
#include "text/unicode.hh"

namespace quarn::text {

std::string_view script_class_name(ScriptClass script) {
  // Indexed by the value of ScriptClass::Named, so the order here must follow that enum: Han is 5
  // and reads "Han".
  static constexpr std::string_view kNames[] = {"Latin", "Arabic", "Hebrew", "Devanagari", "Thai",
                                                "Han",   "Hangul", "Kana",   "Common"};
  if (auto named = script.named()) return kNames[size_t(*named)];
  const char* name = uscript_getName(UScriptCode(script.icu_code()));
  // ICU gives null for a code outside its script range, and other() accepts codes up to INT16_MAX,
  // so the fallback can be reached.
  return name != nullptr ? std::string_view(name) : std::string_view("Unknown");
}

bool clusters_valid(std::span<const GlyphCluster> clusters, size_t glyph_count,
                    size_t char_count, bool right_to_left) {
  // No glyphs is valid only for empty text with no clusters; text that produced no glyphs at all
  // is refused.
  if (glyph_count == 0) return char_count == 0 && clusters.empty();
  if (char_count == 0 || clusters.empty()) return false;
  size_t glyph = 0;
  size_t chars = 0;
  for (size_t i = 0; i < clusters.size(); ++i) {
    const GlyphCluster& c = clusters[i];
    if (!(c.glyph_start < c.glyph_end && c.glyph_end <= glyph_count)) return false;
    if (!(c.char_start < c.char_end && c.char_end <= char_count)) return false;
    // Glyph ranges must join without gap or overlap in both directions; only the character ranges
    // run backwards in right-to-left text.
    if (c.glyph_start != glyph) return false;
    glyph = c.glyph_end;
    if (right_to_left) {
      // Each cluster must end where the previous one began. With 5 characters, clusters drawing
      // [3,5) then [0,3) pass: 5 is the character count, 3 is the previous start, and the last
      // start is 0.
      if (i == 0 ? c.char_end != char_count : c.char_end != clusters[i - 1].char_start) {
        return false;
      }
    } else {
      if (i == 0 ? c.char_start != 0 : c.char_start != clusters[i - 1].char_end) return false;
    }
    chars += c.char_end - c.char_start;
  }
  if (glyph != glyph_count || chars != char_count) return false;
  return right_to_left ? clusters.back().char_start == 0 : clusters.back().char_end == char_count;
}

namespace {

bool all_finite(std::span<const double> values) {
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

bool run_parts_valid(const ShapedText& piece, const std::vector<double>& x_advances,
                     const std::vector<double>& y_advances, const std::vector<double>& x_offsets,
                     const std::vector<double>& y_offsets, std::span<const GlyphCluster> clusters,
                     uint8_t level) {
  size_t glyph_count = piece.glyphs.size();
  size_t char_count = count_chars(piece.text);
  // Lengths are compared first, so the scans and the cluster walk run only on parts of matching
  // size. An odd bidi level means right to left, which picks the walking direction in
  // clusters_valid.
  return x_advances.size() == glyph_count && y_advances.size() == glyph_count &&
         x_offsets.size() == glyph_count && y_offsets.size() == glyph_count &&
         level <= kMaxBidiLevel && piece.advances.size() == glyph_count &&
         std::isfinite(piece.width) && all_finite(x_advances) && all_finite(y_advances) &&
         all_finite(x_offsets) && all_finite(y_offsets) &&
         clusters_valid(clusters, glyph_count, char_count, level % 2 == 1);
}

}  // namespace

bool shaped_run_valid(const ShapedRun& run) {
  return run_parts_valid(run.piece, run.x_advances, run.y_advances, run.x_offsets, run.y_offsets,
                         run.clusters, run.level);
}

TextResult<ShapedRun> new_shaped_run(ShapedText piece, uint64_t serial,
                                     std::optional<std::string> language, ScriptClass script,
                                     uint8_t direction, uint8_t level, GlyphPositions positions,
                                     std::vector<GlyphCluster> clusters, bool ends_at_boundary) {
  // This must come before the moves below, since the check reads the text, positions and clusters
  // that they empty.
  const bool valid = run_parts_valid(piece, positions.x_advances, positions.y_advances,
                                     positions.x_offsets, positions.y_offsets, clusters, level);
  if (!valid) {
    return std::unexpected(
        TextLayoutError::layout("invalid multilingual glyph positioning or cluster range"));
  }
  ShapedRun run;
  run.piece = std::move(piece);
  run.x_advances = std::move(positions.x_advances);
  run.y_advances = std::move(positions.y_advances);
  run.x_offsets = std::move(positions.x_offsets);
  run.y_offsets = std::move(positions.y_offsets);
  run.clusters = std::move(clusters);
  run.language = std::move(language);
  run.serial = serial;
  run.ends_at_boundary = ends_at_boundary;
  run.direction = direction;
  run.script = script;
  run.level = level;
  return run;
}

bool validate_glyph_run(const GlyphRunView& run) {
  size_t g = run.glyphs.size();
  if (run.x_advances.size() != g || run.y_advances.size() != g || run.x_offsets.size() != g ||
      run.y_offsets.size() != g || run.level > kMaxBidiLevel) {
    return false;
  }
  double sum = -0.0;
  // Finite advances can still overflow when added: two of 1e308 sum to infinity, and the run is
  // refused although each value passes all_finite.
  for (double v : run.x_advances) sum += v;
  if (!std::isfinite(sum)) return false;
  if (!all_finite(run.x_advances) || !all_finite(run.y_advances) || !all_finite(run.x_offsets) ||
      !all_finite(run.y_offsets)) {
    return false;
  }
  return clusters_valid(run.clusters, g, count_chars(run.text), run.level % 2 == 1);
}

}  // namespace quarn::text
