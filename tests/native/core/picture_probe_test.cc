/*
 * Builds 4 × 4 one-colour PNGs in memory, asks picture_is_visible about them over lists of plain
 * backgrounds, and then checks inflated_data_complete against an expected byte count. One
 * background on which the picture shows is enough. A picture that cannot be decoded, or has
 * nothing to be compared with, counts as not visible.
 */
#include "core/picture_probe.hh"

#include <gtest/gtest.h>

#include <vector>

#include "pdf/png_writer.hh"

namespace quarn::core {
namespace {

// A 4 × 4 PNG of one premultiplied colour.
std::string png_of(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  pdf::Pixmap p;
  p.width = 4;
  p.height = 4;
  for (int i = 0; i < 16; ++i) p.rgba.insert(p.rgba.end(), {r, g, b, a});
  return *pdf::encode_png(p);
}

TEST(PictureProbe, APictureIsVisibleWhenItChangesAPixelOnSomeBackground) {
  const std::vector<dml::Rgba> black_then_white = {{0, 0, 0, 1}, {1, 1, 1, 1}};
  const std::vector<dml::Rgba> black_only = {{0, 0, 0, 1}};
  struct Case {
    const char* name;
    std::string data;
    const std::vector<dml::Rgba>* backgrounds;
    bool visible;
  };
  // The two black cases share one picture: black leaves a black page as it was but changes a white
  // one, so the answer turns on the background list alone.
  const Case cases[] = {
      {"transparent", png_of(0, 0, 0, 0), &black_then_white, false},
      {"opaque black shows on white", png_of(0, 0, 0, 255), &black_then_white, true},
      {"opaque black hides on black", png_of(0, 0, 0, 255), &black_only, false},
      {"red", png_of(255, 0, 0, 255), &black_only, true},
      {"undecodable bytes", "not a picture", &black_then_white, false},
      {"no backgrounds", png_of(255, 0, 0, 255), nullptr, false},
  };
  for (const Case& c : cases) {
    PictureProbe probe;
    if (c.backgrounds) probe.backgrounds = *c.backgrounds;
    probe.width = 4;
    probe.height = 4;
    probe.data = c.data;
    probe.format = "png";
    EXPECT_EQ(picture_is_visible(probe), c.visible) << c.name;
  }
  // A page without a pixel size decides nothing.
  const std::string red = png_of(255, 0, 0, 255);
  PictureProbe empty{black_then_white, 0, 0, red, "png", 0};
  EXPECT_FALSE(picture_is_visible(empty));
}

TEST(PictureProbe, InflatedDataIsCompleteOnlyAtTheExpectedSize) {
  EXPECT_FALSE(inflated_data_complete(std::string(9, 'x'), 10));
  EXPECT_TRUE(inflated_data_complete(std::string(10, 'x'), 10));
  EXPECT_TRUE(inflated_data_complete(std::string(), 0));
  // An absent buffer is not the same as an empty one: it is incomplete even when zero bytes are
  // expected.
  EXPECT_FALSE(inflated_data_complete(std::nullopt, 0));
}

}  // namespace
}  // namespace quarn::core
