/*
 * Checks the writer by running text through the reader and back: a read function builds the model,
 * the matching write function turns it into XML, and the result is compared with exact text or
 * with the model. Typed parts come out in schema order and in a normal form, while preserved
 * tokens come out unchanged at their recorded places. The written root declares no namespace, so
 * tests that read the output again add the declaration first.
 */
#include "dml/geometry_writer.hh"

#include <gtest/gtest.h>

#include "dml/geometry_reader.hh"
#include "dml/preset_catalogue.hh"

namespace quarn::dml {
namespace {

const std::string kGeometryWriterOpen =
    "<a:custGeom xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">";

// ASSERT macros need a void function, so this helper uses EXPECT and returns an empty string on
// failure, which then fails the caller's comparison too.
std::string rewrite(const std::string& text) {
  auto g = read_custom_geometry(text);
  EXPECT_TRUE(g) << fmt_geometry_error(g.error());
  if (!g) return {};
  auto out = write_custom_geometry(*g);
  EXPECT_TRUE(out);
  return out ? *out : std::string{};
}

TEST(GeometryWriter, WritesCustomGeometryInSchemaOrderWithPreservedChildren) {
  // These three snippets have a space before the closing slash, which the writer's own tags lack.
  // A match therefore shows that they were copied and not rebuilt.
  const std::string ah = "<a:ahLst><a:ahXY gdRefX=\"adj\" minX=\"0\" maxX=\"100000\"><a:pos x=\"x1\" y=\"t\" /></a:ahXY></a:ahLst>";
  const std::string cxn = "<a:cxnLst><a:cxn ang=\"3cd4\"><a:pos x=\"hc\" y=\"t\" /></a:cxn></a:cxnLst>";
  const std::string quad = "<a:quadBezTo><a:pt x=\"hc\" y=\"b\" /><a:pt x=\"l\" y=\"vc\" /></a:quadBezTo>";
  const std::string text =
      kGeometryWriterOpen + "<a:avLst><a:gd name=\"adj\" fmla=\"val   50000.0\"/></a:avLst>"
              "<a:gdLst><a:gd name=\"x1\" fmla=\"*/ w adj 100000\"/></a:gdLst>" + ah + cxn +
      "<a:pathLst><a:path w=\"100.0\" h=\"1e2\" stroke=\"false\" extrusionOk=\"true\">"
      "<a:moveTo><a:pt x=\"0\" y=\"vc\"/></a:moveTo>"
      "<a:lnTo><a:pt x=\"hc\" y=\"t\"/></a:lnTo>" + quad +
      "<a:arcTo wR=\"wd2\" hR=\"hd2\" stAng=\"cd2\" swAng=\"-5400000\"/><a:close/>"
      "</a:path></a:pathLst><a:rect l=\"l\" t=\"t\" r=\"r\" b=\"b\"/></a:custGeom>";
  // The differences from the input are the normal form: 50000.0 becomes 50000, 1e2 becomes 100,
  // false and true become 0 and 1, and rect moves from behind the path list to the front of it.
  const std::string want =
      "<a:custGeom><a:avLst><a:gd name=\"adj\" fmla=\"val 50000\"/></a:avLst>"
      "<a:gdLst><a:gd name=\"x1\" fmla=\"*/ w adj 100000\"/></a:gdLst>" + ah + cxn +
      "<a:rect l=\"l\" t=\"t\" r=\"r\" b=\"b\"/>"
      "<a:pathLst><a:path w=\"100\" h=\"100\" stroke=\"0\" extrusionOk=\"1\">"
      "<a:moveTo><a:pt x=\"0\" y=\"vc\"/></a:moveTo>"
      "<a:lnTo><a:pt x=\"hc\" y=\"t\"/></a:lnTo>" + quad +
      "<a:arcTo wR=\"wd2\" hR=\"hd2\" stAng=\"cd2\" swAng=\"-5400000\"/><a:close/>"
      "</a:path></a:pathLst></a:custGeom>";
  EXPECT_EQ(rewrite(text), want);
  // The output reads back to the same model.
  auto first = read_custom_geometry(text);
  // Cuts the bare root tag off by its length and puts the one with the namespace declaration in
  // its place.
  auto second = read_custom_geometry(kGeometryWriterOpen + want.substr(std::string("<a:custGeom>").size()));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
}

TEST(GeometryWriter, KeepsPositionsOfPreservedChildren) {
  struct Case {
    std::string body;
    std::string want;
  };
  // An empty path list is written as an opening and a closing tag, while empty guide lists and
  // paths use the short form. The other cases place untyped children before and after typed ones
  // at several levels, down to the inside of a point.
  const Case cases[] = {
      {"<a:pathLst/>", "<a:pathLst></a:pathLst>"},
      {"<a:pathLst><a:path w=\"5\"/></a:pathLst>", "<a:pathLst><a:path w=\"5\"/></a:pathLst>"},
      {"<a:x/><a:pathLst><a:y/><a:path/><a:z/></a:pathLst><a:ext>t</a:ext>",
       "<a:x/><a:pathLst><a:y/><a:path/><a:z/></a:pathLst><a:ext>t</a:ext>"},
      {"<a:pathLst><a:path><a:moveTo><a:k/><a:pt x=\"1\" y=\"2\"><a:e/></a:pt><a:m/></a:moveTo>"
       "<a:arcTo wR=\"1\" hR=\"1\" stAng=\"0\" swAng=\"0\"><a:n/></a:arcTo><a:close><a:c/></a:close>"
       "</a:path></a:pathLst>",
       "<a:pathLst><a:path><a:moveTo><a:k/><a:pt x=\"1\" y=\"2\"><a:e/></a:pt><a:m/></a:moveTo>"
       "<a:arcTo wR=\"1\" hR=\"1\" stAng=\"0\" swAng=\"0\"><a:n/></a:arcTo><a:close><a:c/></a:close>"
       "</a:path></a:pathLst>"},
      {"<a:gdLst><a:p/><a:gd name=\"a\" fmla=\"val 1\"><a:q/></a:gd><a:r/></a:gdLst><a:pathLst/>",
       "<a:gdLst><a:p/><a:gd name=\"a\" fmla=\"val 1\"><a:q/></a:gd><a:r/></a:gdLst>"
       "<a:pathLst></a:pathLst>"},
      {"<a:avLst/><a:gdLst/><a:pathLst/>", "<a:avLst/><a:gdLst/><a:pathLst></a:pathLst>"},
      // Values are escaped on the way out, so they read back as read.
      {"<a:gdLst><a:gd name=\"a&lt;&#9;b\" fmla=\"val 0.5\"/></a:gdLst><a:pathLst/>",
       "<a:gdLst><a:gd name=\"a&lt;&#9;b\" fmla=\"val 0.5\"/></a:gdLst><a:pathLst></a:pathLst>"},
  };
  // The tab in the guide name has to leave as a character reference, because XML turns a raw tab
  // in an attribute value into a space on reading.
  for (const auto& c : cases) {
    EXPECT_EQ(rewrite(kGeometryWriterOpen + c.body + "</a:custGeom>"), "<a:custGeom>" + c.want + "</a:custGeom>");
  }
}

TEST(GeometryWriter, WritesPresetGeometry) {
  struct Case {
    std::string text;
    std::string want;
  };
  // Typed elements are written with the prefix a even when they were read with p, and 1E3 becomes
  // 1000. The untyped a:e and a:f stay on their own sides of the list.
  const Case cases[] = {
      {"<a:prstGeom prst=\"rect\"/>", "<a:prstGeom prst=\"rect\"/>"},
      {"<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>",
       "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>"},
      {"<p:prstGeom prst=\"x&amp;y\"><a:e/><p:avLst><a:gd name=\"adj\" fmla=\"val 1E3\"/></p:avLst>"
       "<a:f/></p:prstGeom>",
       "<a:prstGeom prst=\"x&amp;y\"><a:e/><a:avLst><a:gd name=\"adj\" fmla=\"val 1000\"/></a:avLst>"
       "<a:f/></a:prstGeom>"},
  };
  for (const auto& c : cases) {
    auto g = read_preset_geometry(c.text);
    ASSERT_TRUE(g) << c.text;
    auto out = write_preset_geometry(*g);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, c.want);
  }
  auto fresh = new_preset_geometry("roundRect");
  ASSERT_TRUE(fresh);
  ASSERT_TRUE(set_adjust_value(*fresh, "adj", 0.25));
  // The adjust value is written as a val formula with the number as given, 0.25, without scaling.
  EXPECT_EQ(*write_geometry(*fresh),
            "<a:prstGeom prst=\"roundRect\"><a:avLst><a:gd name=\"adj\" fmla=\"val 0.25\"/>"
            "</a:avLst></a:prstGeom>");
}

TEST(GeometryWriter, EveryPresetDefinitionRoundTrips) {
  for (auto name : preset_geometry_names()) {
    // The dereference relies on a name from preset_geometry_names having a definition.
    auto g = read_custom_geometry(*preset_geometry_definition(name));
    ASSERT_TRUE(g) << name << ": " << fmt_geometry_error(g.error());
    auto text = write_custom_geometry(*g);
    ASSERT_TRUE(text);
    // The fragment relies on `a` being bound by its container.
    std::string bound = *text;
    // The insertion point is right after the element name, so the inserted text starts with a
    // space to become an attribute.
    bound.insert(std::string("<a:custGeom").size(),
                 " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"");
    auto back = read_custom_geometry(bound);
    ASSERT_TRUE(back) << name;
    // Models are compared because the text may differ in spacing, number form or order.
    EXPECT_EQ(*back, *g) << name;
  }
}

}  // namespace
}  // namespace quarn::dml
