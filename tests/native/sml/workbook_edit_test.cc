// Number formats through the styles part, and whole workbook edits: ranges
// emptied and filled, table headers kept, the limits and conflicts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "opc/limits.hh"
#include "opc/package.hh"
#include "opc/package_reader.hh"
#include "opc/package_writer.hh"
#include "sml/new_workbook.hh"
#include "sml/spreadsheet_text.hh"
#include "sml/styles_edit.hh"
#include "sml/workbook_edit.hh"

namespace quarn::sml {
namespace {

// The text that to_string puts before the detail of a refused edit. Keeping it in one place lets
// the tables below compare whole messages.
const std::string kBad = "unsupported chart workbook edit: ";
const std::string kMain = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";

opc::OpcPackage package_of(std::string_view zip) {
  auto p = opc::read_package_with_limits(zip, opc::kWorkbookLimits);
  EXPECT_TRUE(p) << p.error().message();
  return std::move(*p);
}

// An absent part becomes a marker text, so it can be compared with EXPECT_EQ like any content.
std::string part(const opc::OpcPackage& p, std::string_view name) {
  auto b = opc::part_bytes(p, name);
  return b ? std::string(*b) : "(missing)";
}

std::string zipped(const opc::OpcPackage& p) { return *opc::write_workbook_package_zip(p); }

// Starts from a workbook made by write_new_workbook, so the relationships and content types are
// already in order, then swaps in the sheet data under test. The column's "0.0" format matters: a
// new workbook gets a styles part only when some column has a format.
opc::OpcPackage with_sheet(std::string_view data, std::optional<std::string> styles = std::nullopt) {
  auto zip = write_new_workbook("Sheet1", {NumberColumn{"x", {1}, "0.0"}});
  opc::OpcPackage p = package_of(*zip);
  opc::set_part_bytes(p, "/xl/worksheets/sheet1.xml", "<worksheet " + kMain + ">" + std::string(data) + "</worksheet>");
  if (styles) opc::set_part_bytes(p, "/xl/styles.xml", *styles);
  return p;
}

// The count of 9 is deliberately unrelated to the xfs given. The expected results show the count
// being set from the elements found: two xfs and one added give count="3", not 10.
std::string styles_with(std::string_view num_fmts, std::string_view xfs) {
  return std::string(kXmlDeclaration) + "<styleSheet " + kMain + ">" + std::string(num_fmts) + "<cellXfs count=\"9\">" +
         std::string(xfs) + "</cellXfs></styleSheet>";
}

TEST(SourceAttribute, SetsInPlaceOrAppends) {
  const struct {
    // The source text of one start tag, edited as text. A value that is replaced keeps the quote
    // character and the spaces around the equals sign, as in s = '2' becoming s = 'a&amp;b', and a
    // new attribute goes in just before the end of the tag.
    std::string tag, name, value, expected;
  } cases[] = {
      {R"(<xf numFmtId="0" fontId="0"/>)", "numFmtId", "164", R"(<xf numFmtId="164" fontId="0"/>)"},
      {R"(<xf numFmtId="0" fontId="0"/>)", "applyNumberFormat", "1", R"(<xf numFmtId="0" fontId="0" applyNumberFormat="1"/>)"},
      {R"(<c r='A1' s = '2'>)", "s", "a&b", R"(<c r='A1' s = 'a&amp;b'>)"},
      {R"(<c r="A1">)", "s", "3", R"(<c r="A1" s="3">)"},
      {R"(<c r="A1" x>)", "s", "3", kBad + "invalid source attribute"},
      {R"(<c r=)", "s", "3", kBad + "truncated source attribute"},
      {R"(<c r=1>)", "s", "3", kBad + "unquoted source attribute"},
      {R"(<c r="1>)", "s", "3", kBad + "truncated source attribute value"},
      {R"(<c r="1")", "s", "3", kBad + "invalid XML start span"},
  };
  for (const auto& c : cases) {
    // The result is either the new tag or an error, and both are compared as text. The bad tags
    // cover a name without a value, a value cut short, a value without quotes and a tag without
    // its closing bracket.
    auto r = set_source_attribute(c.tag, c.name, c.value);
    EXPECT_EQ(r ? *r : to_string(r.error()), c.expected) << c.tag;
  }
}

TEST(StylesEdit, ReusesAndDerivesFormats) {
  // A1 has no style and C1 has style 0, which come to the same xf. B1 and D1 use style 1. This is
  // what lets the first case share one new xf between A1 and C1 while B1 stays where it is.
  const std::string sheet = R"(<sheetData><row r="1"><c r="A1"><v>1</v></c><c r="B1" s="1"><v>2</v></c>)"
                            R"(<c r="C1" s="0"><v>3</v></c><c r="D1" s="1"/></row></sheetData>)";
  const struct {
    // Says what the case shows, and is printed by SCOPED_TRACE when a check inside it fails.
    std::string label;
    // The numFmts element, or nothing. New codes take the number after the largest id present but
    // start no lower than 164: with 164 and 200 in use the next are 201 and 202, and with an empty
    // list the first is 164.
    std::string num_fmts;
    // The content of cellXfs. A cell's s is an index into it, so an added xf gets the old number
    // of xfs as its index. With one xf in place, B1's s="1" points past the end, which is the out
    // of range case.
    std::string xfs;
    // Keys are row and then column, the row counted from 1 and the column from 0: {1, 2} is C1.
    SheetNumberFormats formats;
    std::string expected_cells;  // the s of A1..D1
    std::string expected_added;  // what the styles part gained, or the error
  } cases[] = {
      {"built-in 0.00 needs no numFmt; the xf with id 2 is kept", "",
       R"(<xf numFmtId="0" fontId="0"/><xf numFmtId="2" fontId="0"/>)",
       {{{1, 0}, "0.00"}, {{1, 1}, "0.00"}, {{1, 2}, "0.00"}},
       R"(A1 s="2" B1 s="1" C1 s="2")", R"(<cellXfs count="3">+<xf numFmtId="2" fontId="0" applyNumberFormat="1"/>)"},
      {"a custom 0.00 wins over the built-in", R"(<numFmts count="1"><numFmt numFmtId="170" formatCode="0.00"/></numFmts>)",
       R"(<xf numFmtId="0"/>)", {{{1, 0}, "0.00"}}, R"(A1 s="1")", R"(<cellXfs count="2">+<xf numFmtId="170" applyNumberFormat="1"/>)"},
      {"new code after the largest custom id", R"(<numFmts count="2"><numFmt numFmtId="164" formatCode="a"/><numFmt numFmtId="200" formatCode="b"/></numFmts>)",
       R"(<xf numFmtId="0"/>)", {{{1, 0}, "0.0%"}, {{1, 2}, "x&y"}}, R"(A1 s="1" C1 s="2")",
       R"(<numFmts count="4">+<numFmt numFmtId="201" formatCode="0.0%"/><numFmt numFmtId="202" formatCode="x&amp;y"/>)"},
      {"low custom ids start new ones at 164", R"(<numFmts count="0"/>)", R"(<xf numFmtId="0"><alignment/></xf>)",
       {{{1, 0}, "0.0"}}, R"(A1 s="1")", R"(<numFmts count="1">+<numFmt numFmtId="164" formatCode="0.0"/>)"},
      {"duplicate ids", R"(<numFmts><numFmt numFmtId="7" formatCode="a"/><numFmt numFmtId="7" formatCode="b"/></numFmts>)",
       R"(<xf numFmtId="0"/>)", {{{1, 0}, "0.0"}}, "", kBad + "duplicate number format identity"},
      {"overflow only when a new code is needed", R"(<numFmts><numFmt numFmtId="4294967295" formatCode="a"/></numFmts>)",
       R"(<xf numFmtId="0"/>)", {{{1, 0}, "0.0"}}, "", kBad + "number format identity overflow"},
      {"style out of range", "", R"(<xf numFmtId="0"/>)", {{{1, 1}, "0.0"}}, "", kBad + "cell style identity is out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh package for each case, because the call below changes it in place.
    opc::OpcPackage p = with_sheet(sheet, styles_with(c.num_fmts, c.xfs));
    auto r = edit_workbook_number_formats(p, "/xl/worksheets/sheet1.xml", c.formats);
    // For a case that is refused, expected_added holds the error and expected_cells stays empty.
    if (!r) {
      EXPECT_EQ(to_string(r.error()), c.expected_added);
      continue;
    }
    const std::string cells = part(p, "/xl/worksheets/sheet1.xml");
    std::string got;
    for (const auto& [key, code] : c.formats) {
      // Turns a column number into its letter by adding it to 'A', which is enough for the
      // single-letter columns of row 1 used here: column 2 gives C1.
      const std::string ref = std::string(1, static_cast<char>('A' + key.second)) + "1";
      const size_t at = cells.find("r=\"" + ref + "\"");
      const size_t s = cells.find(" s=\"", at);
      // Cuts out the style attribute with its leading space. The search for the closing quote
      // begins four characters on, past the space, the s, the equals sign and the opening quote,
      // so A1 gives A1 s="2".
      got += (got.empty() ? "" : " ") + ref + cells.substr(s, cells.find('"', s + 4) - s + 1);
    }
    EXPECT_EQ(got, c.expected_cells);
    const std::string styles = part(p, "/xl/styles.xml");
    // The plus sign in expected_added divides two fragments: the list's start tag with its new
    // count, and the elements added. They are looked for separately because the older elements
    // stand between them.
    const size_t plus = c.expected_added.find('+');
    EXPECT_NE(styles.find(c.expected_added.substr(0, plus)), std::string::npos) << styles;
    EXPECT_NE(styles.find(c.expected_added.substr(plus + 1)), std::string::npos) << styles;
  }
  // Without a styles part one is made at /xl/styles.xml and related.
  opc::OpcPackage bare = with_sheet(sheet);
  // Both the part and its relationship have to go, so that the workbook has no trace of styles
  // left. with_sheet had them because its column carries a format.
  opc::remove_part_bytes(bare, "/xl/styles.xml");
  auto& rels = opc::part_relationships_entry(bare, "/xl/workbook.xml").relationships;
  rels.erase_if([](const opc::Relationship& r) { return r.target == "styles.xml"; });
  ASSERT_TRUE(edit_workbook_number_formats(bare, "/xl/worksheets/sheet1.xml", {{{1, 0}, "0.0"}}));
  EXPECT_NE(part(bare, "/xl/styles.xml").find(R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="0.0"/></numFmts>)"),
            std::string::npos);
  // The new relationship is the last one and has an absolute target, unlike the relative
  // styles.xml that a new workbook is written with.
  EXPECT_EQ(opc::part_relationships(bare, "/xl/workbook.xml")->relationships.back().target, "/xl/styles.xml");
}

// The column counts from 0 and the rows from 1, so col(1, 2, 4) is B2:B4 of Sheet1.
ChartRangeFormula col(uint64_t column, uint64_t first, uint64_t last) { return {"Sheet1", column, first, last}; }

TEST(WorkbookEdit, EmptiesFillsAndRefuses) {
  const std::string rows =
      R"(<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>h</t></is></c><c r="B1"><v>0</v></c></row>)"
      R"(<row r="2"><c r="B2"><v>1</v></c></row><row r="3"><c r="B3"><v>2</v></c></row>)"
      R"(<row r="4"><c r="B4"><v>3</v></c></row></sheetData>)";
  // The edits take zip bytes and return new ones, so this one workbook serves the whole test. In
  // the edits below, the fields are the values, the previous range, the new range and the number
  // format.
  const std::string zip = zipped(with_sheet(rows));
  // Shrinking B2:B4 to B2:B3 empties B4 and fills the rest.
  auto shrunk = apply_workbook_edits(zip, {{{7.0, 8.0}, col(1, 2, 4), col(1, 2, 3), std::nullopt}});
  ASSERT_TRUE(shrunk) << to_string(shrunk.error());
  // A cell that is emptied keeps its element and address and loses its value, so B4 remains as a c
  // without a v.
  EXPECT_NE(part(package_of(*shrunk), "/xl/worksheets/sheet1.xml")
                .find(R"(<row r="2"><c r="B2"><v>7</v></c></row><row r="3"><c r="B3"><v>8</v></c></row><row r="4"><c r="B4"></c></row>)"),
            std::string::npos);
  // An empty list rewrites the package with the same parts.
  auto same = apply_workbook_edits(zip, {});
  ASSERT_TRUE(same);
  // Compares the sheet's text, not the zip bytes.
  EXPECT_EQ(part(package_of(*same), "/xl/worksheets/sheet1.xml"), part(package_of(zip), "/xl/worksheets/sheet1.xml"));
  // A value filled first survives a later previous range over it.
  auto kept = apply_workbook_edits(zip, {{{5.0}, std::nullopt, col(1, 4, 4), std::nullopt}, {{}, col(1, 2, 4), std::nullopt, std::nullopt}});
  ASSERT_TRUE(kept) << to_string(kept.error());
  // The first edit writes B4 without a previous range of its own. It is allowed because the second
  // edit's previous range, B2:B4, covers the cell: ownership is taken over all edits of the call.
  // The same range must then not empty the value just written.
  EXPECT_NE(part(package_of(*kept), "/xl/worksheets/sheet1.xml").find(R"(<c r="B4"><v>5</v></c>)"), std::string::npos);

  // The cases share the workbook above, where B2 holds 1. Several pairs write one cell twice: a
  // number against a text is refused, while 0 and -0 count as equal. An empty format is refused
  // for numbers but ignored when the values are texts.
  const struct {
    std::string label;
    // A range without a new position must come without values. Four full columns of 1,048,576 rows
    // are exactly the limit of 4,194,304 cells, so the single cell of the fifth edit is what goes
    // over it.
    std::vector<WorkbookCellEdit> edits;
    // The whole error text, or "ok". Worksheet names are matched with their case, so sheet1 is
    // missing although Sheet1 exists, and a range whose last row comes before its first is
    // reported as out of bounds.
    std::string expected;
  } cases[] = {
      {"values on a removed range", {{{1.0}, col(1, 2, 2), std::nullopt, std::nullopt}},
       kBad + "removed range carries replacement values"},
      {"count differs from the range", {{{1.0}, std::nullopt, col(1, 2, 3), std::nullopt}},
       kBad + "replacement values disagree with formula range"},
      {"nonfinite", {{{NAN}, std::nullopt, col(1, 2, 2), std::nullopt}}, kBad + "nonfinite chart workbook cell"},
      {"number against text",
       {{{1.0}, std::nullopt, col(1, 2, 2), std::nullopt}, {{std::string("a")}, std::nullopt, col(1, 2, 2), std::nullopt}},
       kBad + "overlapping chart ranges disagree"},
      {"0 and -0 agree",
       {{{0.0}, col(1, 2, 2), col(1, 2, 2), std::nullopt}, {{-0.0}, std::nullopt, col(1, 2, 2), std::nullopt}}, "ok"},
      {"empty format on a number", {{{1.0}, col(1, 2, 2), col(1, 2, 2), ""}}, kBad + "empty chart number format"},
      {"empty format on texts only", {{{std::string("t")}, col(1, 2, 2), col(1, 2, 2), ""}}, "ok"},
      {"formats disagree",
       {{{1.0}, col(1, 2, 2), col(1, 2, 2), "0.0"}, {{1.0}, std::nullopt, col(1, 2, 2), "0.00"}},
       kBad + "overlapping chart number formats disagree"},
      {"missing worksheet", {{{1.0}, std::nullopt, ChartRangeFormula{"sheet1", 1, 2, 2}, std::nullopt}},
       kBad + "formula worksheet sheet1 is missing"},
      {"unowned cell", {{{1.0}, std::nullopt, col(1, 2, 2), std::nullopt}},
       kBad + "expanded chart range would overwrite unrelated cell B2"},
      {"out of bounds", {{{}, col(1, 2, 1), std::nullopt, std::nullopt}}, kBad + "chart range exceeds worksheet bounds"},
      {"cell limit",
       {{{}, col(1, 1, 1'048'576), std::nullopt, std::nullopt}, {{}, col(2, 1, 1'048'576), std::nullopt, std::nullopt},
        {{}, col(3, 1, 1'048'576), std::nullopt, std::nullopt}, {{}, col(4, 1, 1'048'576), std::nullopt, std::nullopt},
        {{}, col(5, 1, 1), std::nullopt, std::nullopt}},
       kBad + "chart-owned cell edit limit of 4194304 cells"},
  };
  for (const auto& c : cases) {
    auto r = apply_workbook_edits(zip, c.edits);
    EXPECT_EQ(r ? std::string("ok") : to_string(r.error()), c.expected) << c.label;
  }
}

TEST(WorkbookEdit, CalcChainGoesWithRemovedFormulas) {
  // B2 has a formula and C2 a plain value, so the two edits below differ in whether a formula is
  // lost.
  const std::string rows = R"(<sheetData><row r="2"><c r="B2"><f>1+1</f><v>2</v></c><c r="C2"><v>1</v></c></row></sheetData>)";
  opc::OpcPackage p = with_sheet(rows);
  // The calculation chain is set up in three places: a relationship, the part itself and a content
  // type override. The test needs all three to check that they disappear together.
  opc::add_relationship(opc::part_relationships_entry(p, "/xl/workbook.xml"),
                        "http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain", "calcChain.xml");
  opc::set_part_bytes(p, "/xl/calcChain.xml",
                      std::string(kXmlDeclaration) + "<calcChain " + kMain + R"(><c r="B2" i="1"/></calcChain>)");
  opc::set_override_content_type(p.content_types, "/xl/calcChain.xml",
                                 "application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml");
  const std::string zip = zipped(p);
  // Column 2 is C2. No formula is touched, so the chain is still right and stays.
  auto kept = apply_workbook_edits(zip, {{{3.0}, col(2, 2, 2), col(2, 2, 2), std::nullopt}});
  ASSERT_TRUE(kept) << to_string(kept.error());
  EXPECT_NE(part(package_of(*kept), "/xl/calcChain.xml"), "(missing)");
  // Column 1 is B2, whose formula gives way to the number. The chain would name a cell without a
  // formula, so it goes.
  auto dropped = apply_workbook_edits(zip, {{{3.0}, col(1, 2, 2), col(1, 2, 2), std::nullopt}});
  ASSERT_TRUE(dropped) << to_string(dropped.error());
  const opc::OpcPackage q = package_of(*dropped);
  EXPECT_EQ(part(q, "/xl/calcChain.xml"), "(missing)");
  for (const auto& r : opc::part_relationships(q, "/xl/workbook.xml")->relationships)
    EXPECT_EQ(r.target.find("calcChain"), std::string::npos);
  // An override left behind would declare a content type for a part that is no longer in the
  // package.
  EXPECT_FALSE(q.content_types->overrides.contains("/xl/calcChain.xml"));
}

TEST(WorkbookEdit, TableHeadersStay) {
  // The tablePart names its table by the id rIdT, which the loop below gives to the relationship
  // it adds.
  const std::string rows = R"(<sheetData><row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c></row>)"
                           R"(<row r="2"><c r="B2"><v>3</v></c></row></sheetData>)"
                           R"(<tableParts count="1"><tablePart r:id="rIdT" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"/></tableParts>)";
  const struct {
    // Without headerRowCount a table has one header row, so B1 is a header and keeps its 2. With a
    // count of 0 the same cell is ordinary data and is emptied. A ref of one cell, B1, is a valid
    // range.
    std::string table;
    std::string expected;  // B1 after emptying B1:B2, or the error
  } cases[] = {
      {R"(<table ref="A1:C10"/>)", R"(<c r="B1"><v>2</v></c>)"},
      {R"(<table ref="A1:C10" headerRowCount="0"/>)", R"(<c r="B1"></c>)"},
      {R"(<table ref="B1"/>)", R"(<c r="B1"><v>2</v></c>)"},
      {R"(<table ref="A1:C10" headerRowCount="2"/>)", kBad + "unsupported table header row count"},
      {R"(<table ref="A1:C10" headerRowCount="x"/>)", kBad + "invalid table header row count"},
      {R"(<table ref="C1:A5"/>)", kBad + "unordered table cell range"},
      {R"(<table/>)", kBad + "table has no cell range"},
  };
  for (const auto& c : cases) {
    opc::OpcPackage p = with_sheet(rows);
    opc::add_relationship(opc::part_relationships_entry(p, "/xl/worksheets/sheet1.xml"),
                          "http://schemas.openxmlformats.org/officeDocument/2006/relationships/table",
                          "../tables/table1.xml");
    auto& set = opc::part_relationships_entry(p, "/xl/worksheets/sheet1.xml");
    // add_relationship chooses an id itself, and the new entry is the last in the set. It is
    // renamed here to match the r:id in the sheet, without which the sheet would not lead to the
    // table.
    set.relationships.edit(set.relationships.size() - 1).id = "rIdT";
    // The first six characters are "<table", so the namespace goes in right after the element
    // name. This also works for the bare <table/>, whose seventh character is the slash.
    opc::set_part_bytes(p, "/xl/tables/table1.xml",
                        std::string(kXmlDeclaration) + c.table.substr(0, 6) + " " + kMain + c.table.substr(6));
    // Removes B1:B2, one row that may be a header and one below it.
    auto r = apply_workbook_edits(zipped(p), {{{}, col(1, 1, 2), std::nullopt, std::nullopt}});
    if (!r) {
      EXPECT_EQ(to_string(r.error()), c.expected) << c.table;
      continue;
    }
    EXPECT_NE(part(package_of(*r), "/xl/worksheets/sheet1.xml").find(c.expected), std::string::npos) << c.table;
  }
}

}  // namespace
}  // namespace quarn::sml
