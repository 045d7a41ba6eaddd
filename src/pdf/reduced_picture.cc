/*
 * Shrinks a decoded picture by powers of two: each output pixel is the rounded mean of a square
 * block of source pixels, with colour weighted by alpha. Rows go in through add_row, which keeps
 * plain sums per block, and finish divides those sums only at the end. As nothing is rounded
 * before then, coarser can build a smaller level from a finer level's sums and get the same pixels
 * as from the source rows. reduce_picture drives this for a list of levels, which must be in
 * ascending order.
 */
#include "pdf/reduced_picture.hh"

#include <algorithm>
#include <cstring>
#include <optional>

namespace quarn::pdf {

namespace {

// Past this many halvings every picture the decoders admit is one pixel.
constexpr uint32_t kMostHalvings = 31;
// Up to this many, a block's sums of 8-bit colour times 8-bit alpha fit in
// 32 bits (255 x 255 x 4^8 < 2^32), which halves the memory they take.
constexpr uint32_t kMostNarrowHalvings = 8;

bool has_alpha(uint8_t channels) { return channels == 2 || channels == 4; }

// Adds one source row to the sums of its row of blocks; at 2 halvings, pixels 4 to 7 go to block
// 1. With an alpha channel, which comes last, colours are summed as colour times alpha, so clear
// pixels add nothing.
template <typename Sum>
void add_samples(Sum* row, const uint8_t* samples, uint32_t width, uint8_t channels, uint32_t halvings) {
  const uint8_t colours = has_alpha(channels) ? channels - 1 : channels;
  for (uint32_t x = 0; x < width; ++x, samples += channels) {
    Sum* sum = row + size_t(x >> halvings) * channels;
    if (colours == channels) {
      for (uint8_t k = 0; k < colours; ++k) sum[k] += samples[k];
      continue;
    }
    const Sum alpha = samples[colours];
    if (alpha == 0) continue;
    for (uint8_t k = 0; k < colours; ++k) sum[k] += Sum(samples[k]) * alpha;
    sum[colours] += alpha;
  }
}

// Each pixel of the result from the sums of its block: the mean alpha over
// the pixels the block holds, and the colour weighted by alpha.
template <typename Sum>
void mean_samples(const Sum* sum, uint8_t* out, uint32_t width, uint32_t height, uint8_t channels,
                  uint32_t halvings) {
  const uint64_t block = uint64_t(1) << halvings;
  const uint32_t out_width = ReducedPicture::reduced_side(width, halvings);
  const uint32_t out_height = ReducedPicture::reduced_side(height, halvings);
  const uint8_t colours = has_alpha(channels) ? channels - 1 : channels;
  for (uint32_t oy = 0; oy < out_height; ++oy) {
    // Blocks at the right and bottom edges may be cut short, so the divisor counts only pixels
    // inside the picture: width 5 at 1 halving gives 3 blocks, the last one column wide.
    const uint64_t rows = std::min<uint64_t>(block, height - uint64_t(oy) * block);
    for (uint32_t ox = 0; ox < out_width; ++ox, sum += channels, out += channels) {
      const uint64_t pixels = rows * std::min<uint64_t>(block, width - uint64_t(ox) * block);
      if (colours == channels) {
        for (uint8_t k = 0; k < colours; ++k) out[k] = uint8_t((uint64_t(sum[k]) + pixels / 2) / pixels);
        continue;
      }
      // Colour is divided by the alpha sum, not the pixel count. One opaque pixel of red 255 among
      // three clear ones gives alpha (255 + 2) / 4 = 64 and red still 255. A wholly clear block
      // keeps the zeros the output was filled with.
      const uint64_t alpha = sum[colours];
      out[colours] = uint8_t((alpha + pixels / 2) / pixels);
      if (alpha == 0) continue;
      for (uint8_t k = 0; k < colours; ++k) {
        out[k] = uint8_t(std::min<uint64_t>(255, (uint64_t(sum[k]) + alpha / 2) / alpha));
      }
    }
  }
}

// The sums of a grid of blocks added into those of the grid `shift`
// halvings coarser: a block's sums are the sums of the blocks it holds.
template <typename From, typename To>
void add_sums(const From* from, uint32_t from_width, uint32_t from_height, To* to, uint32_t to_width,
              uint8_t channels, uint32_t shift) {
  for (uint32_t y = 0; y < from_height; ++y) {
    To* row = to + size_t(y >> shift) * to_width * channels;
    for (uint32_t x = 0; x < from_width; ++x, from += channels) {
      To* sum = row + size_t(x >> shift) * channels;
      for (uint8_t k = 0; k < channels; ++k) sum[k] += To(from[k]);
    }
  }
}

}  // namespace

// Rounds up, so a partial block still gets a pixel: 1001 at 3 halvings is 126. The sum is taken in
// 64 bits because side + block - 1 can pass 32.
uint32_t ReducedPicture::reduced_side(uint32_t side, uint32_t halvings) {
  halvings = std::min(halvings, kMostHalvings);
  const uint64_t block = uint64_t(1) << halvings;
  return uint32_t(std::max<uint64_t>(1, (uint64_t(side) + block - 1) / block));
}

// Only one of the three stores is filled: the pixels themselves at 0 halvings, otherwise narrow or
// wide sums. The sums must start at zero because rows are added into them.
ReducedPicture::ReducedPicture(uint32_t width, uint32_t height, uint8_t channels, uint32_t halvings)
    : width_(width),
      height_(height),
      channels_(channels),
      halvings_(std::min(halvings, kMostHalvings)),
      out_width_(reduced_side(width, halvings)),
      out_height_(reduced_side(height, halvings)) {
  const size_t sums = size_t(out_width_) * out_height_ * channels;
  if (halvings_ == 0) {
    whole_.assign(size_t(width) * height * channels, '\0');
  } else if (halvings_ <= kMostNarrowHalvings) {
    narrow_sums_.assign(sums, 0);
  } else {
    sums_.assign(sums, 0);
  }
}

// Rows may come in any order, but once each when halving, since a repeated row would count twice.
// A row never given still counts in the divisor, as zeros. Rows past the height are ignored.
void ReducedPicture::add_row(uint32_t y, const uint8_t* samples) {
  if (y >= height_) return;
  if (halvings_ == 0) {
    const size_t stride = size_t(width_) * channels_;
    std::memcpy(whole_.data() + y * stride, samples, stride);
    return;
  }
  const size_t row = size_t(y >> halvings_) * out_width_ * channels_;
  if (halvings_ <= kMostNarrowHalvings) {
    add_samples(narrow_sums_.data() + row, samples, width_, channels_, halvings_);
  } else {
    add_samples(sums_.data() + row, samples, width_, channels_, halvings_);
  }
}

// Uses the picture up: the pixels are moved out or the sums released.
DecodedPng ReducedPicture::finish() && {
  DecodedPng out;
  out.width = out_width_;
  out.height = out_height_;
  out.channels = channels_;
  if (halvings_ == 0) {
    out.samples = std::move(whole_);
    return out;
  }
  out.samples.assign(size_t(out_width_) * out_height_ * channels_, '\0');
  auto* samples = reinterpret_cast<uint8_t*>(out.samples.data());
  if (halvings_ <= kMostNarrowHalvings) {
    mean_samples(narrow_sums_.data(), samples, width_, height_, channels_, halvings_);
  } else {
    mean_samples(sums_.data(), samples, width_, height_, channels_, halvings_);
  }
  narrow_sums_ = {};
  sums_ = {};
  return out;
}

// Needs `halvings` no smaller than this picture's own, or the unsigned shift below would wrap. At
// 0 halvings there are no sums yet, so the kept rows are added afresh.
ReducedPicture ReducedPicture::coarser(uint32_t halvings) const {
  ReducedPicture out(width_, height_, channels_, halvings);
  if (halvings_ == 0) {
    const size_t stride = size_t(width_) * channels_;
    const auto* rows = reinterpret_cast<const uint8_t*>(whole_.data());
    for (uint32_t y = 0; y < height_; ++y) out.add_row(y, rows + y * stride);
    return out;
  }
  const uint32_t shift = out.halvings_ - halvings_;
  auto add_from = [&](const auto* from) {
    if (out.halvings_ <= kMostNarrowHalvings) {
      add_sums(from, out_width_, out_height_, out.narrow_sums_.data(), out.out_width_, channels_, shift);
    } else {
      add_sums(from, out_width_, out_height_, out.sums_.data(), out.out_width_, channels_, shift);
    }
  };
  if (halvings_ <= kMostNarrowHalvings) {
    add_from(narrow_sums_.data());
  } else {
    add_from(sums_.data());
  }
  return out;
}

// Gives one picture per level, in order. From 1 halving, levels {1, 1, 3} yield a copy and the
// original at 1, then a recursive call on the sums at 3.
std::vector<DecodedPng> ReducedPicture::finish(std::span<const uint32_t> levels) && {
  std::vector<DecodedPng> out;
  out.reserve(levels.size());
  // The levels this picture is at, then the coarser ones, each from the
  // sums of the one before: a quarter of the work each time.
  size_t own = 0;
  while (own < levels.size() && std::min(levels[own], kMostHalvings) <= halvings_) ++own;
  std::optional<ReducedPicture> next;
  // Must come before the finish below, which empties the stores this reads.
  if (own < levels.size()) next.emplace(coarser(levels[own]));
  if (own > 0) {
    DecodedPng here = std::move(*this).finish();
    for (size_t i = 1; i < own; ++i) out.push_back(here);
    out.push_back(std::move(here));
  }
  // Frees this level's memory before the recursion builds the coarser ones.
  whole_ = {};
  narrow_sums_ = {};
  sums_ = {};
  if (next) {
    for (DecodedPng& picture : std::move(*next).finish(levels.subspan(own))) out.push_back(std::move(picture));
  }
  return out;
}

// Leading zeros in `levels` get the picture unchanged; the rest come from one pass over its rows,
// at the first nonzero level.
std::vector<DecodedPng> reduce_picture(DecodedPng picture, std::span<const uint32_t> levels) {
  size_t whole = 0;
  while (whole < levels.size() && levels[whole] == 0) ++whole;
  std::vector<DecodedPng> reduced;
  // A picture without pixels is returned as it is for every level, since its blocks would hold 0
  // pixels to divide by.
  if (whole < levels.size() && (picture.width == 0 || picture.height == 0)) {
    reduced.assign(levels.size() - whole, picture);
  } else if (whole < levels.size()) {
    ReducedPicture sums(picture.width, picture.height, picture.channels, levels[whole]);
    const size_t stride = size_t(picture.width) * picture.channels;
    const auto* rows = reinterpret_cast<const uint8_t*>(picture.samples.data());
    for (uint32_t y = 0; y < picture.height; ++y) sums.add_row(y, rows + y * stride);
    // With no level 0 asked for, the source is not needed once summed, so its samples are dropped
    // before the results are allocated.
    if (whole == 0) {
      picture.samples.clear();
      picture.samples.shrink_to_fit();
    }
    reduced = std::move(sums).finish(levels.subspan(whole));
  }
  std::vector<DecodedPng> out;
  out.reserve(levels.size());
  // Copies for all but the last level 0, which takes the picture itself.
  for (size_t i = 1; i < whole; ++i) out.push_back(picture);
  if (whole > 0) out.push_back(std::move(picture));
  for (DecodedPng& p : reduced) out.push_back(std::move(p));
  return out;
}

}  // namespace quarn::pdf
