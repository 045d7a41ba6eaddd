// Pictures, refusals, hyperlinks and charts a page part's relationships lead
// to, with a counting stand-in for the visibility probe.

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>

#include "chart/chart_space.hh"
#include "media/png_layout.hh"
#include "opc/package.hh"
#include "smartart/render_resources.hh"

namespace quarn::smartart {
namespace {

// Writes the most significant byte first, the order PNG uses: a width of 4 becomes 00 00 00 04.
void put32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s += char((v >> shift) & 0xFF);
}

std::string chunk(std::string_view type, std::string_view data) {
  std::string c;
  // The length field counts the data alone, while the CRC below covers type and data together. An
  // empty IEND therefore has length 0 and still takes 12 bytes: length, type and CRC.
  put32(c, uint32_t(data.size()));
  std::string body = std::string(type) + std::string(data);
  c += body;
  put32(c, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  return c;
}

// Compresses a run of zero bytes. Zeros suit any PNG layout here, since a row's leading filter
// byte of 0 means "no filter" and the samples may hold any value.
std::string zlib_of(size_t zeros) {
  std::string raw(zeros, '\0');
  uLongf size = compressBound(uLong(raw.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
            uLong(raw.size()), 9);
  // compressBound gave a worst-case size and compress2 replaced it with the real one. Without this
  // trim the stream would be followed by leftover zero bytes.
  out.resize(size);
  return out;
}

// The tests fill this with designated initializers, which must follow the declaration order, so
// moving a field breaks those calls.
struct Png {
  uint32_t width = 1, height = 1;
  uint8_t depth = 8, color = 2, interlace = 0;
  // Signed, so that -1 gives a stream that is one byte short.
  long extra = 0;        // image data bytes beyond the expected size
  bool idat = true;
  bool truncated = false;  // last chunk cut short
};

// Assembles signature, IHDR, optional IDAT and IEND. The IHDR data is 13 bytes: width, height,
// depth, colour type, compression 0, filter 0 and interlace, in that order.
std::string png(const Png& p) {
  std::string ihdr;
  put32(ihdr, p.width);
  put32(ihdr, p.height);
  ihdr += char(p.depth);
  ihdr += char(p.color);
  ihdr += '\0';
  ihdr += '\0';
  ihdr += char(p.interlace);
  std::string out("\x89PNG\r\n\x1a\n", 8);
  out += chunk("IHDR", ihdr);
  // Turning idat off also skips the size calculation. The tests with huge dimensions depend on
  // that, because a size that overflows comes back as nullopt and must not be dereferenced.
  if (p.idat) {
    auto header = media::read_png_header(out);
    EXPECT_TRUE(header);
    const uint64_t expected = *media::png_image_data_size(*header);
    // For the 4 x 3 RGB picture the expected size is (4 * 3 + 1) * 3 = 39 bytes, so an extra of -1
    // compresses 38 zeros and +1 compresses 40.
    std::string data = zlib_of(size_t(long(expected) + p.extra));
    // Split over two chunks: the stream runs across them.
    out += chunk("IDAT", data.substr(0, data.size() / 2));
    out += chunk("IDAT", data.substr(data.size() / 2));
  }
  out += chunk("IEND", "");
  // Removes the final CRC byte of IEND, so that chunk claims more bytes than remain.
  if (p.truncated) out.resize(out.size() - 1);
  return out;
}

// Builds only a start marker, one baseline frame header and an end marker, with no scan data. A
// verdict of "accepted" on it therefore rests on the header, not on decoded pixels.
std::string jpeg(uint8_t precision, uint8_t components, uint16_t width = 4, uint16_t height = 3) {
  std::string d("\xFF\xD8\xFF\xC0", 4);
  // The segment length includes its own two bytes: 2 + precision 1 + height 2 + width 2 +
  // component count 1 = 8, plus 3 per component. Three components give 17, one gives 11.
  const uint16_t length = uint16_t(8 + 3 * components);
  d += char(length >> 8);
  d += char(length & 0xFF);
  d += char(precision);
  // JPEG stores height before width, the reverse of this function's parameter order.
  d += char(height >> 8);
  d += char(height & 0xFF);
  d += char(width >> 8);
  d += char(width & 0xFF);
  d += char(components);
  for (uint8_t i = 0; i < components; ++i) d += std::string{char(i + 1), char(0x11), char(0)};
  d += "\xFF\xD9";
  return d;
}

// Flattens the three outcomes into one string so that tables can compare them. A skipped picture
// carries no reason, while a refused one shows its message.
std::string verdict(const ImageAdmission& a) {
  if (std::holds_alternative<ImageSkipped>(a)) return "skipped";
  if (const auto* r = std::get_if<ImageRefused>(&a)) return r->message;
  const auto& ok = std::get<ImageAccepted>(a);
  return "accepted " + std::to_string(ok.width) + "x" + std::to_string(ok.height);
}

TEST(PngLayout, ImageDataSizes) {
  struct Case { media::PngHeader h; std::optional<uint64_t> size; };
  // The header values are width, height, depth, colour type, interlace and channel count. In the
  // first row, 3 pixels of 3 bytes plus a filter byte make 10 bytes, times 2 rows. The interlaced
  // 8 x 8 case totals 79 rather than 72, since each pass has its own filter bytes. In the last row
  // the product is near 2^67, too large for 64 bits, so there is no size.
  const Case cases[] = {
      {{3, 2, 8, 2, 0, 3}, (3 * 3 + 1) * 2},
      {{3, 2, 16, 6, 0, 4}, (3 * 8 + 1) * 2},
      {{9, 1, 1, 0, 0, 1}, 3},         // ceil(9 / 8) + 1
      {{5, 4, 4, 3, 0, 1}, 4 * 4},     // ceil(20 / 8) + 1 per row
      // Adam7 over 1 x 1: the first pass alone.
      {{1, 1, 8, 0, 1, 1}, 2},
      // Adam7 over 8 x 8 greyscale: passes of 1x1, 1x1, 2x1, 2x2, 4x2, 4x4, 8x4.
      {{8, 8, 8, 0, 1, 1}, 2 + 2 + 3 + 2 * 3 + 2 * 5 + 4 * 5 + 4 * 9},
      {{0xFFFFFFFF, 0xFFFFFFFF, 16, 6, 0, 4}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.h.width) + "x" + std::to_string(c.h.height));
    EXPECT_EQ(media::png_image_data_size(c.h), c.size);
  }
  // PartRelationships uses this hash as the key of a picture, so fixed values here keep those keys
  // from changing unnoticed.
  EXPECT_EQ(media::fnv1a_64(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(media::fnv1a_64("a"), 0xaf63dc4c8601ec8cull);
}

TEST(RenderImages, Admission) {
  struct Case { std::string name, bytes, type, expected; };
  const std::string rgb = png({.width = 4, .height = 3});
  // The 4097 x 4096 RGB picture needs only 50,348,032 bytes of row data, so its pixel count is
  // what gets it refused. RGBA at 4096 x 4096 goes over through its 4096 filter bytes: 67,112,960
  // against 67,108,864. Neither has image data, yet both are refused rather than skipped, so the
  // limits must be tested before the missing data is noticed.
  const Case cases[] = {
      {"rgb", rgb, "image/png", "accepted 4x3"},
      {"capitals", rgb, "IMAGE/PNG", "accepted 4x3"},
      {"png as jpeg", rgb, "image/jpeg", "skipped"},
      {"no type", rgb, "application/octet-stream", "skipped"},
      {"16-bit", png({.width = 5, .height = 2, .depth = 16, .color = 6}), "image/png", "accepted 5x2"},
      {"1-bit", png({.width = 9, .height = 3, .depth = 1, .color = 0}), "image/png", "accepted 9x3"},
      {"4-bit palette", png({.width = 7, .height = 2, .depth = 4, .color = 3}), "image/png", "accepted 7x2"},
      {"interlaced", png({.width = 13, .height = 11, .color = 6, .interlace = 1}), "image/png", "accepted 13x11"},
      {"one byte short", png({.width = 4, .height = 3, .extra = -1}), "image/png", "skipped"},
      {"one byte over", png({.width = 4, .height = 3, .extra = 1}), "image/png", "skipped"},
      {"no image data", png({.width = 4, .height = 3, .idat = false}), "image/png", "skipped"},
      {"chunk past the end", png({.width = 4, .height = 3, .truncated = true}), "image/png", "skipped"},
      {"4097 x 4096", png({.width = 4097, .height = 4096, .idat = false}), "image/png",
       "exceeds the 64 MiB decoded-image render limit"},
      {"RGBA 4096 x 4096", png({.width = 4096, .height = 4096, .color = 6, .idat = false}), "image/png",
       "exceeds the 64 MiB decoded-image render limit"},
      {"jpeg", jpeg(8, 3), "image/jpeg", "accepted 4x3"},
      {"jpg", jpeg(8, 3), "Image/JPG", "accepted 4x3"},
      {"12-bit jpeg", jpeg(12, 3), "image/jpeg", "skipped"},
      {"grey jpeg", jpeg(8, 1), "image/jpeg", "skipped"},
      {"gif", "GIF89a\x01\x00\x01\x00", "image/gif", "skipped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(verdict(admit_render_image(c.bytes, c.type)), c.expected);
  }
}

// The greyscale picture expands to (4096 + 1) * 4096 = 16,781,312 bytes, but zeros compress so
// well that its encoded form stays far below 16 MiB.
TEST(RenderImages, SizeLimits) {
  // 4096 x 4096 greyscale passes the pixel and data limits; its stream must
  // still hold exactly the expected bytes.
  EXPECT_EQ(verdict(admit_render_image(png({.width = 4096, .height = 4096, .color = 0}), "image/png")),
            "accepted 4096x4096");
  // Encoded size: exactly 16 MiB passes that step, one byte more is refused.
  std::string at_limit = jpeg(8, 3);
  // The padding lands after the end marker, and the header still reads as 4 x 3, so trailing bytes
  // do not change the verdict.
  at_limit.resize(16u * 1024 * 1024, '\0');
  EXPECT_EQ(verdict(admit_render_image(at_limit, "image/jpeg")), "accepted 4x3");
  // At 16,777,217 bytes the result is a refusal with a message, not a silent skip.
  at_limit.push_back('\0');
  EXPECT_EQ(verdict(admit_render_image(at_limit, "image/jpeg")),
            "exceeds the 16 MiB encoded-image render limit");
  // 2^62 pixels count as overflow, one row less as a size over the limit.
  EXPECT_EQ(verdict(admit_render_image(png({.width = 0x80000000, .height = 0x80000000, .idat = false}),
                                       "image/png")),
            "has dimensions that overflow the decoded-image size");
  // At four bytes a pixel, 2^62 pixels need 2^64 bytes, which no longer fits in 64 bits. Here the
  // need is 2^64 - 2^33, which still fits and is simply too large.
  EXPECT_EQ(verdict(admit_render_image(png({.width = 0x80000000, .height = 0x7FFFFFFF, .idat = false}),
                                       "image/png")),
            "exceeds the 64 MiB decoded-image render limit");
}

constexpr std::string_view kImage =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
constexpr std::string_view kLink =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";

TEST(RenderResources, PartRelationships) {
  opc::OpcPackage package;
  // The odd capitals are deliberate input: admission must ignore case, yet the cache entry checked
  // at the end must keep this spelling.
  opc::add_default_content_type(package.content_types, "png", "image/PNG");
  opc::add_default_content_type(package.content_types, "jpeg", "image/jpeg");
  const std::string visible = png({.width = 4, .height = 3});
  // Different dimensions give different bytes and so a different key, which is how the probe below
  // tells this picture from the visible one.
  const std::string invisible = png({.width = 2, .height = 2});
  opc::set_part_bytes(package, "/ppt/media/image1.png", visible);
  opc::set_part_bytes(package, "/ppt/media/image2.png", invisible);
  // One byte over the encoded limit, so this part must produce an error entry instead of vanishing
  // like a skipped picture.
  opc::set_part_bytes(package, "/ppt/media/big.jpeg", [] {
    std::string b = jpeg(8, 3);
    b.resize(16u * 1024 * 1024 + 1, '\0');
    return b;
  }());
  opc::set_part_bytes(package, "/ppt/media/other.png", visible);  // same bytes
  auto& rels = opc::part_relationships_entry(package, "/ppt/slides/slide1.xml");
  // Relative targets resolve against the slide's folder, so ../media/image1.png means
  // /ppt/media/image1.png. Only rId1 and rId2 should give keys and only rId4 an error. The
  // invisible picture, the missing part and the external image leave no trace, and neither does
  // rId8, a hyperlink without external mode.
  rels.relationships = {
      {"rId1", std::string(kImage), "../media/image1.png", std::nullopt},
      {"rId2", std::string(kImage), "../media/other.png", std::nullopt},
      {"rId3", std::string(kImage), "../media/image2.png", std::nullopt},
      {"rId4", std::string(kImage), "../media/big.jpeg", std::nullopt},
      {"rId5", std::string(kImage), "../media/missing.png", std::nullopt},
      {"rId6", std::string(kImage), "http://x/y.png", "EXTERNAL"},
      {"rId7", std::string(kLink), "https://example.invalid/", "external"},
      {"rId8", std::string(kLink), "slide2.xml", std::nullopt},
  };
  // Reuses the id rId1 in another part. Ids belong to their own part, but the picture behind this
  // one is already cached from the slide.
  opc::part_relationships_entry(package, "/ppt/slideLayouts/slideLayout1.xml").relationships = {
      {"rId1", std::string(kImage), "../media/image1.png", std::nullopt},
  };
  const uint64_t invisible_key = media::fnv1a_64(invisible);
  int probes = 0;
  // Counts its calls and reports one picture as invisible. It also checks what it is handed: the
  // key must be the hash of the bytes, and the backgrounds must be opaque black, then opaque
  // white.
  const PictureProbe probe = [&](const PictureProbeInput& in) {
    ++probes;
    EXPECT_EQ(in.key, media::fnv1a_64(in.bytes));
    EXPECT_EQ(in.backgrounds[0], (std::array<double, 4>{0, 0, 0, 1}));
    EXPECT_EQ(in.backgrounds[1], (std::array<double, 4>{1, 1, 1, 1}));
    return in.key != invisible_key;
  };
  // One cache serves all three loads below. The probe and entry counts at the end depend on that
  // sharing.
  RenderImageCache cache;
  auto slide = load_part_resources(package, "/ppt/slides/slide1.xml", {}, cache, probe);
  auto layout = load_part_resources(package, "/ppt/slideLayouts/slideLayout1.xml", {}, cache, probe);
  // No relationships were registered for slide9, and the load must then return empty maps.
  auto none = load_part_resources(package, "/ppt/slides/slide9.xml", {}, cache, probe);
  const uint64_t key = media::fnv1a_64(visible);
  EXPECT_EQ(slide.image_keys, (std::unordered_map<std::string, uint64_t>{{"rId1", key}, {"rId2", key}}));
  EXPECT_EQ(slide.image_errors, (std::unordered_map<std::string, std::string>{
                                    {"rId4", "exceeds the 16 MiB encoded-image render limit"}}));
  EXPECT_EQ(slide.hyperlinks,
            (std::unordered_map<std::string, std::string>{{"rId7", "https://example.invalid/"}}));
  EXPECT_EQ(layout.image_keys, (std::unordered_map<std::string, uint64_t>{{"rId1", key}}));
  EXPECT_TRUE(none.image_keys.empty() && none.image_errors.empty() && none.hyperlinks.empty());
  // One probe per distinct picture, one cache entry per accepted one.
  EXPECT_EQ(probes, 2);
  EXPECT_EQ(cache.size(), 1u);
  // Stops the test here if the entry is absent, since the next lines dereference the pointer.
  ASSERT_NE(cache.find(key), nullptr);
  EXPECT_EQ(cache.find(key)->bytes, visible);
  EXPECT_EQ(cache.find(key)->content_type, "image/PNG");
}

// Wraps the given elements in a minimal chart, directly after an empty plot area, so each fixture
// varies only in what follows it.
std::string chart_xml(std::string_view after_plot_area) {
  return R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart">)"
         "<c:chart><c:plotArea/>" +
         std::string(after_plot_area) + "</c:chart></c:chartSpace>";
}

// "loaded" with what tells the fixtures apart, or the variant and its text.
std::string describe(const ChartEntry& e) {
  // " hidden-only" appears when plot_vis_only is false and " blanks-zero" when blanks are drawn as
  // zero. A chart with both settings would show both, in that order.
  if (const auto* l = std::get_if<ChartEntry::Loaded>(&e.value)) {
    return std::string("loaded") + (l->space.chart.plot_vis_only ? "" : " hidden-only") +
           (l->space.chart.disp_blanks_as == chart::DisplayBlanksAs::Zero ? " blanks-zero" : "");
  }
  if (const auto* x = std::get_if<ChartEntry::External>(&e.value)) return "external " + x->target;
  if (const auto* m = std::get_if<ChartEntry::Missing>(&e.value)) return "missing " + m->part_name;
  return "failed " + std::get<ChartEntry::Failed>(e.value).message;
}

TEST(RenderResources, Charts) {
  constexpr std::string_view kChart =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart";
  opc::OpcPackage package;
  // chart1 sets only plotVisOnly and chart2 only dispBlanksAs. The expected texts therefore also
  // check that the setting each one omits does not take the marked value.
  opc::set_part_bytes(package, "/ppt/charts/chart1.xml", chart_xml(R"(<c:plotVisOnly val="0"/>)"));
  opc::set_part_bytes(package, "/ppt/charts/chart2.xml", chart_xml(R"(<c:dispBlanksAs val="zero"/>)"));
  // Well-formed XML with a repeated legend, while the next part is cut off inside its first tag.
  // The two must fail with different messages.
  opc::set_part_bytes(package, "/ppt/charts/bad.xml", chart_xml("<c:legend/><c:legend/>"));
  opc::set_part_bytes(package, "/ppt/charts/notxml.xml", "<c:chartSpace");
  struct Row { std::string id, type, target; std::optional<std::string> mode; };
  // rId1 and rId2 reach the same part by a relative and an absolute target. For rId10 the external
  // mode wins even though the target names a part in the package, so that target is reported as
  // written and not read.
  const Row rows[] = {
      {"rId1", std::string(kChart), "../charts/chart1.xml", std::nullopt},
      {"rId2", std::string(kChart), "/ppt/charts/chart1.xml", std::nullopt},  // same part again
      {"rId3", std::string(kChart), "../charts/chart2.xml", "Internal"},
      {"rId4", std::string(kChart), "../charts/chart9.xml", std::nullopt},
      {"rId5", std::string(kChart), "https://example.invalid/c.xml", "eXternal"},
      {"rId6", std::string(kChart), "../charts/bad.xml", std::nullopt},
      {"rId7", std::string(kChart), "../charts/notxml.xml", std::nullopt},
      // Types are compared byte for byte.
      {"rId8", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/Chart",
       "../charts/chart1.xml", std::nullopt},
      // A later relationship with the same id replaces the earlier entry.
      {"rId9", std::string(kChart), "../charts/chart9.xml", std::nullopt},
      {"rId9", std::string(kChart), "../charts/chart2.xml", std::nullopt},
      {"rId10", std::string(kChart), "../charts/chart1.xml", std::nullopt},
      {"rId10", std::string(kChart), "../charts/bad.xml", "external"},
  };
  auto& rels = opc::part_relationships_entry(package, "/ppt/slides/slide1.xml");
  // Keeps the table's order, which decides the outcome for the repeated ids rId9 and rId10.
  for (const auto& r : rows) rels.relationships.push_back({r.id, r.type, r.target, r.mode});
  RenderImageCache cache;
  const PictureProbe probe = [](const PictureProbeInput&) { return true; };
  const auto res = load_part_resources(package, "/ppt/slides/slide1.xml", {}, cache, probe);

  // Takes the expected text from the chart reader itself, run on the same bytes. The test then
  // checks that the message is passed through unchanged without fixing its wording.
  const std::string bad_text = chart::to_string(
      chart::read_chart_space(*opc::part_bytes(package, "/ppt/charts/bad.xml")).error());
  const std::string notxml_text = chart::to_string(
      chart::read_chart_space(*opc::part_bytes(package, "/ppt/charts/notxml.xml")).error());
  // If both messages were equal, swapping the results of rId6 and rId7 would go unnoticed.
  ASSERT_NE(bad_text, notxml_text);
  // rId8 has no row, since its type differs by a capital letter and must yield no entry at all.
  // rId9 and rId10 appear once each, with their later relationship.
  const std::pair<std::string, std::string> expected[] = {
      {"rId1", "loaded hidden-only"},
      {"rId2", "loaded hidden-only"},
      {"rId3", "loaded blanks-zero"},
      {"rId4", "missing /ppt/charts/chart9.xml"},
      {"rId5", "external https://example.invalid/c.xml"},
      {"rId6", "failed " + bad_text},
      {"rId7", "failed " + notxml_text},
      {"rId9", "loaded blanks-zero"},
      {"rId10", "external ../charts/bad.xml"},
  };
  // Copying into an ordered map of strings gives readable failures, and comparing whole maps also
  // catches an entry that should not be there.
  std::map<std::string, std::string> got;
  for (const auto& [id, entry] : res.charts) got[id] = describe(entry);
  EXPECT_EQ(got, (std::map<std::string, std::string>(std::begin(expected), std::end(expected))));
  EXPECT_TRUE(res.image_keys.empty() && res.image_errors.empty() && res.hyperlinks.empty());
  // Charts must not touch the picture cache, even with a probe that accepts everything.
  EXPECT_EQ(cache.size(), 0u);
}

}  // namespace
}  // namespace quarn::smartart
