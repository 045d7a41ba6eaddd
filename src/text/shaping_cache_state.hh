// The ring behind shape_cached; private to the text library.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "text/shaper.hh"
#include "text/shaping_cache.hh"

namespace quarn::text {

struct ShapingCacheEntry {
  std::string text;
  uint64_t size_bits = 0;
  FontId font = 0;
  ShapedAdvances result;
  uint64_t bytes = 0;
  uint64_t hash = 0;
};

// A segment shaped before in the same prepared font, with the same script,
// direction, language and features: HarfBuzz gives the same glyphs again.
// The entry holds the font, so its address cannot name another one.
struct ShapedSegmentEntry {
  std::shared_ptr<const ShaperFace> face;
  std::vector<ShapedGlyph> glyphs;
};

struct ShapingCache {
  std::mutex lock;
  // Set when a failure unwinds out of the locked section; the next user
  // empties the cache first.
  bool poisoned = false;
  std::deque<ShapingCacheEntry> entries;  // oldest first
  uint64_t bytes = 0;
  uint64_t shapings = 0;
  std::unordered_map<std::string, ShapedSegmentEntry> segments;

  void clear() {
    entries.clear();
    segments.clear();
    bytes = 0;
    poisoned = false;
  }
};

}  // namespace quarn::text
