/*
 * Turns the relationships of one page part into data ready for drawing and decides which pictures
 * may be drawn at all. load_part_resources fills the SmartArt first, then sorts each relationship
 * into charts, hyperlinks or pictures. A picture passes admit_render_image, whose PNG branch lists
 * the image data chunks and inflates them only to count bytes, and then the caller's probe, whose
 * answer is kept in the shared RenderImageCache. Only a picture that passes both is stored, so an
 * id in image_keys has its bytes in that cache.
 */
#include "smartart/render_resources.hh"

#include <zlib.h>

#include <span>
#include <vector>

#include "media/media_type.hh"
#include "media/png_layout.hh"
#include "opc/ascii_case.hh"
#include "opc/part_name.hh"
#include "opc/relationships.hh"
#include "smartart/limits.hh"

namespace quarn::smartart {

namespace {

// Relationships are matched on the whole type string; a type other than these three gets no entry.
constexpr std::string_view kImageType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
constexpr std::string_view kChartType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart";
constexpr std::string_view kHyperlinkType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";

constexpr std::string_view kEncodedLimit = "exceeds the 16 MiB encoded-image render limit";
constexpr std::string_view kDecodedLimit = "exceeds the 64 MiB decoded-image render limit";
constexpr std::string_view kOverflow = "has dimensions that overflow the decoded-image size";

// Reads a big-endian 32-bit number: bytes 00 00 01 02 give 258. Nothing is checked here, so the
// caller must know that four bytes exist at `at`. The uint8_t casts keep a byte of 0x80 or more
// from sign-extending where char is signed.
uint32_t be32(std::string_view d, size_t at) {
  return (uint32_t(uint8_t(d[at])) << 24) | (uint32_t(uint8_t(d[at + 1])) << 16) |
         (uint32_t(uint8_t(d[at + 2])) << 8) | uint32_t(uint8_t(d[at + 3]));
}

ImageAdmission refused(std::string_view message) { return ImageRefused{std::string(message)}; }

// The IDAT data of a PNG, as views, in order: nothing when a chunk runs past
// the end; a refusal when together they pass the encoded limit.
std::variant<ImageSkipped, ImageRefused, std::vector<std::string_view>> image_data_chunks(
    std::string_view d) {
  std::vector<std::string_view> chunks;
  uint64_t total = 0;
  // The 8-byte PNG signature and the 25-byte IHDR chunk fill the first 33 bytes.
  for (size_t p = 33; p < d.size();) {
    if (d.size() - p < 8) return ImageSkipped{};
    const uint64_t length = be32(d, p);
    const std::string_view type = d.substr(p + 4, 4);
    // Besides its data a chunk has 12 bytes: length, type and checksum. With length 10 at offset
    // 33 it takes 22 bytes and the next starts at 55. The sum is done in 64 bits, so a length near
    // 2^32 cannot wrap past this test.
    if (uint64_t(d.size() - p) < 12 + length) return ImageSkipped{};
    if (type == "IEND") break;
    if (type == "IDAT") {
      total += length;
      if (total > kMaxEncodedImageBytes) return ImageRefused{std::string(kEncodedLimit)};
      chunks.push_back(d.substr(p + 8, length));
    }
    p += 12 + length;
  }
  return chunks;
}

// Whether the chunks inflate as one zlib stream to exactly `expected`
// bytes. The output is counted in a small window and never kept: only its
// size matters here, and the count stops past the expected size.
bool inflates_to(const std::vector<std::string_view>& chunks, uint64_t expected) {
  // One inflate state runs across all the chunks, because a PNG may split its zlib stream at any
  // byte.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  unsigned char window[1 << 15];
  uint64_t produced = 0;
  int status = Z_OK;
  for (size_t i = 0; i < chunks.size() && status != Z_STREAM_END; ++i) {
    std::string_view in = chunks[i];
    while (!in.empty() && status != Z_STREAM_END) {
      const uInt take = uInt(std::min<size_t>(in.size(), 1u << 30));
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
      z.avail_in = take;
      do {
        z.next_out = window;
        z.avail_out = sizeof window;
        status = inflate(&z, Z_NO_FLUSH);
        // Z_BUF_ERROR is let through: it only means that this call could not progress, as when the
        // output filled the window exactly and the input is used up. The next chunk may continue
        // the stream.
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
          inflateEnd(&z);
          return false;
        }
        produced += sizeof window - z.avail_out;
        // With 100,000 bytes expected, the fourth full window brings the count to 131,072 and ends
        // the work, however much more the data would expand to.
        if (produced > expected) {
          inflateEnd(&z);
          return false;
        }
      } while (z.avail_out == 0 && status != Z_STREAM_END);
      in.remove_prefix(take - z.avail_in);
      if (status == Z_BUF_ERROR && z.avail_in != 0) break;  // no progress
    }
  }
  inflateEnd(&z);
  // Both tests count: a truncated stream never reaches its end, and a complete one may still be
  // too short for the image.
  return status == Z_STREAM_END && produced == expected;
}

}  // namespace

// Null when the key has no stored image. The pointer survives later inserts, since unordered_map
// does not move its elements when it rehashes.
const RenderImage* RenderImageCache::find(uint64_t key) const {
  auto it = images_.find(key);
  return it == images_.end() ? nullptr : &it->second;
}

// The bytes are copied, so an entry does not depend on the caller's buffer. For a key already
// present the first content type stays.
void RenderImageCache::insert(uint64_t key, std::string_view bytes, std::string_view content_type) {
  images_.try_emplace(key, RenderImage{std::string(bytes), std::string(content_type)});
}

// An empty result means the probe has not been asked yet, which differs from a stored false.
std::optional<bool> RenderImageCache::verdict(uint64_t key) const {
  auto it = verdicts_.find(key);
  if (it == verdicts_.end()) return std::nullopt;
  return it->second;
}

ImageAdmission admit_render_image(std::string_view bytes, std::string_view content_type) {
  const auto format = media::sniff_image_type(bytes);
  const bool png = format == media::ImageFormat::kPng;
  if (png) {
    if (!opc::ascii_iequal(content_type, "image/png")) return ImageSkipped{};
  } else if (format == media::ImageFormat::kJpeg) {
    if (!opc::ascii_iequal(content_type, "image/jpeg") && !opc::ascii_iequal(content_type, "image/jpg"))
      return ImageSkipped{};
  } else {
    return ImageSkipped{};
  }
  if (bytes.size() > kMaxEncodedImageBytes) return refused(kEncodedLimit);
  const auto info = media::image_pixel_size(bytes);
  if (!info) return ImageSkipped{};
  uint64_t pixels = 0;
  // Tested before the pixel limit, so that a count this large is reported as an overflow.
  if (__builtin_mul_overflow(uint64_t(info->width), uint64_t(info->height), &pixels) ||
      pixels >= kPixelCountOverflow)
    return refused(kOverflow);
  if (pixels > kMaxDecodedPixels) return refused(kDecodedLimit);
  if (png) {
    const auto header = media::read_png_header(bytes);
    if (!header) return ImageSkipped{};
    const auto expected = media::png_image_data_size(*header);
    if (!expected) return refused(kOverflow);
    // The pixel limit alone does not bound the bytes: 4096 x 4096 pixels pass it, yet at 8 bytes
    // each they need 128 MiB.
    if (*expected > kMaxDecodedImageBytes) return refused(kDecodedLimit);
    auto chunks = image_data_chunks(bytes);
    if (auto* r = std::get_if<ImageRefused>(&chunks)) return *r;
    if (std::holds_alternative<ImageSkipped>(chunks)) return ImageSkipped{};
    const auto& data = std::get<std::vector<std::string_view>>(chunks);
    bool empty = true;
    for (auto c : data) empty = empty && c.empty();
    if (empty || !inflates_to(data, *expected)) return ImageSkipped{};
  }
  const auto again = media::image_pixel_size(bytes);
  if (!again || again->width == 0 || again->height == 0) return ImageSkipped{};
  // A JPEG must have three 8-bit components, so greyscale and four-component files are skipped.
  if (!png && (again->bits_per_component != 8 || again->components != 3)) return ImageSkipped{};
  return ImageAccepted{again->width, again->height};
}

PartRenderResources load_part_resources(const opc::OpcPackage& package, std::string_view part_name,
                                        std::span<const pml::ShapeElement> shapes,
                                        RenderImageCache& cache, const PictureProbe& probe) {
  PartRenderResources out;
  // Done before the relationships are looked up, so a part that has none still returns its
  // SmartArt entries.
  out.smart_art = load_smartart_parts(package, part_name, shapes);
  const opc::RelationshipSet* rels = opc::part_relationships(package, part_name);
  if (!rels) return out;
  // A chart part several ids lead to is read once; the others get a copy.
  std::unordered_map<std::string, ChartEntry> charts_by_part;
  for (const opc::Relationship& rel : rels->relationships) {
    const bool external = opc::relationship_is_external(rel);
    if (rel.rel_type == kChartType) {
      if (external) {
        out.charts.insert_or_assign(rel.id, ChartEntry{ChartEntry::External{rel.target}});
        continue;
      }
      std::string target = opc::resolve_relationship_target(part_name, rel.target);
      auto known = charts_by_part.find(target);
      if (known == charts_by_part.end()) {
        ChartEntry entry;
        if (const auto bytes = opc::part_bytes(package, target); !bytes) {
          entry.value = ChartEntry::Missing{target};
        } else if (auto space = chart::read_chart_space(*bytes)) {
          entry.value = ChartEntry::Loaded{std::move(*space)};
        } else {
          entry.value = ChartEntry::Failed{chart::to_string(space.error())};
        }
        // The target is moved only here, after the entry has taken its own copy of the name where
        // it needs one.
        known = charts_by_part.emplace(std::move(target), std::move(entry)).first;
      }
      out.charts.insert_or_assign(rel.id, known->second);
      continue;
    }
    if (rel.rel_type == kHyperlinkType) {
      if (external) out.hyperlinks[rel.id] = rel.target;
      continue;
    }
    if (rel.rel_type != kImageType || external) continue;
    const std::string target = opc::resolve_relationship_target(part_name, rel.target);
    const auto bytes = opc::part_bytes(package, target);
    if (!bytes) continue;
    // The fallback type matches neither accepted format, so a picture without a declared type is
    // skipped.
    const std::string_view content_type =
        opc::content_type_of(*package.content_types, target).value_or("application/octet-stream");
    const ImageAdmission admission = admit_render_image(*bytes, content_type);
    if (const auto* r = std::get_if<ImageRefused>(&admission)) {
      out.image_errors[rel.id] = r->message;
      continue;
    }
    const auto* accepted = std::get_if<ImageAccepted>(&admission);
    if (!accepted) continue;
    const uint64_t key = media::fnv1a_64(*bytes);
    std::optional<bool> visible = cache.verdict(key);
    if (!visible) {
      visible = probe(PictureProbeInput{.width = accepted->width,
                                        .height = accepted->height,
                                        .bytes = *bytes,
                                        .content_type = content_type,
                                        .key = key});
      // A false verdict is kept too, so a picture that draws nothing is not probed again for
      // another part.
      cache.set_verdict(key, *visible);
    }
    if (!*visible) continue;
    cache.insert(key, *bytes, content_type);
    out.image_keys[rel.id] = key;
  }
  return out;
}

}  // namespace quarn::smartart
