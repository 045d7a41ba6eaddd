// A graphic frame's a:graphic, a:graphicData and table read on from the
// frame's reader, the table under the inherited bindings the frame's own
// scan noted it uses, against each captured and read again and the table's
// bytes scanned again on their own: the same frame record, the same bytes
// written (the table's root declares exactly what it needs) and the same
// first fault, on tables using bindings declared at every level around and
// inside them, in names, values and compatibility lists, on faults anywhere
// in the frame, on every cut and dropped byte of a small frame, and on every
// corpus frame whole and damaged in its graphic.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../dml/corpus_elements.hh"
#include "dml/table.hh"
#include "pml/shape_reading_live.hh"
#include "pml/shape_tree.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using dml::replaced;
using dml::SubstitutionCase;

const NamespaceBindings kSlide = {
    {"a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
    {"mc", "http://schemas.openxmlformats.org/markup-compatibility/2006"},
    {"p", "http://schemas.openxmlformats.org/presentationml/2006/main"},
    {"r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
    {"s", "urn:slide-only"},
    {"u", "urn:unused"},
};

// The slide binding only what a frame must have bound around it.
const NamespaceBindings kFrameOnly = {
    {"a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
    {"mc", "http://schemas.openxmlformats.org/markup-compatibility/2006"},
    {"p", "http://schemas.openxmlformats.org/presentationml/2006/main"},
};

// The frame written, with its root's attributes, or the first fault.
std::string described(const Result<GraphicFrameShape>& r) {
  if (!r) return "fault " + xml::to_string(r.error());
  std::string out;
  for (const auto& a : r->root_attributes) out += a.name + "=" + a.value + " ";
  auto written = graphic_frame_to_xml(*r);
  out += written ? *written : "(unwritable) " + xml::to_string(written.error());
  return out;
}

// True when the frame read.
bool graphic_frame_table_scan_reads_alike(std::string_view frame, const NamespaceBindings& inherited) {
  auto now = read_graphic_frame(frame, inherited);
  auto before = [&] {
    ReadFrameGraphicsAsBeforeWhileAlive old_road;
    return read_graphic_frame(frame, inherited);
  }();
  EXPECT_EQ(described(now), described(before));
  if (!now || !before) return false;
  EXPECT_TRUE(*now == *before);
  return true;
}

// A frame whose root declares q, whose a:graphic declares g and whose
// a:graphicData declares d, around a table that declares t and whose cells
// and bodies declare c and b; each is used inside the table, with s, which
// only the slide binds and the frame uses outside the table too, in an
// element, an attribute, a value and a compatibility list.
constexpr std::string_view kFrame =
    "<p:graphicFrame xmlns:q=\"urn:q\"><p:nvGraphicFramePr><p:cNvPr id=\"5\" name=\"T\"/>"
    "<p:cNvGraphicFramePr><a:graphicFrameLocks noGrp=\"1\" s:k=\"0\"/></p:cNvGraphicFramePr><p:nvPr/>"
    "</p:nvGraphicFramePr><p:xfrm><a:off x=\"1\" y=\"2\"/><a:ext cx=\"3\" cy=\"4\"/></p:xfrm>"
    "<a:graphic xmlns:g=\"urn:g\"><a:graphicData xmlns:d=\"urn:d\" "
    "uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\">"
    "<a:tbl xmlns:t=\"urn:t\" q:k=\"1\"><a:tblPr firstRow=\"1\" g:k=\"2\"/>"
    "<a:tblGrid><a:gridCol w=\"100\"><d:kept/></a:gridCol></a:tblGrid>"
    "<a:tr h=\"50\" t:k=\"3\"><a:tc xmlns:c=\"urn:c\" c:k=\"4\" mc:Ignorable=\"s\">"
    "<a:txBody xmlns:b=\"urn:b\"><a:bodyPr b:k=\"5\"/><a:p><a:r><a:rPr lang=\"en-US\" v=\"s:x\"/>"
    "<a:t>A &amp; B</a:t></a:r></a:p></a:txBody><a:tcPr><s:kept/></a:tcPr></a:tc></a:tr>"
    "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";

TEST(GraphicFrameTableScan, NeededBindingsFromEveryLevelReadAlike) {
  const SubstitutionCase cases[] = {
      {"sound", {}, true},
      {"only the slide binds q", {{"<p:graphicFrame xmlns:q=\"urn:q\">", "<p:graphicFrame>"}}, true},
      {"the table rebinds q", {{"<a:tbl xmlns:t=\"urn:t\"", "<a:tbl xmlns:q=\"urn:q2\" xmlns:t=\"urn:t\""}}, true},
      {"a cell rebinds the slide's s", {{"xmlns:c=\"urn:c\"", "xmlns:c=\"urn:c\" xmlns:s=\"urn:s2\""}}, true},
      {"a prefix bound nowhere", {{"t:k=\"3\"", "t:k=\"3\" n:k=\"6\""}}, true},
      {"a prefix in a value, by reference", {{"v=\"s:x\"", "v=\"&#115;&#58;x\""}}, true},
      {"a prefix in a list, by reference", {{"mc:Ignorable=\"s\"", "mc:Ignorable=\"u &#x71;\""}}, true},
      {"the slide's u used after all", {{"<d:kept/>", "<u:kept/>"}}, true},
      {"a second payload", {{"</a:tbl></a:graphicData>", "</a:tbl><a:tbl u:k=\"1\"/></a:graphicData>"}}, true},
      {"a kept element before the table",
       {{"<a:graphicData xmlns:d=\"urn:d\"", "<x:before xmlns:x=\"urn:x\"/><a:graphicData xmlns:d=\"urn:d\""}},
       true},
      {"not a table", {{"/drawingml/2006/table\"", "/drawingml/2006/other\""}}, true},
      {"the payload not a table", {{"<a:tbl xmlns:t", "<a:tblX xmlns:t"}, {"</a:tbl>", "</a:tblX>"}}, false},
      {"the table rebinds a", {{"<a:tbl xmlns:t", "<a:tbl xmlns:a=\"urn:wrong\" xmlns:t"}}, false},
      {"the table under another prefix",
       {{"<a:tbl xmlns:t", "<b:tbl xmlns:b=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:t"},
        {"</a:tbl>", "</b:tbl>"}},
       true},
      {"kept children after the table, the data and the graphic",
       {{"</a:tbl></a:graphicData></a:graphic>",
         "</a:tbl><x:after xmlns:x=\"urn:x\"/></a:graphicData><x:g xmlns:x=\"urn:x\">t</x:g></a:graphic>"
         "<p:extLst><p:ext uri=\"u\"/></p:extLst><x:end xmlns:x=\"urn:x\"/>"}},
       true},
      {"a chart payload", {{"/drawingml/2006/table\"", "/drawingml/2006/chart\""}}, true},
      {"an empty table", {{"<a:tbl xmlns:t", "<a:tbl/><a:tblX xmlns:t"}, {"</a:tbl>", "</a:tblX>"}}, false},
      {"unknown entity in a cell body's text, kept", {{"A &amp; B", "A &bogus; B"}}, true},
      // Kept as written.
      {"a reference to NUL in a cell's text", {{"A &amp; B", "A &#0; B"}}, true},
      {"a surrogate reference in a cell's text", {{"A &amp; B", "A &#xD800; B"}}, true},
      {"an unclosed reference in a cell's text", {{"A &amp; B", "A &amp B"}}, false},
      {"bad reference in a cell body's attribute", {{"lang=\"en-US\"", "lang=\"&#0;\""}}, false},
      {"bad entity in a table attribute", {{"t:k=\"3\"", "t:k=\"&bogus;\""}}, false},
      {"repeated attribute in the table", {{"g:k=\"2\"", "g:k=\"2\" g:k=\"2\""}}, false},
      {"malformed cell body", {{"</a:r></a:p></a:txBody>", "</a:r></a:pX></a:txBody>"}}, false},
      {"bad cell", {{"c:k=\"4\"", "c:k=\"4\" rowSpan=\"0\""}}, false},
      {"unclosed cell", {{"</a:tcPr></a:tc></a:tr>", "</a:tcPr></a:tr>"}}, false},
      {"unclosed frame", {{"</a:tbl></a:graphicData></a:graphic></p:graphicFrame>", "</a:tbl>"}}, false},
      {"bad entity after the table", {{"</a:graphic></p:graphicFrame>", "</a:graphic><p:extLst v=\"&bogus;\"/></p:graphicFrame>"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string frame = replaced(std::string(kFrame), c.subs);
    ASSERT_EQ(frame.find("(no "), std::string::npos) << frame;
    EXPECT_EQ(graphic_frame_table_scan_reads_alike(frame, kSlide), c.reads);
    graphic_frame_table_scan_reads_alike(frame, kFrameOnly);
  }
}

// The table's root declares what it uses from outside it and nothing else
// (in the order of the scope around it): the frame's, graphic's and graphic
// data's own q, g and d, the slide's mc and s, not the unused u.
TEST(GraphicFrameTableScan, TableDeclaresWhatItUses) {
  auto f = read_graphic_frame(kFrame, kSlide);
  ASSERT_TRUE(f) << testing::printed(f);
  ASSERT_TRUE(f->graphic.data.payload.table);
  std::vector<std::string> names;
  for (const auto& a : (**f->graphic.data.payload.table).preserved_attributes) names.push_back(a.name);
  EXPECT_EQ(names, (std::vector<std::string>{"xmlns:t", "q:k", "xmlns:d", "xmlns:g", "xmlns:mc",
                                             "xmlns:q", "xmlns:s"}));
}

TEST(GraphicFrameTableScan, EveryCutAndDroppedByteFailsAlike) {
  const std::string frame(kFrame);
  const int faults = dml::refusals_over_every_cut_and_drop(
      frame, [&](std::string_view text) { return graphic_frame_table_scan_reads_alike(text, kSlide); });
  EXPECT_GT(faults, static_cast<int>(frame.size()));
}

TEST(GraphicFrameTableScan, CorpusFramesReadAlike) {
  if (!std::filesystem::exists(QUARN_CORPUS_DIR)) GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
  int tables = 0;
  dml::for_each_corpus_element(
      [](std::string_view local) { return local == "graphicFrame"; },
      [&](std::string_view, std::string_view frame, const NamespaceBindings& outside) {
        const bool table = frame.find("drawingml/2006/table") != std::string_view::npos;
        if (graphic_frame_table_scan_reads_alike(frame, outside) && table) ++tables;
        // Damaged in its graphic, whatever the payload.
        const auto start = frame.find("<a:graphic");
        if (start == std::string_view::npos) return;
        for (int k = 0; k < 5; ++k) {
          dml::check_damaged_at(frame, start + (frame.size() - start) * k / 5,
                                [&](std::string_view text) { graphic_frame_table_scan_reads_alike(text, outside); });
        }
      });
  EXPECT_GT(tables, 10);
}

}  // namespace
}  // namespace quarn::pml
