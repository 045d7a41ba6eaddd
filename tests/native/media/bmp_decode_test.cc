// Our BMP reader over small bitmaps built here, one per depth, header and
// body kind, each compared pixel by pixel; then what each rule does to a
// body that breaks it, and the limits compared before any pixel buffer.
#include "media/bmp_decode.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "media_fixture.hh"

namespace quarn::media {
namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

struct BmpFixture {
  int32_t width = 2;
  int32_t height = 2;
  uint16_t bits = 8;
  uint32_t compression = 0;
  uint32_t header = 40;               // 12 core, 40 information, 124 fifth version
  std::vector<uint32_t> palette;      // 0xRRGGBB
  std::array<uint32_t, 4> masks{};    // written by a 124-byte header, or after a 40-byte one with bit fields
  std::string body;                   // the pixel bytes as stored
};

BmpFixture bmp_fixture(uint16_t bits, std::vector<uint32_t> palette, std::string body, int32_t width = 2,
                 int32_t height = 2, uint32_t compression = 0, uint32_t header = 40) {
  BmpFixture fixture;
  fixture.width = width;
  fixture.height = height;
  fixture.bits = bits;
  fixture.compression = compression;
  fixture.header = header;
  fixture.palette = std::move(palette);
  fixture.body = std::move(body);
  return fixture;
}

std::string build_bmp(const BmpFixture& s) {
  std::string dib;
  if (s.header == 12) {
    append_le32(dib, 12);
    append_le16(dib, uint32_t(s.width));
    append_le16(dib, uint32_t(s.height));
    append_le16(dib, 1);
    append_le16(dib, s.bits);
  } else {
    append_le32(dib, s.header);
    append_le32(dib, uint32_t(s.width));
    append_le32(dib, uint32_t(s.height));
    append_le16(dib, 1);
    append_le16(dib, s.bits);
    append_le32(dib, s.compression);
    append_le32(dib, uint32_t(s.body.size()));
    append_le32(dib, 2835);
    append_le32(dib, 2835);
    append_le32(dib, uint32_t(s.palette.size()));
    append_le32(dib, 0);
    if (s.header >= 52) {
      for (uint32_t m : s.masks) append_le32(dib, m);
      dib.resize(s.header, '\0');
    } else if (s.compression == 3) {
      for (int i = 0; i < 3; ++i) append_le32(dib, s.masks[i]);
    }
  }
  for (uint32_t c : s.palette) {
    dib += char(c & 0xFF);
    dib += char((c >> 8) & 0xFF);
    dib += char((c >> 16) & 0xFF);
    if (s.header != 12) dib += '\0';
  }
  std::string out = "BM";
  append_le32(out, uint32_t(14 + dib.size() + s.body.size()));
  append_le32(out, 0);
  append_le32(out, uint32_t(14 + dib.size()));
  return out + dib + s.body;
}

std::string bytes_of(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += char(v);
  return out;
}

// Rows from the top as 0xRRGGBBAA, one per pixel.
using Pixels = std::vector<std::vector<uint32_t>>;

// The picture as the rows handed on place it: each row at most once, in any
// order, and a row never handed on transparent. `handed`, when given,
// receives how many rows were.
std::expected<Pixels, RasterDecodeFailure> decoded_pixels(const std::string& data,
                                                          BmpBodyRules rules = BmpBodyRules::kLenient,
                                                          const RasterLimits& limits = RasterLimits{},
                                                          size_t* handed = nullptr) {
  Pixels rows;
  std::vector<bool> given;
  auto frame = decode_bmp(
      data, limits,
      [&](size_t, const RasterFrame& f, uint32_t y, std::span<const uint8_t> rgba) {
        if (rows.empty()) {
          rows.assign(f.height, std::vector<uint32_t>(f.width, 0));
          given.assign(f.height, false);
        }
        ASSERT_LT(y, rows.size());
        EXPECT_FALSE(given[y]) << "row " << y << " handed on twice";
        given[y] = true;
        EXPECT_EQ(rgba.size(), size_t(f.width) * 4);
        for (size_t x = 0; x + 3 < rgba.size(); x += 4) {
          rows[y][x / 4] = uint32_t(rgba[x]) << 24 | uint32_t(rgba[x + 1]) << 16 | uint32_t(rgba[x + 2]) << 8 |
                           rgba[x + 3];
        }
      },
      rules);
  if (!frame) return std::unexpected(frame.error());
  if (handed != nullptr) *handed = size_t(std::count(given.begin(), given.end(), true));
  if (rows.empty()) rows.assign(frame->height, std::vector<uint32_t>(frame->width, 0));
  EXPECT_EQ(rows.size(), frame->height);
  return rows;
}

constexpr uint32_t opaque(uint32_t rgb) { return rgb << 8 | 0xFF; }

// The 2 x 2 picture most cases hold: red, green over blue, white.
const Pixels kSquare = {{opaque(kRed), opaque(kGreen)}, {opaque(kBlue), opaque(kWhite)}};
const std::vector<uint32_t> kFour = {kRed, kGreen, kBlue, kWhite};

TEST(BmpDecode, EveryDepthAndBodyGivesItsPixels) {
  BmpFixture argb;
  argb.bits = 32;
  argb.compression = 3;
  argb.header = 124;
  argb.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  // Bottom row first: blue, white; then red at half alpha, green.
  argb.body = bytes_of({0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0x80, 0, 0xFF, 0, 0xFF});
  BmpFixture rgb565;
  rgb565.bits = 16;
  rgb565.compression = 3;
  rgb565.masks = {0xF800, 0x07E0, 0x001F, 0};
  rgb565.body = bytes_of({0x1F, 0, 0xFF, 0xFF, 0, 0xF8, 0xE0, 0x07});
  struct Case {
    const char* what;
    BmpFixture bitmap;
    Pixels expected;
  } cases[] = {
      {"1-bit", bmp_fixture(1, {kRed, kBlue}, bytes_of({0x80, 0, 0, 0, 0x40, 0, 0, 0})),
       {{opaque(kRed), opaque(kBlue)}, {opaque(kBlue), opaque(kRed)}}},
      {"4-bit", bmp_fixture(4, kFour, bytes_of({0x23, 0, 0, 0, 0x01, 0, 0, 0})), kSquare},
      {"8-bit", bmp_fixture(8, kFour, bytes_of({2, 3, 0, 0, 0, 1, 0, 0})), kSquare},
      {"8-bit top-down",
       bmp_fixture(8, kFour, bytes_of({0, 1, 0, 0, 2, 3, 0, 0}), 2, -2), kSquare},
      {"8-bit, core header and 3-byte palette",
       bmp_fixture(8, kFour, bytes_of({2, 3, 0, 0, 0, 1, 0, 0}), 2, 2, 0, 12), kSquare},
      {"16-bit 5-5-5",
       bmp_fixture(16, {}, bytes_of({0x1F, 0, 0xFF, 0x7F, 0, 0x7C, 0xE0, 0x03})), kSquare},
      {"16-bit bit fields 5-6-5", rgb565, kSquare},
      {"24-bit",
       bmp_fixture(24, {}, bytes_of({0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0})),
       kSquare},
      // The fourth byte of plain 32-bit pixels is not alpha.
      {"32-bit, fourth byte ignored",
       bmp_fixture(32, {}, bytes_of({0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0})),
       kSquare},
      {"32-bit bit fields with alpha", argb,
       {{kRed << 8 | 0x80, opaque(kGreen)}, {opaque(kBlue), opaque(kWhite)}}},
      // Bottom: a run of four whites; top: a literal run of three, padded, then a run of one.
      {"RLE8",
       bmp_fixture(8, kFour, bytes_of({4, 3, 0, 0, 0, 3, 0, 0, 1, 0, 1, 2, 0, 1}), 4, 2, 1),
       {{opaque(kRed), opaque(kRed), opaque(kGreen), opaque(kBlue)},
        {opaque(kWhite), opaque(kWhite), opaque(kWhite), opaque(kWhite)}}},
      // A move right and up skips pixels, which stay transparent.
      {"RLE8 with a delta",
       bmp_fixture(8, kFour, bytes_of({2, 3, 0, 2, 1, 1, 1, 2, 0, 1}), 4, 2, 1),
       {{0, 0, 0, opaque(kBlue)}, {opaque(kWhite), opaque(kWhite), 0, 0}}},
      // Bottom: a run alternating the two nibbles; top: a literal run of four.
      {"RLE4",
       bmp_fixture(4, kFour, bytes_of({4, 0x32, 0, 0, 0, 4, 0x01, 0x23, 0, 1}), 4, 2, 2),
       {{opaque(kRed), opaque(kGreen), opaque(kBlue), opaque(kWhite)},
        {opaque(kWhite), opaque(kBlue), opaque(kWhite), opaque(kBlue)}}},
  };
  for (const Case& c : cases) {
    const std::string data = build_bmp(c.bitmap);
    auto layout = read_bmp_layout(data);
    ASSERT_TRUE(layout) << c.what;
    for (BmpBodyRules rules : {BmpBodyRules::kLenient, BmpBodyRules::kChecked}) {
      auto pixels = decoded_pixels(data, rules);
      ASSERT_TRUE(pixels) << c.what;
      EXPECT_EQ(*pixels, c.expected) << c.what;
    }
    // Through the common entry, as the pages decode it.
    auto frames = decode_raster(ImageFormat::kBmp, data, RasterLimits{});
    ASSERT_TRUE(frames) << c.what;
    EXPECT_EQ(frames->front().width, uint32_t(c.bitmap.width)) << c.what;
  }
}

// A run-length body costs what its runs cover, not what its header claims:
// of a bitmap said to be 8192 x 8192, only the row its one run reaches is
// handed on, and the rest is transparent.
TEST(BmpDecode, RunLengthBodiesHandOnOnlyTheRowsTheyReach) {
  const std::string claims = build_bmp(bmp_fixture(8, kFour, bytes_of({3, 1, 0, 1}), 8192, 8192, 1));
  size_t handed = 0;
  Pixels rows;
  auto frame = decode_bmp(claims, RasterLimits{.max_side = 8192, .max_pixels = uint64_t(1) << 26},
                          [&](size_t, const RasterFrame&, uint32_t y, std::span<const uint8_t> rgba) {
                            ++handed;
                            EXPECT_EQ(y, 8191u);  // the bottom row, stored first
                            EXPECT_EQ(rgba[0], 0);
                            EXPECT_EQ(rgba[1], 0xFF);  // green
                            EXPECT_EQ(rgba[3 * 4 + 3], 0);  // past the run: transparent
                          });
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 8192u);
  EXPECT_EQ(handed, 1u);
  // The delta case above reaches both of its rows; one that ends at once reaches none.
  auto none = decoded_pixels(build_bmp(bmp_fixture(8, kFour, bytes_of({0, 1}), 2, 2, 1)), BmpBodyRules::kLenient,
                             RasterLimits{}, &handed);
  ASSERT_TRUE(none);
  EXPECT_EQ(handed, 0u);
  EXPECT_EQ(*none, (Pixels{{0, 0}, {0, 0}}));
}

// Each broken rule: taken as readers take it, or refused when checked.
TEST(BmpDecode, BrokenBodiesAreDrawnLenientlyOrRefusedWhenChecked) {
  struct Case {
    const char* what;
    BmpFixture bitmap;
    Pixels lenient;
  } cases[] = {
      {"index past the palette",
       bmp_fixture(8, {kRed, kGreen}, bytes_of({1, 3, 0, 0}), 2, 1),
       {{opaque(kGreen), opaque(0)}}},
      {"run past the row's end",
       bmp_fixture(8, kFour, bytes_of({3, 1, 0, 1}), 2, 1, 1),
       {{opaque(kGreen), opaque(kGreen)}}},
      {"runs that stop before the end-of-bitmap code",
       bmp_fixture(8, kFour, bytes_of({2, 2}), 2, 2, 1),
       {{0, 0}, {opaque(kBlue), opaque(kBlue)}}},
      {"a move past the bitmap",
       bmp_fixture(8, kFour, bytes_of({1, 0, 0, 2, 9, 0, 0, 1}), 2, 1, 1),
       {{opaque(kRed), 0}}},
  };
  for (const Case& c : cases) {
    const std::string data = build_bmp(c.bitmap);
    auto lenient = decoded_pixels(data);
    ASSERT_TRUE(lenient) << c.what;
    EXPECT_EQ(*lenient, c.lenient) << c.what;
    auto checked = decoded_pixels(data, BmpBodyRules::kChecked);
    ASSERT_FALSE(checked) << c.what;
    EXPECT_EQ(checked.error(), RasterDecodeFailure::kBody) << c.what;
  }
}

TEST(BmpDecode, RefusalsAndLimits) {
  const BmpFixture square = bmp_fixture(8, kFour, bytes_of({2, 3, 0, 0, 0, 1, 0, 0}));
  std::string cut = build_bmp(square);
  cut.resize(cut.size() - 3);  // the top row's pixels are gone
  BmpFixture jpeg_body = square;
  jpeg_body.compression = 4;
  BmpFixture two_bits = square;
  two_bits.bits = 2;
  BmpFixture rle_depth = square;
  rle_depth.compression = 2;  // RLE4 of an 8-bit bitmap
  BmpFixture os2 = square;
  os2.header = 64;
  std::string header_cut = build_bmp(square).substr(0, 40);
  struct Case {
    const char* what;
    std::string data;
    RasterDecodeFailure failure;
  } cases[] = {
      {"pixels cut short", cut, RasterDecodeFailure::kBody},
      {"embedded JPEG body", build_bmp(jpeg_body), RasterDecodeFailure::kBody},
      {"2-bit pixels", build_bmp(two_bits), RasterDecodeFailure::kBody},
      {"run-length code of another depth", build_bmp(rle_depth), RasterDecodeFailure::kBody},
      {"unknown header size", build_bmp(os2), RasterDecodeFailure::kBody},
      {"header cut short", header_cut, RasterDecodeFailure::kBody},
      // The size is refused from the header, before pixels are sized.
      {"wider than the limit", build_bmp(bmp_fixture(24, {}, "", 20000, 1)), RasterDecodeFailure::kDimensions},
      {"largest header",
       build_bmp(bmp_fixture(8, {}, "", INT32_MAX, INT32_MIN + 1, 1)),
       RasterDecodeFailure::kDimensions},
  };
  for (const Case& c : cases) {
    auto decoded = decode_bmp(c.data, RasterLimits{}, nullptr);
    ASSERT_FALSE(decoded) << c.what;
    EXPECT_EQ(decoded.error(), c.failure) << c.what;
  }
  EXPECT_EQ(read_bmp_layout(build_bmp(jpeg_body)).error(), BmpLayoutFailure::kCompression);
  // A tighter budget refuses the same bytes, by their size alone.
  RasterLimits tight;
  tight.max_pixels = 3;
  auto refused = decode_bmp(build_bmp(square), tight, nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), RasterDecodeFailure::kDimensions);
}

// Every prefix of a run-length bitmap, and copies with one byte changed,
// decode or are refused without reading past the bytes (the sanitizer
// builds would report it), and decoded rows are always whole.
TEST(BmpDecode, DamagedBitmapsAreDecodedOrRefused) {
  const std::string rle = build_bmp(bmp_fixture(4, kFour, bytes_of({4, 0x32, 0, 0, 0, 4, 0x01, 0x23, 0, 1}), 4, 2, 2));
  for (size_t n = 0; n < rle.size(); ++n) {
    for (BmpBodyRules rules : {BmpBodyRules::kLenient, BmpBodyRules::kChecked}) {
      if (auto pixels = decoded_pixels(rle.substr(0, n), rules)) {
        EXPECT_EQ(pixels->size(), 2u);
      }
    }
  }
  uint32_t state = 777;
  for (int round = 0; round < 2000; ++round) {
    std::string damaged = rle;
    state = state * 1103515245u + 12345u;
    damaged[(state >> 8) % damaged.size()] = char(state >> 24);
    if (auto pixels = decoded_pixels(damaged)) {
      for (const auto& row : *pixels) EXPECT_EQ(row.size(), pixels->front().size());
    }
  }
}

}  // namespace
}  // namespace quarn::media
