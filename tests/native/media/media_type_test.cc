/*
 * Checks how picture and media bytes are recognised and measured from their headers alone. Small
 * builders assemble headers byte by byte, mostly without pixel data, and the tests pass them to
 * sniff_image_type, image_pixel_size and check_media_signature. Some tests then patch or truncate
 * a header that read correctly, so that a refusal can be put down to that one change. The expected
 * resolutions are in dots per inch, whatever unit the header uses.
 */
#include "media/media_type.hh"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace quarn::media {
namespace {

using namespace std::string_literals;

// Takes ints so that values above 127 can be listed without casts, and appends one at a time so
// that zero bytes are kept.
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += char(v);
  return s;
}
// Overwrites four bytes in place, highest first: 3780 becomes 00 00 0E C4. The string must already
// reach at + 4, since nothing here grows it.
void media_type_put_be32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (24 - 8 * i));
}
void media_type_put_le32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
}
// Two bytes, low one first, under the same rule that the string already covers them.
void media_type_put_le16(std::string& s, size_t at, uint16_t v) {
  s[at] = char(v);
  s[at + 1] = char(v >> 8);
}

const std::string kPngSignature = "\x89PNG\r\n\x1A\n";

// The signature takes 8 bytes, and the length and name of IHDR another 8, so the width lands at
// 16, the height at 20, the depth at 24 and the colour type at 25. The CRC stays zero, so these
// tests also rely on the reader not verifying it.
std::string media_type_png(uint32_t w, uint32_t h, int depth, int type, std::string chunks = {}) {
  std::string s = kPngSignature + bytes({0, 0, 0, 13}) + "IHDR" + std::string(13, '\0') +
                  std::string(4, '\0');
  media_type_put_be32(s, 16, w);
  media_type_put_be32(s, 20, h);
  s[24] = char(depth);
  s[25] = char(type);
  return s + chunks;
}

// The length counts the data alone, not the name or the four zero bytes standing in the CRC's
// place.
std::string png_chunk(std::string type, std::string data) {
  std::string s(4, '\0');
  media_type_put_be32(s, 0, uint32_t(data.size()));
  return s + type + data + std::string(4, '\0');
}

// Segments go between the start of image and the frame header, so a reader has to walk past them
// to find the size. The frame header stores the height, 20, before the width, 30; its length of 17
// is 8 bytes up to the component count plus 3 components of 3 bytes.
std::string media_type_jpeg(std::string segments) {
  std::string sof = bytes({0xFF, 0xC0, 0, 17, 8, 0, 20, 0, 30, 3}) + std::string(9, '\1');
  return bytes({0xFF, 0xD8}) + segments + sof + bytes({0xFF, 0xD9});
}

// The length of 16 covers itself, the five-byte name, version, units, two densities and an empty
// thumbnail. The name needs its explicit size to keep the closing NUL. Each density has a zero
// high byte, so it must fit in 255.
std::string jfif(int units, int density) {
  return bytes({0xFF, 0xE0, 0, 16}) + std::string("JFIF\0", 5) +
         bytes({1, 2, units, 0, density, 0, density, 0, 0});
}

TEST(MediaType, Sniffing) {
  // The " EMF" mark fills bytes 40 to 43, so 44 bytes are the least that hold it; the 43-byte
  // prefix among the cases loses its last letter and must not be recognised.
  std::string emf(44, '\0');
  media_type_put_le32(emf, 0, 1);
  emf.replace(40, 4, " EMF");
  const std::pair<std::string, std::optional<ImageFormat>> cases[] = {
      {kPngSignature, ImageFormat::kPng},
      {bytes({0xFF, 0xD8}), ImageFormat::kJpeg},
      {"GIF89a", ImageFormat::kGif},
      {"GIF90a", std::nullopt},
      {"BM", ImageFormat::kBmp},
      {std::string("II*\0", 4), ImageFormat::kTiff},
      {std::string("MM\0*", 4), ImageFormat::kTiff},
      {"RIFF\1\0\0\0WEBP"s, ImageFormat::kWebp},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- c -->"
       "<!DOCTYPE svg [ <!ENTITY a \">\"> <!-- ] > --> ]>\n<svg xmlns=\"x\"/>",
       ImageFormat::kSvg},
      {"<svg/>", ImageFormat::kSvg},
      {"<svgx>", std::nullopt},
      {"<svg", std::nullopt},
      {"<!-- unterminated <svg>", std::nullopt},
      {emf, ImageFormat::kEmf},
      {emf.substr(0, 43), std::nullopt},
      {bytes({0xD7, 0xCD, 0xC6, 0x9A}), ImageFormat::kWmf},
      {bytes({1, 0, 9, 0, 0, 3}), ImageFormat::kWmf},
      {"x", std::nullopt},
  };
  for (const auto& [data, format] : cases) EXPECT_EQ(sniff_image_type(data), format) << data;
}

TEST(MediaType, Extensions) {
  EXPECT_EQ(image_format_from_extension("wmz"), ImageFormat::kWmf);
  EXPECT_EQ(image_format_from_extension("JPG"), ImageFormat::kJpeg);
  EXPECT_EQ(image_format_from_extension("Tif"), ImageFormat::kTiff);
  // An extension is expected without its dot, so both an empty one and ".png" give no format.
  EXPECT_EQ(image_format_from_extension(""), std::nullopt);
  EXPECT_EQ(image_format_from_extension(".png"), std::nullopt);
  EXPECT_EQ(image_content_type(ImageFormat::kSvg), "image/svg+xml");
  EXPECT_EQ(image_canonical_extension(ImageFormat::kJpeg), "jpeg");
}

TEST(MediaType, PngHeaders) {
  // The signature is enough to name the format but holds no size.
  EXPECT_FALSE(image_pixel_size(kPngSignature));
  auto rgba = image_pixel_size(media_type_png(640, 480, 8, 6));
  ASSERT_TRUE(rgba);
  EXPECT_EQ(rgba->width, 640u);
  EXPECT_EQ(rgba->height, 480u);
  EXPECT_TRUE(rgba->has_alpha);
  EXPECT_EQ(rgba->components, 4);
  EXPECT_FALSE(rgba->dpi_x);
  EXPECT_FALSE(image_pixel_size(media_type_png(1, 1, 16, 3)));  // palette at 16 bits
  EXPECT_FALSE(image_pixel_size(media_type_png(0, 1, 8, 2)));

  // Pixels per unit across, then down, then the unit, where 1 is the metre: 3780 x 0.0254 = 96.012
  // dots per inch.
  std::string phys(9, '\0');
  media_type_put_be32(phys, 0, 3780);
  media_type_put_be32(phys, 4, 3780);
  phys[8] = 1;
  auto dpi = image_pixel_size(media_type_png(2, 2, 8, 2, png_chunk("pHYs", phys) + png_chunk("IDAT", "x")));
  ASSERT_TRUE(dpi);
  EXPECT_NEAR(*dpi->dpi_x, 96.012, 1e-9);
  // An undefined unit refuses the whole picture rather than just dropping its resolution.
  phys[8] = 2;
  EXPECT_FALSE(image_pixel_size(media_type_png(2, 2, 8, 2, png_chunk("pHYs", phys))));
  // A chunk promising more than the data holds.
  std::string cut = media_type_png(2, 2, 8, 2, png_chunk("tEXt", "abc"));
  // The cut falls within the CRC: the chunk takes 4 + 4 + 3 + 4 = 15 bytes and 13 remain, so the
  // text is whole and the chunk is still refused.
  EXPECT_FALSE(image_pixel_size(cut.substr(0, cut.size() - 2)));
}

TEST(MediaType, JpegHeaders) {
  auto plain = image_pixel_size(media_type_jpeg(""));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->width, 30u);
  EXPECT_EQ(plain->height, 20u);
  EXPECT_EQ(plain->components, 3);
  EXPECT_EQ(plain->bits_per_component, 8);
  // Unit 2 is dots per centimetre: 118 x 2.54 = 299.72.
  auto cm = image_pixel_size(media_type_jpeg(jfif(2, 118)));
  ASSERT_TRUE(cm);
  EXPECT_NEAR(*cm->dpi_x, 299.72, 1e-9);
  EXPECT_NEAR(*cm->dpi_y, 299.72, 1e-9);
  EXPECT_FALSE(image_pixel_size(media_type_jpeg(jfif(3, 118))));
  // A byte other than 0xFF where a marker should begin is refused.
  EXPECT_FALSE(image_pixel_size(bytes({0xFF, 0xD8, 0x00})));
  // A density of 0 x 0, as common writers leave it, states no resolution;
  // the size still reads. Units past 2 stay refused.
  for (int units : {0, 1, 2}) {
    auto unstated = image_pixel_size(media_type_jpeg(jfif(units, 0)));
    ASSERT_TRUE(unstated) << units;
    EXPECT_EQ(unstated->width, 30u);
    EXPECT_FALSE(unstated->dpi_x) << units;
    EXPECT_FALSE(unstated->dpi_y) << units;
  }
  EXPECT_FALSE(image_pixel_size(media_type_jpeg(jfif(3, 0))));
}

// A little- or big-endian TIFF of one directory: the entries given, as
// (tag, type, count, value), the RATIONAL values after the directory.
std::string media_type_tiff(bool big, std::vector<std::array<uint32_t, 4>> entries,
                            std::vector<std::pair<uint32_t, uint32_t>> rationals = {}) {
  auto put16 = [&](std::string& s, uint32_t v) {
    if (big) s += bytes({int(v >> 8 & 0xFF), int(v & 0xFF)});
    else s += bytes({int(v & 0xFF), int(v >> 8 & 0xFF)});
  };
  auto put32 = [&](std::string& s, uint32_t v) {
    if (big) { put16(s, v >> 16); put16(s, v & 0xFFFF); }
    else { put16(s, v & 0xFFFF); put16(s, v >> 16); }
  };
  std::string s = big ? std::string("MM\0*", 4) : std::string("II*\0", 4);
  // The directory follows the 8-byte header directly.
  put32(s, 8);
  put16(s, uint32_t(entries.size()));
  // Where the rationals begin: header, entry count, 12 bytes an entry and the next-directory
  // offset. Four entries give 8 + 2 + 48 + 4 = 62, so the rationals lie at 62 and 70.
  const uint32_t after = uint32_t(8 + 2 + entries.size() * 12 + 4);
  uint32_t next_rational = 0;
  for (const auto& [tag, type, count, value] : entries) {
    put16(s, tag);
    put16(s, type);
    put32(s, count);
    if (type == 5) {
      // The value given for a RATIONAL entry is ignored; the entry gets the offset of the next
      // pair, so the pairs must be listed in the order of their entries.
      put32(s, after + 8 * next_rational++);
    } else if (type == 3 && count == 1) {
      // A single SHORT sits at the start of the four-byte field. Big-endian, 40 must be 00 28 00
      // 00, while put32 would write 00 00 00 28.
      put16(s, value);
      put16(s, 0);
    } else {
      put32(s, value);
    }
  }
  // A zero offset ends the chain of directories.
  put32(s, 0);
  for (const auto& [numerator, denominator] : rationals) {
    put32(s, numerator);
    put32(s, denominator);
  }
  return s;
}

TEST(MediaType, TiffHeaders) {
  struct Case {
    const char* what;
    std::string data;
    std::optional<std::array<double, 4>> expected;  // width, height, dpi x, dpi y (0: none)
  } cases[] = {
      {"no resolution", media_type_tiff(false, {{256, 3, 1, 40}, {257, 3, 1, 20}}), std::array{40.0, 20.0, 0.0, 0.0}},
      {"big-endian, long sizes, inches",
       media_type_tiff(true, {{256, 4, 1, 640}, {257, 4, 1, 480}, {282, 5, 1, 0}, {283, 5, 1, 0}}, {{300, 1}, {150, 1}}),
       std::array{640.0, 480.0, 300.0, 150.0}},
      {"centimetres",
       media_type_tiff(false, {{256, 3, 1, 4}, {257, 3, 1, 4}, {282, 5, 1, 0}, {283, 5, 1, 0}, {296, 3, 1, 3}},
                       {{100, 1}, {100, 1}}),
       std::array{4.0, 4.0, 254.0, 254.0}},
      {"resolution without a unit gives none",
       media_type_tiff(false, {{256, 3, 1, 4}, {257, 3, 1, 4}, {282, 5, 1, 0}, {283, 5, 1, 0}, {296, 3, 1, 1}},
                       {{72, 1}, {72, 1}}),
       std::array{4.0, 4.0, 0.0, 0.0}},
      {"zero denominator gives none",
       media_type_tiff(false, {{256, 3, 1, 4}, {257, 3, 1, 4}, {282, 5, 1, 0}}, {{72, 0}}),
       std::array{4.0, 4.0, 0.0, 0.0}},
      {"no width", media_type_tiff(false, {{257, 3, 1, 4}}), std::nullopt},
      {"directory past the data", std::string("II*\0\xff\0\0\0", 8), std::nullopt},
  };
  for (const Case& c : cases) {
    auto info = image_pixel_size(c.data);
    // Stops before the optional is read when the two disagree; past this, a missing info is an
    // expected refusal.
    ASSERT_EQ(info.has_value(), c.expected.has_value()) << c.what;
    if (!info) continue;
    EXPECT_EQ(info->format, ImageFormat::kTiff) << c.what;
    EXPECT_EQ(info->width, uint32_t((*c.expected)[0])) << c.what;
    EXPECT_EQ(info->height, uint32_t((*c.expected)[1])) << c.what;
    EXPECT_NEAR(info->dpi_x.value_or(0), (*c.expected)[2], 1e-9) << c.what;
    EXPECT_NEAR(info->dpi_y.value_or(0), (*c.expected)[3], 1e-9) << c.what;
  }
  // A directory that claims more entries than the data holds.
  std::string cut = media_type_tiff(false, {{256, 3, 1, 4}, {257, 3, 1, 4}});
  // Two entries need bytes 10 to 33, and 20 bytes end inside the first one.
  EXPECT_FALSE(image_pixel_size(cut.substr(0, 20)));
}

TEST(MediaType, BmpAndGifHeaders) {
  std::string bmp(14 + 40, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  media_type_put_le32(bmp, 14, 40);
  media_type_put_le32(bmp, 18, 7);
  // A negative height marks rows stored from the top down; the size reported is its magnitude, 5.
  media_type_put_le32(bmp, 22, uint32_t(-5));
  media_type_put_le16(bmp, 26, 1);
  media_type_put_le16(bmp, 28, 24);
  // Only the horizontal density is set: 2835 pixels per metre x 0.0254 = 72.009. The vertical one
  // stays zero and so gives no resolution.
  media_type_put_le32(bmp, 38, 2835);
  auto info = image_pixel_size(bmp);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->height, 5u);
  EXPECT_NEAR(*info->dpi_x, 72.009, 1e-9);
  EXPECT_FALSE(info->dpi_y);
  // Run-length bodies of their own depth read; of another depth they do not.
  for (auto [compression, bits, reads] : {std::tuple{1, 8, true}, {2, 4, true}, {1, 4, false}, {2, 8, false}}) {
    std::string rle = bmp;
    media_type_put_le16(rle, 28, uint32_t(bits));
    // Compression 1 is the 8-bit run-length coding and 2 the 4-bit one, so swapping the depths
    // must fail.
    media_type_put_le32(rle, 30, uint32_t(compression));
    auto read = image_pixel_size(rle);
    ASSERT_EQ(read.has_value(), reads) << compression << " " << bits;
    if (read) {
      EXPECT_EQ(read->bits_per_component, bits);
    }
  }
  // The lowest 32-bit signed value, whose magnitude does not fit the same type.
  media_type_put_le32(bmp, 22, 0x80000000u);
  EXPECT_FALSE(image_pixel_size(bmp));

  // The 13 bytes end with the logical screen descriptor, so no frame is needed to read the size.
  // In 0x70 the colour resolution bits hold 7, which stands for 8 bits.
  std::string gif = "GIF89a" + bytes({10, 0, 4, 0, 0x70, 0, 0});
  auto g = image_pixel_size(gif);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 10u);
  EXPECT_EQ(g->bits_per_component, 8);
}

TEST(MediaType, WebpHeaders) {
  std::string lossless = "RIFF" + std::string(4, '\0') + "WEBPVP8L" + std::string(4, '\0') +
                         bytes({0x2F}) + std::string(4, '\0') + std::string(1, '\0');
  // The RIFF size leaves out its own 8-byte preamble: 26 - 8 = 18.
  media_type_put_le32(lossless, 4, uint32_t(lossless.size() - 8));
  // The chunk's 5 bytes are the 0x2F mark and four of packed fields; being odd, they are followed
  // by a padding byte that the size does not count.
  media_type_put_le32(lossless, 16, 5);
  // Width and height are stored less one in 14 bits each, so 99 and 49 read as 100 and 50; bit 28
  // is the alpha flag.
  media_type_put_le32(lossless, 21, (99u) | (49u << 14) | (1u << 28));
  auto info = image_pixel_size(lossless);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->width, 100u);
  EXPECT_EQ(info->height, 50u);
  EXPECT_TRUE(info->has_alpha);
  EXPECT_EQ(info->components, 4);
  // Dropping just the padding byte makes the RIFF size overrun the data, which refuses the size
  // but not the format.
  std::string cut = lossless.substr(0, lossless.size() - 1);
  EXPECT_FALSE(image_pixel_size(cut));
  EXPECT_EQ(sniff_image_type(cut), ImageFormat::kWebp);
}

TEST(MediaType, MimeValuesAndSignatures) {
  EXPECT_TRUE(is_explicit_mime_value("video/x-ms-wmv"));
  EXPECT_FALSE(is_explicit_mime_value("text/plain; charset=utf-8"));
  EXPECT_FALSE(is_explicit_mime_value("video mp4"));
  EXPECT_FALSE(is_explicit_mime_value("a/b/c"));
  EXPECT_FALSE(is_explicit_mime_value("/mp4"));
  using M = MediaSignatureCheck;
  // The s suffix keeps the leading zero bytes, without which "ftyp" would not sit at offset 4.
  // Types compare without regard to case.
  EXPECT_EQ(check_media_signature("\0\0\0\0ftypisom"s, "VIDEO/MP4"), M::kMatch);
  EXPECT_EQ(check_media_signature("\0\0\0\0ftypisom"s, "video/quicktime"), M::kUnknownType);
  EXPECT_EQ(check_media_signature("ID3", "audio/mpeg"), M::kMatch);
  EXPECT_EQ(check_media_signature(bytes({0xFF, 0xE0}), "audio/mp3"), M::kMatch);
  // RIFF alone does not make a WAV; the form name at offset 8 must match too.
  EXPECT_EQ(check_media_signature("RIFF\0\0\0\0WAVX"s, "audio/wav"), M::kMismatch);
  // A known type followed by more text is not that type, even when the bytes would fit it.
  EXPECT_EQ(check_media_signature("ID3", "audio/mpeg-sixteen"), M::kUnknownType);
}

}  // namespace
}  // namespace quarn::media
