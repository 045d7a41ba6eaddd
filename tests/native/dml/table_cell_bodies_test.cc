// Cell text bodies read on from the row's reader (and shared through the
// text record memo where a body repeats), and cell borders read once per
// table where they repeat, against the way both were read before: each body
// captured and read again, each border read from its bytes. The same
// records, the same bytes written and the same first fault, on fixtures
// with bodies under bindings from every level, faults in bodies, borders and
// around them, on every cut and dropped byte of a small table, and on every
// corpus table whole and damaged.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "corpus_elements.hh"
#include "dml/table.hh"
#include "dml/table_reading.hh"
#include "dml/text_record_memo.hh"

namespace quarn::dml {
namespace {

using table_detail::CaptureCellBodiesWhileAlive;
using table_detail::ReadEveryCellBorderWhileAlive;

const NamespaceBindings kTableCellBodiesSlide = {
    {"a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
    {"p", "http://schemas.openxmlformats.org/presentationml/2006/main"},
    {"r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
};

// The bytes written, or the first fault as displayed, and what a write does
// not show: the cells' bodies and borders as records.
std::string described(const xml::Result<TableModel>& r) {
  if (!r) return "fault " + xml::to_string(r.error());
  const TableModel& t = *r;
  auto written = write_table(t);
  std::string out = written ? *written : "(unwritable) " + xml::to_string(written.error());
  for (const TableRow& row : t.rows) {
    for (const TableCell& cell : row.cells) {
      out += "\n|cell " + std::to_string(cell.source_index);
      if (cell.text_body) out += " paragraphs " + std::to_string(cell.text_body->body().paragraphs.size());
      if (!cell.properties) continue;
      for (const auto* b : {&cell.properties->border_left, &cell.properties->border_right,
                            &cell.properties->border_top, &cell.properties->border_bottom}) {
        out += *b ? " border w " + std::to_string((*b)->w.value_or(0)) : " no border";
      }
    }
  }
  return out;
}

xml::Result<TableModel> read_before(std::string_view table, const NamespaceBindings& bindings) {
  CaptureCellBodiesWhileAlive capture;
  ReadEveryCellBorderWhileAlive every;
  return read_table(table, bindings);
}

// Read as before, and now: without a memo, with a fresh memo, and again on
// the memo that the first read filled, so repeated bodies are handed out
// from it. All agree. True when the table read.
bool table_cell_bodies_reads_alike(std::string_view table, const NamespaceBindings& bindings) {
  const auto before = read_before(table, bindings);
  const std::string expected = described(before);
  EXPECT_EQ(described(read_table(table, bindings)), expected);
  TextRecordMemo memo;
  UseTextRecordMemo use(memo);
  auto first = read_table(table, bindings);
  EXPECT_EQ(described(first), expected);
  auto again = read_table(table, bindings);
  EXPECT_EQ(described(again), expected);
  if (!before || !first || !again) return false;
  EXPECT_TRUE(table_eq(*first, *before));
  EXPECT_TRUE(table_eq(*again, *before));
  return true;
}

// Three rows of cells whose bodies and borders repeat, bodies that use
// prefixes bound on the table (x), on the cell (y), on the body itself (z)
// and only outside the table (r), with foreign attributes, entities and
// kept children, and cells whose borders differ only in a byte.
constexpr std::string_view kTable =
    "<a:tbl xmlns:x=\"urn:x\"><a:tblPr firstRow=\"1\"/>"
    "<a:tblGrid><a:gridCol w=\"100\"/><a:gridCol w=\"200\"/></a:tblGrid>"
    "<a:tr h=\"50\">"
    "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\" x:k=\"1\"/>"
    "<a:t>A &amp; B</a:t></a:r></a:p></a:txBody><a:tcPr marL=\"5\">"
    "<a:lnL w=\"12700\" cmpd=\"sng\"><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></a:lnL>"
    "<a:lnR w=\"12700\" cmpd=\"sng\"><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></a:lnR>"
    "<a:lnT w=\"1\"/><a:lnB w=\"1\"/></a:tcPr></a:tc>"
    "<a:tc xmlns:y=\"urn:y\"><a:txBody><a:bodyPr/><a:lstStyle/><a:p><y:kept y:v=\"&#65;\"/>"
    "<a:r><a:rPr lang=\"en-US\"><a:hlinkClick r:id=\"rId2\"/></a:rPr><a:t>link</a:t></a:r>"
    "</a:p></a:txBody><a:tcPr><a:lnL w=\"12700\" cmpd=\"sng\"><a:solidFill>"
    "<a:srgbClr val=\"00FF00\"/></a:solidFill></a:lnL><a:lnR w=\"12701\"/></a:tcPr></a:tc></a:tr>"
    "<a:tr h=\"50\">"
    "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\" x:k=\"1\"/>"
    "<a:t>A &amp; B</a:t></a:r></a:p></a:txBody><a:tcPr marL=\"5\">"
    "<a:lnL w=\"12700\" cmpd=\"sng\"><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></a:lnL>"
    "<a:lnR w=\"12700\" cmpd=\"sng\"><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></a:lnR>"
    "<a:lnT w=\"1\"/><a:lnB w=\"1\"/></a:tcPr></a:tc>"
    "<a:tc><a:txBody xmlns:z=\"urn:z\"><a:bodyPr z:q=\"1\"/><a:p><a:endParaRPr lang=\"en-US\"/>"
    "</a:p></a:txBody><a:tcPr><a:lnT w=\"1\"/></a:tcPr><x:after/></a:tc></a:tr>"
    "<a:tr h=\"60\">"
    "<a:tc><a:txBody xmlns:z=\"urn:z\"><a:bodyPr z:q=\"1\"/><a:p><a:endParaRPr lang=\"en-US\"/>"
    "</a:p></a:txBody><a:tcPr><a:lnT w=\"1\"/></a:tcPr></a:tc>"
    "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\" x:k=\"1\"/>"
    "<a:t>A &amp; B</a:t></a:r></a:p></a:txBody></a:tc></a:tr></a:tbl>";

TEST(TableCellBodies, BodiesAndBordersReadAlikeWhateverTheFault) {
  const SubstitutionCase cases[] = {
      {"sound", {}, true},
      {"table binds a elsewhere", {{"<a:tbl xmlns:x", "<a:tbl xmlns:a=\"urn:wrong\" xmlns:x"}}, false},
      {"a cell rebinds x", {{"<a:tc xmlns:y=\"urn:y\">", "<a:tc xmlns:y=\"urn:y\" xmlns:x=\"urn:other\">"}}, true},
      {"a body rebinds a", {{"<a:txBody xmlns:z=\"urn:z\"><a:bodyPr z:q=\"1\"/><a:p><a:endParaRPr lang=\"en-US\"/>"
                             "</a:p></a:txBody><a:tcPr><a:lnT w=\"1\"/></a:tcPr><x:after/>",
                             "<a:txBody xmlns:z=\"urn:z\" xmlns:a=\"urn:wrong\"><a:bodyPr z:q=\"1\"/><a:p>"
                             "<a:endParaRPr lang=\"en-US\"/></a:p></a:txBody><a:tcPr><a:lnT w=\"1\"/></a:tcPr><x:after/>"}},
       true},
      {"a body under another prefix", {{"<a:txBody xmlns:z=\"urn:z\"><a:bodyPr z:q=\"1\"/><a:p><a:endParaRPr "
                                        "lang=\"en-US\"/></a:p></a:txBody><a:tcPr><a:lnT w=\"1\"/></a:tcPr><x:after/>",
                                        "<b:txBody xmlns:b=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
                                        "<b:bodyPr/><b:p/></b:txBody><a:tcPr><a:lnT w=\"1\"/></a:tcPr><x:after/>"}},
       true},
      // Kept as written inside a body.
      {"a kept element's prefix unbound", {{"y:v=\"&#65;\"", "w:v=\"&#65;\""}}, true},
      {"unknown entity in a body's text", {{"link", "li&bogus;nk"}}, true},
      {"reference to NUL in a kept attribute", {{"y:v=\"&#65;\"", "y:v=\"&#0;\""}}, true},
      {"bad entity in a run's attribute", {{"lang=\"en-US\" x:k", "lang=\"&bogus;\" x:k"}}, false},
      {"repeated attribute in a body", {{"z:q=\"1\"/><a:p><a:endParaRPr lang=\"en-US\"/></a:p></a:txBody><a:tcPr><a:lnT w=\"1\"/></a:tcPr><x:after/>",
                                         "z:q=\"1\" z:q=\"2\"/><a:p><a:endParaRPr lang=\"en-US\"/></a:p></a:txBody><a:tcPr><a:lnT w=\"1\"/></a:tcPr><x:after/>"}},
       false},
      {"body without properties", {{"<a:txBody><a:bodyPr/><a:lstStyle/><a:p><y:kept", "<a:txBody><a:lstStyle/><a:p><y:kept"}}, false},
      {"bad run properties in a body that repeats", {{"x:k=\"1\"/>", "b=\"maybe\"/>"}}, false},
      {"malformed inside a body", {{"<a:t>link</a:t>", "<a:t>link</a:tX>"}}, false},
      {"malformed in a body, a fault before it", {{"<a:rPr lang=\"en-US\"><a:hlinkClick", "<a:rPr lang=\"en-US\" b=\"maybe\"><a:hlinkClick"}, {"<a:t>link</a:t>", "<a:t>link</a:tX>"}}, false},
      // The body's scan of its tags, made before it is read, meets the later
      // fault first.
      {"a faulty run, then a repeated attribute",
       {{"<a:rPr lang=\"en-US\"><a:hlinkClick", "<a:rPr lang=\"en-US\" b=\"maybe\"><a:hlinkClick"},
        {"<a:t>link</a:t></a:r>", "<a:t>link</a:t></a:r><a:r k=\"1\" k=\"2\"/>"}},
       false},
      {"malformed after a faulty body", {{"<a:rPr lang=\"en-US\"><a:hlinkClick", "<a:rPr lang=\"en-US\" b=\"maybe\"><a:hlinkClick"}, {"<a:lnR w=\"12701\"/>", "<a:lnR w=\"12701\">"}}, false},
      {"body after properties", {{"<a:lnT w=\"1\"/></a:tcPr><x:after/>", "<a:lnT w=\"1\"/></a:tcPr><a:txBody><a:bodyPr/></a:txBody><x:after/>"}}, false},
      {"an empty body", {{"<a:txBody><a:bodyPr/><a:lstStyle/><a:p><y:kept", "<a:txBody/><a:txBody><a:bodyPr/><a:lstStyle/><a:p><y:kept"}}, false},
      {"bad border that repeats", {{"<a:lnT w=\"1\"/><a:lnB", "<a:lnT w=\"wide\"/><a:lnB"}}, false},
      {"bad fill in a border that repeats", {{"val=\"00FF00\"/></a:solidFill></a:lnL><a:lnR w=\"12701\"/>",
                                              "val=\"green\"/></a:solidFill></a:lnL><a:lnR w=\"12701\"/>"}},
       false},
      {"bad last border", {{"<a:lnT w=\"1\"/></a:tcPr></a:tc><a:tc><a:txBody><a:bodyPr/><a:lstStyle/>",
                            "<a:lnT w=\"x\"/></a:tcPr></a:tc><a:tc><a:txBody><a:bodyPr/><a:lstStyle/>"}},
       false},
      {"unclosed body at the end", {{"<a:t>A &amp; B</a:t></a:r></a:p></a:txBody></a:tc></a:tr></a:tbl>",
                                     "<a:t>A &amp; B</a:t></a:r></a:p>"}},
       false},
      {"unclosed table", {{"</a:tc></a:tr></a:tbl>", "</a:tc></a:tr>"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string table = replaced(std::string(kTable), c.subs);
    ASSERT_EQ(table.find("(no "), std::string::npos) << table;
    EXPECT_EQ(table_cell_bodies_reads_alike(table, kTableCellBodiesSlide), c.reads);
    table_cell_bodies_reads_alike("<!-- before -->\n " + table, kTableCellBodiesSlide);
  }
}

// The memo hands a body that repeats one model, which the table's copies
// share, and a border that repeats is read once: the records are those read
// from each cell's own bytes.
TEST(TableCellBodies, RepeatedBodiesShareOneModel) {
  TextRecordMemo memo;
  UseTextRecordMemo use(memo);
  auto table = read_table(kTable, kTableCellBodiesSlide);
  ASSERT_TRUE(table) << xml::to_string(table.error());
  const auto& rows = table->rows;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(&rows[0].cells[0].text_body->body(), &rows[1].cells[0].text_body->body());
  EXPECT_EQ(&rows[0].cells[0].text_body->body(), &rows[2].cells[1].text_body->body());
  EXPECT_EQ(&rows[1].cells[1].text_body->body(), &rows[2].cells[0].text_body->body());
  EXPECT_NE(&rows[0].cells[0].text_body->body(), &rows[0].cells[1].text_body->body());
  EXPECT_TRUE(rows[0].cells[1].properties->border_left == rows[0].cells[0].properties->border_left);
  EXPECT_FALSE(rows[0].cells[1].properties->border_right == rows[0].cells[0].properties->border_right);
  // The repeated border is one line, held by both cells.
  const auto& left = rows[0].cells[0].properties->border_left;
  EXPECT_TRUE(left.shares());
  EXPECT_EQ(&*left, &*rows[0].cells[1].properties->border_left);
  auto before = read_before(kTable, kTableCellBodiesSlide);
  ASSERT_TRUE(before);
  EXPECT_TRUE(table_eq(*table, *before));

  // A cell's border written through is its own: the other cell keeps the
  // line it read, and each is written as it stands.
  TableModel edited = *table;
  edited.rows[0].cells[1].properties->border_left->w = 25400;
  EXPECT_EQ(rows[0].cells[1].properties->border_left->w, 12700u);
  EXPECT_EQ(std::as_const(edited).rows[0].cells[0].properties->border_left->w, 12700u);
  auto written = write_table_cell_to_bytes(edited.rows[0].cells[1]);
  ASSERT_TRUE(written) << xml::to_string(written.error());
  EXPECT_NE(written->find("<a:lnL w=\"25400\""), std::string::npos) << *written;
  auto kept = write_table_cell_to_bytes(edited.rows[0].cells[0]);
  ASSERT_TRUE(kept) << xml::to_string(kept.error());
  EXPECT_NE(kept->find("<a:lnL w=\"12700\""), std::string::npos) << *kept;
}

// Cells whose a:tcPr repeat byte for byte under the same bindings share one
// record, read-only; the same bytes under other bindings are read apart. A
// cell written through takes a value of its own: the others keep what they
// read, and each is written as edited or as read.
TEST(TableCellBodies, RepeatedCellPropertiesShareOneRecord) {
  const std::string rebound = replaced(
      std::string(kTable),
      {{"<a:tr h=\"60\"><a:tc>", "<a:tr h=\"60\"><a:tc xmlns:x=\"urn:other\">"}});
  for (const bool rebind : {false, true}) {
    SCOPED_TRACE(rebind ? "last a:tcPr under other bindings" : "same bindings");
    const std::string text = rebind ? rebound : std::string(kTable);
    auto read = read_table(text, kTableCellBodiesSlide);
    ASSERT_TRUE(read) << xml::to_string(read.error());
    const TableModel& table = *read;
    const auto record = [&](std::size_t row, std::size_t cell) {
      return &*std::as_const(table.rows[row].cells[cell].properties);
    };
    EXPECT_TRUE(table.rows[0].cells[0].properties.shares());
    EXPECT_EQ(record(0, 0), record(1, 0));
    EXPECT_NE(record(0, 0), record(0, 1));
    EXPECT_EQ(record(1, 1) == record(2, 0), !rebind);
    EXPECT_EQ(described(read), described(read_before(text, kTableCellBodiesSlide)));

    TableModel edited = table;
    edited.rows[1].cells[0].properties->margin_left = 9;
    EXPECT_EQ(table.rows[1].cells[0].properties->margin_left, 5);
    EXPECT_EQ(edited.rows[0].cells[0].properties->margin_left, 5);
    auto written = write_table(edited);
    ASSERT_TRUE(written);
    // The edited cell is the second of two whose a:tcPr were alike.
    std::string expected = *write_table(table);
    const std::string tag = "<a:tcPr marL=\"5\">";
    const std::size_t second = expected.find(tag, expected.find(tag) + 1);
    ASSERT_NE(second, std::string::npos);
    expected.replace(second, tag.size(), "<a:tcPr marL=\"9\">");
    EXPECT_EQ(*written, expected);
  }
}

// Every prefix of a table whose bodies and borders repeat, and the table
// with any one byte dropped: the same first fault or the same records.
TEST(TableCellBodies, EveryCutAndDroppedByteFailsAlike) {
  const std::string cell =
      "<a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:rPr lang=\"en\"/><a:t>a&amp;</a:t></a:r></a:p>"
      "</a:txBody><a:tcPr><a:lnL w=\"1\"><a:noFill/></a:lnL></a:tcPr></a:tc>";
  const std::string table = "<a:tbl><a:tblGrid><a:gridCol w=\"1\"/><a:gridCol w=\"1\"/></a:tblGrid>"
                            "<a:tr h=\"1\">" + cell + cell + "</a:tr></a:tbl>";
  ASSERT_TRUE(table_cell_bodies_reads_alike(table, kTableCellBodiesSlide));
  const int faults = refusals_over_every_cut_and_drop(
      table, [&](std::string_view text) { return table_cell_bodies_reads_alike(text, kTableCellBodiesSlide); });
  EXPECT_GT(faults, static_cast<int>(table.size()));
}

TEST(TableCellBodies, CorpusTablesReadAlike) {
  if (!std::filesystem::exists(QUARN_CORPUS_DIR)) GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
  const int read = corpus_elements_read(
      "tbl", "<a:tr", 6,
      [](std::string_view table, const NamespaceBindings& outside) {
        return table_cell_bodies_reads_alike(table, outside);
      });
  EXPECT_GT(read, 10);
}

}  // namespace
}  // namespace quarn::dml
