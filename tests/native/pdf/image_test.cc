#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "pdf/image.hh"
#include "pdf/jpeg_codec.hh"
#include "pdf/raster_painter.hh"
#include "pdf/reduced_picture.hh"
#include "pdf_fixture.hh"
#include "../media/jpeg_fixture.hh"

namespace quarn::pdf {
namespace {

using testing::deflated;
using testing::png_header_chunk;
using testing::sound_chunk;

std::string chunk(std::string_view type, std::string_view data) {
  std::string out;
  for (int s = 24; s >= 0; s -= 8) out.push_back(char(data.size() >> s));
  out += type;
  out += data;
  return out + "CRC!";  // never checked
}

struct PngSpec {
  uint32_t width = 1, height = 1;
  uint8_t depth = 8, colour_type = 2, interlace = 0;
  std::vector<uint16_t> samples;  // channels × pixels, at the given depth
  std::string palette, transparency;
  uint8_t filter = 0;  // the filter byte written before every row
};

PngSpec make(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour_type, uint8_t interlace,
             std::vector<uint16_t> samples, std::string palette = {}, std::string transparency = {},
             uint8_t filter = 0) {
  PngSpec s;
  s.width = width;
  s.height = height;
  s.depth = depth;
  s.colour_type = colour_type;
  s.interlace = interlace;
  s.samples = std::move(samples);
  s.palette = std::move(palette);
  s.transparency = std::move(transparency);
  s.filter = filter;
  return s;
}

uint8_t channels_of(uint8_t colour_type) {
  switch (colour_type) {
    case 0: case 3: return 1;
    case 4: return 2;
    case 2: return 3;
    default: return 4;
  }
}

// Rows of the given pixels packed at the depth, each after a filter byte.
std::string pack_rows(const PngSpec& s, const std::vector<std::pair<uint32_t, uint32_t>>& pixels, uint32_t columns) {
  const uint8_t channels = channels_of(s.colour_type);
  std::string out;
  for (size_t start = 0; start < pixels.size(); start += columns) {
    out.push_back(char(s.filter));
    uint32_t bits = 0, filled = 0;
    for (size_t p = start; p < start + columns; ++p) {
      const auto [x, y] = pixels[p];
      for (uint8_t c = 0; c < channels; ++c) {
        const uint16_t v = s.samples[(size_t(y) * s.width + x) * channels + c];
        if (s.depth == 16) {
          out.push_back(char(v >> 8));
          out.push_back(char(v));
        } else if (s.depth == 8) {
          out.push_back(char(v));
        } else {
          bits = (bits << s.depth) | v;
          filled += s.depth;
          if (filled == 8) {
            out.push_back(char(bits));
            bits = filled = 0;
          }
        }
      }
    }
    if (filled) out.push_back(char(bits << (8 - filled)));
  }
  return out;
}

std::string encode(const PngSpec& s) {
  std::string raw;
  if (s.interlace == 0) {
    std::vector<std::pair<uint32_t, uint32_t>> all;
    for (uint32_t y = 0; y < s.height; ++y)
      for (uint32_t x = 0; x < s.width; ++x) all.emplace_back(x, y);
    raw = pack_rows(s, all, s.width);
  } else {
    const std::array<std::array<uint32_t, 4>, 7> passes{{{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                                                        {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}}};
    for (const auto& [x0, dx, y0, dy] : passes) {
      std::vector<std::pair<uint32_t, uint32_t>> pixels;
      uint32_t columns = 0;
      for (uint32_t y = y0; y < s.height; y += dy) {
        columns = 0;
        for (uint32_t x = x0; x < s.width; x += dx, ++columns) pixels.emplace_back(x, y);
      }
      if (!pixels.empty() && columns) raw += pack_rows(s, pixels, columns);
    }
  }
  std::string ihdr;
  for (uint32_t v : {s.width, s.height})
    for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(char(v >> shift));
  ihdr += {char(s.depth), char(s.colour_type), 0, 0, char(s.interlace)};
  std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr);
  if (!s.palette.empty()) png += chunk("PLTE", s.palette);
  if (!s.transparency.empty()) png += chunk("tRNS", s.transparency);
  const std::string z = deflated(raw);
  // Image data split over two chunks, as encoders do.
  png += chunk("IDAT", z.substr(0, z.size() / 2)) + chunk("IDAT", z.substr(z.size() / 2));
  return png + chunk("IEND", "");
}

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(char(v));
  return out;
}

// A bottom-up 24-bit BMP of one row of RGB pixels repeated `height` times;
// no pixels at all when `pixels` is empty (a header and nothing more).
std::string bmp_24(uint32_t width, uint32_t height, std::vector<std::array<uint8_t, 3>> pixels) {
  auto le32 = [](std::string& out, uint32_t v) {
    for (int s = 0; s < 32; s += 8) out.push_back(char(v >> s));
  };
  std::string row;
  for (const auto& [r, g, b] : pixels) row += {char(b), char(g), char(r)};
  if (!row.empty()) row.resize((row.size() + 3) / 4 * 4, '\0');
  std::string body;
  for (uint32_t y = 0; y < height && !row.empty(); ++y) body += row;
  std::string out = "BM";
  le32(out, uint32_t(54 + body.size()));
  le32(out, 0);
  le32(out, 54);
  for (uint32_t v : {40u, width, height}) le32(out, v);
  out += bytes({1, 0, 24, 0});
  for (int i = 0; i < 6; ++i) le32(out, 0);
  return out + body;
}

TEST(PngReader, DecodesEveryDepthAndInterlaceToEightBitSamples) {
  struct Case {
    const char* name;
    PngSpec spec;
    std::string samples;
    uint8_t channels;
  };
  std::vector<uint16_t> ramp;
  std::string ramp8;
  for (uint32_t i = 0; i < 9 * 7; ++i) {
    ramp.push_back(uint16_t(i * 4));
    ramp8.push_back(char(i * 4));
  }
  const Case cases[] = {
      {"grey 1 bit", make(3, 1, 1, 0, 0, {1, 0, 1}), bytes({255, 0, 255}), 1},
      {"grey 2 bit", make(3, 1, 2, 0, 0, {0, 1, 3}), bytes({0, 85, 255}), 1},
      {"grey 4 bit", make(2, 2, 4, 0, 0, {15, 0, 5, 10}), bytes({255, 0, 85, 170}), 1},
      {"rgb 16 bit", make(1, 1, 16, 2, 0, {0x1234, 0xABCD, 0xFF00}), bytes({0x12, 0xAB, 0xFF}), 3},
      {"palette 4 bit with short tRNS",
       make(3, 1, 4, 3, 0, {0, 1, 2}, bytes({10, 20, 30, 40, 50, 60}), bytes({128})),
       bytes({10, 20, 30, 128, 40, 50, 60, 255, 0, 0, 0, 255}),
       4},
      {"grey alpha paeth", make(2, 2, 8, 4, 0, {1, 2, 3, 4, 5, 6, 7, 8}, {}, {}, 4), {}, 2},
      {"adam7 grey 9x7", make(9, 7, 8, 0, 1, ramp), ramp8, 1},
  };
  for (const Case& c : cases) {
    std::string png = encode(c.spec);
    auto decoded = decode_png(png);
    ASSERT_TRUE(decoded) << c.name;
    EXPECT_EQ(decoded->channels, c.channels) << c.name;
    EXPECT_EQ(decoded->width, c.spec.width);
    if (!c.samples.empty()) {
      EXPECT_EQ(decoded->samples, c.samples) << c.name;
    }
  }
}

// Pictures the reader admits are painted: each 2 × 2 picture stretched over
// a 40 × 40 point page at 72 dpi, so each sample covers a 20-pixel square.
TEST(PngReader, PaintedPicturesShowEverySample) {
  struct Case {
    const char* name;
    PngSpec spec;
  };
  const Case cases[] = {
      {"grey 4 bit", make(2, 2, 4, 0, 0, {15, 0, 5, 10})},
      {"grey 8 bit adam7", make(2, 2, 8, 0, 1, {255, 0, 85, 170})},
      {"grey 16 bit", make(2, 2, 16, 0, 0, {0xFFFF, 0, 0x5555, 0xAAAA})},
  };
  const uint8_t expected[4] = {255, 0, 85, 170};
  for (const Case& c : cases) {
    const std::string png = encode(c.spec);
    scene::RenderedPage page;
    page.width = 40;
    page.height = 40;
    page.items.push_back(scene::ImageItem{pml::SharedBytes(png), "png", 0, 0, 40, 40, 0, {}, {}});
    auto pixmap = render_page_pixmap(page, {}, 72, false);
    ASSERT_TRUE(pixmap) << c.name;
    const uint32_t centres[4][2] = {{5, 5}, {35, 5}, {5, 35}, {35, 35}};
    for (int i = 0; i < 4; ++i) {
      const uint8_t* px = pixmap->rgba.data() + (size_t(centres[i][1]) * 40 + centres[i][0]) * 4;
      EXPECT_EQ(px[0], expected[i]) << c.name << " sample " << i;
      EXPECT_EQ(px[3], 255) << c.name;
    }
  }
}

TEST(PngReader, RowFiltersAreReversed) {
  // Up and Sub filtered rows of a known image: the encoder writes the
  // filter byte with raw values, so the decoded rows are the running sums.
  PngSpec sub = make(3, 1, 8, 0, 0, {10, 5, 7}, {}, {}, 1);
  EXPECT_EQ(decode_png(encode(sub))->samples, bytes({10, 15, 22}));
  PngSpec up = make(1, 3, 8, 0, 0, {10, 5, 7}, {}, {}, 2);
  EXPECT_EQ(decode_png(encode(up))->samples, bytes({10, 15, 22}));
  PngSpec avg = make(2, 1, 8, 0, 0, {10, 4}, {}, {}, 3);
  EXPECT_EQ(decode_png(encode(avg))->samples, bytes({10, 9}));
  PngSpec paeth = make(2, 2, 8, 0, 0, {10, 4, 1, 2}, {}, {}, 4);
  EXPECT_EQ(decode_png(encode(paeth))->samples, bytes({10, 14, 11, 16}));
  PngSpec unknown = make(2, 1, 8, 0, 0, {10, 4}, {}, {}, 7);
  EXPECT_EQ(decode_png(encode(unknown))->samples, bytes({10, 4}));
}

TEST(PngReader, RefusesWhatItCannotReadInFull) {
  const std::string good = encode(make(2, 2, 8, 2, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  // Image data that inflates to fewer bytes than the rows need.
  PngSpec short_rows = make(2, 2, 8, 2, 0, {1, 2, 3, 4, 5, 6});
  short_rows.height = 1;
  std::string lying = encode(short_rows);
  lying[16 + 7] = 2;  // the header now claims two rows
  PngSpec palette_without_plte = make(1, 1, 8, 3, 0, {0});
  PngSpec huge = make(1, 1, 8, 0, 0, {0});
  std::string huge_png = encode(huge);
  for (int i = 0; i < 4; ++i) {
    huge_png[16 + i] = char(0x40);
    huge_png[20 + i] = char(0x40);
  }
  struct Case {
    const char* name;
    std::string png;
  };
  const Case cases[] = {
      {"no signature", good.substr(8)},
      {"header only", good.substr(0, 33)},
      {"rows missing", lying},
      {"palette picture without palette", encode(palette_without_plte)},
      {"dimensions beyond the pixel bound", huge_png},
  };
  for (const Case& c : cases) EXPECT_FALSE(decode_png(c.png)) << c.name;
  EXPECT_TRUE(decode_png(good));
  // Chunks after IEND are not read.
  EXPECT_TRUE(decode_png(good + chunk("IDAT", "garbage")));
}

// Every prefix of a picture, and copies with one byte changed, are read
// without fault: either decoded in full or refused.
TEST(PngReader, DamagedPicturesAreDecodedOrRefused) {
  std::vector<uint16_t> samples;
  for (int i = 0; i < 5 * 4 * 2; ++i) samples.push_back(uint16_t(i * 6));
  const std::string png = encode(make(5, 4, 8, 4, 1, samples));
  for (size_t n = 0; n < png.size(); ++n) {
    auto decoded = decode_png(png.substr(0, n));
    if (decoded) {
      EXPECT_EQ(decoded->samples.size(), size_t(5 * 4 * 2));
    }
  }
  uint32_t state = 12345;
  for (int round = 0; round < 2000; ++round) {
    std::string damaged = png;
    state = state * 1103515245u + 12345u;
    damaged[(state >> 8) % damaged.size()] = char(state >> 24);
    auto decoded = decode_png(damaged);
    if (decoded) {
      EXPECT_EQ(decoded->samples.size(), size_t(decoded->width) * decoded->height * decoded->channels);
    }
  }
}

TEST(PrepareImage, RoutesAndMasks) {
  const std::string rgba_opaque = encode(make(1, 1, 8, 6, 0, {1, 2, 3, 255}));
  const std::string rgba_clear = encode(make(1, 1, 8, 6, 0, {1, 2, 3, 0}));
  const std::string grey_alpha_opaque = encode(make(1, 1, 8, 4, 0, {9, 255}));
  const std::string jpeg_header = bytes({0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 2, 0, 3, 1, 1, 0x11, 0, 0xFF, 0xD9});
  // The same with a start of scan and coded data: what the PDF passes on.
  const std::string jpeg_scanned = bytes({0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 2, 0, 3, 1, 1, 0x11, 0,
                                          0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 0x3F, 0, 0x12, 0x34, 0xFF, 0xD9});
  const std::string cmyk_header = bytes({0xFF, 0xD8, 0xFF, 0xC0, 0, 20, 8, 0, 2, 0, 3, 4, 1, 0x11, 0, 2, 0x11, 0,
                                         3, 0x11, 0, 4, 0x11, 0, 0xFF, 0xD9});
  struct Case {
    const char* name;
    std::string bytes;
    bool prepared;
    bool jpeg;
    bool mask;
    const char* space;
  };
  const Case cases[] = {
      {"opaque RGBA has no mask", rgba_opaque, true, false, false, "DeviceRGB"},
      {"translucent RGBA keeps it", rgba_clear, true, false, true, "DeviceRGB"},
      {"grey and alpha always keeps it", grey_alpha_opaque, true, false, true, "DeviceGray"},
      {"grey JPEG", jpeg_scanned, true, true, false, "DeviceGray"},
      {"JPEG holding only its header is left out", jpeg_header, false, true, false, ""},
      {"CMYK JPEG is left out", cmyk_header, false, true, false, ""},
      {"GIF that does not decode is left out", "GIF89a....", false, false, false, ""},
      {"BMP", bmp_24(2, 1, {{10, 20, 30}, {40, 50, 60}}), true, false, false, "DeviceRGB"},
  };
  for (const Case& c : cases) {
    auto image = prepare_pdf_image(c.bytes);
    ASSERT_EQ(image.has_value(), c.prepared) << c.name;
    if (!image) continue;
    EXPECT_EQ(image->is_jpeg, c.jpeg) << c.name;
    EXPECT_EQ(image->soft_mask.has_value(), c.mask) << c.name;
    EXPECT_EQ(image->color_space, c.space) << c.name;
    if (c.jpeg) {
      EXPECT_EQ(image->data, c.bytes);
    }
  }
  EXPECT_EQ(*prepare_pdf_image(grey_alpha_opaque)->soft_mask, "\xFF");
  EXPECT_EQ(prepare_pdf_image(bmp_24(2, 1, {{10, 20, 30}, {40, 50, 60}}))->data,
            bytes({10, 20, 30, 40, 50, 60}));
}

// Why a picture is not drawn, and that exactly these are the pictures the
// PDF preparation and the raster decode both leave out, in the same words.
TEST(PictureRefusal, NamesWhatNeitherBackEndDraws) {
  const std::string signature("\x89PNG\r\n\x1a\n", 8);
  const std::string sound_png =
      signature + png_header_chunk(2, 1) + sound_chunk("IDAT", deflated(std::string(6, '\0'))) + sound_chunk("IEND", "");
  const std::string grey = encode(make(2, 2, 8, 0, 0, {1, 2, 3, 4}));  // unchecked checksums
  const uint8_t rgb[12] = {200, 0, 0, 0, 200, 0, 0, 0, 200, 9, 9, 9};
  const std::string jpeg = *encode_jpeg(rgb, 2, 2, 90);
  const size_t scan = jpeg.find("\xFF\xDA");
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<std::string> refusal;
  } cases[] = {
      {"PNG with sound chunks", sound_png, std::nullopt},
      {"PNG with bytes after IEND", sound_png + std::string(9, '\0'), std::nullopt},
      {"PNG whose checksums are not checked", grey, std::nullopt},
      {"PNG past the pixel budget", signature + png_header_chunk(8200, 8200) + sound_chunk("IEND", ""),
       "its 8200 x 8200 pixels exceed the 67108864-pixel budget"},
      {"PNG without image data", signature + png_header_chunk(2, 1) + sound_chunk("IEND", ""),
       "it holds no PNG image data"},
      {"PNG cut short", grey.substr(0, grey.size() - 20), "its PNG image data is damaged or cut short"},
      {"PNG header cut short", signature + bytes({0, 0}), "its PNG header does not read"},
      {"JPEG", jpeg, std::nullopt},
      {"JPEG holding only its header", jpeg.substr(0, scan) + "\xFF\xD9", "it holds no JPEG image data"},
      {"GIF holding only its header", "GIF89a" + bytes({1, 0, 1, 0, 0, 0, 0, ';'}), "its GIF image data does not decode"},
      {"BMP", bmp_24(2, 1, {{1, 2, 3}, {4, 5, 6}}), std::nullopt},
      {"BMP cut short", bmp_24(2, 1, {{1, 2, 3}, {4, 5, 6}}).substr(0, 57), "its BMP image data does not decode"},
      {"BMP past the pixel budget", bmp_24(9000, 9000, {}), "its 9000 x 9000 pixels exceed the 67108864-pixel budget"},
      {"WMF", bytes({0xD7, 0xCD, 0xC6, 0x9A, 0, 0}), "WMF pictures are not drawn"},
      {"no picture at all", "hello, world", "its bytes are in no picture format"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(picture_refusal(c.bytes), c.refusal) << c.what;
    auto prepared = prepare_pdf_image(c.bytes);
    auto decoded = decode_picture(c.bytes);
    ASSERT_EQ(prepared.has_value(), !c.refusal) << c.what;
    ASSERT_EQ(decoded.has_value(), !c.refusal) << c.what;
    if (c.refusal) {
      EXPECT_EQ(prepared.error(), *c.refusal) << c.what;
      EXPECT_EQ(decoded.error(), *c.refusal) << c.what;
    }
  }
}

// Lightness runs from the dark colour to the light one; the samples become
// colour, alpha kept, and a PDF picture under a duotone is these samples.
TEST(Duotone, RecoloursEachSampleByItsLightness) {
  const dml::DuotonePaint blue_to_yellow{{0, 0, 1, 1}, {1, 1, 0, 1}};
  struct Case {
    const char* name;
    std::string samples;
    uint8_t channels;
    std::string expected;
    uint8_t expected_channels;
  };
  const Case cases[] = {
      {"grey black and white", bytes({0, 255}), 1, bytes({0, 0, 255, 255, 255, 0}), 3},
      {"grey half way", bytes({128}), 1, bytes({128, 128, 127}), 3},
      {"grey and alpha keeps alpha", bytes({255, 40}), 2, bytes({255, 255, 0, 40}), 4},
      // Pure green weighs 587 thousandths: 150 of 255.
      {"RGB by the weighted channels", bytes({0, 255, 0}), 3, bytes({150, 150, 105}), 3},
      {"RGBA keeps alpha", bytes({255, 255, 255, 7}), 4, bytes({255, 255, 0, 7}), 4},
  };
  for (const Case& c : cases) {
    DecodedPng picture{c.samples, uint32_t(c.samples.size() / c.channels), 1, c.channels};
    apply_duotone(picture, blue_to_yellow);
    EXPECT_EQ(picture.channels, c.expected_channels) << c.name;
    EXPECT_EQ(picture.samples, c.expected) << c.name;
  }
  const std::string grey = encode(make(2, 1, 8, 0, 0, {0, 255}));
  auto plain = prepare_pdf_image(grey);
  auto recoloured = prepare_pdf_image(grey, blue_to_yellow);
  ASSERT_TRUE(plain && recoloured);
  EXPECT_EQ(plain->color_space, "DeviceGray");
  EXPECT_EQ(recoloured->color_space, "DeviceRGB");
  EXPECT_EQ(recoloured->data, bytes({0, 0, 255, 255, 255, 0}));
  EXPECT_FALSE(recoloured->soft_mask);
}

// Each pixel of a reduced picture is the mean of its block: a smaller
// block at the right and bottom edges, colour weighted by alpha, and a row
// never given transparent.
TEST(ReducedPicture, EachPixelIsTheMeanOfItsBlock) {
  struct Case {
    const char* what;
    uint32_t width, height;
    uint8_t channels;
    uint32_t halvings;
    std::vector<std::string> rows;  // given in order; an empty one is not given
    std::string expected;
    uint32_t expected_width, expected_height;
  } cases[] = {
      {"grey halved", 4, 2, 1, 1, {bytes({0, 10, 20, 30}), bytes({40, 50, 60, 70})}, bytes({25, 45}), 2, 1},
      {"odd sides keep their last row and column", 3, 3, 1, 1,
       {bytes({0, 2, 9}), bytes({4, 6, 7}), bytes({10, 20, 30})}, bytes({3, 8, 15, 30}), 2, 2},
      {"a transparent pixel lends no colour", 2, 1, 4, 1, {bytes({200, 0, 0, 255, 0, 0, 200, 0})},
       bytes({200, 0, 0, 128}), 1, 1},
      {"a row never given is transparent", 1, 2, 2, 1, {bytes({255, 255}), ""}, bytes({255, 128}), 1, 1},
      {"four halvings of a picture of two", 2, 1, 3, 4, {bytes({10, 20, 30, 50, 60, 70})}, bytes({30, 40, 50}), 1, 1},
      {"nine halvings, past what 32-bit sums hold", 3, 1, 2, 9, {bytes({100, 255, 50, 0, 0, 0})}, bytes({100, 85}),
       1, 1},
      {"none", 2, 1, 3, 0, {bytes({1, 2, 3, 4, 5, 6})}, bytes({1, 2, 3, 4, 5, 6}), 2, 1},
  };
  for (const Case& c : cases) {
    ReducedPicture reduced(c.width, c.height, c.channels, c.halvings);
    for (uint32_t y = 0; y < c.rows.size(); ++y) {
      if (!c.rows[y].empty()) reduced.add_row(y, reinterpret_cast<const uint8_t*>(c.rows[y].data()));
    }
    const DecodedPng out = std::move(reduced).finish();
    EXPECT_EQ(out.samples, c.expected) << c.what;
    EXPECT_EQ(out.width, c.expected_width) << c.what;
    EXPECT_EQ(out.height, c.expected_height) << c.what;
    EXPECT_EQ(out.channels, c.channels) << c.what;
  }
}

// Bytes that vary without a pattern a reduction could hide behind.
std::vector<uint8_t> noise(size_t count, uint32_t seed) {
  std::vector<uint8_t> out(count);
  for (uint8_t& v : out) {
    seed = seed * 1664525u + 1013904223u;
    v = uint8_t(seed >> 24);
  }
  return out;
}

// One picture's sums give every coarser size: each size of one finish is
// what a picture made at that size alone gives, for every kind of sample,
// rows never given, odd sides and the sums past 32 bits alike.
TEST(ReducedPicture, EachSizeOfOneFinishIsThatSizeMadeAlone) {
  struct Case {
    const char* what;
    uint8_t channels;
    std::vector<uint32_t> levels;
  } cases[] = {
      {"grey, from the whole picture", 1, {0, 1, 3}},
      {"grey and alpha", 2, {1, 2, 5}},
      {"RGB, past what 32-bit sums hold", 3, {2, 8, 9, 10}},
      {"RGBA", 4, {0, 2, 4, 6}},
      {"RGBA, one size", 4, {3}},
  };
  const uint32_t width = 37, height = 23;
  for (const Case& c : cases) {
    const std::vector<uint8_t> samples = noise(size_t(width) * height * c.channels, c.channels);
    // Every seventh row is never given: it counts as transparent, or black.
    auto feed = [&](ReducedPicture& picture) {
      for (uint32_t y = 0; y < height; ++y) {
        if (y % 7 != 3) picture.add_row(y, samples.data() + size_t(y) * width * c.channels);
      }
    };
    ReducedPicture all(width, height, c.channels, c.levels.front());
    feed(all);
    const std::vector<DecodedPng> sizes = std::move(all).finish(c.levels);
    ASSERT_EQ(sizes.size(), c.levels.size()) << c.what;
    for (size_t i = 0; i < c.levels.size(); ++i) {
      ReducedPicture alone(width, height, c.channels, c.levels[i]);
      feed(alone);
      const DecodedPng expected = std::move(alone).finish();
      EXPECT_EQ(sizes[i].width, expected.width) << c.what << " at " << c.levels[i];
      EXPECT_EQ(sizes[i].height, expected.height) << c.what << " at " << c.levels[i];
      EXPECT_EQ(sizes[i].channels, c.channels) << c.what << " at " << c.levels[i];
      EXPECT_TRUE(sizes[i].samples == expected.samples) << c.what << " at " << c.levels[i];
    }
  }
}

// A baseline 16 x 16 JPEG whose frame header then claims `width` x
// `height`: the decoder reads its few blocks and fills the rest.
std::string baseline_jpeg_claiming(uint16_t width, uint16_t height) {
  std::string out = media::grey_jpeg(16, 16);
  const size_t frame = out.find("\xFF\xC0");
  out[frame + 5] = char(height >> 8), out[frame + 6] = char(height);
  out[frame + 7] = char(width >> 8), out[frame + 8] = char(width);
  return out;
}

// A picture wanted at several sizes comes out at each as a decode at that
// size alone gives it, from one decode. A JPEG's decoder scales by up to an
// eighth through a transform of its own, which no mean of a larger decode
// gives, so a JPEG is decoded once per scale its sizes need: each of up to
// three halvings, and all past three from the eighth. One whose pixels pass
// the bound at its own size is scaled further at that decode, as a decode
// for any size it covers alone is, and those sizes share it.
TEST(PictureDecode, EachOfSeveralSizesIsThatSizeDecodedAlone) {
  const uint32_t width = 61, height = 45;
  const std::vector<uint8_t> rgb = noise(size_t(width) * height * 3, 7);
  std::vector<uint16_t> rgba_samples;
  for (uint8_t v : noise(size_t(width) * height * 4, 9)) rgba_samples.push_back(v);
  const std::string rgba_png = encode(make(width, height, 8, 6, 0, rgba_samples));
  std::vector<std::array<uint8_t, 3>> row;
  for (uint32_t x = 0; x < width; ++x) row.push_back({rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]});
  const std::string bmp = bmp_24(width, height, row);
  // Noise, whose box means are far from the decoder's own scaling.
  const std::string jpeg = *encode_jpeg(rgb.data(), width, height, 90);
  // 16384 x 4097 pixels pass the bound by one row of 4096: decoded at a
  // half even for its own size.
  const std::string bound = baseline_jpeg_claiming(16384, 4097);
  struct Case {
    const char* what;
    const std::string& bytes;
    std::vector<uint32_t> levels;
    uint64_t decodes;
  } cases[] = {
      {"PNG", rgba_png, {0, 1, 2, 4}, 1},
      {"PNG taken down first", rgba_png, {1, 3, 6}, 1},
      {"BMP", bmp, {0, 2, 3}, 1},
      {"JPEG scaled by an eighth, then taken down", jpeg, {3, 4, 5}, 1},
      {"JPEG at each of its scales", jpeg, {0, 1, 2, 3}, 4},
      {"JPEG at a half and an eighth, taken down from each", jpeg, {1, 2, 4, 6}, 3},
      {"JPEG past the pixel bound at its own size", bound, {0, 1, 4}, 2},
  };
  for (const Case& c : cases) {
    const uint64_t before = pictures_decoded();
    auto sizes = decode_picture(c.bytes, c.levels);
    EXPECT_EQ(pictures_decoded() - before, c.decodes) << c.what;
    ASSERT_TRUE(sizes) << c.what << ": " << sizes.error();
    ASSERT_EQ(sizes->size(), c.levels.size()) << c.what;
    for (size_t i = 0; i < c.levels.size(); ++i) {
      auto alone = decode_picture(c.bytes, c.levels[i]);
      ASSERT_TRUE(alone) << c.what;
      const DecodedPng& size = (*sizes)[i];
      EXPECT_EQ(size.width, alone->width) << c.what << " at " << c.levels[i];
      EXPECT_EQ(size.height, alone->height) << c.what << " at " << c.levels[i];
      EXPECT_EQ(size.channels, alone->channels) << c.what << " at " << c.levels[i];
      EXPECT_TRUE(size.samples == alone->samples) << c.what << " at " << c.levels[i];
    }
  }
}

// A 16 x 16 progressive JPEG whose frame header then claims `width` x
// `height`: its scans hold next to nothing, while a decoder buffers every
// coefficient of the frame it claims.
std::string progressive_jpeg_claiming(uint16_t width, uint16_t height) {
  std::string out = media::grey_jpeg(16, 16, true);
  const size_t frame = out.find("\xFF\xC2");
  out[frame + 5] = char(height >> 8), out[frame + 6] = char(height);
  out[frame + 7] = char(width >> 8), out[frame + 8] = char(width);
  return out;
}

// A decode taken down by halvings keeps each side rounded up, whichever
// reader decodes it; a JPEG past an eighth is taken down further as its
// rows come.
TEST(PictureDecode, HalvingsTakeEachSideDownRoundedUp) {
  const uint8_t rgb[40 * 20 * 3] = {};
  const std::string jpeg = *encode_jpeg(rgb, 40, 20, 90);
  const std::string png = encode(make(5, 3, 8, 0, 0, std::vector<uint16_t>(15, 9)));
  const std::string bmp = bmp_24(5, 3, std::vector<std::array<uint8_t, 3>>(5, {1, 2, 3}));
  struct Case {
    const char* what;
    const std::string& bytes;
    uint32_t halvings, width, height;
  } cases[] = {
      {"PNG", png, 1, 3, 2},           {"PNG to one pixel", png, 3, 1, 1}, {"BMP", bmp, 1, 3, 2},
      {"JPEG by its decoder", jpeg, 2, 10, 5}, {"JPEG past an eighth", jpeg, 4, 3, 2},
  };
  for (const Case& c : cases) {
    auto decoded = decode_picture(c.bytes, c.halvings);
    ASSERT_TRUE(decoded) << c.what << ": " << decoded.error();
    EXPECT_EQ(decoded->width, c.width) << c.what;
    EXPECT_EQ(decoded->height, c.height) << c.what;
    EXPECT_EQ(decoded->samples.size(), size_t(c.width) * c.height * decoded->channels) << c.what;
  }
}

// What a picture's bytes do not foretell, its decode finds and names: image
// data behind sound chunks that does not inflate, and a progressive JPEG
// whose claimed size would take libjpeg past its memory. A JPEG passed
// through to the PDF is not decoded, and is written as it is.
TEST(PictureDecode, NamesWhatTheBytesDoNotForetell) {
  const std::string corrupt = testing::sound_png(2, 2, "x\x9c not deflated data");
  const std::string claims = progressive_jpeg_claiming(30000, 30000);
  const std::string modest = progressive_jpeg_claiming(2000, 2000);
  const dml::DuotonePaint duotone{{0, 0, 0, 1}, {1, 1, 1, 1}};
  const std::string memory = "decoding its JPEG data needs more than the 268435456 bytes of memory it may take";
  EXPECT_EQ(picture_refusal(corrupt), std::nullopt);
  EXPECT_EQ(decode_picture(corrupt).error(), "its PNG image data is damaged or cut short");
  EXPECT_EQ(prepare_pdf_image(corrupt).error(), "its PNG image data is damaged or cut short");
  EXPECT_EQ(picture_refusal(claims), std::nullopt);
  EXPECT_EQ(decode_picture(claims).error(), memory);
  EXPECT_EQ(decode_picture(claims, 3).error(), memory);  // the scale does not shrink the coefficients
  EXPECT_EQ(prepare_pdf_image(claims, duotone).error(), memory);
  EXPECT_TRUE(prepare_pdf_image(claims)->is_jpeg);
  auto decoded = decode_picture(modest, 3);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->width, 250u);
}

}  // namespace
}  // namespace quarn::pdf
