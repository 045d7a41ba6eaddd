/*
 * Recognises a picture's format from its leading bytes and, for six of the formats, reads size,
 * sample layout and resolution from the headers without decoding pixels. image_pixel_size joins
 * the two steps: sniff_image_type picks the format, and the matching reader gets the same bytes
 * and relies on the signature having been checked. A reader gives nothing at all when a field it
 * checks breaks its rules. Resolutions are converted to dots per inch and stay unset when the file
 * states none. The functions at the end judge MIME strings and compare audio and video data with
 * the type claimed for it.
 */
#include "media/media_type.hh"

#include <cstdlib>
#include <string>

#include "opc/ascii_case.hh"

namespace quarn::media {
namespace {

// Every read goes through these, after the caller checked the length.
uint8_t u8(std::string_view d, size_t at) { return static_cast<uint8_t>(d[at]); }
uint16_t media_type_le16(std::string_view d, size_t at) { return uint16_t(u8(d, at) | (u8(d, at + 1) << 8)); }
// Each byte is widened to uint32_t before its shift; shifted as an int, a top byte of 0x80 or more
// would reach the sign bit.
uint32_t media_type_le32(std::string_view d, size_t at) {
  return uint32_t(u8(d, at)) | (uint32_t(u8(d, at + 1)) << 8) | (uint32_t(u8(d, at + 2)) << 16) |
         (uint32_t(u8(d, at + 3)) << 24);
}
uint32_t le24(std::string_view d, size_t at) {
  return uint32_t(u8(d, at)) | (uint32_t(u8(d, at + 1)) << 8) | (uint32_t(u8(d, at + 2)) << 16);
}
uint16_t be16(std::string_view d, size_t at) { return uint16_t((u8(d, at) << 8) | u8(d, at + 1)); }
uint32_t media_type_be32(std::string_view d, size_t at) {
  return (uint32_t(u8(d, at)) << 24) | (uint32_t(u8(d, at + 1)) << 16) |
         (uint32_t(u8(d, at + 2)) << 8) | uint32_t(u8(d, at + 3));
}
// A range that runs past the end is simply false, so callers can test signatures on short input.
// The size test must come first because substr throws when `at` lies beyond the end.
bool bytes_at(std::string_view d, size_t at, std::string_view what) {
  return d.size() >= at + what.size() && d.substr(at, what.size()) == what;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Returns d.size() when only space is left, a position at which bytes_at then finds nothing.
size_t skip_space(std::string_view d, size_t p) {
  while (p < d.size() && is_space(d[p])) ++p;
  return p;
}

// End of a DOCTYPE starting at `p`: the first ">" outside quotes and
// brackets; comments and processing instructions inside are skipped whole.
std::optional<size_t> doctype_end(std::string_view d, size_t p) {
  size_t brackets = 0;
  char quote = 0;
  // 9 is the length of "<!DOCTYPE".
  for (size_t i = p + 9; i < d.size(); ++i) {
    char c = d[i];
    // Inside quotes only the matching quote counts, so a ">" or "]" within an entity value changes
    // nothing.
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (bytes_at(d, i, "<!--")) {
      size_t e = d.find("-->", i + 4);
      if (e == std::string_view::npos) return std::nullopt;
      // This lands on the last character of "-->" and the loop's ++i steps past it: found at 20,
      // `i` becomes 22 and the next round looks at 23.
      i = e + 2;
    } else if (bytes_at(d, i, "<?")) {
      size_t e = d.find("?>", i + 2);
      if (e == std::string_view::npos) return std::nullopt;
      i = e + 1;
    } else if (c == '[') {
      ++brackets;
    } else if (c == ']') {
      // A stray "]" is ignored, as the unsigned count would otherwise wrap and no later ">" could
      // end the DOCTYPE.
      if (brackets > 0) --brackets;
    } else if (c == '>' && brackets == 0) {
      // In <!DOCTYPE svg [<!ENTITY a "x">]> the entity's ">" is met with `brackets` at 1 and
      // passed over; the final one, at 0, gives the end.
      return i + 1;
    }
  }
  return std::nullopt;
}

// Steps over a UTF-8 byte order mark, white space and any run of processing instructions, comments
// and DOCTYPEs, then wants "<svg" itself. The match is case-sensitive, and a prefixed root such as
// <s:svg> is not recognised.
bool looks_like_svg(std::string_view d) {
  size_t p = 0;
  if (d.size() >= 3 && bytes_at(d, 0, "\xEF\xBB\xBF")) p = 3;
  p = skip_space(d, p);
  for (;;) {
    if (bytes_at(d, p, "<?")) {
      size_t e = d.find("?>", p + 2);
      if (e == std::string_view::npos) return false;
      p = skip_space(d, e + 2);
    } else if (bytes_at(d, p, "<!--")) {
      size_t e = d.find("-->", p + 4);
      if (e == std::string_view::npos) return false;
      p = skip_space(d, e + 3);
    } else if (bytes_at(d, p, "<!DOCTYPE")) {
      auto e = doctype_end(d, p);
      if (!e) return false;
      p = skip_space(d, *e);
    } else {
      break;
    }
  }
  // A byte after the name is required, so that <svg> can be told from a longer name such as
  // <svgfoo>. Input that stops right after "<svg" is refused.
  if (!bytes_at(d, p, "<svg") || p + 4 >= d.size()) return false;
  char next = d[p + 4];
  return next == '>' || is_space(next) || bytes_at(d, p + 4, "/>");
}

std::optional<ImageInfo> png_info(std::string_view d) {
  // The length 4 is spelled out because the literal starts with zero bytes, at which a view built
  // from the bare pointer would end. The bytes say that IHDR holds 13 bytes of data, which start
  // at offset 16.
  if (d.size() < 16 || !bytes_at(d, 8, std::string_view("\0\0\0\x0D", 4)) ||
      !bytes_at(d, 12, "IHDR")) {
    return std::nullopt;
  }
  if (d.size() < 26) return std::nullopt;
  ImageInfo info;
  info.format = ImageFormat::kPng;
  info.width = media_type_be32(d, 16);
  info.height = media_type_be32(d, 20);
  if (info.width == 0 || info.height == 0) return std::nullopt;
  uint8_t depth = u8(d, 24);
  uint8_t type = u8(d, 25);
  auto depth_in = [&](std::initializer_list<uint8_t> allowed) {
    for (uint8_t a : allowed) {
      if (a == depth) return true;
    }
    return false;
  };
  // Each colour type allows its own depths: type 2 with depth 4 is refused, type 3 with depth 4 is
  // fine. has_alpha reports an alpha channel in the samples; a tRNS chunk does not set it.
  switch (type) {
    case 0: if (!depth_in({1, 2, 4, 8, 16})) return std::nullopt; info.components = 1; break;
    case 2: if (!depth_in({8, 16})) return std::nullopt; info.components = 3; break;
    case 3: if (!depth_in({1, 2, 4, 8})) return std::nullopt; info.components = 1; break;
    case 4: if (!depth_in({8, 16})) return std::nullopt; info.components = 2; info.has_alpha = true; break;
    case 6: if (!depth_in({8, 16})) return std::nullopt; info.components = 4; info.has_alpha = true; break;
    default: return std::nullopt;
  }
  info.bits_per_component = depth;
  // Compression and filter method must be 0 and interlace 0 or 1. 33 bytes are the signature (8),
  // the chunk's length and type (8), its data (13) and its CRC (4); the CRC has to be present but
  // is not compared.
  if (d.size() < 29 || u8(d, 26) != 0 || u8(d, 27) != 0 || u8(d, 28) > 1 || d.size() < 33) {
    return std::nullopt;
  }
  size_t p = 33;
  while (p < d.size()) {
    if (d.size() - p < 8) return std::nullopt;
    uint64_t length = media_type_be32(d, p);
    std::string_view type_name = d.substr(p + 4, 4);
    // 12 counts the length, type and CRC around the data. The sum is 64-bit, so a length near 4
    // GiB cannot wrap past the check.
    if (uint64_t(d.size() - p) < 12 + length) return std::nullopt;
    // pHYs has to stand before the image data, so nothing after the first IDAT matters here. Data
    // that ends exactly between two earlier chunks is accepted as well.
    if (type_name == "IDAT" || type_name == "IEND") break;
    if (type_name == "pHYs") {
      if (length != 9) return std::nullopt;
      uint8_t unit = u8(d, p + 8 + 8);
      // Unit 1 means pixels per metre: 3780 * 0.0254 gives about 96 dpi. Unit 0 states only an
      // aspect ratio and leaves the resolution unset.
      if (unit == 1) {
        info.dpi_x = media_type_be32(d, p + 8) * 0.0254;
        info.dpi_y = media_type_be32(d, p + 12) * 0.0254;
      } else if (unit != 0) {
        return std::nullopt;
      }
    }
    p += 12 + length;
  }
  return info;
}

// C4, C8 and CC lie inside the range but are not frame headers, so they are left out; reading a
// Huffman table (C4) as one would give a nonsense size.
bool is_sof(uint8_t code) {
  return (code >= 0xC0 && code <= 0xC3) || (code >= 0xC5 && code <= 0xC7) ||
         (code >= 0xC9 && code <= 0xCB) || (code >= 0xCD && code <= 0xCF);
}

// Walks the marker segments after the two-byte start marker until the first frame header, which
// holds the size. A JFIF density met on the way is remembered and added there; without a frame
// header there is no result.
std::optional<ImageInfo> jpeg_info(std::string_view d) {
  if (d.size() < 3) return std::nullopt;
  std::optional<double> dpi_x;
  std::optional<double> dpi_y;
  size_t p = 2;
  for (;;) {
    // A marker may be preceded by any number of 0xFF fill bytes, so all of them are skipped before
    // the code is read.
    if (p >= d.size() || u8(d, p) != 0xFF) return std::nullopt;
    while (p < d.size() && u8(d, p) == 0xFF) ++p;
    if (p >= d.size()) return std::nullopt;
    uint8_t code = u8(d, p++);
    // 0x00 after 0xFF is no marker, and 0xD9 ends the image; either way no frame header was found.
    if (code == 0x00 || code == 0xD9) return std::nullopt;
    // These markers stand alone. Reading a length after them would take the next marker's bytes
    // for it.
    if (code == 0x01 || (code >= 0xD0 && code <= 0xD8)) continue;
    if (d.size() - p < 2) return std::nullopt;
    // The length counts its own two bytes, so anything below 2 is malformed and a length of 16
    // leaves a payload of 14.
    size_t length = be16(d, p);
    if (length < 2 || d.size() - p < length) return std::nullopt;
    std::string_view payload = d.substr(p + 2, length - 2);
    if (code == 0xE0 && bytes_at(payload, 0, std::string_view("JFIF\0", 5))) {
      if (payload.size() < 12) return std::nullopt;
      uint8_t units = u8(payload, 7);
      uint16_t h = be16(payload, 8);
      uint16_t v = be16(payload, 10);
      // A density of 0 states no resolution (writers leave it so when they
      // know none); readers then take their default, as for units 0.
      if (h == 0 || v == 0) {
        if (units > 2) return std::nullopt;
      } else if (units == 1) {
        dpi_x = h;
        dpi_y = v;
      } else if (units == 2) {
        // Units 2 are dots per centimetre: 118 * 2.54 gives 299.72 dpi.
        dpi_x = h * 2.54;
        dpi_y = v * 2.54;
      } else if (units != 0) {
        return std::nullopt;
      }
    } else if (is_sof(code)) {
      if (payload.size() < 6) return std::nullopt;
      ImageInfo info;
      info.format = ImageFormat::kJpeg;
      info.bits_per_component = u8(payload, 0);
      info.height = be16(payload, 1);
      info.width = be16(payload, 3);
      info.components = u8(payload, 5);
      // The frame header has 6 fixed bytes and 3 for each component, so a three-component image
      // needs a payload of at least 15.
      if (info.bits_per_component == 0 || info.height == 0 || info.width == 0 ||
          info.components == 0 || payload.size() < size_t(info.components) * 3 + 6) {
        return std::nullopt;
      }
      info.dpi_x = dpi_x;
      info.dpi_y = dpi_y;
      return info;
    }
    p += length;
  }
}

std::optional<ImageInfo> gif_info(std::string_view d) {
  if (d.size() < 13) return std::nullopt;
  ImageInfo info;
  info.format = ImageFormat::kGif;
  info.width = media_type_le16(d, 6);
  info.height = media_type_le16(d, 8);
  if (info.width == 0 || info.height == 0) return std::nullopt;
  // Bits 4 to 6 store the depth less one: 0xF7 >> 4 is 15, & 7 leaves 7, and the result is 8.
  info.bits_per_component = uint8_t(((u8(d, 10) >> 4) & 7) + 1);
  info.components = 3;
  return info;
}

std::optional<ImageInfo> bmp_info(std::string_view d) {
  if (d.size() < 18) return std::nullopt;
  uint32_t header = media_type_le32(d, 14);
  ImageInfo info;
  info.format = ImageFormat::kBmp;
  // The header size decides the layout: the 12-byte header stores 16-bit width and height, the
  // longer ones signed 32-bit values, so the same offsets are read differently.
  if (header == 12) {
    if (d.size() < 26 || media_type_le16(d, 22) != 1) return std::nullopt;
    info.width = media_type_le16(d, 18);
    info.height = media_type_le16(d, 20);
    if (info.width == 0 || info.height == 0) return std::nullopt;
    uint16_t bits = media_type_le16(d, 24);
    if (bits == 1 || bits == 4 || bits == 8) {
      info.bits_per_component = uint8_t(bits);
      info.components = 1;
    } else if (bits == 24) {
      info.bits_per_component = 8;
      info.components = 3;
    } else {
      return std::nullopt;
    }
    return info;
  }
  if (header != 40 && header != 52 && header != 56 && header != 108 && header != 124) {
    return std::nullopt;
  }
  // This covers the fixed offsets read below: the shortest header here reaches byte 54, while the
  // last unconditional read ends at 46.
  if (d.size() < size_t(header) + 14) return std::nullopt;
  int32_t width = int32_t(media_type_le32(d, 18));
  int32_t height = int32_t(media_type_le32(d, 22));
  // A negative height marks rows stored from the top, and only its magnitude is reported: -480
  // gives 480. INT32_MIN must be refused before that negation, because its positive counterpart
  // does not fit in an int32_t.
  if (width <= 0 || height == 0 || height == INT32_MIN || media_type_le16(d, 26) != 1) return std::nullopt;
  info.width = uint32_t(width);
  info.height = uint32_t(height < 0 ? -height : height);
  uint16_t bits = media_type_le16(d, 28);
  uint32_t compression = media_type_le32(d, 30);
  // With a 40-byte header the three 4-byte colour masks lie behind the header, so they need room
  // of their own.
  if (header == 40 && compression == 3 && d.size() < 14 + 40 + 12) return std::nullopt;
  int32_t ppm_x = int32_t(media_type_le32(d, 38));
  int32_t ppm_y = int32_t(media_type_le32(d, 42));
  // Stored as pixels per metre, so 2835 gives about 72 dpi. Zero or a negative value counts as no
  // resolution.
  if (ppm_x > 0) info.dpi_x = ppm_x * 0.0254;
  if (ppm_y > 0) info.dpi_y = ppm_y * 0.0254;
  // The alpha mask is at 14 + 52. The header test has to come first: only a header of 56 bytes or
  // more guarantees that those four bytes exist.
  bool alpha_mask = header >= 56 && media_type_le32(d, 66) != 0;
  if ((compression == 0 && (bits == 1 || bits == 4 || bits == 8)) || (compression == 1 && bits == 8) ||
      (compression == 2 && bits == 4)) {
    // For palette images this is the depth of the index, with one component, not the depth of the
    // colours it selects.
    info.bits_per_component = uint8_t(bits);
    info.components = 1;
  } else if ((compression == 0 || compression == 3) && bits == 16) {
    // Five bits are reported for any 16-bit image; the masks are not read, so a 5-6-5 layout gives
    // the same answer.
    info.bits_per_component = 5;
    info.components = 3;
  } else if (compression == 0 && (bits == 24 || bits == 32)) {
    info.bits_per_component = 8;
    info.components = 3;
  } else if (compression == 3 && bits == 32 && !alpha_mask) {
    info.bits_per_component = 8;
    info.components = 3;
  } else if ((compression == 3 || compression == 6) && bits == 32 && alpha_mask) {
    info.bits_per_component = 8;
    info.components = 4;
    info.has_alpha = true;
  } else {
    return std::nullopt;
  }
  return info;
}

// The first image directory of a TIFF: its size, samples and resolution.
// Values of one SHORT or LONG sit in the entry itself; a RATIONAL is an
// offset to two LONGs. BigTIFF and directories that leave the data give
// nothing.
std::optional<ImageInfo> tiff_info(std::string_view d) {
  if (d.size() < 8) return std::nullopt;
  // The signature was either "II" or "MM", so the first byte alone settles the byte order of every
  // later number.
  const bool big_endian = u8(d, 0) == 'M';
  auto u16 = [&](size_t at) { return big_endian ? be16(d, at) : media_type_le16(d, at); };
  auto u32 = [&](size_t at) { return big_endian ? media_type_be32(d, at) : media_type_le32(d, at); };
  const uint64_t directory = u32(4);
  // An offset below 8 would point into the file header. The second test keeps the subtraction in
  // the third from wrapping.
  if (directory < 8 || directory > d.size() || d.size() - directory < 2) return std::nullopt;
  const uint64_t entries = u16(size_t(directory));
  // Dividing the room by the 12-byte entry size proves that every entry lies inside the data, so
  // the loop can read entries unchecked.
  if ((d.size() - directory - 2) / 12 < entries) return std::nullopt;
  // Absent tags mean one sample of one bit and a resolution in inches. Width and height have no
  // default, and their 0 leads to a refusal after the loop.
  uint64_t width = 0, height = 0, samples = 1, bits = 1, extra = 0, unit = 2;
  std::optional<double> x_resolution, y_resolution;
  for (uint64_t i = 0; i < entries; ++i) {
    const size_t at = size_t(directory + 2 + i * 12);
    const uint16_t tag = u16(at), type = u16(at + 2);
    const uint32_t count = u32(at + 4);
    // The first SHORT (3) or LONG (4) value: in the entry when all its
    // values fit in four bytes, else at the offset the entry holds.
    std::optional<uint32_t> number;
    if (count >= 1 && (type == 3 || type == 4)) {
      const uint64_t size = type == 3 ? 2 : 4;
      uint64_t value = at + 8;
      // Three SHORT bit depths of 8 take 2 * 3 = 6 bytes, so the entry holds an offset and the
      // first 8 is read from there. A single SHORT takes 2 and sits at the start of the field in
      // either byte order.
      if (size * count > 4) value = u32(at + 8);
      if (value <= d.size() && d.size() - value >= size) {
        number = type == 3 ? u16(size_t(value)) : u32(size_t(value));
      }
    }
    std::optional<double> ratio;
    if (count >= 1 && type == 5) {
      const uint64_t value = u32(at + 8);
      if (value <= d.size() && d.size() - value >= 8) {
        const uint32_t denominator = u32(size_t(value) + 4);
        // A zero denominator leaves the ratio empty, which later counts as no resolution.
        if (denominator != 0) ratio = double(u32(size_t(value))) / denominator;
      }
    }
    switch (tag) {
      case 256: if (number) width = *number; break;
      case 257: if (number) height = *number; break;
      case 258: if (number) bits = *number; break;
      case 277: if (number) samples = *number; break;
      case 282: x_resolution = ratio; break;
      case 283: y_resolution = ratio; break;
      case 296: if (number) unit = *number; break;
      case 338: extra = count; break;
      default: break;
    }
  }
  // The limit of 255 keeps samples and bits from being cut when they are narrowed to uint8_t
  // below.
  if (width == 0 || height == 0 || width > UINT32_MAX || height > UINT32_MAX || samples == 0 ||
      samples > 255 || bits == 0 || bits > 255) {
    return std::nullopt;
  }
  ImageInfo info;
  info.format = ImageFormat::kTiff;
  info.width = uint32_t(width);
  info.height = uint32_t(height);
  info.bits_per_component = uint8_t(bits);
  info.components = uint8_t(samples);
  info.has_alpha = extra > 0;
  // Unit 1 gives the aspect alone, as no resolution; 2 is inches, 3 centimetres.
  const double units_per_inch = unit == 2 ? 1.0 : unit == 3 ? 2.54 : 0.0;
  if (units_per_inch > 0 && x_resolution && *x_resolution > 0) info.dpi_x = *x_resolution * units_per_inch;
  if (units_per_inch > 0 && y_resolution && *y_resolution > 0) info.dpi_y = *y_resolution * units_per_inch;
  return info;
}

std::optional<ImageInfo> webp_info(std::string_view d) {
  if (d.size() < 8) return std::nullopt;
  uint64_t riff = media_type_le32(d, 4);
  // The RIFF size does not count the 8 bytes up to and including itself, hence the + 8. Its
  // minimum of 12 is "WEBP" and one chunk header.
  if (riff % 2 != 0 || riff < 12 || d.size() < riff + 8) return std::nullopt;
  if (d.size() < 20) return std::nullopt;
  uint64_t chunk = media_type_le32(d, 16);
  // Chunks are padded to an even length: one of 5 bytes occupies 6, after the 20 bytes of headers.
  // Once this holds, a minimum `chunk` in each case below is enough to allow its reads.
  if (((chunk + 1) & ~uint64_t(1)) + 20 > riff + 8) return std::nullopt;
  if (!bytes_at(d, 12, "VP8")) return std::nullopt;
  ImageInfo info;
  info.format = ImageFormat::kWebp;
  uint64_t width = 0;
  uint64_t height = 0;
  // The fourth character of the chunk name tells the three layouts apart.
  switch (d[15]) {
    case 'X': {
      if (chunk < 10) return std::nullopt;
      uint8_t flags = u8(d, 20);
      // Reserved bits and bytes have to be zero.
      if ((flags & 0xC1) != 0 || u8(d, 21) != 0 || u8(d, 22) != 0 || u8(d, 23) != 0) {
        return std::nullopt;
      }
      // The canvas sides are stored less one in 24 bits, so 1919 means 1920. That leaves no zero
      // size, but the product can exceed 32 bits and is bounded.
      width = uint64_t(le24(d, 24)) + 1;
      height = uint64_t(le24(d, 27)) + 1;
      if (width * height > UINT32_MAX) return std::nullopt;
      info.has_alpha = (flags & 0x10) != 0;
      break;
    }
    case 'L': {
      if (chunk < 5 || u8(d, 20) != 0x2F) return std::nullopt;
      uint32_t bits = media_type_le32(d, 21);
      // The top three bits are a version that must be 0. Below them lie 14 bits of width less one,
      // 14 bits of height less one and the alpha flag in bit 28.
      if (bits > 0x1FFFFFFF) return std::nullopt;
      width = (bits & 0x3FFF) + 1;
      height = ((bits >> 14) & 0x3FFF) + 1;
      info.has_alpha = ((bits >> 28) & 1) != 0;
      break;
    }
    case ' ': {
      // Bit 0 must be clear, marking a key frame, the kind that carries the start code and size
      // read next; bit 4 must be set, marking a shown frame.
      if (chunk < 10 || (u8(d, 20) & 0x19) != 0x10) return std::nullopt;
      if (u8(d, 23) != 0x9D || u8(d, 24) != 0x01 || u8(d, 25) != 0x2A) return std::nullopt;
      // The upper two bits of each field hold a scaling hint and are masked off. These sizes are
      // stored as they are, so 0 can occur and is caught after the switch.
      width = media_type_le16(d, 26) & 0x3FFF;
      height = media_type_le16(d, 28) & 0x3FFF;
      break;
    }
    default: return std::nullopt;
  }
  if (width == 0 || height == 0) return std::nullopt;
  // An odd chunk is followed by a pad byte that must be 0; the size check above already counted
  // it, so the read stays inside the data.
  if (chunk % 2 == 1 && u8(d, 20 + chunk) != 0) return std::nullopt;
  info.width = uint32_t(width);
  info.height = uint32_t(height);
  info.bits_per_component = 8;
  info.components = info.has_alpha ? 4 : 3;
  return info;
}

}  // namespace

// The enumerator's value is the index, so the table must follow the order of ImageFormat, here and
// in the extension table below. A new format without an entry would read past the end.
std::string_view image_content_type(ImageFormat format) {
  constexpr std::string_view kTypes[] = {"image/png",  "image/jpeg",    "image/gif",
                                         "image/bmp",  "image/tiff",    "image/webp",
                                         "image/svg+xml", "image/emf", "image/wmf"};
  return kTypes[size_t(format)];
}

std::string_view image_canonical_extension(ImageFormat format) {
  constexpr std::string_view kExtensions[] = {"png",  "jpeg", "gif", "bmp", "tiff",
                                              "webp", "svg",  "emf", "wmf"};
  return kExtensions[size_t(format)];
}

// Judges leading bytes only, so a recognised format does not mean a valid header: "BM" alone gives
// kBmp, and bmp_info then refuses it for its length.
std::optional<ImageFormat> sniff_image_type(std::string_view d) {
  if (d.size() < 2) return std::nullopt;
  if (bytes_at(d, 0, "\x89PNG\r\n\x1A\n")) return ImageFormat::kPng;
  if (u8(d, 0) == 0xFF && u8(d, 1) == 0xD8) return ImageFormat::kJpeg;
  if (bytes_at(d, 0, "GIF87a") || bytes_at(d, 0, "GIF89a")) return ImageFormat::kGif;
  if (bytes_at(d, 0, "BM")) return ImageFormat::kBmp;
  if (bytes_at(d, 0, std::string_view("II*\0", 4)) || bytes_at(d, 0, std::string_view("MM\0*", 4))) {
    return ImageFormat::kTiff;
  }
  if (d.size() >= 12 && bytes_at(d, 0, "RIFF") && bytes_at(d, 8, "WEBP")) return ImageFormat::kWebp;
  if (looks_like_svg(d)) return ImageFormat::kSvg;
  // 44 bytes are needed because the " EMF" mark occupies bytes 40 to 43.
  if (d.size() >= 44 && media_type_le32(d, 0) == 1 && bytes_at(d, 40, " EMF")) return ImageFormat::kEmf;
  if (d.size() >= 4 && media_type_le32(d, 0) == 0x9AC6CDD7) return ImageFormat::kWmf;
  // A WMF may also begin directly with its header: type 1 or 2, a header size of 9 and version
  // 0x0100 or 0x0300, all little-endian.
  if (d.size() >= 6 && (u8(d, 0) == 1 || u8(d, 0) == 2) && u8(d, 1) == 0 && media_type_le16(d, 2) == 9 &&
      u8(d, 4) == 0 && (u8(d, 5) == 1 || u8(d, 5) == 3)) {
    return ImageFormat::kWmf;
  }
  return std::nullopt;
}

// Case is ignored, but the dot must already be gone: "PNG" gives kPng and ".png" nothing.
std::optional<ImageFormat> image_format_from_extension(std::string_view extension) {
  const std::string lower = opc::ascii_lowercase(extension);
  if (lower == "png") return ImageFormat::kPng;
  if (lower == "jpg" || lower == "jpeg") return ImageFormat::kJpeg;
  if (lower == "gif") return ImageFormat::kGif;
  if (lower == "bmp") return ImageFormat::kBmp;
  if (lower == "tif" || lower == "tiff") return ImageFormat::kTiff;
  if (lower == "webp") return ImageFormat::kWebp;
  if (lower == "svg") return ImageFormat::kSvg;
  if (lower == "emf") return ImageFormat::kEmf;
  if (lower == "wmf" || lower == "wmz") return ImageFormat::kWmf;
  return std::nullopt;
}

std::optional<ImageInfo> image_pixel_size(std::string_view data) {
  auto format = sniff_image_type(data);
  if (!format) return std::nullopt;
  switch (*format) {
    case ImageFormat::kPng: return png_info(data);
    case ImageFormat::kJpeg: return jpeg_info(data);
    case ImageFormat::kGif: return gif_info(data);
    case ImageFormat::kBmp: return bmp_info(data);
    case ImageFormat::kTiff: return tiff_info(data);
    case ImageFormat::kWebp: return webp_info(data);
    // SVG, EMF and WMF are recognised but have no header reader here, so they give no size.
    default: return std::nullopt;
  }
}

// Wants exactly one slash with a non-empty token on each side. A second slash fails as a character
// outside the token set, and so do the ";" and space of a parameter, as in "image/png; q=1".
bool is_explicit_mime_value(std::string_view content_type) {
  size_t slash = content_type.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 >= content_type.size()) {
    return false;
  }
  constexpr std::string_view kTokenSymbols = "!#$%&'*+-.^_`|~";
  for (size_t i = 0; i < content_type.size(); ++i) {
    if (i == slash) continue;
    char c = content_type[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              kTokenSymbols.find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

MediaSignatureCheck check_media_signature(std::string_view data, std::string_view content_type) {
  using M = MediaSignatureCheck;
  // The longest type compared below, "application/mp4", has 15 characters, so anything longer
  // cannot match. Adding a longer type means raising this bound.
  if (content_type.size() >= 16) return M::kUnknownType;
  auto is = [&](std::string_view t) { return opc::ascii_iequal(content_type, t); };
  if (is("audio/mpeg") || is("audio/mp3")) {
    bool id3 = bytes_at(data, 0, "ID3");
    // An MPEG audio frame starts with eleven set bits: 0xFF and the top three bits of the next
    // byte, which makes that byte at least 0xE0.
    bool sync = data.size() >= 2 && u8(data, 0) == 0xFF && u8(data, 1) >= 0xE0;
    return id3 || sync ? M::kMatch : M::kMismatch;
  }
  if (is("audio/wav") || is("audio/wave") || is("audio/x-wav")) {
    return data.size() >= 12 && bytes_at(data, 0, "RIFF") && bytes_at(data, 8, "WAVE")
               ? M::kMatch
               : M::kMismatch;
  }
  if (is("audio/mp4") || is("video/mp4") || is("application/mp4")) {
    // The first four bytes are the size of the opening box and are not examined.
    return bytes_at(data, 4, "ftyp") ? M::kMatch : M::kMismatch;
  }
  return M::kUnknownType;
}

// A type without a signature rule comes out as unsupported whatever the data holds; a mismatch is
// reported only for types that have one.
MediaMimeVerdict classify_media_mime_type(std::string_view data, std::string_view content_type) {
  switch (check_media_signature(data, content_type)) {
    case MediaSignatureCheck::kMatch: return MediaMimeVerdict::kSupportedMatch;
    case MediaSignatureCheck::kMismatch: return MediaMimeVerdict::kSignatureMismatch;
    case MediaSignatureCheck::kUnknownType: break;
  }
  return MediaMimeVerdict::kUnsupportedType;
}

}  // namespace quarn::media
