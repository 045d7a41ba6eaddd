#include "pdf/reduced_picture.hh"

#include <algorithm>
#include <cstring>

namespace quarn::pdf {

namespace {

// Past this many halvings every picture the decoders admit is one pixel.
constexpr uint32_t kMostHalvings = 31;

bool has_alpha(uint8_t channels) { return channels == 2 || channels == 4; }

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
      out_height_(reduced_side(height, halvings)),
      sums_(halvings_ > 0 ? size_t(out_width_) * out_height_ * channels : 0, 0),
      whole_(halvings_ > 0 ? 0 : size_t(width) * height * channels, '\0') {}

void ReducedPicture::add_row(uint32_t y, const uint8_t* samples) {
  if (y >= height_) return;
  if (halvings_ == 0) {
    const size_t stride = size_t(width_) * channels_;
    std::memcpy(whole_.data() + y * stride, samples, stride);
    return;
  }
  uint64_t* row = sums_.data() + size_t(y >> halvings_) * out_width_ * channels_;
  const uint8_t colours = has_alpha(channels_) ? channels_ - 1 : channels_;
  for (uint32_t x = 0; x < width_; ++x, samples += channels_) {
    uint64_t* sum = row + size_t(x >> halvings_) * channels_;
    if (colours == channels_) {
      for (uint8_t k = 0; k < colours; ++k) sum[k] += samples[k];
      continue;
    }
    const uint64_t alpha = samples[colours];
    if (alpha == 0) continue;
    for (uint8_t k = 0; k < colours; ++k) sum[k] += uint64_t(samples[k]) * alpha;
    sum[colours] += alpha;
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
  out.samples.assign(sums_.size(), '\0');
  const uint64_t block = uint64_t(1) << halvings_;
  const uint8_t colours = has_alpha(channels_) ? channels_ - 1 : channels_;
  auto* o = reinterpret_cast<uint8_t*>(out.samples.data());
  const uint64_t* sum = sums_.data();
  for (uint32_t oy = 0; oy < out_height_; ++oy) {
    const uint64_t rows = std::min<uint64_t>(block, height_ - uint64_t(oy) * block);
    for (uint32_t ox = 0; ox < out_width_; ++ox, sum += channels_, o += channels_) {
      const uint64_t pixels = rows * std::min<uint64_t>(block, width_ - uint64_t(ox) * block);
      if (colours == channels_) {
        for (uint8_t k = 0; k < colours; ++k) o[k] = uint8_t((sum[k] + pixels / 2) / pixels);
        continue;
      }
      const uint64_t alpha = sum[colours];
      o[colours] = uint8_t((alpha + pixels / 2) / pixels);
      if (alpha == 0) continue;
      for (uint8_t k = 0; k < colours; ++k) o[k] = uint8_t(std::min<uint64_t>(255, (sum[k] + alpha / 2) / alpha));
    }
  }
  sums_.clear();
  sums_.shrink_to_fit();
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
