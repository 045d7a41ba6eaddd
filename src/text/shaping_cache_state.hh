// The ring behind shape_cached; private to the text library.
#pragma once

#include <deque>
#include <mutex>
#include <string>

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

struct ShapingCache {
  std::mutex lock;
  // Set when a failure unwinds out of the locked section; the next user
  // empties the cache first.
  bool poisoned = false;
  std::deque<ShapingCacheEntry> entries;  // oldest first
  uint64_t bytes = 0;
  uint64_t shapings = 0;

  void clear() {
    entries.clear();
    bytes = 0;
    poisoned = false;
  }
};

}  // namespace quarn::text
