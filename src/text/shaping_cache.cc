/*
 * Remembers shaping results at two levels. shape_cached keeps whole texts with advances scaled to
 * a size, in a queue bounded by entries and bytes; the remembered calls keep short segments in
 * font units, in a map per database or, for static font data, one for the process. A database's
 * queue and map share one lock, which is held while shaping. A failure marks the queue as poisoned
 * for the next caller to clear, whereas the map is emptied on the spot.
 */
#include "text/shaping_cache.hh"

#include <bit>
#include <cstring>

#include "text/cluster_spacing.hh"
#include "text/font_database.hh"
#include "text/limits.hh"
#include "text/shaper.hh"
#include "text/shaping_cache_state.hh"

namespace quarn::text {

namespace {

// FNV-1a over the key; it only pre-filters comparisons.
uint64_t key_hash(FontId font, std::string_view text, uint64_t size_bits) {
  uint64_t hash = 0xcbf29ce484222325ull;
  auto mix = [&](uint8_t byte) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  };
  for (int i = 0; i < 4; ++i) mix(uint8_t(font >> (8 * i)));
  for (char c : text) mix(uint8_t(c));
  // This byte does not occur in UTF-8, so it marks where the text ends and the size begins.
  mix(0xFF);
  for (int i = 0; i < 8; ++i) mix(uint8_t(size_bits >> (8 * i)));
  return hash;
}

}  // namespace

TextResult<ShapedAdvances> shape_cached(const FontDatabase& database, FontId font,
                                        std::string_view text, double size) {
  if (text.empty()) return ShapedAdvances{};
  // Sizes are compared by their bits, so 0.0 and -0.0 are separate entries and even a NaN matches
  // itself.
  uint64_t size_bits = std::bit_cast<uint64_t>(size);
  uint64_t hash = key_hash(font, text, size_bits);
  ShapingCache& cache = *database.shaping_cache;
  std::lock_guard guard(cache.lock);
  if (cache.poisoned) cache.clear();
  try {
    // Newest entries are tried first. A hit does not move its entry, so eviction follows the order
    // of insertion, not of use.
    for (auto it = cache.entries.rbegin(); it != cache.entries.rend(); ++it) {
      if (it->hash == hash && it->size_bits == size_bits && it->font == font &&
          it->text == text) {
        return it->result;
      }
    }
    const LoadedFace* face = database.loaded(font);
    if (face == nullptr) return std::unexpected(TextLayoutError::not_loaded(font));
    if (!face->shaper) {
      return std::unexpected(TextLayoutError::shaping("failed to read font face: no shaper"));
    }
    // Counted only once a face and shaper are found; hits and the error returns above leave the
    // count alone, and errors are not remembered.
    ++cache.shapings;
    // This calls shape_glyphs directly because the remembered variants may lock cache.lock, which
    // is already held and is not recursive.
    std::vector<ShapedGlyph> glyphs = shape_glyphs(*face->shaper, ShapeRequest{.text = text});
    ShapedAdvances result;
    result.glyphs.reserve(glyphs.size());
    result.advances.reserve(glyphs.size());
    // Font units to points: at size 12 with 1000 units per em, an advance of 500 becomes 6.
    double scale = size / double(face->units_per_em);
    // The glyphs come in the text's order, each a cluster of its own.
    bool plain = true;
    uint32_t cluster = 0;
    for (const ShapedGlyph& glyph : glyphs) {
      result.glyphs.push_back(uint16_t(glyph.glyph));
      double advance = double(glyph.x_advance) * scale;
      result.advances.push_back(advance);
      result.total += advance;
      // The first glyph must start at byte 0 and each later one at a larger offset. Offsets 0, 3
      // pass, so a ligature is still plain, but 0, 0 (a mark on its base) and 2, 0 (right to left)
      // are not.
      plain = plain && (result.glyphs.size() == 1 ? glyph.cluster == 0 : glyph.cluster > cluster) &&
              glyph.x_offset == 0 && glyph.y_offset == 0 && glyph.y_advance == 0;
      cluster = glyph.cluster;
    }
    result.plain = plain;
    result.shares = spacing_shares(text, glyphs);
    uint64_t bytes = text.size() + 2 * result.glyphs.size() + 8 * result.advances.size() +
                     4 * result.shares.size() + kShapingEntryOverhead;
    // A result larger than the whole budget is returned without being stored, so it does not push
    // out everything else for nothing.
    if (bytes > kShapingCacheBytes) return result;
    while (!cache.entries.empty() &&
           (cache.entries.size() >= kShapingCacheEntries ||
            (cache.bytes + bytes < cache.bytes ? true : cache.bytes + bytes > kShapingCacheBytes))) {
      uint64_t evicted = cache.entries.front().bytes;
      cache.bytes = evicted > cache.bytes ? 0 : cache.bytes - evicted;
      cache.entries.pop_front();
    }
    cache.entries.push_back({std::string(text), size_bits, font, result, bytes, hash});
    // Added after the push succeeds, using the same figure stored in the entry, so eviction later
    // subtracts exactly what was added here.
    cache.bytes += bytes;
    return result;
  } catch (...) {
    cache.poisoned = true;
    throw;
  }
}

// Spacing is applied after the lookup and is not part of the key, so one cached entry serves every
// spacing. A total of 30 with 4 shares at 0.5 gives 32.
double spaced_total(const ShapedAdvances& shaped, double spacing) {
  return shaped.total + spacing * double(spacing_share_count(shaped.shares, shaped.glyphs.size()));
}

namespace {

// Built-in faces are opened once per process and their prepared fonts are
// shared by every database, so what one render shaped in them serves the
// next. Never destroyed: renders may still run while the process exits.
SharedSegmentMemory& shared_segment_memory() {
  static auto* memory = new SharedSegmentMemory;
  return *memory;
}

// The map and its lock: a failure unwinding out of the locked section
// empties it, so no half-made entry is ever read.
using SharedGlyphs = std::shared_ptr<const std::vector<ShapedGlyph>>;

SharedGlyphs remember_in(std::mutex& lock, SegmentMap& segments, uint64_t& shapings,
                         const LoadedFace& face, const ShapeRequest& request) {
  // The key has no size because the glyphs are in font units. The face is identified by its
  // shaper's address.
  const SegmentKeyView key{face.shaper.get(), request.script, request.right_to_left,
                           request.small_caps, request.language, request.text};
  std::lock_guard guard(lock);
  try {
    if (auto it = segments.find(key); it != segments.end()) return it->second.glyphs;
    ++shapings;
    // Shaping under the lock means that a second thread asking for the same segment waits and then
    // finds the entry.
    auto glyphs = std::make_shared<const std::vector<ShapedGlyph>>(shape_glyphs(*face.shaper, request));
    // A full map is dropped whole instead of entry by entry. Glyphs already handed out live on
    // through their shared pointers.
    if (segments.size() >= kShapedSegmentEntries) segments.clear();
    // The entry stores the shaper too, because the key has only its address: if the shaper were
    // freed first, a new face at that address could be given the old glyphs.
    segments.emplace(SegmentKey(key), ShapedSegmentEntry{face.shaper, glyphs});
    return glyphs;
  } catch (...) {
    segments.clear();
    throw;
  }
}

}  // namespace

std::vector<ShapedGlyph> shape_glyphs_remembered(const FontDatabase& database,
                                                 const LoadedFace& face,
                                                 const ShapeRequest& request) {
  return *shape_glyphs_remembered_shared(database, face, request);
}

std::shared_ptr<const std::vector<ShapedGlyph>> shape_glyphs_remembered_shared(
    const FontDatabase& database, const LoadedFace& face, const ShapeRequest& request) {
  // Context is rare (a word split between runs) and not part of the key.
  if (request.text.size() > kShapedSegmentBytes || !request.before.empty() || !request.after.empty()) {
    // Long or context-dependent requests take no lock, are shaped anew each time and are not
    // counted in the shaping totals.
    return std::make_shared<const std::vector<ShapedGlyph>>(shape_glyphs(*face.shaper, request));
  }
  if (face.data.is_static()) {
    SharedSegmentMemory& shared = shared_segment_memory();
    return remember_in(shared.lock, shared.segments, shared.shapings, face, request);
  }
  ShapingCache& cache = *database.shaping_cache;
  {
    std::lock_guard guard(cache.lock);
    if (cache.poisoned) cache.clear();
  }
  return remember_in(cache.lock, cache.segments, cache.segment_shapings, face, request);
}

uint64_t shared_segment_shapings() {
  SharedSegmentMemory& shared = shared_segment_memory();
  std::lock_guard guard(shared.lock);
  return shared.shapings;
}

uint64_t segment_shapings(const FontDatabase& database) {
  ShapingCache& cache = *database.shaping_cache;
  std::lock_guard guard(cache.lock);
  return cache.segment_shapings;
}

// These figures cover the whole-text queue only; segment shapings are reported by the two
// functions above.
ShapingCacheStats shaping_cache_stats(const FontDatabase& database) {
  ShapingCache& cache = *database.shaping_cache;
  std::lock_guard guard(cache.lock);
  return {cache.entries.size(), cache.bytes, cache.shapings};
}

}  // namespace quarn::text
