// A picture's samples taken down by whole halvings as its rows are decoded,
// for a drawing that needs fewer pixels than the picture has: the full
// picture is never held, only the sums of the smaller one.
//
//   ReducedPicture reduced(width, height, 4, 3);  // an eighth each way
//   reduced.add_row(y, rgba);                    // any order, each row once
//   DecodedPng small = std::move(reduced).finish();
//
// Each pixel of the result is the mean of the block of 2^h x 2^h pixels it
// stands for (a smaller block at the right and bottom edges), its colour
// weighted by alpha so that transparent pixels lend it none: what halving
// the premultiplied picture h times gives, up to rounding. A row never given
// counts as transparent. With no halvings the rows are the result as they
// come.
//
// One decode can give several sizes: `finish(levels)` takes the picture
// down by each of `levels` from the sums of its own, which add up to the
// sums of every coarser block, so each comes out as a decode at that many
// halvings gives it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pdf/image.hh"

namespace quarn::pdf {

class ReducedPicture {
 public:
  // `channels` as DecodedPng counts them: 1 grey, 2 grey and alpha, 3 RGB,
  // 4 RGBA; the result keeps them.
  ReducedPicture(uint32_t width, uint32_t height, uint8_t channels, uint32_t halvings);

  // `samples` holds the row's width x channels bytes; a row past the
  // height is ignored.
  void add_row(uint32_t y, const uint8_t* samples);

  [[nodiscard]] DecodedPng finish() &&;

  // The picture at each of `levels` (ascending, none below the halvings
  // it was made with), in that order.
  [[nodiscard]] std::vector<DecodedPng> finish(std::span<const uint32_t> levels) &&;

  // ceil(side / 2^halvings), at least 1.
  [[nodiscard]] static uint32_t reduced_side(uint32_t side, uint32_t halvings);

 private:
  // The same picture at `halvings` (more than this one's), from this
  // one's sums, or its rows when it has no halvings.
  [[nodiscard]] ReducedPicture coarser(uint32_t halvings) const;

  uint32_t width_, height_;
  uint8_t channels_;
  uint32_t halvings_;
  uint32_t out_width_, out_height_;
  // Per pixel of the result: each colour channel times alpha, then alpha
  // (or the plain colour sums when the picture has no alpha); in 32 bits
  // while a block's sums fit them.
  std::vector<uint32_t> narrow_sums_;
  std::vector<uint64_t> sums_;
  std::string whole_;  // the samples themselves, without halvings
};

// The whole picture taken down by each of `levels` (ascending), in that
// order; the picture itself for a level of 0.
[[nodiscard]] std::vector<DecodedPng> reduce_picture(DecodedPng picture, std::span<const uint32_t> levels);

}  // namespace quarn::pdf
