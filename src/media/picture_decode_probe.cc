/*
 * Accepts or refuses picture bytes as a given format, answering with nothing or with a fixed
 * message. The entry point at the bottom caps the byte count, then dispatches: PNG and JPEG are
 * walked to their end marker before the shared decode helper runs, GIF and TIFF go straight to
 * that helper, and BMP is judged by its header arithmetic, with a decode for some layouts only.
 * Each test guards the reads and sums after it, so the order matters. No state outlives a call.
 */
#include "media/picture_decode_probe.hh"

#include <zlib.h>

#include "media/bmp_decode.hh"
#include "media/raster_decode.hh"

namespace quarn::media {
namespace {

using Verdict = std::optional<std::string_view>;

// The caller must have checked that four bytes exist at `at`. Without the uint8_t casts, a signed
// char of 0x80 or more would sign-extend into the upper bits.
uint32_t picture_decode_probe_be32(std::string_view d, size_t at) {
  return uint32_t(uint8_t(d[at])) << 24 | uint32_t(uint8_t(d[at + 1])) << 16 |
         uint32_t(uint8_t(d[at + 2])) << 8 | uint32_t(uint8_t(d[at + 3]));
}
uint16_t picture_decode_probe_le16(std::string_view d, size_t at) {
  return uint16_t(uint8_t(d[at]) | uint8_t(d[at + 1]) << 8);
}
uint32_t picture_decode_probe_le32(std::string_view d, size_t at) {
  return uint32_t(picture_decode_probe_le16(d, at)) | uint32_t(picture_decode_probe_le16(d, at + 2)) << 16;
}

// The frames are dropped on return; only the outcome counts. A dimension failure keeps its own
// message, every other decoder error becomes kBadPicture.
Verdict decoded(ImageFormat format, std::string_view data) {
  auto frames = decode_raster(format, data, RasterLimits{});
  if (frames) return std::nullopt;
  return frames.error() == RasterDecodeFailure::kDimensions ? kPictureDimensions : kBadPicture;
}

// ------------------------------------------------------------------ PNG

Verdict probe_png(std::string_view data) {
  auto info = image_pixel_size(data);
  if (!info || info->format != ImageFormat::kPng) return kBadPicture;
  // Tested before the chunk walk, so an oversized picture gets this message even when a later
  // chunk is damaged.
  if (!raster_dimensions_allowed(info->width, info->height, RasterLimits{})) return kPictureDimensions;
  size_t at = 8;
  while (true) {
    // Length, type and CRC take 12 bytes even in an empty chunk. The two size tests keep `at` from
    // moving past the end, so the next subtraction can't wrap.
    if (data.size() - at < 12) return kBadPicture;
    const uint64_t length = picture_decode_probe_be32(data, at);
    if (length > data.size() - at - 12) return kBadPicture;
    const std::string_view type = data.substr(at + 4, 4);
    const std::string_view covered = data.substr(at + 4, 4 + length);
    // The CRC covers the type and the data but not the length field. The byte cap in probe_picture
    // keeps the size within uInt.
    const uInt crc = uInt(crc32(0L, reinterpret_cast<const Bytef*>(covered.data()), uInt(covered.size())));
    if (crc != picture_decode_probe_be32(data, at + 8 + length)) return kBadPicture;
    if (type == "acTL" || type == "fcTL" || type == "fdAT") return kAnimatedPng;
    at += 12 + length;
    // What follows IEND is not the picture's: writers leave bytes there,
    // and readers take the image it closes.
    if (type == "IEND") {
      if (length != 0) return kBadPicture;
      break;
    }
  }
  return decoded(ImageFormat::kPng, data);
}

// ----------------------------------------------------------------- JPEG

Verdict probe_jpeg(std::string_view data) {
  if (data.size() <= 2 || uint8_t(data[0]) != 0xFF || uint8_t(data[1]) != 0xD8) return kBadPicture;
  auto byte = [&](size_t i) { return uint8_t(data[i]); };
  size_t at = 2;
  bool scanned = false;
  while (true) {
    if (at >= data.size() || byte(at) != 0xFF) return kBadPicture;
    while (at < data.size() && byte(at) == 0xFF) ++at;
    if (at >= data.size()) return kBadPicture;
    const uint8_t marker = byte(at++);
    // Stuffed zeros and restart markers belong inside scan data, which the inner loop consumes;
    // 0xD8 here would be a second start of image.
    if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD8)) return kBadPicture;
    if (marker == 0xD9) {
      if (!scanned) return kBadPicture;
      break;
    }
    if (marker == 0x01) continue;
    if (data.size() - at < 2) return kBadPicture;
    const size_t length = size_t(byte(at)) << 8 | byte(at + 1);
    // The length counts its own two bytes, so less than 2 is invalid. 00 04 means two payload
    // bytes and moves `at` by 4.
    if (length < 2 || length > data.size() - at) return kBadPicture;
    at += length;
    if (marker != 0xDA) continue;
    scanned = true;
    // Entropy-coded data runs to the next marker that is neither a stuffed
    // zero nor a restart marker.
    while (true) {
      while (at < data.size() && byte(at) != 0xFF) ++at;
      if (at >= data.size()) return kBadPicture;
      size_t next = at;
      while (next < data.size() && byte(next) == 0xFF) ++next;
      if (next >= data.size()) return kBadPicture;
      const uint8_t code = byte(next);
      if (code == 0x00 || (code >= 0xD0 && code <= 0xD7)) {
        at = next + 1;
        continue;
      }
      // `at` stays on the 0xFF, because the outer loop reads the marker from there. A file with
      // several scans comes round again this way.
      break;
    }
  }
  auto info = image_pixel_size(data);
  if (!info) return kBadPicture;
  if (!raster_dimensions_allowed(info->width, info->height, RasterLimits{})) return kPictureDimensions;
  return decoded(ImageFormat::kJpeg, data);
}

// ------------------------------------------------------------------ BMP

Verdict probe_bmp(std::string_view data) {
  if (data.size() < 18) return kBadBmp;
  const uint32_t header = picture_decode_probe_le32(data, 14);
  uint64_t width = 0, height = 0;
  uint32_t planes = 0, bits = 0, palette = 0, entry = 0, compression = 0;
  if (header == 12) {
    if (data.size() < 26) return kBadBmp;
    width = picture_decode_probe_le16(data, 18);
    height = picture_decode_probe_le16(data, 20);
    planes = picture_decode_probe_le16(data, 22);
    bits = picture_decode_probe_le16(data, 24);
    entry = 3;
  } else if (header == 40 || header == 52 || header == 56 || header == 108 || header == 124) {
    if (data.size() < 34) return kBadBmp;
    compression = picture_decode_probe_le32(data, 30);
    // Run-length bodies and bit-field masks are ours to decode; an
    // embedded JPEG or PNG, or a CMYK body, is not.
    if (compression != 0 && compression != 1 && compression != 2 && compression != 3 && compression != 6) {
      return kCompressedBmp;
    }
    if (data.size() < 50) return kBadBmp;
    const int32_t w = int32_t(picture_decode_probe_le32(data, 18));
    const int32_t h = int32_t(picture_decode_probe_le32(data, 22));
    // A negative height means rows stored top down; only its magnitude matters here. INT32_MIN is
    // refused, as its magnitude does not fit in int32_t.
    if (w <= 0 || h == INT32_MIN) return kBadBmp;
    width = uint64_t(w);
    height = uint64_t(h < 0 ? -int64_t(h) : int64_t(h));
    planes = picture_decode_probe_le16(data, 26);
    bits = picture_decode_probe_le16(data, 28);
    palette = picture_decode_probe_le32(data, 46);
    entry = 4;
  } else {
    return kBadBmp;
  }
  if (!raster_dimensions_allowed(width, height, RasterLimits{})) return kPictureDimensions;
  if (planes != 1) return kBadBmp;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return kBadBmp;
  if (bits <= 8) {
    const uint32_t full = 1u << bits;
    if (palette > full) return kBadBmp;
    // Zero stands for a full table, so 4 bits gives 16 entries.
    if (palette == 0) palette = full;
  }
  // Rows are padded to 4 bytes: 5 pixels of 24 bits make 120 bits, (120 + 31) / 32 = 4 words, 16
  // bytes.
  const uint64_t row = ((width * bits + 31) / 32) * 4;
  const uint64_t file_size = picture_decode_probe_le32(data, 2);
  const uint64_t offset = picture_decode_probe_le32(data, 10);
  const bool runs = compression == 1 || compression == 2;
  // A run-length body has no size of its own before it is decoded; it
  // must start inside the file.
  const uint64_t end = runs ? offset : offset + row * height;
  // Bytes after the declared file size are tolerated, but the pixels must end within it.
  if (file_size > data.size() || end > file_size || end > data.size()) return kBadBmp;
  // Pixels may not overlap the headers or palette: a 40-byte header with 16 entries of 4 bytes
  // needs an offset of at least 14 + 40 + 64 = 118.
  if (offset < 14 + uint64_t(header) + uint64_t(entry) * palette) return kBadBmp;
  // The decoder applies the layout's own rules (depth for the compression,
  // masks present) and, checked, every palette index and run; plain pixels
  // of more than 8 bits hold nothing more to check.
  if ((compression != 0 || bits <= 8) && !decode_bmp(data, RasterLimits{}, nullptr, BmpBodyRules::kChecked)) {
    return kBadBmp;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> probe_picture(std::string_view data, ImageFormat format) {
  if (data.size() > kMaxProbedPictureBytes) return kPictureTooLarge;
  switch (format) {
    case ImageFormat::kPng: return probe_png(data);
    case ImageFormat::kJpeg: return probe_jpeg(data);
    case ImageFormat::kBmp: return probe_bmp(data);
    case ImageFormat::kGif:
    case ImageFormat::kTiff: return decoded(format, data);
    default: return kBadPicture;
  }
}

}  // namespace quarn::media
