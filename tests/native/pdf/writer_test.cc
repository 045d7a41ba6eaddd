#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "pdf/fonts.hh"
#include "pdf/image.hh"
#include "pdf/syntax.hh"
#include "pdf_fixture.hh"

namespace quarn::pdf {
namespace {

using namespace testing;

scene::RectItem writer_rect(double alpha = 1, double x = 10) {
  scene::RectItem r;
  r.x = x;
  r.y = 20;
  r.width = 30;
  r.height = 40;
  r.color = {1, 0, 0, alpha};
  return r;
}

scene::DisplayItem group(std::vector<scene::DisplayItem> children, double opacity = 1,
                         scene::ItemTransform t = {}) {
  scene::GroupItem g;
  g.children = std::move(children);
  g.opacity = opacity;
  g.transform = t;
  return g;
}

scene::DisplayItem tag(uint32_t id, std::vector<scene::DisplayItem> children) {
  scene::ItemList l;
  l.value = id;
  l.children = std::move(children);
  return l;
}

scene::LinkAreaItem link(std::string uri, double x = 10, double y = 20, double w = 100, double h = 30) {
  scene::LinkAreaItem l;
  l.target = std::move(uri);
  l.x = x;
  l.y = y;
  l.width = w;
  l.height = h;
  return l;
}

scene::OutlineEntry outline(std::string title, uint64_t page, double y, uint32_t level) {
  scene::OutlineEntry e;
  e.title = std::move(title);
  e.words[0] = page;
  e.words[1] = std::bit_cast<uint64_t>(y);
  e.words[2] = level;
  return e;
}

std::string trailer(const std::string& pdf) { return pdf.substr(pdf.rfind("trailer\n")); }

TEST(WritePdf, FirstNumbersAndWhatPlainOutputLeavesOut) {
  scene::RenderDocument doc;
  doc.pages = {page({})};
  const std::string plain = write_plain(doc);
  EXPECT_TRUE(plain.starts_with(std::string("%PDF-1.7\n%\x80\x80\x80\x80\n\n")));
  EXPECT_EQ(object_body(plain, 1), "<< /Type /Catalog /Pages 2 0 R >>");
  EXPECT_EQ(object_body(plain, 2), "<< /Type /Pages /Count 1 /Kids [5 0 R] >>");
  EXPECT_NE(object_body(plain, 5).find("/Contents 6 0 R"), std::string::npos);
  EXPECT_EQ(stream_data(plain, 6), "q\n1 0 0 -1 0 540 cm\nQ");
  EXPECT_EQ(object_body(plain, 3), "");
  EXPECT_EQ(trailer(plain).find("/Info"), std::string::npos);
  EXPECT_EQ(trailer(plain).find("/ID"), std::string::npos);
  // Numbers 3 and 4 were never used: free entries chained from entry 0.
  EXPECT_NE(plain.find("xref\n0 7\n0000000003 65535 f \n"), std::string::npos);
  EXPECT_NE(plain.find(" 00000 n \n0000000004 00000 f \n0000000000 00000 f \n"), std::string::npos);

  const std::string archival = write_plain(doc, PdfConformance::PdfA2b);
  EXPECT_NE(object_body(archival, 1).find("/Metadata 7 0 R"), std::string::npos);
  EXPECT_NE(object_body(archival, 1).find("/DestOutputProfile 8 0 R"), std::string::npos);
  EXPECT_NE(trailer(archival).find("/Info 3 0 R"), std::string::npos);
  EXPECT_NE(trailer(archival).find("/ID [(fenra-pdfa-00001) (fenra-pdfa-00001)]"), std::string::npos);
  EXPECT_EQ(object_body(archival, 3), "<< /Title (Untitled document) /Producer (fenra-pdf) >>");
}

TEST(WritePdf, ArchivalMetadataProfileAndParts) {
  scene::RenderDocument doc;
  doc.pages = {page({})};
  doc.metadata = scene::DocumentMetadata{"Q&A <1>", "A", std::nullopt, "k'w", std::nullopt};
  const std::string a2 = write_plain(doc, PdfConformance::PdfA2b);
  const std::string a3 = write_plain(doc, PdfConformance::PdfA3b);
  const std::string xmp = stream_data(a2, 7);
  EXPECT_NE(xmp.find("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Q&amp;A &lt;1&gt;</rdf:li></rdf:Alt></dc:title>\n"
                     "<dc:creator><rdf:Seq><rdf:li>A</rdf:li></rdf:Seq></dc:creator>\n"
                     "<pdf:Keywords>k&apos;w</pdf:Keywords>\n"
                     "<xmp:CreatorTool>fenra-pdf</xmp:CreatorTool>\n"
                     "<pdf:Producer>fenra-pdf</pdf:Producer>\n"
                     "<pdfaid:part>2</pdfaid:part>\n"
                     "<pdfaid:conformance>B</pdfaid:conformance>\n"
                     "<xmpMM:DocumentID>uuid:66656e72-612d-7064-6661-2d3030303031</xmpMM:DocumentID>"),
            std::string::npos)
      << xmp;
  EXPECT_TRUE(xmp.ends_with("</rdf:Description>\n\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>"));
  EXPECT_NE(stream_data(a3, 7).find("<pdfaid:part>3</pdfaid:part>"), std::string::npos);
  EXPECT_EQ(object_body(a2, 3), "<< /Title (Q&A <1>) /Author (A) /Keywords (k'w) /Producer (fenra-pdf) >>");
  // Characters XML cannot carry are dropped from the packet, not from Info.
  doc.metadata->title = std::string("a\x01" "b\xEF\xBF\xBE" "c", 7);
  const std::string controls = write_plain(doc, PdfConformance::PdfA2b);
  EXPECT_NE(stream_data(controls, 7).find("<rdf:li xml:lang=\"x-default\">abc</rdf:li>"), std::string::npos);
  EXPECT_NE(object_body(controls, 3).find("/Title <FEFF006100010062FFFE0063>"), std::string::npos)
      << object_body(controls, 3);
  // The archival profiles differ only inside the packet.
  std::string a3_as_a2 = a3;
  const size_t at = a3_as_a2.find("<pdfaid:part>3");
  a3_as_a2[at + 13] = '2';
  EXPECT_EQ(a3_as_a2, a2);

  std::ifstream file(QUARN_SHARED_DATA_DIR "/icc/sRGB2014.icc", std::ios::binary);
  const std::string icc((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(icc.size(), 3024u);
  EXPECT_EQ(stream_data(a2, 8), icc);
  EXPECT_NE(object_body(a2, 8).find("/N 3 /Alternate /DeviceRGB"), std::string::npos);
  EXPECT_NE(object_body(a2, 1).find("/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 /OutputCondition "
                                    "(sRGB IEC61966-2.1) /OutputConditionIdentifier (sRGB2014) /RegistryName "
                                    "(http://www.color.org) /Info (sRGB IEC61966-2.1) /DestOutputProfile 8 0 R >>]"),
            std::string::npos);
}

TEST(WritePdf, GraphicsStatesAscendByAlphaAndMultiplyThroughGroups) {
  scene::RenderDocument doc;
  doc.pages = {page({writer_rect(0.5), writer_rect(1.5), writer_rect(std::nan(""))}), page({writer_rect(0.25), writer_rect(-0.2)}),
               page({group({writer_rect(0.5)}, 0.5)})};
  const std::string pdf = write_plain(doc);
  // Pages 5-7, contents 8-10; states 0 (key of -0.2), 0.25, 0.5, in order.
  EXPECT_EQ(object_body(pdf, 11), "<< /Type /ExtGState /CA 0 /ca 0 >>");
  EXPECT_EQ(object_body(pdf, 12), "<< /Type /ExtGState /CA 0.25 /ca 0.25 >>");
  EXPECT_EQ(object_body(pdf, 13), "<< /Type /ExtGState /CA 0.5 /ca 0.5 >>");
  EXPECT_NE(object_body(pdf, 5).find("/ExtGState << /GS2 13 0 R >>"), std::string::npos);
  EXPECT_NE(object_body(pdf, 6).find("/ExtGState << /GS0 11 0 R /GS1 12 0 R >>"), std::string::npos);
  // The rectangle of alpha NaN is left out (its colour is not finite).
  EXPECT_EQ(stream_data(pdf, 8),
            "q\n1 0 0 -1 0 540 cm\nq\n1 0 0 rg\n/GS2 gs\n10 20 30 40 re\nf\nQ\nq\n1 0 0 rg\n10 20 30 40 re\nf\nQ\nQ");
  // A child's alpha times its group's opacity: 0.5 × 0.5 selects 0.25.
  EXPECT_EQ(stream_data(pdf, 10),
            "q\n1 0 0 -1 0 540 cm\nq\n1 0 0 1 0 0 cm\n/GS2 gs\nq\n1 0 0 rg\n/GS1 gs\n10 20 30 40 re\nf\nQ\nQ\nQ");
}

TEST(WritePdf, ATranslucentGroupOfSeveralItemsFadesAsOneForm) {
  scene::ItemTransform right;
  right.tx = 100;
  scene::RenderDocument doc;
  doc.pages = {page({group({writer_rect(0.5), writer_rect(1, 5)}, 0.5, right)})};
  const std::string pdf = write_plain(doc);
  // Page 5, content 6, the state of 0.5 at 7, the form at 8: the page
  // paints it at the group's opacity in the page's default space, and the
  // form draws the children at their own alpha under the group's matrix.
  EXPECT_EQ(stream_data(pdf, 6), "q\n1 0 0 -1 0 540 cm\nq\n/GS0 gs\n1 0 0 -1 0 540 cm\n/Fm8 Do\nQ\nQ");
  EXPECT_EQ(stream_data(pdf, 8),
            "1 0 0 -1 0 540 cm\n1 0 0 1 100 0 cm\nq\n1 0 0 rg\n/GS0 gs\n10 20 30 40 re\nf\nQ\n"
            "q\n1 0 0 rg\n5 20 30 40 re\nf\nQ");
  EXPECT_NE(object_body(pdf, 8).find("/Type /XObject /Subtype /Form /Filter /FlateDecode /BBox [0 0 720 540] "
                                     "/Group << /Type /Group /S /Transparency >> /Resources << /XObject << /Fm8 8 0 R >> "
                                     "/ExtGState << /GS0 7 0 R >> >>"),
            std::string::npos)
      << object_body(pdf, 8);
  EXPECT_NE(object_body(pdf, 5).find("/Resources << /XObject << /Fm8 8 0 R >>"), std::string::npos);

  // A page listed twice gets a form on each: pages 5-6, contents 7-8.
  doc.pages = {doc.pages[0], doc.pages[0]};
  const std::string twice = write_plain(doc);
  EXPECT_NE(stream_data(twice, 7).find("/Fm10 Do"), std::string::npos);
  EXPECT_NE(stream_data(twice, 8).find("/Fm11 Do"), std::string::npos);
  EXPECT_EQ(stream_data(twice, 10), stream_data(twice, 11));
}

scene::DisplayItem shadowed(double opacity = 1) {
  scene::ItemTransform right;
  right.tx = 100;
  scene::DisplayItem item = group({writer_rect()}, opacity, right);
  std::get<scene::GroupItem>(item).shadows = {{{1, 0, 0, 0.5}, 10, 10, 0}};
  return item;
}

// The numbers of the "cm" that places the picture named `name`.
std::vector<double> placement_of(const std::string& content, const std::string& name) {
  const size_t use = content.find("/" + name + " Do");
  const size_t cm = content.rfind(" cm\n", use);
  const size_t start = content.rfind("q\n", cm) + 2;
  std::vector<double> numbers;
  std::istringstream in(content.substr(start, cm - start));
  for (double v = 0; in >> v;) numbers.push_back(v);
  return numbers;
}

TEST(WritePdf, AShadowIsItsColourMaskedByTheBlurredContentUnderTheChildren) {
  scene::RenderDocument doc;
  doc.pages = {page({shadowed()})};
  const std::string pdf = write_plain(doc);
  // Page 5, content 6, then the shadow's colour image 7 and its mask 8.
  const std::string content = stream_data(pdf, 6);
  EXPECT_NE(content.find("q\n1 0 0 -1 0 540 cm\nq\nq\n"), std::string::npos) << content;
  EXPECT_NE(content.find(" cm\n/Sh7 Do\nQ\n1 0 0 1 100 0 cm\nq\n1 0 0 rg\n10 20 30 40 re\nf\nQ\nQ\nQ"),
            std::string::npos)
      << content;
  // The rectangle (110, 20) to (140, 60) moved by the offset, to whole
  // pixels at 150 dpi: its top left corner, and the page's upward rows.
  const std::vector<double> m = placement_of(content, "Sh7");
  ASSERT_EQ(m.size(), 6u) << content;
  EXPECT_NEAR(m[0], 30, 1);
  EXPECT_NEAR(m[3], -40, 1);
  EXPECT_NEAR(m[4], 120, 0.6);
  EXPECT_NEAR(m[5], 70, 0.6);
  EXPECT_EQ(m[1], 0);
  EXPECT_EQ(m[2], 0);
  EXPECT_NE(object_body(pdf, 5).find("/XObject << /Sh7 7 0 R >>"), std::string::npos) << object_body(pdf, 5);
  EXPECT_NE(object_body(pdf, 7).find("/ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 8 0 R"), std::string::npos)
      << object_body(pdf, 7);
  // 30 by 40 points are 62.5 by 83.3 pixels, with the partly covered
  // pixels at the edges.
  const std::string mask_dict = object_body(pdf, 8);
  unsigned width = 0, height = 0;
  const size_t size_at = mask_dict.find("/Width ");
  ASSERT_NE(size_at, std::string::npos) << mask_dict;
  ASSERT_EQ(std::sscanf(mask_dict.c_str() + size_at, "/Width %u /Height %u", &width, &height), 2);
  EXPECT_NEAR(width, 63, 1);
  EXPECT_NEAR(height, 84, 1);
  EXPECT_NE(mask_dict.find("/ColorSpace /DeviceGray"), std::string::npos) << mask_dict;
  const std::string colour = stream_data(pdf, 7), alpha = stream_data(pdf, 8);
  EXPECT_NE(object_body(pdf, 7).find("/Width 1 /Height 1"), std::string::npos) << object_body(pdf, 7);
  EXPECT_EQ(colour, std::string("\xFF\0\0", 3));
  ASSERT_EQ(alpha.size(), size_t(width) * height);
  EXPECT_EQ(uint8_t(alpha[height / 2 * width + width / 2]), 128);  // half the full coverage

  // A translucent group fades with its shadow as one.
  doc.pages = {page({shadowed(0.5)})};
  const std::string faded = write_plain(doc);
  EXPECT_NE(stream_data(faded, 6).find("/Fm"), std::string::npos) << stream_data(faded, 6);
  bool in_form = false;
  for (int n = 7; n < 12; ++n) in_form = in_form || stream_data(faded, n).find(" cm\n/Sh") != std::string::npos;
  EXPECT_TRUE(in_form);

  // Tagged, a shadow outside any tag is decoration; inside one it belongs
  // to the element.
  StructureTree tree;
  tree.root = 1;
  tree.elements = {{1, StructureKind::Document, 0, {2}, std::nullopt}, {2, StructureKind::Paragraph, 0, {}, std::nullopt}};
  doc.pages = {page({shadowed(), tag(2, {shadowed()})})};
  const std::string tagged = write_plain(doc, PdfConformance::Plain, &tree);
  const std::string marked = stream_data(tagged, 6);
  const size_t artifact = marked.find("/Artifact BMC\nq\n");
  ASSERT_NE(artifact, std::string::npos) << marked;
  EXPECT_LT(artifact, marked.find("Do\nQ\nEMC"));
  EXPECT_EQ(marked.find("/Artifact", artifact + 1), std::string::npos) << marked;
  EXPECT_NE(marked.find("/P <<\n  /MCID 0\n>> BDC\nq\nq\n"), std::string::npos) << marked;

  // Equal shadows share one picture, on a page and across pages; a group
  // that draws nothing on the page casts none.
  scene::DisplayItem away = shadowed();
  std::get<scene::GroupItem>(away).transform.tx = 5000;
  doc.pages = {page({shadowed(), away, shadowed()}), page({shadowed()})};
  const std::string shared = write_plain(doc);
  // Pages 5-6, contents 7-8, the picture 9 and its mask 10.
  const std::string first = stream_data(shared, 7);
  size_t uses = 0;
  for (size_t at = first.find("/Sh9 Do"); at != std::string::npos; at = first.find("/Sh9 Do", at + 1)) ++uses;
  EXPECT_EQ(uses, 2u) << first;
  EXPECT_NE(stream_data(shared, 8).find("/Sh9 Do"), std::string::npos);
  EXPECT_EQ(shared.find("/Sh11"), std::string::npos);
  EXPECT_EQ(object_body(shared, 11), "");
  EXPECT_NE(object_body(shared, 5).find("/XObject << /Sh9 9 0 R >>"), std::string::npos) << object_body(shared, 5);
}

TEST(WritePdf, ItemsWithNumbersThatAreNotFiniteAreLeftOut) {
  scene::RenderDocument doc;
  scene::RectItem bad = writer_rect();
  bad.width = std::numeric_limits<double>::infinity();
  scene::ItemTransform broken;
  broken.tx = std::nan("");
  doc.pages = {page({bad, group({writer_rect()}, 1, broken), writer_rect(1, 5)})};
  const std::string content = stream_data(write_plain(doc), 6);
  EXPECT_EQ(content.find("inf"), std::string::npos);
  EXPECT_EQ(content.find("NaN"), std::string::npos);
  EXPECT_EQ(content, "q\n1 0 0 -1 0 540 cm\nq\n1 0 0 rg\n5 20 30 40 re\nf\nQ\nQ");
}

TEST(WritePdf, GradientStopsAreNormalisedIntoFunctions) {
  auto stop = [](double r, double g, double b, double a, double offset) {
    return dml::PaintStop{{r, g, b, a}, offset};
  };
  struct Case {
    std::vector<dml::PaintStop> stops;
    std::vector<std::string> c0c1;  // one "C0|C1" per segment function
    std::string bounds;
    std::string alpha_c0c1 = {};  // of the soft mask's one function; none when opaque
  };
  const Case cases[] = {
      {{stop(1, 0, 0, 1, 0.2), stop(0, 0, 1, 1, 0.8)},
       {"[1 0 0]|[1 0 0]", "[1 0 0]|[0 0 1]", "[0 0 1]|[0 0 1]"},
       "[0.2 0.8]"},
      {{stop(1, 0, 0, 1, 0.5), stop(0, 1, 0, 1, 0.5)}, {"[0 1 0]|[0 1 0]"}, "[]"},
      // Translucent stops keep their colours; their alpha goes to a mask.
      {{stop(1, 0, 0, 0.5, 0), stop(0, 0, 0, 0, 1)}, {"[1 0 0]|[0 0 0]"}, "[]", "[0.5]|[0]"},
      {{stop(0, 0, 1, 1, 1), stop(1, 0, 0, 1, 0), stop(0, 1, 0, 1, 0.25)},
       {"[1 0 0]|[0 1 0]", "[0 1 0]|[0 0 1]"},
       "[0.25]"},
  };
  for (const Case& c : cases) {
    scene::PathItem path;
    path.path = dml::rectangle_path(0, 0, 10, 10);
    path.fill = dml::LinearGradientPaint{true, false, 0, 0, 10, 0, c.stops};
    scene::RenderDocument doc;
    doc.pages = {page({path})};
    const std::string pdf = write_plain(doc);
    // Segment functions first, then pattern, shading and stitching function.
    const int functions = int(c.c0c1.size());
    const int pattern = 7 + functions;
    EXPECT_EQ(object_body(pdf, pattern),
              "<< /Type /Pattern /PatternType 2 /Shading " + std::to_string(pattern + 1) +
                  " 0 R /Matrix [1 0 0 -1 0 540] >>");
    EXPECT_NE(object_body(pdf, pattern + 1).find("/ShadingType 2 /Coords [0 0 10 0] /ColorSpace /DeviceRGB "
                                                 "/Domain [0 1] /Extend [true false]"),
              std::string::npos);
    EXPECT_NE(object_body(pdf, pattern + 2).find("/Bounds " + c.bounds), std::string::npos)
        << object_body(pdf, pattern + 2);
    for (int i = 0; i < functions; ++i) {
      const std::string& pair = c.c0c1[size_t(i)];
      const std::string body = object_body(pdf, 7 + i);
      EXPECT_NE(body.find("/C0 " + pair.substr(0, pair.find('|')) + " /C1 " + pair.substr(pair.find('|') + 1)),
                std::string::npos)
          << body;
    }
    if (c.alpha_c0c1.empty()) {
      EXPECT_NE(stream_data(pdf, 6).find("/Pattern cs\n/P0 scn\n0 0 m"), std::string::npos);
      EXPECT_EQ(pdf.find("/SMask"), std::string::npos);
      continue;
    }
    // Then the mask's function, graphics state, group, shading and
    // stitching function; the fill selects the state after the pattern.
    const int mask = pattern + 3;
    EXPECT_NE(object_body(pdf, mask).find("/C0 [0.5] /C1 [0]"), std::string::npos) << object_body(pdf, mask);
    EXPECT_EQ(object_body(pdf, mask + 1), "<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G " +
                                              std::to_string(mask + 2) + " 0 R >> >>");
    EXPECT_NE(object_body(pdf, mask + 2).find("/Subtype /Form /BBox [-1 -1 11 11] /Group << /Type /Group "
                                              "/S /Transparency /CS /DeviceGray >>"),
              std::string::npos)
        << object_body(pdf, mask + 2);
    EXPECT_EQ(stream_data(pdf, mask + 2), "/Sh0 sh");
    EXPECT_NE(object_body(pdf, mask + 3).find("/ShadingType 2 /Coords [0 0 10 0] /ColorSpace /DeviceGray"),
              std::string::npos);
    EXPECT_NE(stream_data(pdf, 6).find("/Pattern cs\n/P0 scn\n/M0 gs\n0 0 m"), std::string::npos);
    EXPECT_NE(pdf.find("/ExtGState << /M0 " + std::to_string(mask + 1) + " 0 R >>"), std::string::npos);
  }
}

TEST(WritePdf, GridPatternsPaintRunsOfEqualCells) {
  const dml::Rgba red{1, 0, 0, 1}, blue{0, 0, 1, 0.5};
  scene::PathItem path;
  path.path = dml::rectangle_path(0, 0, 100, 100);
  path.fill = dml::GridPatternPaint{3, 2, 10, 20, 30, 40, {red, red, blue, red, blue, blue}};
  scene::RenderDocument doc;
  doc.pages = {page({path})};
  const std::string pdf = write_plain(doc);
  // State 7 (0.5), pattern 8.
  const std::string body = object_body(pdf, 8);
  EXPECT_NE(body.find("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [10 20 40 60] /XStep 30 /YStep 40 "
                      "/Matrix [1 0 0 -1 0 540] /Resources << /ExtGState << /GS0 7 0 R >> >>"),
            std::string::npos)
      << body;
  // Translucent neighbours are not overlapped: every rectangle is its cells.
  EXPECT_EQ(stream_data(pdf, 8),
            "q\n1 0 0 rg\n10 20 20 20 re\nf\nQ\nq\n0 0 1 rg\n/GS0 gs\n30 20 10 20 re\nf\nQ\n"
            "q\n1 0 0 rg\n10 40 10 20 re\nf\nQ\nq\n0 0 1 rg\n/GS0 gs\n20 40 20 20 re\nf\nQ");
}

// Rectangles sharing an edge would each be smoothed on their own and let the
// ground show through the seam: a run reaches half a cell into an opaque
// neighbour to its right and below, which is painted over it.
TEST(WritePdf, GridRunsOverlapTheirOpaqueNeighbours) {
  const dml::Rgba red{1, 0, 0, 1}, blue{0, 0, 1, 1}, clear{0, 1, 0, 0.5};
  scene::PathItem path;
  path.path = dml::rectangle_path(0, 0, 100, 100);
  path.fill = dml::GridPatternPaint{3, 2, 0, 0, 30, 40, {red, red, blue, blue, clear, blue}};
  scene::RenderDocument doc;
  doc.pages = {page({path})};
  const std::string pdf = write_plain(doc);
  // Row 0: the red run reaches into the blue cell, but not down, where a
  // translucent cell lies under its reach; the blue cell reaches down. Row 1
  // is the last: the first blue cell does not reach into the translucent one.
  EXPECT_EQ(stream_data(pdf, 8),
            "q\n1 0 0 rg\n0 0 25 20 re\nf\nQ\nq\n0 0 1 rg\n20 0 10 30 re\nf\nQ\n"
            "q\n0 0 1 rg\n0 20 10 20 re\nf\nQ\nq\n0 1 0 rg\n/GS0 gs\n10 20 15 20 re\nf\nQ\n"
            "q\n0 0 1 rg\n20 20 10 20 re\nf\nQ");
}

TEST(WritePdf, AStepThatRoundsToZeroStopsTheWriteWithAnError) {
  scene::PathItem path;
  path.path = dml::rectangle_path(0, 0, 1, 1);
  path.fill = dml::GridPatternPaint{1, 1, 0, 0, 1e-50, 1, {{1, 0, 0, 1}}};
  scene::RenderDocument doc;
  doc.pages = {page({path})};
  auto result = export_pdf(doc, PdfConformance::Plain);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), PdfError::internal("x step must not be zero"));
}

TEST(WritePdf, FillAndStrokeShareOneOperatorOnlyAtEqualOpacity) {
  auto path_item = [](double fill_alpha, double stroke_alpha) {
    scene::PathItem p;
    p.path = dml::rectangle_path(0, 0, 1, 1);
    p.fill = dml::SolidPaint{{1, 0, 0, fill_alpha}};
    scene::SceneStroke s;
    s.paint = dml::SolidPaint{{0, 0, 1, stroke_alpha}};
    s.width = -2;
    s.dashes = std::vector<double>{3, 1.5};
    p.stroke = s;
    return p;
  };
  scene::RenderDocument doc;
  doc.pages = {page({path_item(0.5, 0.5)}), page({path_item(0.5, 0.6)})};
  const std::string pdf = write_plain(doc);
  const std::string shared = stream_data(pdf, 7);
  EXPECT_NE(shared.find("1 0 0 rg\n/GS0 gs\n0 w\n0 J\n0 j\n10 M\n[3 1.5] 0 d\n0 0 1 RG\n0 0 m"), std::string::npos)
      << shared;
  EXPECT_TRUE(shared.ends_with("h\nB\nQ\nQ"));
  const std::string separate = stream_data(pdf, 8);
  EXPECT_NE(separate.find("h\nf\nQ\nq\n0 w"), std::string::npos) << separate;
  EXPECT_NE(separate.find("0 0 1 RG\n/GS1 gs"), std::string::npos);
}

TEST(WritePdf, OutlineNestsUnderTheNearestShallowerEntry) {
  scene::RenderDocument doc;
  doc.pages = {page({})};
  doc.entries = {outline("A", 0, 40, 0), outline("B", 0, 0, 2), outline("C", 5, 0, 1), outline("D", 0, 0, 1)};
  const std::string pdf = write_plain(doc);
  // Outline items 7 to 10.
  EXPECT_EQ(object_body(pdf, 4), "<< /Type /Outlines /First 7 0 R /Last 7 0 R /Count 4 >>");
  EXPECT_EQ(object_body(pdf, 7),
            "<< /Title (A) /Parent 4 0 R /First 8 0 R /Last 10 0 R /Count 3 /Dest [5 0 R /XYZ 0 500 0] >>");
  EXPECT_EQ(object_body(pdf, 8), "<< /Title (B) /Parent 7 0 R /Next 9 0 R /Dest [5 0 R /XYZ 0 540 0] >>");
  // Past the last page: the last page.
  EXPECT_EQ(object_body(pdf, 9),
            "<< /Title (C) /Parent 7 0 R /Prev 8 0 R /Next 10 0 R /Dest [5 0 R /XYZ 0 540 0] >>");
  EXPECT_NE(object_body(pdf, 1).find("/Outlines 4 0 R"), std::string::npos);

  scene::RenderDocument flat;
  flat.entries = {outline("x", 0, 0, 3), outline("y", 0, 0, 1)};
  const std::string no_pages = write_plain(flat);
  EXPECT_EQ(object_body(no_pages, 4), "<< /Type /Outlines /First 5 0 R /Last 6 0 R /Count 2 >>");
  EXPECT_EQ(object_body(no_pages, 5), "<< /Title (x) /Parent 4 0 R /Next 6 0 R >>");
  EXPECT_EQ(object_body(no_pages, 2), "<< /Type /Pages /Count 0 /Kids [] >>");
}

TEST(WritePdf, LinkAnnotationsBoundTheirTransformedArea) {
  scene::RenderDocument doc;
  const scene::ItemTransform quarter{0, 1, -1, 0, 200, 100};  // 90 degrees
  doc.pages = {page({link("https://example.com/a(b"), group({link("mailto:x@y")}, 1, quarter)})};
  const std::string plain = write_plain(doc);
  EXPECT_EQ(object_body(plain, 7),
            "<< /Type /Annot /Subtype /Link /Rect [10 490 110 520] /Border [0 0 0] /A << /Type /Action /S /URI "
            "/URI (https://example.com/a\\(b) >> >>");
  EXPECT_NE(object_body(plain, 8).find("/Rect [150 330 180 430]"), std::string::npos) << object_body(plain, 8);
  EXPECT_NE(object_body(plain, 5).find("/Annots [7 0 R 8 0 R]"), std::string::npos);
  const std::string archival = write_plain(doc, PdfConformance::PdfA3b);
  EXPECT_NE(object_body(archival, 7).find("/Border [0 0 0] /F 4 /A"), std::string::npos);
}

TEST(PdfaChecks, RefuseLinksColoursAndStructureBeforeWriting) {
  struct Case {
    std::vector<scene::DisplayItem> items;
    std::optional<std::string> message;
  };
  scene::PathItem far_stop;
  far_stop.path = dml::rectangle_path(0, 0, 1, 1);
  far_stop.fill = dml::LinearGradientPaint{true, true, 0, 0, 1, 0, {{{0, 0, 0, 1}, 0}, {{1, 1, 1, 1}, 1.2}}};
  scene::GroupItem shadowed;
  shadowed.shadows = {scene::SceneShadow{{0, 0, 0, 2}, 1, 1, 1}};
  const Case cases[] = {
      {{link("HTTPS://a"), link("tel:1"), link("mailto:a"), link("readme.txt")}, std::nullopt},
      {{link("javascript:alert(1)")}, "action is forbidden in PDF/A output: javascript:alert(1)"},
      {{group({link("File:///etc/passwd")})}, "action is forbidden in PDF/A output: File:///etc/passwd"},
      {{link(":nothing")}, "action is forbidden in PDF/A output: :nothing"},
      {{writer_rect(1.5)}, "unsupported PDF/A color state"},
      {{far_stop}, "unsupported PDF/A color state"},
      {{group({}, 2)}, "unsupported PDF/A color state"},
      {{shadowed}, "unsupported PDF/A color state"},
  };
  for (const Case& c : cases) {
    scene::RenderDocument doc;
    doc.pages = {page(c.items), page({writer_rect(std::nan(""))})};
    if (!c.message) doc.pages.pop_back();
    auto result = export_pdf(doc, PdfConformance::PdfA2b);
    if (c.message) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message(), *c.message);
      EXPECT_TRUE(export_pdf(doc, PdfConformance::Plain)) << "plain output makes no such check";
    } else {
      EXPECT_TRUE(result);
    }
  }
}

scene::ShapedRunItem shaped(const text::FaceDescriptor& face, std::string text, uint64_t serial, double x,
                            double baseline = 40) {
  scene::ShapedRunItem item;
  auto& run = item.run;
  run.piece.text = text;
  run.piece.size = 10;
  run.piece.font = face.font_id;
  std::u32string chars(text.begin(), text.end());
  run.piece.glyphs = glyphs_of(face, chars);
  const size_t n = run.piece.glyphs.size();
  run.x_advances.assign(n, 5);
  run.y_advances.assign(n, 0);
  run.x_offsets.assign(n, 0);
  run.y_offsets.assign(n, 0);
  for (uint32_t i = 0; i < n; ++i) run.clusters.push_back({i, i + 1, i, i + 1});
  run.serial = serial;
  item.x = x;
  item.baseline = baseline;
  return item;
}

// A run at bidi `level` of `text`, drawn left to right: a right-to-left
// run's glyphs and clusters from its last character.
scene::ShapedRunItem leveled(const text::FaceDescriptor& face, std::u32string_view text, uint8_t level,
                             uint64_t serial, double x) {
  std::u32string drawn(text);
  if (level % 2) std::reverse(drawn.begin(), drawn.end());
  std::string utf8;
  for (char32_t c : text) append_utf8(utf8, c);
  auto item = shaped(face, "", serial, x);
  auto& run = item.run;
  run.piece.text = utf8;
  run.piece.glyphs = glyphs_of(face, drawn);
  const auto n = uint32_t(drawn.size());
  run.x_advances.assign(n, 5);
  run.y_advances.assign(n, 0);
  run.x_offsets.assign(n, 0);
  run.y_offsets.assign(n, 0);
  run.clusters.clear();
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t c = level % 2 ? n - 1 - i : i;
    run.clusters.push_back({i, i + 1, c, c + 1});
  }
  run.level = level;
  return item;
}

// The ActualText strings of a content stream, in order.
std::vector<std::string> actual_texts(const std::string& content) {
  std::vector<std::string> spans;
  for (size_t p = content.find("/ActualText "); p != std::string::npos; p = content.find("/ActualText ", p + 1)) {
    spans.push_back(content.substr(p + 12, content.find('\n', p) - p - 12));
  }
  return spans;
}

TEST(WritePdf, ActualTextCarriesTheLogicalTextOfSplitRuns) {
  const auto face = builtin_face(14, 1, "Liberation Sans");
  struct Case {
    std::vector<scene::DisplayItem> items;
    std::vector<std::string> spans;
  };
  const Case cases[] = {
      // Drawn right to left: sequence 1 first in the list.
      {{shaped(face, "de", 1, 10), writer_rect(), shaped(face, "abc", 0, 40)}, {"(abcde)", "()"}},
      {{shaped(face, "de", 1, 10), shaped(face, "abc", 0, 40, 50)}, {"(de)", "(abc)"}},
      {{shaped(face, "x", 3, 10), shaped(face, "y", 5, 40)}, {"(x)", "(y)"}},
      {{tag(2, {shaped(face, "de", 1, 10)}), tag(2, {shaped(face, "abc", 0, 40)})}, {"(abcde)", "()"}},
      // A run whose sequence the group already holds ends the group.
      {{shaped(face, "a", 0, 10), shaped(face, "b", 1, 20), shaped(face, "c", 0, 30), shaped(face, "d", 1, 40)},
       {"(ab)", "()", "(cd)", "()"}},
      // Readers lay a span's text out left to right over its glyphs and
      // turn right-to-left letters round themselves: a run of them has no
      // span and reads through its glyphs, and a line that holds one is
      // read run by run; a right-to-left run of punctuation keeps its span
      // and joins its line's.
      {{leveled(face, U"\u05E9\u05DC\u05D5\u05DD", 1, 0, 60), leveled(face, U" ", 1, 1, 55),
        leveled(face, U"abc", 2, 2, 40), leveled(face, U" ", 1, 3, 35), leveled(face, U"\u05D0", 1, 4, 30)},
       {"( )", "(abc)", "( )"}},
      {{leveled(face, U"abc", 2, 0, 10), leveled(face, U"?", 1, 1, 5)}, {"(abc?)", "()"}},
      {{leveled(face, U"ab ", 0, 0, 10), leveled(face, U"\u05D0\u05D1", 1, 1, 30), leveled(face, U" cd", 0, 2, 40)},
       {"(ab )", "( cd)"}},
  };
  for (const Case& c : cases) {
    scene::RenderDocument doc;
    doc.faces = {face};
    doc.pages = {page(c.items)};
    const std::string content = stream_data(write_plain(doc), 6);
    EXPECT_EQ(actual_texts(content), c.spans) << content;
    // The span is bracketed in page space under the identity transform.
    EXPECT_NE(content.find("q\n1 0 0 -1 0 540 cm\n/Span <<\n  /ActualText "), std::string::npos);
  }
}

// Archival output shows no missing glyph, so nothing drawn would carry a
// run of them's text, its span's or its own: each is met by an invisible
// stand-in, a copy of a blank glyph that reads as the character, on a line
// read through its glyphs or by its span; plain output draws the missing
// glyph as before.
TEST(WritePdf, ArchivalOutputReadsMissingGlyphsThroughInvisibleStandIns) {
  const auto face = builtin_face(14, 1, "Liberation Sans");
  auto missing = [&](uint8_t level, uint64_t serial, double x) {
    auto item = leveled(face, U"\U0001F389", level, serial, x);
    item.run.piece.glyphs = {0};
    return item;
  };
  struct Case {
    const char* name;
    std::vector<scene::DisplayItem> items;
    PdfConformance mode;
    bool stand_in;
  };
  const Case cases[] = {
      {"right to left, archival",
       {leveled(face, U"\u05E9\u05DC\u05D5\u05DD", 1, 0, 60), leveled(face, U" ", 1, 1, 55), missing(1, 2, 45)},
       PdfConformance::PdfA2b, true},
      {"right to left, plain",
       {leveled(face, U"\u05E9\u05DC\u05D5\u05DD", 1, 0, 60), leveled(face, U" ", 1, 1, 55), missing(1, 2, 45)},
       PdfConformance::Plain, false},
      {"left to right, archival", {leveled(face, U"ab ", 0, 0, 10), missing(0, 1, 25)}, PdfConformance::PdfA3b, true},
      {"alone, archival", {missing(0, 0, 25)}, PdfConformance::PdfA2b, true},
  };
  auto code = [](uint16_t cid) {
    std::string out;
    const uint8_t bytes[2] = {uint8_t(cid >> 8), uint8_t(cid)};
    append_byte_string(out, bytes);
    return out;
  };
  for (const Case& c : cases) {
    scene::RenderDocument doc;
    doc.faces = {face};
    doc.pages = {page(c.items)};
    const std::string content = stream_data(write_plain(doc, c.mode), 6);
    // The missing glyph's run is the last text object.
    const std::string last = content.substr(content.rfind("BT"));
    EXPECT_EQ(content.find("3 Tr") != std::string::npos, c.stand_in) << c.name << "\n" << content;
    if (c.mode == PdfConformance::Plain) {
      EXPECT_NE(last.find("[" + code(0) + "]"), std::string::npos) << c.name << "\n" << last;
      continue;
    }
    EXPECT_EQ(content.find(code(0)), std::string::npos) << c.name;
    if (!c.stand_in) continue;
    EXPECT_EQ(content.rfind("3 Tr"), content.rfind("BT") - 5) << c.name;
    auto fonts = prepare_pdf_fonts(doc, true);
    ASSERT_TRUE(fonts);
    const PreparedPdfFont& font = fonts->at(1);
    const auto& drawn = std::get<scene::ShapedRunItem>(doc.pages[0]->items.back());
    ASSERT_TRUE(font.run_cids.contains(&drawn)) << c.name;
    const uint16_t cid = font.run_cids.at(&drawn)[0];
    EXPECT_NE(last.find("[" + code(cid) + "] TJ"), std::string::npos) << c.name << "\n" << last;
    // The stand-in is a blank glyph, and reads as the character.
    EXPECT_EQ(font.remapper.glyphs()[cid], glyphs_of(face, U" ")[0]) << c.name;
    char line[32];
    std::snprintf(line, sizeof line, "<%04X> <D83CDF89>", cid);
    EXPECT_NE(font.to_unicode_cmap.find(line), std::string::npos) << c.name << " " << line;
  }
}

TEST(WritePdf, GlyphArraysPlaceEveryGlyphAndHideNotdefInArchivalOutput) {
  const auto face = builtin_face(14, 1, "Liberation Sans");
  const auto g = glyphs_of(face, U"AV");
  auto run = simple_run(face, "A?V", {g[0], 0, g[1]}, 10, 40, 10);
  run.advances = {6, 3, 6};
  scene::RenderDocument doc;
  doc.faces = {face};
  doc.pages = {page({run})};
  const std::string plain = write_plain(doc);
  // Widths are in thousandths of an em: A is 1366 / 2048, .notdef 1536 / 2048.
  const std::string content = stream_data(plain, 6);
  EXPECT_NE(content.find("/F1 10 Tf\n1 0 0 -1 10 40 Tm\n[(\\000\\001) 66.99219 (\\000\\000) 450 (\\000\\002)] TJ"),
            std::string::npos)
      << content;
  const std::string archival = stream_data(write_plain(doc, PdfConformance::PdfA2b), 6);
  EXPECT_NE(archival.find("[(\\000\\001) -233.00781 (\\000\\002)] TJ"), std::string::npos) << archival;
  EXPECT_EQ(archival.find("(\\000\\000)"), std::string::npos);
}

TEST(WritePdf, AChartLabelsGlyphRunCarriesItsTextAsASpan) {
  const auto face = builtin_face(14, 1, "Liberation Sans");
  auto label = simple_run(face, "a b", glyphs_of(face, U"a b"), 10, 40, 10);
  label.mode = scene::kChartLabelMode;
  auto other = simple_run(face, "c d", glyphs_of(face, U"c d"), 10, 60, 10);
  auto turned = label;
  turned.text = "e \u05D0";
  scene::GroupItem group;
  group.transform = {0.7071, -0.7071, 0.7071, 0.7071, 100, 100};
  group.children = {turned};
  scene::RenderDocument doc;
  doc.faces = {face};
  doc.pages = {page({label, other, group})};
  const std::string content = stream_data(write_plain(doc), 6);
  std::vector<std::string> spans;
  for (size_t p = content.find("/ActualText "); p != std::string::npos; p = content.find("/ActualText ", p + 1)) {
    spans.push_back(content.substr(p + 12, content.find('\n', p) - p - 12));
  }
  // Only the labels, turned or not; a text that is not ASCII is UTF-16.
  EXPECT_EQ(spans, (std::vector<std::string>{"(a b)", "<FEFF0065002005D0>"})) << content;
  // The span holds the run's text object, inside the run's own state.
  const size_t span = content.find("/Span");
  ASSERT_NE(span, std::string::npos);
  const size_t end = content.find("EMC", span);
  EXPECT_EQ(content.rfind("q\n", span), content.rfind("q\n", content.find("BT", span)));
  EXPECT_LT(content.find("ET", span), end);
  EXPECT_EQ(content.find("Q", span), end + 4) << content;
  // Its drawing is that of a run without a span.
  label.mode = 0;
  doc.pages = {page({label})};
  const std::string plain = stream_data(write_plain(doc), 6);
  const auto text_object = [](const std::string& c) { return c.substr(c.find("BT"), c.find("ET") - c.find("BT")); };
  EXPECT_EQ(text_object(plain), text_object(content));
}

TEST(WritePdf, TaggedOutputFromAStructureTree) {
  const auto face = builtin_face(14, 1, "Liberation Sans");
  scene::RenderDocument doc;
  doc.faces = {face};
  doc.pages = {page({tag(0, {writer_rect()}), tag(2, {writer_rect()}), tag(3, {tag(4, {writer_rect()})}), tag(2, {writer_rect()})}),
               page({tag(5, {simple_run(face, "A", glyphs_of(face, U"A"))})})};
  StructureTree tree;
  tree.root = 1;
  tree.elements = {{1, StructureKind::Document, 0, {2, 3, 5}, std::nullopt},
                   {2, StructureKind::Paragraph, 0, {}, std::nullopt},
                   {3, StructureKind::List, 0, {4}, std::nullopt},
                   {4, StructureKind::ListItem, 0, {}, std::nullopt},
                   {5, StructureKind::Heading, 7, {}, "Caf\xC3\xA9"}};
  const std::string pdf = write_plain(doc, PdfConformance::Plain, &tree);
  const std::string catalog = object_body(pdf, 1);
  EXPECT_NE(catalog.find("/MarkInfo << /Marked true /Suspects false >> /Lang (und) "
                         "/ViewerPreferences << /DisplayDocTitle true >> /Metadata"),
            std::string::npos)
      << catalog;
  const std::string first = stream_data(pdf, 7);
  EXPECT_NE(first.find("/Artifact BMC\nq"), std::string::npos);
  EXPECT_NE(first.find("/P <<\n  /MCID 0\n>> BDC"), std::string::npos);
  EXPECT_NE(first.find("/L <<\n  /MCID 1\n>> BDC\n/LI <<\n  /MCID 2\n>> BDC"), std::string::npos) << first;
  EXPECT_NE(first.find("/P <<\n  /MCID 3\n>> BDC"), std::string::npos);
  EXPECT_EQ(first.find("MCID 4"), std::string::npos);
  EXPECT_NE(stream_data(pdf, 8).find("/H6 <<\n  /MCID 0\n>> BDC"), std::string::npos);
  EXPECT_NE(object_body(pdf, 5).find("/StructParents 0"), std::string::npos);
  // The whole tree: root, elements 1-5, one list body, two parent-tree arrays.
  const std::string all = pdf;
  EXPECT_NE(all.find("/Type /StructTreeRoot"), std::string::npos);
  EXPECT_NE(all.find("/S /LBody"), std::string::npos);
  EXPECT_NE(all.find("/Alt <FEFF00430061006600E9>"), std::string::npos);
  // Without glyph 0 anywhere the file claims accessibility in its metadata.
  EXPECT_NE(all.find("<pdfuaid:part>1</pdfuaid:part>"), std::string::npos);

  // A glyph 0, or a link (never tagged), rules the claim out; the file is
  // still tagged.
  for (const scene::DisplayItem& extra :
       {scene::DisplayItem(simple_run(face, "?", {0})), tag(5, {link("https://x")})}) {
    scene::RenderDocument with = doc;
    auto last = std::make_shared<scene::RenderedPage>(*with.pages[1]);
    last->items.push_back(extra);
    with.pages[1] = last;
    const std::string unclaimed = write_plain(with, PdfConformance::Plain, &tree);
    EXPECT_NE(unclaimed.find("/StructTreeRoot"), std::string::npos);
    EXPECT_EQ(unclaimed.find("pdfuaid"), std::string::npos);
    EXPECT_EQ(object_body(unclaimed, 1).find("/Metadata"), std::string::npos);
    EXPECT_EQ(write_plain(with, PdfConformance::PdfA2b, &tree).find("<pdfuaid:part>1"), std::string::npos);
    // A tag around nothing that draws takes no marked content.
    EXPECT_EQ(stream_data(unclaimed, 8).find("MCID 1"), std::string::npos);
  }

  StructureTree broken = tree;
  broken.elements[1].id = 3;
  EXPECT_EQ(write_plain(doc, PdfConformance::Plain, &broken).find("StructTreeRoot"), std::string::npos);
  auto refused = export_pdf(doc, PdfConformance::PdfA2b, &broken);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "invalid tagged PDF structure");
}

TEST(StructureTree, ValidationRules) {
  auto element = [](uint32_t id, StructureKind kind, std::vector<uint32_t> children) {
    return StructureElement{id, kind, 0, std::move(children), std::nullopt};
  };
  using K = StructureKind;
  struct Case {
    std::vector<StructureElement> elements;
    uint32_t root;
    uint32_t tagged_id;
    bool valid;
  };
  const Case cases[] = {
      {{element(1, K::Document, {2}), element(2, K::Paragraph, {})}, 1, 2, true},
      {{}, 1, 0, false},
      {{element(1, K::Document, {3}), element(3, K::Paragraph, {}), element(2, K::Paragraph, {})}, 1, 0, false},
      {{element(1, K::Paragraph, {})}, 1, 0, false},
      {{element(1, K::Document, {2, 2}), element(2, K::Paragraph, {})}, 1, 0, false},
      {{element(1, K::Document, {2}), element(2, K::Paragraph, {}), element(3, K::Paragraph, {})}, 1, 0, false},
      {{element(1, K::Document, {}), element(2, K::Paragraph, {3}), element(3, K::Paragraph, {2})}, 1, 0, false},
      {{element(1, K::Document, {2}), element(2, K::Paragraph, {})}, 1, 3, false},
  };
  for (const Case& c : cases) {
    StructureTree tree{c.elements, c.root};
    std::vector<scene::SharedPage> pages{page({tag(c.tagged_id, {writer_rect()})})};
    EXPECT_EQ(validate_structure_tree(tree, pages), c.valid) << c.elements.size() << " " << c.tagged_id;
  }
}

// A 2 × 1 PNG: red and blue, the blue half transparent when `alpha`.
std::string two_pixel_png(bool alpha) {
  const std::string raw = alpha ? std::string("\x00\xFF\x00\x00\xFF\x00\x00\xFF\x80", 9)
                                : std::string("\x00\xFF\x00\x00\x00\x00\xFF", 7);
  std::string z(64, '\0');
  uLongf size = uLongf(z.size());
  compress2(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 6);
  z.resize(size);
  auto chunk = [](std::string type, std::string data) {
    std::string out;
    for (int s = 24; s >= 0; s -= 8) out.push_back(char(data.size() >> s));
    return out + type + data + "CRC!";
  };
  const std::string header = std::string("\0\0\0\2\0\0\0\1\x08", 9) + (alpha ? '\x06' : '\x02') + std::string(3, '\0');
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", z) + chunk("IEND", "");
}

// A PNG picture placed at (x, 0), `width` x `height` points.
scene::ImageItem png_picture(const std::string& png, double x, double width, double height) {
  scene::ImageItem i;
  i.bytes = pml::SharedBytes(png);
  i.format = "png";
  i.x = x;
  i.width = width;
  i.height = height;
  return i;
}

TEST(WritePdf, EqualPicturesShareObjectsAndKeepTheirNames) {
  // One pixel half transparent.
  const std::string png = two_pixel_png(true);
  auto image = [&](double x) { return png_picture(png, x, 100, 50); };
  scene::ImageItem empty = image(0);
  empty.bytes = {};
  scene::RenderDocument doc;
  doc.pages = {page({image(0), empty, image(200)}), page({image(0)})};
  const std::string pdf = write_plain(doc);
  // Pages 5-6, contents 7-8, one image 9 with its mask 10.
  EXPECT_NE(object_body(pdf, 9).find("/Subtype /Image /Filter /FlateDecode /Width 2 /Height 1 /ColorSpace "
                                     "/DeviceRGB /BitsPerComponent 8 /SMask 10 0 R"),
            std::string::npos);
  EXPECT_EQ(stream_data(pdf, 9), std::string("\xFF\0\0\0\0\xFF", 6));
  EXPECT_EQ(stream_data(pdf, 10), "\xFF\x80");
  EXPECT_EQ(object_body(pdf, 11), "");
  EXPECT_NE(object_body(pdf, 5).find("/XObject << /Im0_0 9 0 R /Im0_2 9 0 R >>"), std::string::npos);
  EXPECT_NE(object_body(pdf, 6).find("/XObject << /Im1_0 9 0 R >>"), std::string::npos);
  EXPECT_NE(stream_data(pdf, 7).find("q\n100 0 0 -50 200 50 cm\n/Im0_2 Do\nQ"), std::string::npos);
}

// A picture the writer cannot embed is left out of the file and noted on
// each page that draws it, with the reason, once per distinct picture and
// page it is met on; the document's other pictures are written.
TEST(WritePdf, APictureThatCannotBeEmbeddedIsNotedByPage) {
  const std::string corrupt = testing::sound_png(2, 2, "x\x9c not deflated data");
  auto image = [](const std::string& bytes, double x) { return png_picture(bytes, x, 10, 10); };
  const scene::ImageItem bad = image(corrupt, 0);
  scene::RenderDocument doc;
  doc.pages = {page({bad, image(two_pixel_png(false), 20), bad}), page({}), page({bad})};
  scene::PageNotes notes;
  auto pdf = export_pdf(doc, PdfConformance::Plain, nullptr, &notes);
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pdf->find("/Im0_0"), std::string::npos);
  EXPECT_NE(pdf->find("/Im0_1"), std::string::npos);
  std::vector<uint64_t> pages;
  for (const scene::PageNote& note : notes) {
    pages.push_back(note.page);
    EXPECT_EQ(note.subject.data(), bad.bytes.view().data());
    EXPECT_EQ(note.detail, "its PNG image data is damaged or cut short");
  }
  EXPECT_EQ(pages, (std::vector<uint64_t>{0, 0, 2}));
}

// A translucent picture in the shadows of several groups is decoded for
// their silhouettes once, at the largest size one draws it at, though the
// group that draws it smaller is cast first; with the decode that writes
// its own image, twice a file.
TEST(WritePdf, APictureInSeveralShadowsIsDecodedForThemOnce) {
  std::string rows;
  for (int y = 0; y < 600; ++y) {
    rows += '\0';
    for (int x = 0; x < 600; ++x) rows += std::string("\xC8\x1E\x1E\x80", 4);
  }
  scene::ImageItem picture = png_picture(testing::sound_png(600, 600, testing::deflated(rows), 6), 0, 200, 200);
  // A wide blur takes the silhouette down to 48 dpi, where the picture is
  // halved; without one it is drawn at 150 dpi, from all its pixels.
  auto shadowed_picture = [&](double blur) {
    scene::DisplayItem item = group({picture});
    std::get<scene::GroupItem>(item).shadows = {{{0, 0, 0, 0.5}, 10, 10, blur}};
    return item;
  };
  scene::RenderDocument doc;
  doc.pages = {page({shadowed_picture(30), shadowed_picture(0)})};
  const uint64_t before = pictures_decoded();
  const std::string pdf = write_plain(doc);
  EXPECT_EQ(pictures_decoded() - before, 2u);
  EXPECT_NE(pdf.find("/Width 600 /Height 600"), std::string::npos);
}

// A grey PNG of `side` x `side` pixels, all black.
std::string black_square_png(uint32_t side) {
  std::string rows;
  for (uint32_t y = 0; y < side; ++y) rows += std::string(side + 1, '\0');
  return testing::sound_png(side, side, testing::deflated(rows));
}

// A picture the PDF decodes keeps its pixels up to a bound; a larger one is
// halved while it keeps what its largest placement shows at 600 dpi. A JPEG
// passed through keeps all of its own.
TEST(WritePdf, APictureFarLargerThanItsPlacementIsEmbeddedHalved) {
  const std::string large = black_square_png(4096), bound = black_square_png(2048);
  struct Case {
    const char* what;
    const std::string& bytes;
    std::vector<double> sides;  // the picture's placements, in points
    const char* width;
  } cases[] = {
      {"an inch: halved to 2048, the bound", large, {72}, "/Width 2048 /Height 2048"},
      {"placed large once: kept", large, {72, 500}, "/Width 4096 /Height 4096"},
      {"within the bound: kept", bound, {4}, "/Width 2048 /Height 2048"},
  };
  for (const Case& c : cases) {
    std::vector<scene::DisplayItem> items;
    for (double side : c.sides) items.push_back(png_picture(c.bytes, 0, side, side));
    scene::RenderDocument doc;
    doc.pages = {page(std::move(items))};
    const std::string pdf = write_plain(doc);
    EXPECT_NE(pdf.find(c.width), std::string::npos) << c.what;
  }
}

// An opaque picture tiled over (0, 0)-(100, 50) from a cell at (x, y).
scene::ImageItem tiled_picture(double x, double y, double width, double height, bool flip_x, bool flip_y) {
  scene::ImageItem image;
  image.bytes = pml::SharedBytes(two_pixel_png(false));
  image.format = "png";
  image.x = x, image.y = y, image.width = width, image.height = height;
  image.tiling = scene::ImageTiling{x, y, width, height, flip_x, flip_y, 0, 0, 100, 50};
  return image;
}

TEST(WritePdf, ATiledPictureIsOneTilingPatternWhoseCellHoldsItOnce) {
  // A cell of 10 × 5 points at (-4, 3) over a 100 × 50 area: a pattern
  // whose space starts at the cell's corner and whose cell holds the
  // picture once, or its mirrored copies side by side for a flip.
  struct Case {
    bool flip_x, flip_y;
    const char* steps;
    const char* cell;
  };
  const Case cases[] = {
      {false, false, "/BBox [0 0 10 5] /XStep 10 /YStep 5 ", "q\n10 0 0 -5 0 5 cm\n/Im0 Do\nQ"},
      {true, false, "/BBox [0 0 20 5] /XStep 20 /YStep 5 ",
       "q\n10 0 0 -5 0 5 cm\n/Im0 Do\nQ\nq\n-1 0 0 1 30 0 cm\n10 0 0 -5 10 5 cm\n/Im0 Do\nQ"},
      {true, true, "/BBox [0 0 20 10] /XStep 20 /YStep 10 ",
       "q\n10 0 0 -5 0 5 cm\n/Im0 Do\nQ\nq\n-1 0 0 1 30 0 cm\n10 0 0 -5 10 5 cm\n/Im0 Do\nQ\n"
       "q\n1 0 0 -1 0 15 cm\n10 0 0 -5 0 10 cm\n/Im0 Do\nQ\nq\n-1 0 0 -1 30 15 cm\n10 0 0 -5 10 10 cm\n/Im0 Do\nQ"},
  };
  for (const Case& c : cases) {
    scene::RenderDocument doc;
    doc.pages = {page({group({tiled_picture(-4, 3, 10, 5, c.flip_x, c.flip_y)}, 1, {1, 0, 0, 1, 20, 30})})};
    const std::string pdf = write_plain(doc);
    // Page 5, content 6, image 7, pattern 8. The matrix takes the cell's
    // corner (16, 33 on the page) to the flipped page space.
    const std::string body = object_body(pdf, 8);
    EXPECT_NE(body.find(std::string("/PatternType 1 /PaintType 1 /TilingType 1 ") + c.steps +
                        "/Matrix [1 0 0 -1 16 507] /Resources << /XObject << /Im0 7 0 R >> >>"),
              std::string::npos)
        << body;
    EXPECT_EQ(stream_data(pdf, 8), c.cell);
    // The page fills the area with the pattern and names no picture itself.
    EXPECT_NE(stream_data(pdf, 6).find("/Pattern cs\n/P0 scn\n0 0 100 50 re\nf\nQ"), std::string::npos);
    EXPECT_EQ(object_body(pdf, 5).find("/XObject"), std::string::npos);
    EXPECT_NE(object_body(pdf, 5).find("/Pattern << /P0 8 0 R >>"), std::string::npos);
  }
}

TEST(WritePdf, ASmallPictureCellIsGatheredIntoStepsOfAFewPoints) {
  // Tiles of 0.5 x 3 points gather 8 x 2 to a cell; tiles 0.01 wide gather
  // 64 at a time, then 7 of those. Each level fills its cell, and a cell of
  // the level below round it, with the level below; only the outermost
  // carries the item's matrix.
  struct Case {
    double width, height;
    std::vector<std::pair<int, std::string>> objects;  // number, what its dictionary holds
    std::vector<std::pair<int, std::string>> contents;
  };
  const Case cases[] = {
      {0.5, 3,
       {{9, "/BBox [0 0 0.5 3] /XStep 0.5 /YStep 3 /Matrix [1 0 0 1 0 0] /Resources << /XObject << /Im0 7 0 R"},
        {8, "/BBox [0 0 4 6] /XStep 4 /YStep 6 /Matrix [1 0 0 -1 0 540] /Resources << /Pattern << /P0 9 0 R"}},
       {{8, "/Pattern cs\n/P0 scn\n-0.5 -3 5 12 re\nf"}}},
      {0.01, 10,
       {{9, "/BBox [0 0 0.01 10] /XStep 0.01 /YStep 10 /Matrix [1 0 0 1 0 0]"},
        {10, "/BBox [0 0 0.64 10] /XStep 0.64 /YStep 10 /Matrix [1 0 0 1 0 0] /Resources << /Pattern << /P0 9 0 R"},
        {8, "/BBox [0 0 4.48 10] /XStep 4.48 /YStep 10 /Matrix [1 0 0 -1 0 540] /Resources << /Pattern << /P0 10 0 R"}},
       {{10, "/Pattern cs\n/P0 scn\n-0.01 -10 0.66 30 re\nf"}, {8, "/Pattern cs\n/P0 scn\n-0.64 -10 5.76 30 re\nf"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    scene::RenderDocument doc;
    doc.pages = {page({tiled_picture(0, 0, c.width, c.height, false, false)})};
    const std::string pdf = write_plain(doc);
    for (const auto& [number, held] : c.objects) {
      EXPECT_NE(object_body(pdf, number).find(held), std::string::npos) << number << ": " << object_body(pdf, number);
    }
    for (const auto& [number, content] : c.contents) EXPECT_EQ(stream_data(pdf, number), content) << number;
    EXPECT_EQ(stream_data(pdf, 9), "q\n" + std::string(c.width == 0.5 ? "0.5" : "0.01") + " 0 0 -" +
                                       (c.height == 3 ? "3 0 3" : "10 0 10") + " cm\n/Im0 Do\nQ");
  }
}

TEST(WritePdf, FontsAreWrittenInFontIdOrderAsFiveObjects) {
  std::vector<text::FaceDescriptor> faces{builtin_face(14, 9, "Liberation Sans"), builtin_face(11, 2, "Selawik"),
                                          builtin_face(1, 5, "Carlito")};
  scene::RenderDocument doc;
  doc.faces = faces;
  std::vector<scene::DisplayItem> items;
  for (const auto& f : faces) items.push_back(simple_run(f, "Ab", glyphs_of(f, U"Ab")));
  doc.pages = {page(items), page({})};
  const std::string pdf = write_plain(doc);
  // Pages 5-6, contents 7-8, then five numbers per face in descriptor order
  // (9: 9-13, 2: 14-18, 5: 19-23), written in ascending FontId order.
  const std::vector<int> order{14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 9, 10, 11, 12, 13};
  size_t previous = 0;
  for (int n : order) {
    const size_t at = pdf.find("\n" + std::to_string(n) + " 0 obj\n");
    ASSERT_NE(at, std::string::npos) << n;
    EXPECT_GT(at, previous) << n;
    previous = at;
  }
  EXPECT_EQ(object_body(pdf, 14), "<< /Type /Font /Subtype /Type0 /BaseFont /Selawik /Encoding /Identity-H "
                                  "/DescendantFonts [15 0 R] /ToUnicode 18 0 R >>");
  EXPECT_NE(object_body(pdf, 15).find("/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                                      "/FontDescriptor 16 0 R /DW 0 /CIDToGIDMap /Identity /W [1 ["),
            std::string::npos)
      << object_body(pdf, 15);
  const std::string program = stream_data(pdf, 17);
  EXPECT_NE(object_body(pdf, 17).find("/Filter /FlateDecode /Length1 " + std::to_string(program.size()) + " >>"),
            std::string::npos);
  EXPECT_TRUE(object_body(pdf, 18).starts_with("<< /Length "));
  EXPECT_EQ(object_body(pdf, 18).find("Length1"), std::string::npos);
  EXPECT_NE(stream_data(pdf, 18).find("2 beginbfchar\n<0001> <0041>\n<0002> <0062>\nendbfchar"), std::string::npos);
  // Every page names every font, also the page without text.
  EXPECT_NE(object_body(pdf, 6).find("/Font << /F2 14 0 R /F5 19 0 R /F9 9 0 R >>"), std::string::npos);
}

TEST(WritePdf, TwoWritesGiveTheSameBytes) {
  const auto face = builtin_face(1, 1, "Carlito");
  scene::RenderDocument doc;
  doc.faces = {face};
  doc.pages = {page({simple_run(face, "Hello", glyphs_of(face, U"Hello")), writer_rect(0.3), link("https://a")})};
  doc.entries = {outline("t", 0, 0, 0)};
  EXPECT_EQ(write_plain(doc), write_plain(doc));
  EXPECT_EQ(write_plain(doc, PdfConformance::PdfA2b), write_plain(doc, PdfConformance::PdfA2b));
}

}  // namespace
}  // namespace quarn::pdf
