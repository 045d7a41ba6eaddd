#include "pdf/picture_store.hh"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/limits.hh"

namespace quarn::pdf {

namespace {

// One size of a decoded picture, premultiplied, or why it is not there.
// Once made its pixels are only read: each drawing paints them through a
// surface of its own (a cairo surface keeps the state of the drawing that
// uses it, which painters on other threads must not share).
struct PictureLevel {
  cairo_surface_t* surface = nullptr;
  PictureFailure failure;
};

// A decoded picture at the sizes its drawings have needed, by the halvings
// that take it down from its own size; or, without a level, why it could
// not be decoded, said again wherever it is drawn.
struct StoredPicture {
  std::mutex mutex;
  std::map<uint32_t, PictureLevel> levels;
  std::optional<PictureFailure> failure;
  // The store's round it was counted in (PictureStore::State).
  uint64_t round = 0;

  StoredPicture() = default;
  StoredPicture(const StoredPicture&) = delete;
  StoredPicture& operator=(const StoredPicture&) = delete;
  ~StoredPicture() {
    for (auto& [halvings, level] : levels) {
      if (level.surface != nullptr) cairo_surface_destroy(level.surface);
    }
  }
};

}  // namespace

// The decoded pictures, kept up to a bound; past it the store starts a new
// round without them (a deck of many large photos must not hold them all
// at once), and drawings still painting one let it go when they end.
struct PictureStore::State {
  explicit State(size_t bytes) : limit(bytes) {}
  std::mutex mutex;
  std::unordered_map<PictureKey, std::shared_ptr<StoredPicture>, PictureKeyHash> entries;
  PlannedLevels planned;
  size_t bytes = 0;
  size_t limit;
  uint64_t round = 0;
};

PictureStore::PictureStore(size_t bytes) : state_(std::make_unique<State>(bytes)) {}

PictureStore::~PictureStore() = default;

namespace {

// Straight RGBA or grey samples as a premultiplied cairo image.
cairo_surface_t* picture_surface(const std::string& samples, uint32_t width, uint32_t height,
                                 uint8_t channels) {
  if (width == 0 || height == 0 || width > kMaxRasterSide || height > kMaxRasterSide) return nullptr;
  if (samples.size() < uint64_t(width) * height * channels) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  const auto* in = reinterpret_cast<const uint8_t*>(samples.data());
  for (uint32_t y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = in + (size_t(y) * width + x) * channels;
      uint32_t r, g, b, a = 255;
      if (channels <= 2) {
        r = g = b = p[0];
        if (channels == 2) a = p[1];
      } else {
        r = p[0], g = p[1], b = p[2];
        if (channels == 4) a = p[3];
      }
      r = (r * a + 127) / 255, g = (g * a + 127) / 255, b = (b * a + 127) / 255;
      row[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

// The picture at half its size, rounded up: each pixel the mean of a 2 x 2
// block of premultiplied pixels, the last row or column paired with itself.
cairo_surface_t* halved_surface(cairo_surface_t* source) {
  const int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
  const int hw = (w + 1) / 2, hh = (h + 1) / 2;
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, hw, hh);
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    return nullptr;
  }
  cairo_surface_flush(source);
  cairo_surface_flush(out);
  const unsigned char* in = cairo_image_surface_get_data(source);
  const int in_stride = cairo_image_surface_get_stride(source);
  unsigned char* data = cairo_image_surface_get_data(out);
  const int stride = cairo_image_surface_get_stride(out);
  for (int y = 0; y < hh; ++y) {
    const auto* row0 = reinterpret_cast<const uint32_t*>(in + size_t(2 * y) * in_stride);
    const auto* row1 = reinterpret_cast<const uint32_t*>(in + size_t(std::min(2 * y + 1, h - 1)) * in_stride);
    auto* dst = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
    for (int x = 0; x < hw; ++x) {
      const int x0 = 2 * x, x1 = std::min(2 * x + 1, w - 1);
      const uint32_t p[4] = {row0[x0], row0[x1], row1[x0], row1[x1]};
      uint32_t pixel = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        uint32_t sum = 2;
        for (uint32_t v : p) sum += (v >> shift) & 0xFF;
        pixel |= (sum / 4) << shift;
      }
      dst[x] = pixel;
    }
  }
  cairo_surface_mark_dirty(out);
  return out;
}

// Bytes a level of a picture takes.
size_t level_bytes(cairo_surface_t* surface) {
  if (surface == nullptr) return 0;
  return size_t(cairo_image_surface_get_stride(surface)) * size_t(cairo_image_surface_get_height(surface));
}

PictureFailure memory_failure(uint64_t width, uint64_t height) {
  return "its " + std::to_string(width) + " x " + std::to_string(height) + " pixels did not fit in memory";
}

// The level made from one size of a decoded picture, whose samples it lets
// go.
PictureLevel picture_level(DecodedPng& decoded, const std::optional<dml::DuotonePaint>& duotone) {
  if (duotone) apply_duotone(decoded, *duotone);
  PictureLevel level;
  level.surface = picture_surface(decoded.samples, decoded.width, decoded.height, decoded.channels);
  if (level.surface == nullptr) level.failure = memory_failure(decoded.width, decoded.height);
  decoded.samples = {};
  return level;
}

// The levels past `larger` (the largest held below `halvings`) down to
// `halvings`, each halved from the one before, as the painter halves a
// picture drawn small; the bytes they take.
size_t halve_down(StoredPicture& picture, std::map<uint32_t, PictureLevel>::iterator larger, uint32_t halvings) {
  size_t added = 0;
  uint64_t width = uint64_t(cairo_image_surface_get_width(larger->second.surface));
  uint64_t height = uint64_t(cairo_image_surface_get_height(larger->second.surface));
  for (uint32_t h = larger->first + 1; h <= halvings; ++h) {
    width = (width + 1) / 2, height = (height + 1) / 2;
    PictureLevel level;
    if (larger->second.surface != nullptr) level.surface = halved_surface(larger->second.surface);
    if (level.surface == nullptr) level.failure = memory_failure(width, height);
    added += level_bytes(level.surface);
    larger = picture.levels.emplace(h, std::move(level)).first;
  }
  return added;
}

// The levels `wanted` (ascending) from one decode (a JPEG's, one per scale
// of its decoder); the bytes they take.
size_t decode_levels(StoredPicture& picture, const PictureKey& key, const std::vector<uint32_t>& wanted) {
  auto decoded = decode_picture(std::string_view(key.data, key.size), wanted);
  if (!decoded) {
    picture.failure = std::move(decoded.error());
    return 0;
  }
  size_t added = 0;
  for (size_t i = 0; i < wanted.size() && i < decoded->size(); ++i) {
    PictureLevel level = picture_level((*decoded)[i], key.duotone);
    added += level_bytes(level.surface);
    picture.levels.emplace(wanted[i], std::move(level));
  }
  return added;
}

// Counts what a picture's new levels take in the store; past the bound the
// store starts a new round holding only this picture. The picture's mutex
// is held.
void count_levels(PictureStore::State& store, const PictureKey& key, const std::shared_ptr<StoredPicture>& picture,
                  size_t added) {
  std::lock_guard lock(store.mutex);
  if (added == 0 || picture->round != store.round) return;  // let go already
  if (store.bytes + added <= store.limit) {
    store.bytes += added;
    return;
  }
  store.entries.clear();
  ++store.round;
  store.entries.emplace(key, picture);
  picture->round = store.round;
  store.bytes = 0;
  for (const auto& [halvings, level] : picture->levels) store.bytes += level_bytes(level.surface);
}

// A surface of the caller's own over a level's pixels, which it keeps
// alive; nothing when cairo cannot make one.
cairo_surface_t* drawing_surface(cairo_surface_t* level) {
  static const cairo_user_data_key_t kLevel{};
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      cairo_image_surface_get_data(level), CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(level),
      cairo_image_surface_get_height(level), cairo_image_surface_get_stride(level));
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_surface_reference(level);
  auto let_go = [](void* data) { cairo_surface_destroy(static_cast<cairo_surface_t*>(data)); };
  if (cairo_surface_set_user_data(s, &kLevel, level, let_go) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(level);
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}

}  // namespace

uint64_t level_bit(uint32_t halvings) { return uint64_t(1) << std::min<uint32_t>(halvings, 63); }

void add_planned(PictureStore::State& store, const PlannedLevels& planned) {
  std::lock_guard lock(store.mutex);
  for (const auto& [key, levels] : planned) store.planned[key] |= levels;
}

DrawnLevel stored_level(PictureStore::State& store, const PictureKey& key, uint32_t halvings) {
  std::shared_ptr<StoredPicture> picture;
  uint64_t planned = 0;
  {
    std::lock_guard lock(store.mutex);
    std::shared_ptr<StoredPicture>& slot = store.entries[key];
    if (!slot) {
      slot = std::make_shared<StoredPicture>();
      slot->round = store.round;
    }
    picture = slot;
    if (const auto found = store.planned.find(key); found != store.planned.end()) planned = found->second;
  }
  // A picture is made on one thread while the others that need it wait:
  // each is decoded once (a JPEG once per scale).
  std::lock_guard lock(picture->mutex);
  auto& levels = picture->levels;
  if (!picture->failure && !levels.contains(halvings)) {
    auto larger = levels.lower_bound(halvings);
    size_t added = 0;
    if (larger != levels.begin() && std::prev(larger)->second.surface != nullptr) {
      added = halve_down(*picture, std::prev(larger), halvings);
    } else {
      // This size and every planned one not yet made, the largest first.
      std::vector<uint32_t> wanted;
      for (uint32_t h = 0; h < 64; ++h) {
        if ((h == halvings || (planned & level_bit(h)) != 0) && !levels.contains(h)) wanted.push_back(h);
      }
      if (halvings >= 64) wanted.push_back(halvings);
      added = decode_levels(*picture, key, wanted);
    }
    count_levels(store, key, picture, added);
  }
  DrawnLevel out;
  const auto level = levels.find(halvings);
  if (picture->failure || level == levels.end()) {
    out.failure = picture->failure.value_or(PictureFailure("its image data does not decode"));
    return out;
  }
  out.failure = level->second.failure;
  if (cairo_surface_t* pixels = level->second.surface) {
    out.surface = drawing_surface(pixels);
    if (out.surface == nullptr) {
      out.failure = memory_failure(uint64_t(cairo_image_surface_get_width(pixels)),
                                   uint64_t(cairo_image_surface_get_height(pixels)));
    }
  }
  return out;
}

}  // namespace quarn::pdf
