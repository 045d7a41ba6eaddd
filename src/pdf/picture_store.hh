// The raster painter's decoded pictures (PictureStore): each picture decoded
// once, at the largest size the render's plan draws it at (a JPEG once for
// each scale of its decoder the plan needs), and kept at every size a
// drawing picks it at, premultiplied, for the painters of one render on
// any thread.
//
//   store.plan(page, dpi);                              // every page first
//   DrawnLevel level = stored_level(*state, key, h);    // when drawn
//   ... paint level.surface, then cairo_surface_destroy(level.surface)
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "dml/paint.hh"
#include "pdf/image.hh"
#include "pdf/raster_painter.hh"

namespace quarn::pdf {

// A picture drawn with and without a duotone is decoded once for each.
// Items share their media's bytes, so the bytes are known by where they
// lie.
struct PictureKey {
  const char* data;
  size_t size;
  std::optional<dml::DuotonePaint> duotone;
  bool operator==(const PictureKey&) const = default;
};

struct PictureKeyHash {
  size_t operator()(const PictureKey& k) const {
    return std::hash<const void*>()(k.data) ^ (std::hash<size_t>()(k.size) << 1);
  }
};

// Per picture, bit h set when a drawing picks it at h halvings of its own
// size (h up to 63).
using PlannedLevels = std::unordered_map<PictureKey, uint64_t, PictureKeyHash>;

[[nodiscard]] uint64_t level_bit(uint32_t halvings);

// Adds to the store's plan.
void add_planned(PictureStore::State& store, const PlannedLevels& planned);

struct DrawnLevel {
  cairo_surface_t* surface = nullptr;  // the caller's own, to destroy
  PictureFailure failure;              // why there is none
};

// The picture taken down by `halvings`, through a surface of the caller's
// own over the stored pixels (a cairo surface keeps the state of the
// drawing that uses it, which painters on other threads must not share).
// On first need a picture is decoded at that size and every size the plan
// draws it at, at once (decode_picture: once from the largest, a JPEG once
// per scale); a size no plan foresaw is halved from the nearest larger one
// held, or decoded when none is larger.
[[nodiscard]] DrawnLevel stored_level(PictureStore::State& store, const PictureKey& key, uint32_t halvings);

}  // namespace quarn::pdf
