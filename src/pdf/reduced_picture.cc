#include "pdf/reduced_picture.hh"

#include <algorithm>
#include <cstring>

namespace quarn::pdf {

namespace {

// Past this many halvings every picture the decoders admit is one pixel.
constexpr uint32_t kMostHalvings = 31;
// Up to this many, a block's sums of 8-bit colour times 8-bit alpha fit in
// 32 bits (255 x 255 x 4^8 < 2^32), which halves the memory they take.
constexpr uint32_t kMostNarrowHalvings = 8;

bool has_alpha(uint8_t channels) { return channels == 2 || channels == 4; }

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
    const uint64_t rows = std::min<uint64_t>(block, height - uint64_t(oy) * block);
    for (uint32_t ox = 0; ox < out_width; ++ox, sum += channels, out += channels) {
      const uint64_t pixels = rows * std::min<uint64_t>(block, width - uint64_t(ox) * block);
      if (colours == channels) {
        for (uint8_t k = 0; k < colours; ++k) out[k] = uint8_t((uint64_t(sum[k]) + pixels / 2) / pixels);
        continue;
      }
      const uint64_t alpha = sum[colours];
      out[colours] = uint8_t((alpha + pixels / 2) / pixels);
      if (alpha == 0) continue;
      for (uint8_t k = 0; k < colours; ++k) {
        out[k] = uint8_t(std::min<uint64_t>(255, (uint64_t(sum[k]) + alpha / 2) / alpha));
      }
    }
  }
}

}  // namespace

uint32_t ReducedPicture::reduced_side(uint32_t side, uint32_t halvings) {
  halvings = std::min(halvings, kMostHalvings);
  const uint64_t block = uint64_t(1) << halvings;
  return uint32_t(std::max<uint64_t>(1, (uint64_t(side) + block - 1) / block));
}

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

DecodedPng reduce_picture(DecodedPng picture, uint32_t halvings) {
  if (halvings == 0 || picture.width == 0 || picture.height == 0) return picture;
  ReducedPicture reduced(picture.width, picture.height, picture.channels, halvings);
  const size_t stride = size_t(picture.width) * picture.channels;
  const auto* rows = reinterpret_cast<const uint8_t*>(picture.samples.data());
  for (uint32_t y = 0; y < picture.height; ++y) reduced.add_row(y, rows + y * stride);
  picture.samples.clear();
  picture.samples.shrink_to_fit();
  return std::move(reduced).finish();
}

}  // namespace quarn::pdf
