#include "text/cluster_spacing.hh"

#include <unicode/uchar.h>

#include <algorithm>

#include "text/shaper.hh"
#include "text/unicode.hh"

namespace quarn::text {

namespace {

// How a character joins its neighbours in a cursive script.
constexpr uint8_t kJoinsBefore = 1;  // to the character before it in reading order
constexpr uint8_t kJoinsAfter = 2;   // to the one after it
constexpr uint8_t kTransparent = 4;  // a mark: the letters on both sides decide

uint8_t joining_of(char32_t c) {
  // No character below the Arabic letters joins; the marks among them
  // (and the soft hyphen) are transparent.
  if (c < 0x00AD) return 0;
  switch (u_getIntPropertyValue(UChar32(c), UCHAR_JOINING_TYPE)) {
    case U_JT_DUAL_JOINING:
    case U_JT_JOIN_CAUSING: return kJoinsBefore | kJoinsAfter;
    case U_JT_RIGHT_JOINING: return kJoinsBefore;
    case U_JT_LEFT_JOINING: return kJoinsAfter;
    case U_JT_TRANSPARENT: return kTransparent;
    default: return 0;
  }
}

bool has_joining_letter(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (uint8_t(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const char32_t c = next_char(text, i);
    if (c >= 0x0620 && (joining_of(c) & (kJoinsBefore | kJoinsAfter)) != 0) return true;
  }
  return false;
}

// How the letter of a neighbouring text nearest a split joins: the first
// character of its joining edge when it stands before the split, the last
// when it stands after it (joining_edge: past a few marks at most).
uint8_t edge_letter(std::string_view neighbour, bool after) {
  const std::string_view edge = joining_edge(neighbour, !after);
  if (edge.empty()) return 0;
  size_t at = 0;
  if (after) {
    at = edge.size() - 1;
    while (at > 0 && (uint8_t(edge[at]) & 0xC0) == 0x80) --at;
  }
  return joining_of(next_char(edge, at));
}

}  // namespace

std::vector<uint32_t> spacing_shares(std::string_view text, std::span<const GlyphCluster> clusters,
                                     size_t glyph_count, bool right_to_left, std::string_view before,
                                     std::string_view after) {
  const bool one_glyph_each =
      std::ranges::all_of(clusters, [](const GlyphCluster& c) { return c.glyph_end == c.glyph_start + 1; });
  if (one_glyph_each && !has_joining_letter(text)) return {};

  // Per character: how it joins; per position between characters: whether
  // a grapheme ends there, and how the letters nearest it on each side join.
  std::vector<uint8_t> joining;
  joining.reserve(text.size());
  for (size_t i = 0; i < text.size();) joining.push_back(joining_of(next_char(text, i)));
  const size_t n = joining.size();
  std::vector<uint8_t> grapheme_end(n + 1, 0);
  {
    size_t chars = 0, byte = 0;
    for (size_t boundary : grapheme_boundaries(text)) {
      for (; byte < boundary && byte < text.size(); ++chars) next_char(text, byte);
      if (chars <= n) grapheme_end[chars] = 1;
    }
    grapheme_end[0] = grapheme_end[n] = 1;
  }
  std::vector<uint8_t> letter_before(n + 1), letter_after(n + 1);
  letter_before[0] = edge_letter(before, false);
  for (size_t c = 0; c < n; ++c) {
    letter_before[c + 1] = (joining[c] & kTransparent) != 0 ? letter_before[c] : joining[c];
  }
  letter_after[n] = edge_letter(after, true);
  for (size_t c = n; c-- > 0;) {
    letter_after[c] = (joining[c] & kTransparent) != 0 ? letter_after[c + 1] : joining[c];
  }
  // Across a split the letters join only as the shaper joins them
  // (joining_context). Marks that start the text are those of the letter
  // before it, which holds over them: the join is decided where the text's
  // first letter stands, and at the end after the text's last marks.
  if (!before.empty() && joining_context(text, before, false).empty()) {
    size_t first = 0;
    while (first < n && (joining[first] & kTransparent) != 0) ++first;
    letter_before[first] = 0;
  }
  if (!after.empty() && joining_context(text, after, true).empty()) letter_after[n] = 0;
  auto spreads = [&](size_t at) {
    const bool joined = (letter_before[at] & kJoinsAfter) != 0 && (letter_after[at] & kJoinsBefore) != 0;
    return grapheme_end[at] != 0 && !joined;
  };

  std::vector<uint32_t> shares(glyph_count, 0);
  bool uniform = true;
  for (const GlyphCluster& cluster : clusters) {
    if (cluster.glyph_start >= cluster.glyph_end || cluster.glyph_end > glyph_count ||
        cluster.char_start >= cluster.char_end || cluster.char_end > n) {
      return {};
    }
    uint32_t count = 0;
    for (size_t at = cluster.char_start + 1; at < cluster.char_end; ++at) count += spreads(at) ? 1 : 0;
    count += spreads(right_to_left ? cluster.char_start : cluster.char_end) ? 1 : 0;
    const uint32_t share = std::min(count, cluster.glyph_end - cluster.glyph_start);
    shares[cluster.glyph_end - 1] = share;
    uniform = uniform && share == 1 && cluster.glyph_end == cluster.glyph_start + 1;
  }
  if (uniform) return {};
  return shares;
}

std::vector<uint32_t> spacing_shares(std::string_view text, std::span<const ShapedGlyph> glyphs) {
  if (glyphs.empty()) return {};
  // Ascending clusters of one glyph each, in text without cursive letters:
  // one share each, told without building the cluster table.
  bool ascending = true;
  for (size_t g = 1; g < glyphs.size() && ascending; ++g) ascending = glyphs[g].cluster > glyphs[g - 1].cluster;
  if (ascending && !has_joining_letter(text)) return {};
  const bool right_to_left = glyphs.front().cluster > glyphs.back().cluster;
  const std::vector<GlyphCluster> clusters = glyph_clusters(text, glyphs);
  return spacing_shares(text, clusters, glyphs.size(), right_to_left);
}

size_t spacing_share_count(std::span<const uint32_t> shares, size_t glyph_count) {
  if (shares.empty()) return glyph_count;
  size_t count = 0;
  for (uint32_t share : shares) count += share;
  return count;
}

size_t distributed_gap_count(std::span<const uint32_t> shares, size_t glyph_count) {
  if (shares.empty()) return glyph_count;
  return size_t(std::ranges::count_if(shares, [](uint32_t share) { return share != 0; }));
}

double add_spacing(std::span<double> advances, std::span<const uint32_t> shares, double spacing) {
  if (shares.empty()) {
    for (double& advance : advances) advance += spacing;
    return spacing * double(advances.size());
  }
  size_t taken = 0;
  for (size_t g = 0; g < advances.size() && g < shares.size(); ++g) {
    advances[g] += spacing * double(shares[g]);
    taken += shares[g];
  }
  return spacing * double(taken);
}

}  // namespace quarn::text
