// Measuring text in one loaded face at one size, through a bounded
// first-in-first-out cache: line breaking, leaders and prefix widths ask
// for the same words many times. The cache has its own lock, so this is
// the one operation that takes the database by shared reference.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "text/error.hh"
#include "text/trace.hh"

namespace quarn::text {

class FontDatabase;

struct ShapedAdvances {
  std::vector<uint16_t> glyphs;
  // Horizontal advance of each glyph in the unit of the size.
  std::vector<double> advances;
  double total = 0;
  // Every glyph a cluster of its own, in the text's order, at its pen
  // position: no reordering, no character drawn as several glyphs and no
  // mark moved off the pen (a ligature may draw several characters).
  bool plain = false;
  // The shares of character spacing each glyph takes (spacing_shares);
  // empty when each takes one.
  std::vector<uint32_t> shares;
};

// The advances with `spacing` per share added, and their sum.
double spaced_total(const ShapedAdvances& shaped, double spacing);

// The shaper guesses the text's script and direction.
[[nodiscard]] TextResult<ShapedAdvances> shape_cached(const FontDatabase& database, FontId font,
                                                      std::string_view text, double size);
// Whether shape_cached sets the text right to left: the direction of its
// first character of a script.
bool shaped_right_to_left(std::string_view text);

// How many entries the cache holds and how many bytes it charges them;
// what the tests observe of eviction.
struct ShapingCacheStats {
  size_t entries = 0;
  uint64_t bytes = 0;
  uint64_t shapings = 0;
};
ShapingCacheStats shaping_cache_stats(const FontDatabase& database);

}  // namespace quarn::text
