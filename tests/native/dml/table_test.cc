/*
 * Checks that DrawingML tables survive a trip from XML text to a TableModel and back, and that
 * malformed tables are refused with exact messages. Text and the namespace bindings inherited from
 * its surroundings go through read_table; a test then inspects or edits the model, and write_table
 * turns it back into text to compare. Cells, cell properties and borders also have readers of
 * their own, which are tested on bare fragments. The tests share constants and small text builders
 * but no mutable state, so they can run in any order. The parameterised suite wraps one broken
 * piece in otherwise well-formed table text, so that the expected message points at that piece.
 */
#include "dml/table.hh"

#include <gtest/gtest.h>

#include "dml/table_grid.hh"

namespace quarn::dml {
namespace {

// The namespace URI that makes an element a DrawingML one, whatever its prefix. The raw string
// literals below spell it out again, so a change here has to be made in them too.
constexpr const char* kTableA = "http://schemas.openxmlformats.org/drawingml/2006/main";

// The error tests compare this text in full, lead-in such as "invalid value: " included, so
// rewording xml::to_string breaks them as well.
std::string table_show(const OxmlError& e) { return xml::to_string(e); }

// Uses EXPECT because gtest's ASSERT macros return void and cannot stand in a function that
// returns a value. On failure the error text is logged and an empty model comes back, so callers
// must be ready for a model without rows. The default bindings suit text that declares its own
// prefixes.
TableModel table_read_ok(std::string_view text, const NamespaceBindings& bindings = {}) {
  auto t = read_table(text, bindings);
  EXPECT_TRUE(t) << (t ? "" : table_show(t.error()));
  return t ? std::move(*t) : TableModel{};
}

// A failed write is logged and gives an empty string, so a later find on the result reports npos
// instead of touching a missing value.
std::string table_write_ok(const TableModel& t) {
  auto out = write_table(t);
  EXPECT_TRUE(out) << (out ? "" : table_show(out.error()));
  return out ? *out : std::string();
}

// A table already in the writer's own form: every kept piece (an extLst
// between rows, a gridCol extension, unknown cell attributes, tokens in
// cells and rows) must come back byte for byte.
constexpr std::string_view kHandMade =
    R"(<a:tbl xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="urn:r">)"
    R"(<a:tblPr firstRow="1" bandRow="1" x="y"><a:noFill/><a:tableStyleId>{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}</a:tableStyleId></a:tblPr>)"
    R"(<a:tblGrid><a:gridCol w="100"><a:extLst><a:ext uri="{9D8B030D-6E8A-4147-A177-3AD203B41FA5}"><a16:colId xmlns:a16="urn:a16" val="1"/></a:ext></a:extLst></a:gridCol><a:gridCol w="200" custom="k"/></a:tblGrid>)"
    R"(<a:tr h="50"><a:tc foo="bar &amp; baz"><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr b="1" lang="en-US"/><a:t>A</a:t></a:r></a:p></a:txBody><a:tcPr marL="5" anchor="ctr"/></a:tc><a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>B</a:t></a:r></a:p></a:txBody></a:tc><a:extLst><a:ext uri="row"/></a:extLst></a:tr>)"
    R"(<a:extLst><a:ext uri="between"/></a:extLst>)"
    R"(<a:tr h="60" data="q"><a:tc rowSpan="1"/><a:tc/></a:tr>)"
    R"(</a:tbl>)";

// The sample mixes modelled content with pieces the model only carries along, so a reader that
// drops a piece or a writer that reorders one shows up as a text difference.
TEST(TableRoundTrip, HandMadeTableComesBackByteForByte) {
  const std::string expected(kHandMade);
  // rowSpan="1" is not written back.
  const std::string normalised = [&] {
    // A span of 1 is the default, so the writer leaves it out and the expected text must lose it
    // too. The 12 is the length of the removed text with its leading space. If the sample lost
    // that attribute, find would return npos and replace would throw.
    std::string s = expected;
    s.replace(s.find(R"( rowSpan="1")"), 12, "");
    return s;
  }();
  TableModel t = table_read_ok(kHandMade);
  EXPECT_EQ(table_write_ok(t), normalised);
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.preserved_children.size(), 1u);
  // Positions count the root's element children from zero: a:tblPr is 0, a:tblGrid 1, the first
  // a:tr 2, so the a:extLst between the rows is 3.
  EXPECT_EQ(t.preserved_children[0].position, 3u);
  EXPECT_EQ(t.grid.columns[0].children.size(), 1u);
  // Kept attribute values are held unescaped in the model and escaped again on writing, so code
  // that edits them works with plain text.
  EXPECT_EQ(t.rows[0].cells[0].preserved_attributes,
            (AttributePairs{{"foo", "bar & baz"}}));
}

// The root is bound to prefix t, while the writer uses a. It therefore adds its own xmlns:a ahead
// of the kept xmlns:t, and both name the same URI. Comments and the whitespace between elements
// are not carried over.
TEST(TableRoundTrip, OddQuotingAndCommentsAreNormalisedButKept) {
  const std::string in =
      "<?xml version='1.0'?><!-- lead -->\n"
      "<t:tbl xmlns:t='http://schemas.openxmlformats.org/drawingml/2006/main' k = 'v\"w'>\n"
      "  <!-- dropped --><t:tblGrid><t:gridCol w='+007'/></t:tblGrid>\n"
      "  <t:tr h='-5'><t:tc><t:tcPr  odd = 'x\"y'  marR=\"1\"/></t:tc></t:tr>\n"
      "</t:tbl>\n<!-- tail -->";
  TableModel t = table_read_ok(in);
  // Parsed numbers come back in plain form: "+007" is read as 7, and a negative row height of -5
  // is accepted. The unknown root attribute k is requoted with its inner quote escaped. The
  // unknown odd on a:tcPr is instead copied as it stood, with its two leading spaces and single
  // quotes, and moves behind the modelled marR.
  EXPECT_EQ(table_write_ok(t),
            std::string(R"(<a:tbl xmlns:a=")") + kTableA +
                R"(" xmlns:t=")" + kTableA +
                R"(" k="v&quot;w"><a:tblGrid><a:gridCol w="7"/></a:tblGrid>)"
                R"(<a:tr h="-5"><a:tc><a:tcPr marR="1"  odd = 'x"y'/></a:tc></a:tr></a:tbl>)");
}

TEST(TableRoundTrip, OneCellEditKeepsEverythingElse) {
  TableModel t = table_read_ok(kHandMade);
  // Edit one cell: merge flags and a margin.
  TableCell& cell = t.rows[1].cells[1];
  // The second cell of the second row is a bare a:tc, so its properties do not exist yet and must
  // be created before a margin can be set.
  cell.properties.emplace();
  cell.properties->margin_left = 12;
  const std::string out = table_write_ok(t);
  EXPECT_NE(out.find(R"(<a:tc><a:tcPr marL="12"/></a:tc>)"), std::string::npos);
  for (std::string_view kept :
       {R"(<a:extLst><a:ext uri="between"/></a:extLst>)", R"(custom="k")", R"(foo="bar &amp; baz")",
        R"(<a16:colId xmlns:a16="urn:a16" val="1"/>)", R"(<a:ext uri="row"/>)", R"(data="q")",
        R"(xmlns:r="urn:r")", "<a:noFill/>"}) {
    // These pieces come from the root, the properties, the grid, both rows and another cell, so a
    // write that rebuilds any of those levels from modelled fields alone fails here.
    EXPECT_NE(out.find(kept), std::string::npos) << kept;
  }
  // And the result reads again to the same model.
  TableModel again = table_read_ok(out);
  EXPECT_TRUE(table_eq(again, t));
}

// A table cut out of a larger document may use prefixes declared further up. Once written alone it
// would lose them, so the reader stores them as root attributes.
TEST(TableRoundTrip, InheritedDeclarationsGoOnTheRoot) {
  const std::string in = R"(<a:tbl><a:tblGrid><a:gridCol w="1"/></a:tblGrid>)"
                         R"(<a:tr h="1"><a:tc><a:extLst r:id="x"/></a:tc></a:tr></a:tbl>)";
  TableModel t = table_read_ok(in, {{"a", kTableA}, {"r", "urn:rel"}, {"xml", std::string(kXmlNamespace)}});
  // Only r is added. The writer declares a by itself, and xml is predefined in XML, so keeping
  // either would be redundant.
  EXPECT_EQ(t.preserved_attributes, (AttributePairs{{"xmlns:r", "urn:rel"}}));
  // A root that declares it itself adds nothing.
  TableModel own = table_read_ok(
      R"(<a:tbl xmlns:r="urn:own"><a:tblGrid><a:gridCol w="1"/></a:tblGrid><a:tr h="1"><a:tc/></a:tr></a:tbl>)",
      {{"r", "urn:rel"}});
  EXPECT_EQ(own.preserved_attributes, (AttributePairs{{"xmlns:r", "urn:own"}}));
}

// Unknown elements between rows are tied to the source row they preceded and not to a row number,
// so row edits must leave them in a sensible place. In the sample x0 precedes the first row, x1
// the second, and x2 follows the last.
TEST(TableRoundTrip, TokensFollowTheRowsTheyStoodBefore) {
  const std::string in =
      R"(<a:tbl xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:tblGrid><a:gridCol w="1"/></a:tblGrid>)"
      R"(<x0/><a:tr h="1"><a:tc/></a:tr><x1/><a:tr h="2"><a:tc/></a:tr><x2/></a:tbl>)";
  TableModel t = table_read_ok(in);
  // A row inserted between source rows 0 and 1: x1 stays before row "2".
  ASSERT_TRUE(table_model_insert_row(t, 1));
  std::string out = table_write_ok(t);
  EXPECT_LT(out.find("<x1/>"), out.find(R"(<a:tr h="2">)"));
  EXPECT_GT(out.find("<x1/>"), out.find("</a:tr>"));  // after the first row
  // Removing the first row: x0 goes before the row that now comes first.
  TableModel u = table_read_ok(in);
  ASSERT_TRUE(table_model_remove_row(u, 0));
  out = table_write_ok(u);
  // With its row gone, x0 moves on to the next surviving row and lands ahead of x1, which keeps
  // the source order. x2 stays behind the last row.
  EXPECT_EQ(out.find("<x0/><x1/><a:tr h=\"2\">") != std::string::npos, true) << out;
  EXPECT_NE(out.find("</a:tr><x2/></a:tbl>"), std::string::npos);
  // A made row takes an unmatched source row's place by position.
  TableModel v = table_read_ok(in);
  // One row is left and its link to the source is cleared, as for a row built in code. By position
  // it stands in for source row 0, so x0 comes before it. x1 has lost its row and falls to the
  // end, still ahead of x2.
  v.rows.resize(1);
  v.rows[0].source_index = kNoSourceIndex;
  out = table_write_ok(v);
  EXPECT_NE(out.find(R"(<x0/><a:tr h="1"><a:tc/></a:tr><x1/><x2/></a:tbl>)"), std::string::npos)
      << out;
}

// The first column sits in a foreign namespace but still counts, giving widths 3 and 4. Skipping
// it would shift the columns against the cells.
TEST(TableRoundTrip, GridColumnsByLocalNameAndRaggedRows) {
  TableModel t = table_read_ok(
      R"(<a:tbl xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:tblGrid>)"
      R"(<x:gridCol xmlns:x="urn:x" w="3"/><a:gridCol w="4"/></a:tblGrid>)"
      R"(<a:tr h="1"><a:tc/></a:tr><a:tr h="1"><a:tc gridSpan="5"/><a:tc/><a:tc/></a:tr></a:tbl>)");
  EXPECT_EQ(t.grid.column_widths, (std::vector<std::int64_t>{3, 4}));
  // The foreign declaration is kept on the column, because markup carried with it may depend on
  // that prefix.
  EXPECT_EQ(t.grid.columns[0].preserved_attributes, (AttributePairs{{"xmlns:x", "urn:x"}}));
  EXPECT_EQ(t.rows[1].cells.size(), 3u);
  // The second row has three cells, one spanning 5, over a grid of two columns. Reading keeps it
  // as it stands; merge checking is a separate call, so a model that was read without error may
  // still fail it.
  EXPECT_FALSE(validate_table_merges(t));
}

// A grid without columns and a row without cells are valid markup that
// decks hold: they read as they stand and write back with what they keep.
TEST(TableRoundTrip, GridWithoutColumnsAndRowWithoutCells) {
  const std::string head = R"(<a:tbl xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">)";
  struct Case {
    std::string in, out;
    std::size_t columns, first_row_cells;
  };
  // In these cases the expected output equals the input: empty elements stay self-closed, and the
  // attributes and a:extLst on a column-less grid or a cell-less row survive.
  const Case cases[] = {
      {head + R"(<a:tblGrid/><a:tr h="5"><a:tc/></a:tr></a:tbl>)",
       head + R"(<a:tblGrid/><a:tr h="5"><a:tc/></a:tr></a:tbl>)", 0, 1},
      {head + R"(<a:tblGrid k="v"><a:extLst/></a:tblGrid><a:tr h="5"/></a:tbl>)",
       head + R"(<a:tblGrid k="v"><a:extLst/></a:tblGrid><a:tr h="5"/></a:tbl>)", 0, 0},
      {head + R"(<a:tblGrid><a:gridCol w="1"/></a:tblGrid><a:tr h="5" x="y"><a:extLst/></a:tr>)"
              R"(<a:tr h="6"><a:tc/></a:tr></a:tbl>)",
       head + R"(<a:tblGrid><a:gridCol w="1"/></a:tblGrid><a:tr h="5" x="y"><a:extLst/></a:tr>)"
              R"(<a:tr h="6"><a:tc/></a:tr></a:tbl>)", 1, 0},
  };
  for (const Case& c : cases) {
    TableModel t = table_read_ok(c.in);
    EXPECT_EQ(t.grid.column_widths.size(), c.columns) << c.in;
    // Only the first row is counted. In the last case it has 0 cells while the second row has 1,
    // so an empty row must not be dropped or merged with the next.
    EXPECT_EQ(t.rows[0].cells.size(), c.first_row_cells) << c.in;
    EXPECT_EQ(table_write_ok(t), c.out);
  }
}

// Source indices only tell the writer where to put kept pieces. Two models that differ in nothing
// else count as equal, while a height of 51 against 50 does not.
TEST(TableEquality, IgnoresSourceIndicesAndComparesUnwritableStructurally) {
  TableModel a = table_read_ok(kHandMade);
  TableModel b = a;
  b.source_row_count = 7;
  b.rows[0].source_index = kNoSourceIndex;
  EXPECT_TRUE(table_eq(a, b));
  b.rows[0].height = 51;
  EXPECT_FALSE(table_eq(a, b));
  // Ambiguous grid metadata: cannot be written, still equal to its copy.
  TableModel c = a;
  // The source widths were 100 and 200, and both columns carry kept pieces. Neither new width
  // matches a source column and the two are alike, so nothing tells which column the pieces belong
  // to, and writing is refused.
  c.grid.column_widths = {300, 300};
  EXPECT_FALSE(write_table(c));
  TableModel d = c;
  // Equality cannot rest on written text alone, since neither model can be written. It has to fall
  // back to comparing fields, which also catches the 301 below.
  EXPECT_TRUE(table_eq(c, d));
  d.grid.column_widths[1] = 301;
  EXPECT_FALSE(table_eq(c, d));
}

TEST(TableCopies, ShareCellTextModels) {
  TableModel a = table_read_ok(kHandMade);
  TableModel b = a;
  // Compares addresses, not contents: copying a model makes both copies point to the same text
  // object. A change that clones the text on copy would fail here.
  EXPECT_EQ(&a.rows[0].cells[0].text_body->body(), &b.rows[0].cells[0].text_body->body());
}

TEST(TableProperties, FlagsAndStyleId) {
  // The joined text is a temporary that is gone once the lambda returns, so the checks below work
  // on a model whose source text no longer exists.
  auto read = [](std::string_view pr) {
    return read_table(std::string(R"(<a:tbl xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">)") +
                          std::string(pr) +
                          R"(<a:tblGrid><a:gridCol w="1"/></a:tblGrid><a:tr h="1"><a:tc/></a:tr></a:tbl>)",
                      {});
  };
  // "on" is accepted as a boolean and written back as "1". An empty a:tableStyleId is not the same
  // as a missing one: it reads as an empty string and is written as an open and close pair.
  auto t = read(R"(<a:tblPr rtl="on"><a:tableStyleId/></a:tblPr>)");
  ASSERT_TRUE(t) << table_show(t.error());
  EXPECT_TRUE(t->properties->rtl);
  EXPECT_EQ(t->properties->style_id, "");
  EXPECT_NE(table_write_ok(*t).find("<a:tblPr rtl=\"1\"><a:tableStyleId></a:tableStyleId></a:tblPr>"),
            std::string::npos);
  // The style id is gathered from several text pieces. The escaped ampersand and the CDATA section
  // holding B are joined with the plain text around them into {A&B}.
  auto u = read(R"(<a:tblPr><a:tableStyleId>{A&amp;<![CDATA[B]]>}</a:tableStyleId></a:tblPr>)");
  ASSERT_TRUE(u) << table_show(u.error());
  EXPECT_EQ(u->properties->style_id, "{A&B}");
  auto v = read(R"(<a:tblPr firstRow="true" bandRow="1"/>)");
  ASSERT_TRUE(v);
  EXPECT_NE(table_write_ok(*v).find(R"(<a:tblPr firstRow="1" bandRow="1"/>)"), std::string::npos);
}

// One malformed input and its full error text. The name labels failures and also becomes part of
// the gtest test name, so it must be unique within the suite.
struct TableErrorCase {
  const char* name;
  std::string xml;
  std::string message;
};

// Supplies the root, its namespace and the closing tag, so a case only has to give the children
// under test.
std::string tbl(std::string_view body) {
  return std::string(R"(<a:tbl xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">)") +
         std::string(body) + "</a:tbl>";
}
constexpr std::string_view kGrid = R"(<a:tblGrid><a:gridCol w="1"/></a:tblGrid>)";
// The table text cut off at the end: every element left open.
std::string table_cut(std::string_view body) {
  // Leaves out the closing a:tbl on purpose, so the error must name the innermost element still
  // open, such as a:gridCol, and not the table.
  return std::string(R"(<a:tbl xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">)") +
         std::string(body);
}
// Puts the cell into a valid grid and a row with a height, so the cell is the only thing left to
// be refused.
std::string row_with(std::string_view cell) {
  return tbl(std::string(kGrid) + R"(<a:tr h="1">)" + std::string(cell) + "</a:tr>");
}

class TableReadErrors : public ::testing::TestWithParam<TableErrorCase> {};

// The whole message is compared, not just the kind of error. The ASSERT must come first, because
// there is no error to read when the parse succeeds.
TEST_P(TableReadErrors, Message) {
  auto t = read_table(GetParam().xml, {});
  ASSERT_FALSE(t) << GetParam().name;
  EXPECT_EQ(table_show(t.error()), GetParam().message) << GetParam().name;
}

// Number cases sit just past the limits: 9223372036854775808 is one above the signed 64-bit
// maximum, and 4294967296 is one above the unsigned 32-bit maximum used for spans. A span of -1
// fails as an invalid digit because spans are unsigned, while 0 parses and is refused by a
// separate check. In conflictingA the root is a proper table under prefix t, but it binds a to
// another URI, which would clash with the prefix the writer uses.
INSTANTIATE_TEST_SUITE_P(
    Table, TableReadErrors,
    ::testing::Values(
        TableErrorCase{"noElement", "<!-- only -->", "missing required element: a:tbl"},
        TableErrorCase{"emptyRoot", R"(<a:tbl xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"/>)",
                  "missing required element: a:tblGrid and a:tr"},
        TableErrorCase{"notTable", R"(<a:tr xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"/>)",
                  "unexpected element: a:tr"},
        TableErrorCase{"otherNamespace", R"(<x:tbl xmlns:x="urn:x"/>)", "unexpected element: x:tbl"},
        TableErrorCase{"conflictingA", R"(<t:tbl xmlns:t="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:a="urn:x"/>)",
                  "invalid value: xmlns:a conflicts with the fixed DrawingML writer namespace"},
        TableErrorCase{"gridBeforeProps", tbl(std::string(kGrid) + "<a:tblPr/>"),
                  "invalid value: a:tbl children must be a:tblPr?, a:tblGrid, then a:tr+"},
        TableErrorCase{"twoGrids", tbl(std::string(kGrid) + std::string(kGrid)),
                  "invalid value: a:tbl children must be a:tblPr?, a:tblGrid, then a:tr+"},
        TableErrorCase{"rowBeforeGrid", tbl(R"(<a:tr h="1"><a:tc/></a:tr>)"),
                  "invalid value: a:tbl children must be a:tblPr?, a:tblGrid, then a:tr+"},
        TableErrorCase{"noGrid", tbl("<a:tblPr/>"), "missing required element: a:tblGrid"},
        TableErrorCase{"noRows", tbl(kGrid), "missing required element: at least one a:tr"},
        TableErrorCase{"unclosedTable", R"(<a:tbl xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:tblGrid/>)",
                  "missing required element: closing a:tbl"},
        TableErrorCase{"cutTable", R"(<a:tbl xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:tblPr/>)",
                  "missing required element: closing a:tbl"},
        TableErrorCase{"duplicateStyleId", tbl("<a:tblPr><a:tableStyleId/><a:tableStyleId/></a:tblPr>"),
                  "invalid value: duplicate a:tableStyleId"},
        TableErrorCase{"badFlag", tbl(R"(<a:tblPr rtl="yes"/>)"), "invalid value: invalid tblPr@rtl boolean: yes"},
        TableErrorCase{"upperFlag", tbl(R"(<a:tblPr firstRow="TRUE"/>)"),
                  "invalid value: invalid tblPr@firstRow boolean: TRUE"},
        TableErrorCase{"cutProps", table_cut("<a:tblPr><a:tableStyleId/>"), "missing required element: closing a:tblPr"},
        TableErrorCase{"cutGridCol", table_cut(R"(<a:tblGrid><a:gridCol w="1"><a:extLst/>)"),
                  "missing required element: closing a:gridCol"},
        TableErrorCase{"cutGrid", table_cut(R"(<a:tblGrid><a:gridCol w="1"/>)"),
                  "missing required element: closing a:tblGrid"},
        TableErrorCase{"noWidth", tbl("<a:tblGrid><a:gridCol/></a:tblGrid>"), "missing required element: gridCol@w"},
        TableErrorCase{"emptyWidth", tbl(R"(<a:tblGrid><a:gridCol w=""/></a:tblGrid>)"),
                  "invalid value: invalid gridCol@w : cannot parse integer from empty string"},
        TableErrorCase{"hugeWidth", tbl(R"(<a:tblGrid><a:gridCol w="9223372036854775808"/></a:tblGrid>)"),
                  "invalid value: invalid gridCol@w 9223372036854775808: number too large to fit in target type"},
        TableErrorCase{"tinyWidth", tbl(R"(<a:tblGrid><a:gridCol w="-9223372036854775809"/></a:tblGrid>)"),
                  "invalid value: invalid gridCol@w -9223372036854775809: number too small to fit in target type"},
        TableErrorCase{"emptyRow", tbl(std::string(kGrid) + "<a:tr/>"), "missing required element: tr@h"},
        TableErrorCase{"rowNoCells", tbl(std::string(kGrid) + "<a:tr><a:extLst/></a:tr>"),
                  "missing required element: tr@h"},
        TableErrorCase{"rowNoHeight", tbl(std::string(kGrid) + "<a:tr><a:tc/></a:tr>"),
                  "missing required element: tr@h"},
        TableErrorCase{"badHeight", tbl(std::string(kGrid) + R"(<a:tr h="12pt"><a:tc/></a:tr>)"),
                  "invalid value: invalid tr@h 12pt: invalid digit found in string"},
        TableErrorCase{"cutRow", table_cut(std::string(kGrid) + R"(<a:tr h="1"><a:tc/>)"),
                  "missing required element: closing a:tr"},
        TableErrorCase{"trailing", tbl(std::string(kGrid) + R"(<a:tr h="1"><a:tc/></a:tr>)") + "<x/>",
                  "invalid value: trailing table XML content"},
        TableErrorCase{"cell.zeroSpan", row_with(R"(<a:tc gridSpan="0"/>)"),
                  "invalid value: a:tc@gridSpan must be positive"},
        TableErrorCase{"cell.negativeSpan", row_with(R"(<a:tc rowSpan="-1"/>)"),
                  "invalid value: invalid a:tc@rowSpan -1: invalid digit found in string"},
        TableErrorCase{"cell.hugeSpan", row_with(R"(<a:tc rowSpan="4294967296"/>)"),
                  "invalid value: invalid a:tc@rowSpan 4294967296: number too large to fit in target type"},
        TableErrorCase{"cell.emptySpan", row_with(R"(<a:tc rowSpan=""/>)"),
                  "invalid value: invalid a:tc@rowSpan : cannot parse integer from empty string"},
        TableErrorCase{"cell.badMerge", row_with(R"(<a:tc vMerge="True"/>)"),
                  "invalid value: invalid tc@vMerge boolean: True"},
        TableErrorCase{"cell.order", row_with("<a:tc><a:tcPr/><a:txBody><a:bodyPr/><a:p/></a:txBody></a:tc>"),
                  "invalid value: a:tc children must be a:txBody? then a:tcPr?"},
        TableErrorCase{"cell.twoBodies", row_with("<a:tc><a:txBody><a:bodyPr/><a:p/></a:txBody><a:txBody/></a:tc>"),
                  "invalid value: a:tc children must be a:txBody? then a:tcPr?"},
        TableErrorCase{"cell.twoProps", row_with("<a:tc><a:tcPr/><a:tcPr/></a:tc>"),
                  "invalid value: a:tc children must be a:txBody? then a:tcPr?"},
        TableErrorCase{"cell.anchor", row_with(R"(<a:tc><a:tcPr anchor="center"/></a:tc>)"),
                  "invalid value: invalid a:tcPr anchor: center"},
        TableErrorCase{"cell.margin", row_with(R"(<a:tc><a:tcPr marL="1.5"/></a:tc>)"),
                  "invalid value: invalid marL: invalid digit found in string"},
        TableErrorCase{"cell.borderOrder", row_with("<a:tc><a:tcPr><a:lnR/><a:lnL/></a:tcPr></a:tc>"),
                  "invalid value: a:tcPr children violate schema order"},
        TableErrorCase{"cell.effectsTwice", row_with("<a:tc><a:tcPr><a:cell3D/><a:effectLst/></a:tcPr></a:tc>"),
                  "invalid value: a:tcPr children violate schema order"},
        TableErrorCase{"cell.twoFills", row_with("<a:tc><a:tcPr><a:noFill/><a:noFill/></a:tcPr></a:tc>"),
                  "invalid value: a:tcPr children violate schema order"},
        TableErrorCase{"cell.badBorder", row_with(R"(<a:tc><a:tcPr><a:lnL w="-1"/></a:tcPr></a:tc>)"),
                  "invalid value: DrawingML ln has invalid @w: -1"},
        TableErrorCase{"cell.cutProps", table_cut(std::string(kGrid) + R"(<a:tr h="1"><a:tc><a:tcPr><a:lnL/>)"), "missing required element: closing a:tcPr"},
        TableErrorCase{"cell.bodyConflict", row_with(R"(<a:tc><t:txBody xmlns:t="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:a="urn:x"/></a:tc>)"),
                  "invalid value: xmlns:a conflicts with the fixed DrawingML writer namespace"}),
    [](const auto& test) {
      std::string n = test.param.name;
      for (char& c : n) {
        // gtest allows only letters, digits and underscores in parameter names, so "cell.zeroSpan"
        // becomes "cell_zeroSpan".
        if (c == '.') c = '_';
      }
      return n;
    });

TEST(TableInheritedErrors, Messages) {
  // The table itself is valid, so the errors in the loop can only come from the bindings passed
  // beside it.
  const std::string t = tbl(std::string(kGrid) + R"(<a:tr h="1"><a:tc/></a:tr>)");
  // The bindings must follow XML's own rules: xml has one fixed URI, xmlns can never be declared,
  // and a prefix cannot start with a digit.
  const std::pair<NamespaceBindings, std::string> cases[] = {
      {{{"xml", "urn:x"}}, "invalid value: inherited xmlns:xml has the wrong namespace URI"},
      {{{"xmlns", "urn:x"}}, "invalid value: xmlns cannot be used as an inherited namespace prefix"},
      {{{"1x", "urn:x"}}, "invalid value: invalid inherited namespace prefix 1x"},
  };
  for (const auto& [bindings, message] : cases) {
    auto r = read_table(t, bindings);
    ASSERT_FALSE(r) << message;
    EXPECT_EQ(table_show(r.error()), message);
  }
  // With a inherited as another namespace, a:tbl is no longer a DrawingML element and is refused
  // as unexpected.
  auto other_a = read_table(
      R"(<a:tbl><a:tblGrid><a:gridCol w="1"/></a:tblGrid><a:tr h="1"><a:tc/></a:tr></a:tbl>)",
      {{"a", "urn:other"}});
  ASSERT_FALSE(other_a);
  EXPECT_EQ(table_show(other_a.error()), "unexpected element: a:tbl");
  // The same inherited binding does no harm when the root declares a itself, since the nearer
  // declaration hides it.
  auto declared = read_table(t, {{"a", "urn:other"}});
  EXPECT_TRUE(declared) << table_show(declared.error());
}

// A cell mixing modelled, foreign and unmodelled children. The p:txBody in another namespace does
// not count as a second text body, and the a:extLst ahead of the body does not break the order
// rule.
TEST(TableCells, PropertiesAndBordersRoundTrip) {
  const std::string cell =
      R"(<a:tc xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" gridSpan="+02" hMerge="on" q='1'>)"
      R"(<a:extLst/><a:txBody><a:bodyPr/><a:p/></a:txBody><p:txBody xmlns:p="urn:p"/>)"
      R"(<a:tcPr marL="-3"><a:lnL w="100"/><x:lnB xmlns:x="http://schemas.openxmlformats.org/drawingml/2006/main" w="200"><x:noFill/></x:lnB>)"
      R"(<a:lnTlToBr/><a:lnBlToTr/><a:grpFill/><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill><a:extLst/></a:tcPr><z/></a:tc>  <!-- ok -->)";
  auto c = read_table_cell(cell, {});
  ASSERT_TRUE(c) << table_show(c.error());
  EXPECT_EQ(c->grid_span, 2u);
  EXPECT_TRUE(c->h_merge);
  ASSERT_TRUE(c->properties);
  const TableCellProperties& p = *c->properties;
  EXPECT_EQ(p.margin_left, -3);
  EXPECT_TRUE(p.border_left && p.border_bottom && p.fill);
  // Diagonal borders are not modelled. Both are reported by name here, yet their elements still
  // come back in the output below, so ignored does not mean lost.
  EXPECT_EQ(p.ignored_features, (std::vector<std::string>{"diagonal border", "diagonal border"}));
  auto out = write_table_cell_to_bytes(*c);
  ASSERT_TRUE(out);
  // Modelled attributes come first in normal form, "+02" as 2 and "on" as 1, followed by the kept
  // ones. The border read under prefix x is written under a together with its a:noFill child, but
  // keeps its xmlns:x declaration.
  EXPECT_EQ(*out,
            R"(<a:tc gridSpan="2" hMerge="1" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" q="1">)"
            R"(<a:extLst/><a:txBody><a:bodyPr/><a:p/></a:txBody><p:txBody xmlns:p="urn:p"/>)"
            R"(<a:tcPr marL="-3"><a:lnL w="100"/><a:lnB w="200" xmlns:x="http://schemas.openxmlformats.org/drawingml/2006/main"><a:noFill/></a:lnB><a:lnTlToBr/><a:lnBlToTr/><a:grpFill/>)"
            R"(<a:solidFill><a:srgbClr val="FF0000"/></a:solidFill><a:extLst/></a:tcPr><z/></a:tc>)");
  // The sample already ends in a comment, which is allowed after the cell. A further element is
  // not.
  auto trailing = read_table_cell(cell + "<x/>", {});
  ASSERT_FALSE(trailing);
  EXPECT_EQ(table_show(trailing.error()),
            "invalid value: unexpected DrawingML text element: trailing XML content");
}

TEST(TableCells, StandaloneReadErrors) {
  const std::string kDecl = R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")";
  const std::pair<std::string, std::string> cells[] = {
      {"<!-- none -->", "missing required element: a:tc"},
      {"<a:tr " + kDecl + "/>", "unexpected element: a:tr"},
      {R"(<a:tc xmlns:a="urn:x"/>)", "unexpected element: a:tc"},
      {"<a:tc " + kDecl + "><a:extLst/>", "missing required element: closing a:tc"},
      {"<a:tc " + kDecl + "><a:txBody><a:p/></a:txBody></a:tc>",
       "invalid value: invalid a:tc/a:txBody: DrawingML txBody requires bodyPr"},
      {"<a:tc " + kDecl + "/><a:tc/>",
       "invalid value: unexpected DrawingML text element: trailing XML content"},
  };
  for (const auto& [text, message] : cells) {
    auto c = read_table_cell(text, {});
    ASSERT_FALSE(c) << text;
    EXPECT_EQ(table_show(c.error()), message) << text;
  }
  // Empty text and a wrong element give different errors: the first says what is missing, the
  // second names what was found.
  const std::pair<std::string, std::string> props[] = {
      {"", "missing required element: a:tcPr"},
      {"<a:tc " + kDecl + "/>", "unexpected element: a:tc"},
  };
  for (const auto& [text, message] : props) {
    auto p = read_table_cell_properties(text, {});
    ASSERT_FALSE(p) << text;
    EXPECT_EQ(table_show(p.error()), message) << text;
  }
  // The border reader takes no bindings and finds the element name by itself, so it tells text
  // without any tag apart from a tag cut off before its name ends.
  const std::pair<std::string, std::string> borders[] = {
      {"no tag", "missing required element: table border"},
      {"<a:lnL", "missing required element: table border name"},
  };
  for (const auto& [text, message] : borders) {
    auto b = read_table_cell_border(text);
    ASSERT_FALSE(b) << text;
    EXPECT_EQ(table_show(b.error()), message) << text;
  }
  // A zero span can be set in code without passing the reader's check, so the writer checks it
  // again. Otherwise it could produce a cell that the reader refuses.
  TableCell zero;
  zero.grid_span = 0;
  auto w = write_table_cell_to_bytes(zero);
  ASSERT_FALSE(w);
  EXPECT_EQ(table_show(w.error()), "invalid value: a:tc spans must be positive");
}

TEST(TableCells, BorderChildrenUnderTheBordersOwnPrefix) {
  // A part that binds DrawingML to another prefix writes the border's
  // children under it too; the line reader sees them as DrawingML.
  for (const char* text : {R"(<x:lnL w="12700"><x:solidFill><x:srgbClr val="FF0000"/></x:solidFill></x:lnL>)",
                           R"(<lnB w="12700"><solidFill><srgbClr val="FF0000"/></solidFill></lnB>)",
                           R"(<a:lnR w="12700"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></a:lnR>)"}) {
    // The fragments declare no namespaces and no bindings are passed, so the border's own prefix,
    // which may be none at all, has to decide how its children are read.
    auto b = read_table_cell_border(text);
    ASSERT_TRUE(b) << text << ": " << table_show(b.error());
    EXPECT_EQ(b->w, 12700) << text;
    ASSERT_TRUE(b->fill) << text;
    const auto* solid = std::get_if<SolidFill>(&*b->fill);
    ASSERT_NE(solid, nullptr) << text;
    // Leftover tokens would mean that the fill was carried along as unknown markup instead of
    // being parsed.
    EXPECT_TRUE(b->tokens.empty()) << text;
  }
}

TEST(TableCells, SelfClosingBorderAndEmptyCell) {
  auto b = read_table_cell_border(R"(<a:lnL w="5"/>)");
  ASSERT_TRUE(b) << table_show(b.error());
  EXPECT_EQ(b->w, 5);
  // A fragment read with no bindings must declare a itself.
  EXPECT_FALSE(read_table_cell("<a:tc/>", {}));
  // The binding makes a known to the reader but is not stored on the cell, which is why the output
  // below is a bare a:tc without a declaration.
  const NamespaceBindings a = {{"a", kTableA}};
  auto c = read_table_cell("<a:tc/>", a);
  ASSERT_TRUE(c) << table_show(c.error());
  EXPECT_EQ(c->row_span, 1u);
  EXPECT_FALSE(c->text_body || c->properties);
  EXPECT_EQ(*write_table_cell_to_bytes(*c), "<a:tc/>");
  // Values equal to the defaults, a span of 1 and a false flag, are dropped on writing. Only
  // vMerge remains, with "true" turned into "1".
  auto flags = read_table_cell(R"(<a:tc rowSpan="1" hMerge="0" vMerge="true"/>)", a);
  ASSERT_TRUE(flags);
  EXPECT_EQ(*write_table_cell_to_bytes(*flags), R"(<a:tc vMerge="1"/>)");
}

// write_table_cell_to_bytes relies on its surroundings to declare a, whereas the fragment writer
// adds xmlns:a itself. Its result can therefore be read with empty bindings.
TEST(TableCells, FragmentDeclaresThePrefixAndReadsBack) {
  TableCell empty;
  auto f = write_table_cell_fragment(empty);
  ASSERT_TRUE(f);
  EXPECT_EQ(*f, std::string(R"(<a:tc xmlns:a=")") + kTableA + R"("/>)");
  TableCell cell;
  cell.row_span = 2;
  auto body = read_cell_text_body("<a:txBody><a:bodyPr/><a:p/></a:txBody>", {{"a", kTableA}});
  ASSERT_TRUE(body);
  cell.text_body = *body;
  auto g = write_table_cell_fragment(cell);
  ASSERT_TRUE(g);
  auto back = read_table_cell(*g, {});
  ASSERT_TRUE(back) << table_show(back.error());
  EXPECT_EQ(back->row_span, 2u);
  EXPECT_EQ(back->text_body, cell.text_body);
  // The added declaration comes back as a kept attribute, so a cell that went through a fragment
  // has one attribute more than the cell it was made from.
  EXPECT_EQ(back->preserved_attributes, (AttributePairs{{"xmlns:a", kTableA}}));
}

// XML parsers turn a literal tab, line feed or carriage return in an attribute value into a space,
// so these characters only survive when written as character references.
TEST(TableCells, ControlCharactersInKeptAttributesSurvive) {
  TableCell cell;
  cell.preserved_attributes = {{"note", "a\tb\nc\rd"}};
  auto f = write_table_cell_fragment(cell);
  ASSERT_TRUE(f);
  EXPECT_NE(f->find(R"(note="a&#9;b&#10;c&#13;d")"), std::string::npos) << *f;
  auto back = read_table_cell(*f, {});
  ASSERT_TRUE(back);
  // Index 0 must be the note, so the declaration added by the fragment writer may not come ahead
  // of the cell's own kept attributes.
  EXPECT_EQ(back->preserved_attributes[0].value, "a\tb\nc\rd");
}

}  // namespace
}  // namespace quarn::dml
