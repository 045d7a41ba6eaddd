// Where extra space between letters goes in shaped text: character spacing
// and the spread of a distributed line. Space is added after each grapheme
// cluster (a distributed line's after each shaped cluster), on the glyph of
// its cluster that stands last on the line, so a mark stays on its base;
// none goes between two letters that join in a cursive script (Arabic,
// Syriac, N'Ko, Mongolian), so joins stay closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "text/shaped_text.hh"

namespace quarn::text {

struct ShapedGlyph;

// How many shares of such a space follow each glyph of a shaped text, in
// glyph order, for its clusters (in glyph order, as ShapedRun holds them).
// A cluster of one glyph takes one share, unless its letters join the next
// ones; a cluster of several glyphs takes, on its last glyph, one per
// grapheme it ends that does not join the next, but at most as many as it
// has glyphs (so a ligature of several letters is spaced like one glyph).
// Right to left, a cluster's last glyph stands before the text it follows
// in reading order, so the share that glyph carries is that of the gap
// before the cluster. `before` and `after` are the text that stands
// logically before and after, whose letters may join the edge letters.
// Empty when every glyph takes one share.
std::vector<uint32_t> spacing_shares(std::string_view text, std::span<const GlyphCluster> clusters,
                                     size_t glyph_count, bool right_to_left, std::string_view before = {},
                                     std::string_view after = {});

// The same for the glyphs of the shaper, whose clusters are the byte offsets
// of their first characters; right to left when they descend.
std::vector<uint32_t> spacing_shares(std::string_view text, std::span<const ShapedGlyph> glyphs);

// The shares of all glyphs: the glyph count when `shares` is empty.
size_t spacing_share_count(std::span<const uint32_t> shares, size_t glyph_count);

// A distributed line opens one gap after each cluster that takes any share,
// however many graphemes it holds (a Myanmar letter with its vowel sign aa,
// a Khmer letter with its subscript), so that its gaps are even and none
// falls past its last cluster. The number of such gaps: the glyph count
// when `shares` is empty.
size_t distributed_gap_count(std::span<const uint32_t> shares, size_t glyph_count);

// Adds `spacing` once per share after each glyph (shares empty: once after
// every glyph); the width added.
double add_spacing(std::span<double> advances, std::span<const uint32_t> shares, double spacing);

}  // namespace quarn::text
