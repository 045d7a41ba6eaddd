// The ring behind shape_cached; private to the text library.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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
  // Shared with the callers that asked for it: a lookup copies no glyphs.
  std::shared_ptr<const std::vector<ShapedGlyph>> glyphs;
};

// What a segment is shaped with, viewing the caller's text: a lookup builds
// no string.
struct SegmentKeyView {
  const ShaperFace* face = nullptr;
  uint32_t script = 0;
  bool right_to_left = false;
  bool small_caps = false;
  std::string_view language;
  std::string_view text;
  bool operator==(const SegmentKeyView&) const = default;
};

struct SegmentKey {
  const ShaperFace* face = nullptr;
  uint32_t script = 0;
  bool right_to_left = false;
  bool small_caps = false;
  std::string language;
  std::string text;
  explicit SegmentKey(const SegmentKeyView& view)
      : face(view.face), script(view.script), right_to_left(view.right_to_left),
        small_caps(view.small_caps), language(view.language), text(view.text) {}
  [[nodiscard]] SegmentKeyView view() const {
    return {face, script, right_to_left, small_caps, language, text};
  }
};

struct SegmentKeyHash {
  using is_transparent = void;
  size_t operator()(const SegmentKeyView& key) const {
    size_t hash = std::hash<std::string_view>{}(key.text);
    auto mix = [&](size_t value) { hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2); };
    mix(std::hash<const void*>{}(key.face));
    mix(key.script);
    mix(size_t(key.right_to_left) | size_t(key.small_caps) << 1);
    mix(std::hash<std::string_view>{}(key.language));
    return hash;
  }
  size_t operator()(const SegmentKey& key) const { return (*this)(key.view()); }
};

struct SegmentKeyEqual {
  using is_transparent = void;
  static SegmentKeyView as_view(const SegmentKeyView& key) { return key; }
  static SegmentKeyView as_view(const SegmentKey& key) { return key.view(); }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    return as_view(a) == as_view(b);
  }
};

using SegmentMap = std::unordered_map<SegmentKey, ShapedSegmentEntry, SegmentKeyHash, SegmentKeyEqual>;

struct ShapingCache {
  std::mutex lock;
  // Set when a failure unwinds out of the locked section; the next user
  // empties the cache first.
  bool poisoned = false;
  std::deque<ShapingCacheEntry> entries;  // oldest first
  uint64_t bytes = 0;
  uint64_t shapings = 0;
  SegmentMap segments;
  uint64_t segment_shapings = 0;  // segments shaped rather than found

  void clear() {
    entries.clear();
    segments.clear();
    bytes = 0;
    poisoned = false;
  }
};

// The segments shaped in built-in faces, shared by every database of the
// process (see shape_glyphs_remembered).
struct SharedSegmentMemory {
  std::mutex lock;
  SegmentMap segments;
  uint64_t shapings = 0;
};

// Segments shaped rather than found: in the process-wide memory of the
// built-in faces, and in one database's own memory of every other face.
uint64_t shared_segment_shapings();
uint64_t segment_shapings(const FontDatabase& database);

}  // namespace quarn::text
