// The bounded picture probe over small images made here: container walks,
// dimension limits compared before decoding, and every refusal message.
#include "media/picture_decode_probe.hh"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "media/raster_decode.hh"
#include "jpeg_fixture.hh"
#include "media_fixture.hh"

namespace quarn::media {
namespace {

void picture_decode_probe_put_be32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
}

std::string picture_decode_probe_png_chunk(std::string_view type, std::string_view data) {
  std::string out;
  picture_decode_probe_put_be32(out, uint32_t(data.size()));
  std::string body = std::string(type) + std::string(data);
  out += body;
  picture_decode_probe_put_be32(out, uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  return out;
}

// A greyscale PNG of zero pixels; `extra` chunks go after the header.
std::string picture_decode_probe_png(uint32_t width, uint32_t height, const std::string& extra = "", bool body = true) {
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  picture_decode_probe_put_be32(header, width);
  picture_decode_probe_put_be32(header, height);
  header += std::string("\x08\x00\x00\x00\x00", 5);
  out += picture_decode_probe_png_chunk("IHDR", header);
  out += extra;
  if (body) {
    std::string raw(size_t(height) * (width + 1), '\0');
    uLongf size = compressBound(uLong(raw.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
              uLong(raw.size()), 9);
    packed.resize(size);
    out += picture_decode_probe_png_chunk("IDAT", packed);
  }
  out += picture_decode_probe_png_chunk("IEND", "");
  return out;
}

// A bottom-up (or top-down) BMP with an information header.
std::string bmp(int32_t width, int32_t height, uint16_t bits, std::vector<uint8_t> pixels,
                uint32_t palette, uint32_t compression = 0, int32_t file_size_delta = 0) {
  const uint32_t row = ((uint32_t(width) * bits + 31) / 32) * 4;
  const uint32_t rows = uint32_t(height < 0 ? -height : height);
  const uint32_t offset = 14 + 40 + 4 * palette;
  const uint32_t size = offset + row * rows;
  std::string out = "BM";
  append_le32(out, uint32_t(int32_t(size) + file_size_delta));
  append_le32(out, 0);
  append_le32(out, offset);
  append_le32(out, 40);
  append_le32(out, uint32_t(width));
  append_le32(out, uint32_t(height));
  append_le16(out, 1);
  append_le16(out, bits);
  append_le32(out, compression);
  append_le32(out, row * rows);
  append_le32(out, 2835);
  append_le32(out, 2835);
  append_le32(out, palette);
  append_le32(out, 0);
  for (uint32_t i = 0; i < palette; ++i) append_le32(out, i * 0x404040);
  pixels.resize(size_t(row) * rows, 0);
  out.append(pixels.begin(), pixels.end());
  return out;
}

// A 1 x 1 GIF of `frames` frames (index 0, white), then the frame `later`
// (descriptor and coded blocks) when given.
std::string gif(int frames, bool trailer = true, std::string_view later = {}) {
  std::string out("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00", 19);
  for (int i = 0; i < frames; ++i) {
    out += std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00", 15);
  }
  out += later;
  if (trailer) out += '\x3b';
  return out;
}

// A frame whose descriptor says 2 x 1 while its codes end after one pixel:
// sound in every header and block, defective only once decompressed.
const std::string kGifShortCodes("\x2c\x00\x00\x00\x00\x02\x00\x01\x00\x00\x02\x02\x44\x01\x00", 15);
// A frame whose one coded block claims five bytes where three remain, the
// trailer among them.
const std::string kGifCutBlock("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x05\x44\x01", 14);
// A frame 16,385 pixels wide, past the side limit.
const std::string kGifWideFrame("\x2c\x00\x00\x00\x00\x01\x40\x01\x00\x00\x02\x02\x44\x01\x00", 15);

// A TIFF of one RGB image per width, each `height` rows of grey 200 (or of
// 0 past the first when `later_black`). With `damage_later`, the second
// image is deflated and its coded strip overwritten, so that only decoding
// its pixels finds the fault.
std::string tiff_pages(const std::vector<uint32_t>& widths, uint32_t height, bool damage_later = false,
                       bool later_black = false) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("probe-" + std::to_string(::getpid()) + "-" + std::to_string(widths.size()) + ".tif");
  TIFF* out = TIFFOpen(path.c_str(), "w");
  for (size_t i = 0; i < widths.size(); ++i) {
    const uint32_t width = widths[i];
    std::vector<unsigned char> row(size_t(width) * 3, i > 0 && later_black ? 0 : 200);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, height);
    if (damage_later && i == 1) TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    for (uint32_t y = 0; y < height; ++y) TIFFWriteScanline(out, row.data(), y, 0);
    TIFFWriteDirectory(out);
  }
  TIFFClose(out);
  uint64_t strip = 0, strip_bytes = 0;
  if (damage_later) {
    TIFF* in = TIFFOpen(path.c_str(), "r");
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    if (TIFFSetDirectory(in, 1) == 1 && TIFFGetField(in, TIFFTAG_STRIPOFFSETS, &offsets) == 1 &&
        TIFFGetField(in, TIFFTAG_STRIPBYTECOUNTS, &counts) == 1) {
      strip = offsets[0];
      strip_bytes = counts[0];
    }
    TIFFClose(in);
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::filesystem::remove(path);
  std::string data = bytes.str();
  if (damage_later) {
    EXPECT_GT(strip_bytes, 2u);
    for (uint64_t k = 0; k < strip_bytes && strip + k < data.size(); ++k) data[size_t(strip + k)] = char(0xFF);
  }
  return data;
}

std::string tiff(uint32_t width, uint32_t height, int images) {
  return tiff_pages(std::vector<uint32_t>(size_t(images), width), height);
}

TEST(PictureDecodeProbe, Verdicts) {
  const std::string ok_png = picture_decode_probe_png(3, 2);
  std::string bad_crc = ok_png;
  bad_crc[ok_png.size() - 20] ^= 0x55;  // inside IDAT
  const std::string ok_jpeg = grey_jpeg(8, 8);
  const std::vector<uint8_t> indices = {0x00, 0x01};  // one row of two 8-bit pixels
  // One run, then the body ends (the file's size says so) with no
  // end-of-bitmap code and a row still to come.
  std::string runs_cut_short = bmp(2, 2, 8, {2, 1}, 2, 1, -6);
  runs_cut_short.resize(runs_cut_short.size() - 6);
  struct Case {
    const char* what;
    std::string data;
    ImageFormat format;
    std::optional<std::string_view> verdict;
  } cases[] = {
      {"png", ok_png, ImageFormat::kPng, std::nullopt},
      {"png 4096 x 4096", picture_decode_probe_png(4096, 4096), ImageFormat::kPng, std::nullopt},
      {"png 16385 wide", picture_decode_probe_png(16385, 1, "", false), ImageFormat::kPng, kPictureDimensions},
      {"png 5000 x 4000", picture_decode_probe_png(5000, 4000, "", false), ImageFormat::kPng, kPictureDimensions},
      {"animated png", picture_decode_probe_png(3, 2, picture_decode_probe_png_chunk("acTL", std::string(8, '\0'))), ImageFormat::kPng, kAnimatedPng},
      // What follows IEND is not the picture's.
      {"bytes after IEND", ok_png + std::string(10, '\0'), ImageFormat::kPng, std::nullopt},
      {"IEND with data", ok_png.substr(0, ok_png.size() - 12) + picture_decode_probe_png_chunk("IEND", "x"),
       ImageFormat::kPng, kBadPicture},
      {"damaged crc", bad_crc, ImageFormat::kPng, kBadPicture},
      {"png cut short", ok_png.substr(0, ok_png.size() - 6), ImageFormat::kPng, kBadPicture},
      {"jpeg", ok_jpeg, ImageFormat::kJpeg, std::nullopt},
      {"jpeg without end of image", ok_jpeg.substr(0, ok_jpeg.size() - 2), ImageFormat::kJpeg, kBadPicture},
      {"jpeg of two bytes", "\xFF\xD8", ImageFormat::kJpeg, kBadPicture},
      {"bmp 8-bit", bmp(2, 1, 8, indices, 2), ImageFormat::kBmp, std::nullopt},
      {"bmp top-down", bmp(2, -1, 8, indices, 2), ImageFormat::kBmp, std::nullopt},
      {"bmp 24-bit", bmp(2, 2, 24, {}, 0), ImageFormat::kBmp, std::nullopt},
      {"bmp index past palette", bmp(2, 1, 8, {0x00, 0x02}, 2), ImageFormat::kBmp, kBadBmp},
      {"bmp file size past input", bmp(2, 1, 8, indices, 2, 0, 1), ImageFormat::kBmp, kBadBmp},
      // Run-length bodies are decoded, checked: every run within its row,
      // every index within the palette, the end-of-bitmap code reached.
      {"bmp run-length", bmp(2, 1, 8, {2, 1, 0, 1}, 2, 1), ImageFormat::kBmp, std::nullopt},
      {"bmp run past its row", bmp(2, 1, 8, {3, 1, 0, 1}, 2, 1), ImageFormat::kBmp, kBadBmp},
      {"bmp run of an index past palette", bmp(2, 1, 8, {2, 2, 0, 1}, 2, 1), ImageFormat::kBmp, kBadBmp},
      {"bmp runs without their end", runs_cut_short, ImageFormat::kBmp, kBadBmp},
      {"bmp 4-bit run-length", bmp(2, 1, 4, {2, 0x10, 0, 1}, 2, 2), ImageFormat::kBmp, std::nullopt},
      {"bmp run-length of 24 bits", bmp(2, 1, 24, {}, 0, 1), ImageFormat::kBmp, kBadBmp},
      {"bmp holding a JPEG", bmp(2, 1, 24, {}, 0, 4), ImageFormat::kBmp, kCompressedBmp},
      {"bmp 2 bits", bmp(2, 1, 2, {}, 0), ImageFormat::kBmp, kBadBmp},
      {"bmp zero width", bmp(0, 1, 24, {}, 0), ImageFormat::kBmp, kBadBmp},
      {"gif", gif(1), ImageFormat::kGif, std::nullopt},
      {"gif of 1024 frames", gif(1024), ImageFormat::kGif, std::nullopt},
      {"gif of 1025 frames", gif(1025), ImageFormat::kGif, kBadPicture},
      {"gif without trailer", gif(1, false), ImageFormat::kGif, kBadPicture},
      {"gif without frames", gif(0), ImageFormat::kGif, kBadPicture},
      // The trailer must be reached, not be last: bytes after it are not the picture's.
      {"gif with bytes after its trailer", gif(1) + std::string(10, '\0'), ImageFormat::kGif, std::nullopt},
      {"gif whose trailer is missing", gif(1, false) + std::string(3, '\0'), ImageFormat::kGif, kBadPicture},
      {"tiff", tiff(4, 3, 1), ImageFormat::kTiff, std::nullopt},
      {"tiff of two images", tiff(4, 3, 2), ImageFormat::kTiff, std::nullopt},
      {"tiff 16385 wide", tiff(16385, 1, 1), ImageFormat::kTiff, kPictureDimensions},
      {"tiff cut short", tiff(4, 3, 1).substr(0, 30), ImageFormat::kTiff, kBadPicture},
      {"webp is never checked", "RIFF\0\0\0\0WEBPVP8 ", ImageFormat::kWebp, kBadPicture},
      {"svg is never checked", "<svg/>", ImageFormat::kSvg, kBadPicture},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(probe_picture(c.data, c.format), c.verdict) << c.what;
  }
}

TEST(PictureDecodeProbe, InputSizeComesFirst) {
  const std::string huge(kMaxProbedPictureBytes + 1, '\0');
  EXPECT_EQ(probe_picture(huge, ImageFormat::kPng), kPictureTooLarge);
  EXPECT_EQ(probe_picture(huge, ImageFormat::kSvg), kPictureTooLarge);
}

TEST(RasterDecode, RowsReachTheSink) {
  uint64_t rows = 0, alpha = 0;
  auto frames = decode_raster(ImageFormat::kJpeg, grey_jpeg(5, 4), RasterLimits{},
                              [&](size_t, const RasterFrame& f, uint32_t, std::span<const uint8_t> rgba) {
                                ++rows;
                                EXPECT_EQ(rgba.size(), size_t(f.width) * 4);
                                alpha += rgba[3];
                              });
  ASSERT_TRUE(frames);
  EXPECT_EQ(frames->size(), 1u);
  EXPECT_EQ(rows, 4u);
  EXPECT_EQ(alpha, 4u * 255);
  // Limits are compared before decoding: a tighter budget refuses the same bytes.
  RasterLimits tight;
  tight.max_pixels = 19;
  auto refused = decode_raster(ImageFormat::kJpeg, grey_jpeg(5, 4), tight);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), RasterDecodeFailure::kDimensions);
}

// Decoding the first frame only: later frames still meet the limits and
// the block structure from their headers, but their pixels are not
// decompressed, so a defect there no longer refuses the picture.
TEST(RasterDecode, FirstFrameLeavesLaterPixelsUndecoded) {
  using F = RasterDecodeFailure;
  struct Case {
    const char* what;
    std::string data;
    ImageFormat format;
    std::optional<F> every;  // the refusal decoding every frame, if any
    std::optional<F> first;  // the refusal decoding the first only
    size_t frames = 0;       // frames listed when the first only is decoded
  } cases[] = {
      {"gif of two frames", gif(2), ImageFormat::kGif, std::nullopt, std::nullopt, 2},
      {"gif, later codes short", gif(1, true, kGifShortCodes), ImageFormat::kGif, F::kBody, std::nullopt, 2},
      {"gif, later frame too wide", gif(1, true, kGifWideFrame), ImageFormat::kGif, F::kDimensions,
       F::kDimensions},
      {"gif of 1025 frames", gif(1025), ImageFormat::kGif, F::kBody, F::kBody},
      {"gif, later block cut", gif(1, true, kGifCutBlock), ImageFormat::kGif, F::kBody, F::kBody},
      {"tiff of two images", tiff_pages({4, 5}, 3), ImageFormat::kTiff, std::nullopt, std::nullopt, 2},
      {"tiff, later strip damaged", tiff_pages({4, 5}, 3, true), ImageFormat::kTiff, F::kBody, std::nullopt, 2},
      {"tiff, later image too wide", tiff_pages({4, 16385}, 1), ImageFormat::kTiff, F::kDimensions,
       F::kDimensions},
  };
  for (const Case& c : cases) {
    auto every = decode_raster(c.format, c.data, RasterLimits{});
    EXPECT_EQ(every ? std::nullopt : std::optional<F>(every.error()), c.every) << c.what;
    std::vector<size_t> row_frames;
    std::vector<RasterFrame> sizes;
    auto first = decode_raster(
        c.format, c.data, RasterLimits{},
        [&](size_t frame, const RasterFrame& size, uint32_t, std::span<const uint8_t>) {
          row_frames.push_back(frame);
          sizes.push_back(size);
        },
        RasterPixels::kFirstFrame);
    EXPECT_EQ(first ? std::nullopt : std::optional<F>(first.error()), c.first) << c.what;
    if (!first) continue;
    EXPECT_EQ(first->size(), c.frames) << c.what;
    // Rows of the first frame alone, each of them once.
    ASSERT_FALSE(row_frames.empty()) << c.what;
    EXPECT_EQ(row_frames.size(), size_t(first->front().height)) << c.what;
    for (size_t k = 0; k < row_frames.size(); ++k) {
      EXPECT_EQ(row_frames[k], 0u) << c.what;
      EXPECT_EQ(sizes[k].width, first->front().width) << c.what;
    }
    // The frames listed are those every frame's decode lists.
    if (every) {
      ASSERT_EQ(every->size(), first->size()) << c.what;
      for (size_t k = 0; k < every->size(); ++k) {
        EXPECT_EQ((*every)[k].width, (*first)[k].width) << c.what << " frame " << k;
        EXPECT_EQ((*every)[k].height, (*first)[k].height) << c.what << " frame " << k;
      }
    }
  }
  // The probe still decodes every frame: what its decode refused it refuses.
  EXPECT_EQ(probe_picture(gif(1, true, kGifShortCodes), ImageFormat::kGif), kBadPicture);
  EXPECT_EQ(probe_picture(tiff_pages({4, 5}, 3, true), ImageFormat::kTiff), kBadPicture);
}

TEST(MediaMimeType, Classification) {
  const std::string mp4("\0\0\0\x18" "ftypmp42", 12);
  struct Case {
    std::string data;
    std::string type;
    MediaMimeVerdict verdict;
  } cases[] = {
      {mp4, "video/mp4", MediaMimeVerdict::kSupportedMatch},
      {mp4, "VIDEO/MP4", MediaMimeVerdict::kSupportedMatch},
      {"nonsense", "video/mp4", MediaMimeVerdict::kSignatureMismatch},
      {"ID3....", "audio/mpeg", MediaMimeVerdict::kSupportedMatch},
      {mp4, "video/x-ms-wmv", MediaMimeVerdict::kUnsupportedType},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_media_mime_type(c.data, c.type), c.verdict) << c.type;
}

}  // namespace
}  // namespace quarn::media
