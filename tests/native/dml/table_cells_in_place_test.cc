// Table rows and cells read on from the table's reader, against the same
// tables read with each row, cell, a:tcPr and a:txBody copied out and read
// again: the same records, the same bytes written and the same first fault
// (with its position), on fixtures with every kind of cell child and fault,
// on every cut and dropped byte of a table, and on every corpus table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "corpus_elements.hh"
#include "dml/table.hh"
#include "dml/table_reading.hh"

namespace quarn::dml {
namespace {

using table_detail::CopyTableCellsWhileAlive;

const NamespaceBindings kTableCellsInPlaceSlide = {
    {"a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
    {"p", "http://schemas.openxmlformats.org/presentationml/2006/main"},
};

// Everything a table record holds that a write, an edit or a later read
// depends on, or the first fault as displayed.
std::string table_cells_in_place_described(const xml::Result<TableModel>& r) {
  if (!r) return "fault " + xml::to_string(r.error());
  const TableModel& t = *r;
  auto written = write_table(t);
  std::string out = written ? *written : "(unwritable) " + xml::to_string(written.error());
  out += "\n|rows " + std::to_string(t.source_row_count);
  for (const TableRow& row : t.rows) {
    out += "\n|row " + std::to_string(row.source_index) + " cells " +
           std::to_string(row.source_cell_count);
    for (const TableCell& cell : row.cells) {
      out += "\n|cell " + std::to_string(cell.source_index);
      if (!cell.properties) continue;
      for (const auto& f : cell.properties->ignored_features) out += " ignored " + f;
      for (const auto& a : cell.properties->raw_attributes) out += " raw[" + a + "]";
    }
  }
  return out;
}

// Read on in place and through copies: both ways agree. True when it read.
bool table_cells_in_place_reads_alike(std::string_view table, const NamespaceBindings& bindings) {
  auto in_place = read_table(table, bindings);
  xml::Result<TableModel> copied;
  {
    CopyTableCellsWhileAlive copy;
    copied = read_table(table, bindings);
  }
  EXPECT_EQ(table_cells_in_place_described(in_place), table_cells_in_place_described(copied));
  if (!in_place || !copied) return false;
  EXPECT_TRUE(table_eq(*in_place, *copied));
  return true;
}

// Two rows whose cells hold every kind of child: text bodies, properties
// with margins, anchor, kept attributes, every border, both diagonals, 3-D
// properties, a fill, headers and extensions, kept children before and
// after, a child under another prefix, empty cells and spans.
constexpr std::string_view kTableCellsInPlaceTable =
    "<a:tbl><a:tblPr firstRow=\"1\"><a:tableStyleId>{X}</a:tableStyleId></a:tblPr>"
    "<a:tblGrid><a:gridCol w=\"100\"/><a:gridCol w=\"200\"/></a:tblGrid>"
    "<a:tr h=\"50\" k=\"v\"><a:tc gridSpan=\"1\" foo=\"bar &amp; baz\"><a:extLst/>"
    "<a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\" b=\"1\"/><a:t>A&lt;</a:t>"
    "</a:r></a:p></a:txBody><!-- c --><a:tcPr marL=\"5\" marR=\"6\"  anchor=\"ctr\" q = 'x'>"
    "<a:lnL w=\"100\"><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></a:lnL>"
    "<a:lnR w=\"1\"/><a:lnT/><b:lnB xmlns:b=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "w=\"200\"><b:noFill/></b:lnB><a:lnTlToBr/><a:lnBlToTr/><a:cell3D/>"
    "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill><a:headers/><x:y xmlns:x=\"urn:x\"/>"
    "<a:extLst/></a:tcPr><z/></a:tc>"
    "<a:tc rowSpan=\"2\" vMerge=\"1\"><a:txBody><a:bodyPr/><a:p/></a:txBody><a:tcPr/></a:tc>"
    "<a:extLst><a:ext uri=\"row\"/></a:extLst></a:tr>"
    "<a:tr h=\"60\"><a:tc/><a:tc hMerge=\"true\">text<?pi?><a:tcPr anchor=\"b\"><a:noFill/>"
    "</a:tcPr></a:tc></a:tr></a:tbl>";

TEST(TableCellsInPlace, EveryChildAndFaultReadsAlike) {
  const SubstitutionCase cases[] = {
      {"sound", {}, true},
      {"cell under another prefix",
       {{"<a:tc rowSpan", "<b:tc xmlns:b=\"http://schemas.openxmlformats.org/drawingml/2006/main\" rowSpan"},
        {"<a:tcPr/></a:tc>", "<a:tcPr/></b:tc>"}},
       true},
      {"cell rebinds a", {{"<a:tc rowSpan", "<a:tc xmlns:a=\"urn:wrong\" rowSpan"}}, true},
      {"cell rebinds a to DrawingML",
       {{"<a:tc rowSpan", "<a:tc xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" rowSpan"}},
       true},
      {"properties rebind a", {{"<a:tcPr/>", "<a:tcPr xmlns:a=\"urn:wrong\"/>"}}, true},
      {"properties child rebinds a", {{"<a:lnR w=\"1\"/>", "<a:lnR xmlns:a=\"urn:wrong\" w=\"1\"/>"}}, true},
      {"body rebinds a", {{"<a:txBody><a:bodyPr/><a:p/>", "<a:txBody xmlns:a=\"urn:wrong\"><a:bodyPr/><a:p/>"}}, true},
      {"foreign body", {{"<a:txBody><a:bodyPr/><a:p/></a:txBody>", "<p:txBody><a:bodyPr/></p:txBody>"}}, true},
      {"empty body", {{"<a:txBody><a:bodyPr/><a:p/></a:txBody>", "<a:txBody/>"}}, false},
      {"body without properties", {{"<a:bodyPr/><a:p/>", "<a:p/>"}}, false},
      {"bad run properties", {{"b=\"1\"", "b=\"maybe\""}}, false},
      {"bad reference in the text", {{"A&lt;", "A&bogus;"}}, true},
      {"bad reference in a cell attribute", {{"bar &amp; baz", "bar &bogus; baz"}}, false},
      // Counted from the value's start: past the cell's place in its row.
      {"bad reference far into a cell attribute", {{"bar &amp; baz", "bar &amp; baz and a few more words &bogus;"}}, false},
      {"bad reference in a property attribute", {{"q = 'x'", "q = '&bogus;'"}}, false},
      {"repeated cell attribute", {{"gridSpan=\"1\"", "gridSpan=\"1\" gridSpan=\"1\""}}, false},
      {"repeated property attribute", {{"marR=\"6\"", "marR=\"6\" marR=\"7\""}}, false},
      {"unquoted property attribute", {{"q = 'x'", "q = x"}}, false},
      {"bad row span", {{"rowSpan=\"2\"", "rowSpan=\"two\""}}, false},
      {"zero grid span", {{"gridSpan=\"1\"", "gridSpan=\"0\""}}, false},
      {"bad merge flag", {{"hMerge=\"true\"", "hMerge=\"yes\""}}, false},
      {"bad margin", {{"marL=\"5\"", "marL=\"5.5\""}}, false},
      {"bad anchor", {{"anchor=\"b\"", "anchor=\"middle\""}}, false},
      {"bad border", {{"<a:lnR w=\"1\"/>", "<a:lnR w=\"wide\"/>"}}, false},
      {"bad fill", {{"val=\"FF0000\"", "val=\"red\""}}, false},
      {"bad border fill", {{"val=\"00FF00\"", "val=\"green\""}}, false},
      {"properties out of order", {{"<a:lnL w=\"100\">", "<a:headers/><a:lnL w=\"100\">"}}, false},
      {"two property lists", {{"<a:tcPr/>", "<a:tcPr/><a:tcPr/>"}}, false},
      {"body after properties", {{"<a:tcPr/>", "<a:tcPr/><a:txBody><a:bodyPr/></a:txBody>"}}, false},
      {"two bodies", {{"<a:p/></a:txBody>", "<a:p/></a:txBody><a:txBody><a:bodyPr/></a:txBody>"}}, false},
      {"bad properties, then malformed after", {{"marL=\"5\"", "marL=\"x\""}, {"<a:tc/>", "<a:tc>"}}, false},
      {"bad body, then malformed after", {{"b=\"1\"", "b=\"maybe\""}, {"</a:extLst></a:tr>", "</a:extLstX></a:tr>"}}, false},
      {"malformed inside a body", {{"</a:r>", "</a:rX>"}}, false},
      {"malformed inside properties", {{"</a:lnL>", "</a:lnLX>"}}, false},
      {"faulty row before the grid", {{"<a:tblGrid>", "<a:tr h=\"1\"><a:tc rowSpan=\"0\"/></a:tr><a:tblGrid>"}}, false},
      {"row without cells", {{"<a:tc/><a:tc hMerge", "<a:tcX/><a:tcX hMerge"}, {"</a:tc></a:tr></a:tbl>", "</a:tcX></a:tr></a:tbl>"}}, true},
      {"cut inside the last row", {{"</a:tcPr></a:tc></a:tr></a:tbl>", "</a:tcPr>"}}, false},
      {"cut after a cell", {{"</a:tc></a:tr></a:tbl>", "</a:tc>"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string table = replaced(std::string(kTableCellsInPlaceTable), c.subs);
    ASSERT_EQ(table.find("(no "), std::string::npos) << table;
    EXPECT_EQ(table_cells_in_place_reads_alike(table, kTableCellsInPlaceSlide), c.reads);
    // Standing after other content, so positions counted from the start of
    // the input and from a cell's start differ more.
    table_cells_in_place_reads_alike("<!-- before -->\n " + table, kTableCellsInPlaceSlide);
  }
}

// Every prefix of the table, and the table with any one byte dropped: the
// first fault (or the records) agree wherever the damage falls.
TEST(TableCellsInPlace, EveryCutAndDroppedByteFailsAlike) {
  const std::string table(kTableCellsInPlaceTable);
  const int faults = refusals_over_every_cut_and_drop(
      table, [&](std::string_view text) { return table_cells_in_place_reads_alike(text, kTableCellsInPlaceSlide); });
  EXPECT_GT(faults, static_cast<int>(table.size()));
}

// Every corpus table reads alike both ways, and so does each with a cut or
// a dropped byte at a spread of places inside its rows.
TEST(TableCellsInPlace, CorpusTablesReadAlike) {
  if (!std::filesystem::exists(QUARN_CORPUS_DIR)) GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
  const int read = corpus_elements_read(
      "tbl", "<a:tr", 8,
      [](std::string_view table, const NamespaceBindings& outside) {
        return table_cells_in_place_reads_alike(table, outside);
      });
  EXPECT_GT(read, 10);
}

}  // namespace
}  // namespace quarn::dml
