// Custom geometry read on from the reader that walks its shape properties,
// against the same properties read with the geometry copied out and read
// again: the same records, the same bytes written and the same first fault,
// on fixtures with every kind of geometry child and fault, read alone and
// from a larger input, and on every corpus shape's properties.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dml/geometry_writer.hh"
#include "dml/shape_properties.hh"
#include "dml/shape_properties_equality.hh"
#include "dml/shape_properties_reading.hh"
#include "corpus_elements.hh"
#include "shape_properties_twins.hh"

namespace quarn::dml {
namespace {

// Read alone, and read on from a shape's reader (positions counted from the
// element): both ways agree. True when it read.
bool custom_geometry_in_place_reads_alike(std::string_view sppr, const NamespaceBindings& bindings) {
  return shape_properties_read_alike<CopyCustomGeometryWhileAlive>(sppr, bindings);
}

constexpr std::string_view kCustomGeometryInPlaceSpPr =
    "<p:spPr bwMode=\"auto\"><a:xfrm><a:off x=\"1\" y=\"2\"/><a:ext cx=\"3\" cy=\"4\"/></a:xfrm>"
    "<a:custGeom><a:avLst><a:gd name=\"adj\" fmla=\"val 5000\"/></a:avLst><a:gdLst>"
    "<a:gd name=\"g1\" fmla=\"*/ w adj 100000\"/><!-- kept --></a:gdLst><a:ahLst/>"
    "<a:cxnLst><a:cxn ang=\"0\"><a:pos x=\"0\" y=\"0\"/></a:cxn></a:cxnLst>"
    "<a:rect l=\"0\" t=\"0\" r=\"r\" b=\"b\"/><a:pathLst><a:path w=\"100\" h=\"200\" "
    "fill=\"none\" stroke=\"1\"><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo><a:lnTo><a:pt "
    "x=\"g1\" y=\"5\"/></a:lnTo><a:arcTo wR=\"1\" hR=\"2\" stAng=\"0\" swAng=\"5400000\"/>"
    "<a:cubicBezTo><a:pt x=\"1\" y=\"1\"/><a:pt x=\"2\" y=\"2\"/><a:pt x=\"3\" y=\"3\"/>"
    "</a:cubicBezTo><a:quadBezTo><a:pt x=\"1\" y=\"1\"/><a:pt x=\"2\" y=\"2\"/></a:quadBezTo>"
    "<a:close/></a:path></a:pathLst></a:custGeom><a:solidFill><a:srgbClr val=\"FF0000\"/>"
    "</a:solidFill><a:ln w=\"12700\"><a:noFill/></a:ln><a:extLst/></p:spPr>";

TEST(CustomGeometryInPlace, EveryChildAndFaultReadsAlike) {
  const SubstitutionCase cases[] = {
      {"sound", {}, true},
      {"empty geometry", {{"<a:custGeom>", "<a:custGeom/><a:custGeomX>"}, {"</a:custGeom>", "</a:custGeomX>"}}, false},
      {"no path list", {{"<a:pathLst>", "<a:pathLstX>"}, {"</a:pathLst>", "</a:pathLstX>"}}, false},
      {"empty path list", {{"<a:pathLst>", "<a:pathLst/><a:pathLstX>"}, {"</a:pathLst>", "</a:pathLstX>"}}, true},
      {"geometry under another prefix",
       {{"<a:custGeom>", "<b:custGeom xmlns:b=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"},
        {"</a:custGeom>", "</b:custGeom>"}},
       true},
      {"geometry rebinds a",
       {{"<a:custGeom>", "<b:custGeom xmlns:b=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                         "xmlns:a=\"urn:wrong\">"},
        {"</a:custGeom>", "</b:custGeom>"}},
       false},
      {"geometry rebinds a, then malformed inside",
       {{"<a:custGeom>", "<b:custGeom xmlns:b=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                         "xmlns:a=\"urn:wrong\">"},
        {"</a:custGeom>", "</b:custGeom>"}, {"</a:moveTo>", "</a:moveToX>"}},
       false},
      {"foreign geometry", {{"<a:custGeom>", "<a:custGeom xmlns:a=\"urn:x\">"}}, true},
      {"geometry after a preset", {{"<a:custGeom>", "<a:prstGeom prst=\"rect\"/><a:custGeom>"}}, true},
      {"two geometries", {{"</a:custGeom>", "</a:custGeom><a:custGeom/>"}}, true},
      {"bad formula", {{"*/ w adj 100000", "nope w"}}, false},
      {"bad formula, then malformed inside", {{"*/ w adj 100000", "nope w"}, {"</a:moveTo>", "</a:moveToX>"}}, false},
      {"bad formula, then a bad reference inside", {{"*/ w adj 100000", "nope w"}, {"stroke=\"1\"", "stroke=\"&bogus;\""}}, false},
      {"bad formula, then malformed after", {{"*/ w adj 100000", "nope w"}, {"</a:solidFill>", "</a:solidFillX>"}}, false},
      {"bad formula, then cut short", {{"*/ w adj 100000", "nope w"}, {"</a:custGeom>", ""}}, false},
      {"missing point coordinate", {{"x=\"g1\" ", ""}}, false},
      {"too few points", {{"<a:pt x=\"3\" y=\"3\"/>", ""}}, false},
      {"empty move", {{"<a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo>", "<a:moveTo/>"}}, false},
      {"bad path width", {{"w=\"100\"", "w=\"-1\""}}, false},
      {"bad stroke", {{"stroke=\"1\"", "stroke=\"yes\""}}, false},
      {"missing arc radius", {{"wR=\"1\" ", ""}}, false},
      {"unclosed path", {{"</a:path>", ""}}, false},
      {"malformed inside", {{"</a:lnTo>", "</a:lnToX>"}}, false},
      {"unquoted value inside", {{"y=\"5\"", "y=5"}}, false},
      {"repeated attribute inside", {{"y=\"5\"", "y=\"5\" y=\"6\""}}, true},
      {"text and comments inside", {{"<a:rect", "text<!-- c --><?pi?><a:rect"}}, true},
      {"kept children", {{"<a:close/>", "<a:close><a:extLst/></a:close><a:foo/>"}}, true},
      {"bad fill after", {{"val=\"FF0000\"", "val=\"red\""}}, false},
      {"cut in the middle", {{"<a:rect", "<a:rect/></a:custGeom></p:spPr><!--"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string sppr = replaced(std::string(kCustomGeometryInPlaceSpPr), c.subs);
    ASSERT_EQ(sppr.find("(no "), std::string::npos) << sppr;
    EXPECT_EQ(custom_geometry_in_place_reads_alike(sppr, kSlideBindings), c.reads);
  }
}

// Every prefix of the properties, and the properties with any one byte
// dropped: the first fault (or the records) agree wherever the damage falls.
TEST(CustomGeometryInPlace, EveryCutAndDroppedByteFailsAlike) {
  const std::string sppr(kCustomGeometryInPlaceSpPr);
  const int faults = refusals_over_every_cut_and_drop(
      sppr, [&](std::string_view text) { return custom_geometry_in_place_reads_alike(text, kSlideBindings); });
  EXPECT_GT(faults, static_cast<int>(sppr.size()));
}

// Every corpus shape's properties read alike both ways, and so do those
// with a custom geometry cut short or with a byte dropped at a spread of
// places.
TEST(CustomGeometryInPlace, CorpusShapePropertiesReadAlike) {
  if (!std::filesystem::exists(QUARN_CORPUS_DIR)) GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
  int read = 0, geometries = 0;
  for_each_corpus_element(
      [](std::string_view local) { return local == "spPr"; },
      [&](std::string_view, std::string_view sppr, const NamespaceBindings& outside) {
        if (custom_geometry_in_place_reads_alike(sppr, outside)) ++read;
        const auto geometry = sppr.find("custGeom");
        if (geometry == std::string_view::npos) return;
        ++geometries;
        auto end = sppr.find("/custGeom>", geometry);
        if (end == std::string_view::npos) end = sppr.size();
        for (std::size_t at : {geometry + (end - geometry) / 3, geometry + (end - geometry) * 2 / 3}) {
          check_damaged_at(sppr, at, [&](std::string_view text) { custom_geometry_in_place_reads_alike(text, outside); });
        }
      });
  EXPECT_GT(read, 1000);
  EXPECT_GT(geometries, 100);
}

}  // namespace
}  // namespace quarn::dml
