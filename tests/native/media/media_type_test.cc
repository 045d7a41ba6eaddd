#include "media/media_type.hh"

#include <gtest/gtest.h>

#include <string>

namespace quarn::media {
namespace {

using namespace std::string_literals;

std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += char(v);
  return s;
}
void media_type_put_be32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (24 - 8 * i));
}
void media_type_put_le32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
}
void media_type_put_le16(std::string& s, size_t at, uint16_t v) {
  s[at] = char(v);
  s[at + 1] = char(v >> 8);
}

const std::string kPngSignature = "\x89PNG\r\n\x1A\n";

std::string media_type_png(uint32_t w, uint32_t h, int depth, int type, std::string chunks = {}) {
  std::string s = kPngSignature + bytes({0, 0, 0, 13}) + "IHDR" + std::string(13, '\0') +
                  std::string(4, '\0');
  media_type_put_be32(s, 16, w);
  media_type_put_be32(s, 20, h);
  s[24] = char(depth);
  s[25] = char(type);
  return s + chunks;
}

std::string png_chunk(std::string type, std::string data) {
  std::string s(4, '\0');
  media_type_put_be32(s, 0, uint32_t(data.size()));
  return s + type + data + std::string(4, '\0');
}

std::string media_type_jpeg(std::string segments) {
  std::string sof = bytes({0xFF, 0xC0, 0, 17, 8, 0, 20, 0, 30, 3}) + std::string(9, '\1');
  return bytes({0xFF, 0xD8}) + segments + sof + bytes({0xFF, 0xD9});
}

std::string jfif(int units, int density) {
  return bytes({0xFF, 0xE0, 0, 16}) + std::string("JFIF\0", 5) +
         bytes({1, 2, units, 0, density, 0, density, 0, 0});
}

TEST(MediaType, Sniffing) {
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
  EXPECT_EQ(image_format_from_extension(""), std::nullopt);
  EXPECT_EQ(image_format_from_extension(".png"), std::nullopt);
  EXPECT_EQ(image_content_type(ImageFormat::kSvg), "image/svg+xml");
  EXPECT_EQ(image_canonical_extension(ImageFormat::kJpeg), "jpeg");
}

TEST(MediaType, PngHeaders) {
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

  std::string phys(9, '\0');
  media_type_put_be32(phys, 0, 3780);
  media_type_put_be32(phys, 4, 3780);
  phys[8] = 1;
  auto dpi = image_pixel_size(media_type_png(2, 2, 8, 2, png_chunk("pHYs", phys) + png_chunk("IDAT", "x")));
  ASSERT_TRUE(dpi);
  EXPECT_NEAR(*dpi->dpi_x, 96.012, 1e-9);
  phys[8] = 2;
  EXPECT_FALSE(image_pixel_size(media_type_png(2, 2, 8, 2, png_chunk("pHYs", phys))));
  // A chunk promising more than the data holds.
  std::string cut = media_type_png(2, 2, 8, 2, png_chunk("tEXt", "abc"));
  EXPECT_FALSE(image_pixel_size(cut.substr(0, cut.size() - 2)));
}

TEST(MediaType, JpegHeaders) {
  auto plain = image_pixel_size(media_type_jpeg(""));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->width, 30u);
  EXPECT_EQ(plain->height, 20u);
  EXPECT_EQ(plain->components, 3);
  EXPECT_EQ(plain->bits_per_component, 8);
  auto cm = image_pixel_size(media_type_jpeg(jfif(2, 118)));
  ASSERT_TRUE(cm);
  EXPECT_NEAR(*cm->dpi_x, 299.72, 1e-9);
  EXPECT_NEAR(*cm->dpi_y, 299.72, 1e-9);
  EXPECT_FALSE(image_pixel_size(media_type_jpeg(jfif(3, 118))));
  EXPECT_FALSE(image_pixel_size(bytes({0xFF, 0xD8, 0x00})));
}

TEST(MediaType, BmpAndGifHeaders) {
  std::string bmp(14 + 40, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  media_type_put_le32(bmp, 14, 40);
  media_type_put_le32(bmp, 18, 7);
  media_type_put_le32(bmp, 22, uint32_t(-5));
  media_type_put_le16(bmp, 26, 1);
  media_type_put_le16(bmp, 28, 24);
  media_type_put_le32(bmp, 38, 2835);
  auto info = image_pixel_size(bmp);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->height, 5u);
  EXPECT_NEAR(*info->dpi_x, 72.009, 1e-9);
  EXPECT_FALSE(info->dpi_y);
  media_type_put_le32(bmp, 22, 0x80000000u);
  EXPECT_FALSE(image_pixel_size(bmp));

  std::string gif = "GIF89a" + bytes({10, 0, 4, 0, 0x70, 0, 0});
  auto g = image_pixel_size(gif);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 10u);
  EXPECT_EQ(g->bits_per_component, 8);
}

TEST(MediaType, WebpHeaders) {
  std::string lossless = "RIFF" + std::string(4, '\0') + "WEBPVP8L" + std::string(4, '\0') +
                         bytes({0x2F}) + std::string(4, '\0') + std::string(1, '\0');
  media_type_put_le32(lossless, 4, uint32_t(lossless.size() - 8));
  media_type_put_le32(lossless, 16, 5);
  media_type_put_le32(lossless, 21, (99u) | (49u << 14) | (1u << 28));
  auto info = image_pixel_size(lossless);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->width, 100u);
  EXPECT_EQ(info->height, 50u);
  EXPECT_TRUE(info->has_alpha);
  EXPECT_EQ(info->components, 4);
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
  EXPECT_EQ(check_media_signature("\0\0\0\0ftypisom"s, "VIDEO/MP4"), M::kMatch);
  EXPECT_EQ(check_media_signature("\0\0\0\0ftypisom"s, "video/quicktime"), M::kUnknownType);
  EXPECT_EQ(check_media_signature("ID3", "audio/mpeg"), M::kMatch);
  EXPECT_EQ(check_media_signature(bytes({0xFF, 0xE0}), "audio/mp3"), M::kMatch);
  EXPECT_EQ(check_media_signature("RIFF\0\0\0\0WAVX"s, "audio/wav"), M::kMismatch);
  EXPECT_EQ(check_media_signature("ID3", "audio/mpeg-sixteen"), M::kUnknownType);
}

}  // namespace
}  // namespace quarn::media
