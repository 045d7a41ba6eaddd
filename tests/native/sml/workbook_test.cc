// Cell addresses, range formulas, worksheet names, the SpreadsheetML text
// encoding, the styles part and the workbook package of a new chart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "opc/limits.hh"
#include "opc/package.hh"
#include "opc/package_reader.hh"
#include "sml/cell_address.hh"
#include "sml/new_workbook.hh"
#include "sml/spreadsheet_text.hh"

namespace quarn::sml {
namespace {

// Works for any result type that tests as true on success and whose error has a to_string.
template <class R>
std::string outcome(const R& r) {
  return r ? std::string("ok") : to_string(r.error());
}

const std::string kWorkbookBad = "unsupported chart workbook edit: ";
const std::string kDecl = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
// Starts with a space, so it can follow an element name directly.
const std::string kNs = R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";

TEST(CellAddress, ParsesA1References) {
  // Columns are counted from 0 and rows from 1. AB12 gives 1 * 26 + 2 = 28 as the column's
  // ordinal, so index 27. XFD1048576 is the last cell of a sheet, and one step further in either
  // direction is out of bounds.
  const struct {
    // Bounds and overflow are reported apart. A1048577 can be counted but lies outside the sheet;
    // fifteen letters A or twenty-one digits 9 do not fit in 64 bits. Lower case letters, leading
    // zeros and a single dollar sign are accepted.
    std::string text;
    std::string expected;  // "column row" or the error
  } cases[] = {
      {"$A$1", "0 1"}, {"A1", "0 1"}, {"a1", "0 1"}, {"A01", "0 1"}, {"XFD1048576", "16383 1048576"},
      {"AB12", "27 12"}, {"XFE1", kWorkbookBad + "cell address exceeds worksheet bounds"},
      {"A1048577", kWorkbookBad + "cell address exceeds worksheet bounds"},
      {"A0", kWorkbookBad + "cell address exceeds worksheet bounds"}, {"1", kWorkbookBad + "cell address has no column"},
      {"AB", kWorkbookBad + "cell address has no row"}, {"", kWorkbookBad + "cell address has no row"},
      {"$$A1", kWorkbookBad + "cell address has no column"}, {"A$", kWorkbookBad + "unsupported cell address"},
      {"A1:B2", kWorkbookBad + "unsupported cell address"}, {"AAAAAAAAAAAAAAA1", kWorkbookBad + "cell column overflow"},
      {"A" + std::string(21, '9'), kWorkbookBad + "cell row overflow"},
  };
  for (const auto& c : cases) {
    auto a = parse_cell_address(c.text);
    EXPECT_EQ(a ? std::to_string(a->column) + " " + std::to_string(a->row) : to_string(a.error()), c.expected)
        << c.text;
  }
}

TEST(RangeFormula, ParsesQuotesAndRefusals) {
  // A formula for one cell gives equal first and last rows. Quotes around the sheet name are
  // removed and doubled apostrophes become one, so 'It''s' is It's.
  const struct {
    std::string text;
    // Two columns and rows in the wrong order share one message. A formula padded with 4096 spaces
    // is answered like one with a workbook in brackets, and an empty quoted name gets the error of
    // the sheet name rules.
    std::string expected;  // "sheet|column|first|last" or the error
  } cases[] = {
      {"Sheet1!$A$2:$A$5", "Sheet1|0|2|5"}, {"Sheet1!A1", "Sheet1|0|1|1"},
      {"'My Sheet'!$A$1", "My Sheet|0|1|1"}, {"'It''s'!$B$3", "It's|1|3|3"},
      {"Sheet1!$A$5:$A$2", kWorkbookBad + "chart range must be one ordered column"},
      {"Sheet1!$A$1:$B$3", kWorkbookBad + "chart range must be one ordered column"},
      {"[1]Sheet1!$A$1", kWorkbookBad + "external workbook formula"},
      {"Sheet1!$A$1" + std::string(4096, ' '), kWorkbookBad + "external workbook formula"},
      {"$A$1", kWorkbookBad + "formula has no worksheet owner"}, {"!$A$1", kWorkbookBad + "unsupported worksheet formula"},
      {"My Sheet!$A$1", kWorkbookBad + "unsupported worksheet formula"},
      {"a=b!$A$1", kWorkbookBad + "unsupported worksheet formula"},
      {"'a'b'!$A$1", kWorkbookBad + "malformed quoted worksheet"},
      {"''!$A$1", "invalid worksheet name: name is empty"},
      {"Sheet1!$A$1:", kWorkbookBad + "cell address has no row"},
  };
  for (const auto& c : cases) {
    auto r = parse_range_formula(c.text);
    EXPECT_EQ(r ? r->sheet + "|" + std::to_string(r->column) + "|" + std::to_string(r->first_row) + "|" +
                      std::to_string(r->last_row)
                : to_string(r.error()),
              c.expected)
        << c.text;
  }
}

TEST(RangeFormula, RendersAndQuotes) {
  // Names are quoted when they contain a space or an apostrophe, or start with a digit or a dot; a
  // dot further in needs no quotes. An apostrophe inside is doubled, so Q1 '24 becomes 'Q1 ''24'.
  const struct {
    // Sheet, column from 0, first row and last row. Equal rows are written as a single cell. The
    // refused ranges each step just outside: column 16384, row 0, last row before first, row
    // 1048577.
    ChartRangeFormula range;
    std::string expected;
  } cases[] = {
      {{"Sheet1", 0, 2, 5}, "Sheet1!$A$2:$A$5"},
      {{"Sheet1", 0, 2, 2}, "Sheet1!$A$2"},
      {{"Data 2024", 2, 2, 9}, "'Data 2024'!$C$2:$C$9"},
      {{"Q1 '24", 27, 1, 3}, "'Q1 ''24'!$AB$1:$AB$3"},
      {{"2024", 0, 1, 1}, "'2024'!$A$1"},
      {{"Sales.EU", 0, 1, 1}, "Sales.EU!$A$1"},
      {{".x", 0, 1, 1}, "'.x'!$A$1"},
      {{"Sheet1", 16384, 1, 1}, kWorkbookBad + "chart range exceeds worksheet bounds"},
      {{"Sheet1", 0, 0, 1}, kWorkbookBad + "chart range exceeds worksheet bounds"},
      {{"Sheet1", 0, 3, 2}, kWorkbookBad + "chart range exceeds worksheet bounds"},
      {{"Sheet1", 0, 1, 1048577}, kWorkbookBad + "chart range exceeds worksheet bounds"},
      {{"a:b", 0, 1, 1}, "invalid worksheet name: name contains a forbidden character"},
  };
  for (const auto& c : cases) {
    auto r = render_range_formula(c.range);
    EXPECT_EQ(r ? *r : to_string(r.error()), c.expected);
  }
  // The letters have no zero digit, so the count does not follow plain base 26: after Z at 25
  // comes AA at 26, and after ZZ at 701 comes AAA at 702.
  const struct {
    uint64_t column;
    std::string letters;
  } letters[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}};
  for (const auto& l : letters) EXPECT_EQ(column_letters(l.column), l.letters);
}

TEST(SheetName, Rules) {
  // The repeated character takes four bytes in UTF-8 and two units in UTF-16. Thirty-one of them
  // make 62 units and are too long, while fifteen and one letter make exactly 31 and pass. A limit
  // on bytes or on characters would give other answers.
  std::string emoji31, emoji15;
  for (int i = 0; i < 31; ++i) emoji31 += "\xF0\x9F\x98\x80";
  for (int i = 0; i < 15; ++i) emoji15 += "\xF0\x9F\x98\x80";
  const std::string pre = "invalid worksheet name: ";
  // An apostrophe is refused at either end but allowed inside. Among the forbidden characters are
  // the control characters U+0001 and U+0085, the second written as the bytes C2 85.
  const struct {
    std::string name;
    std::string expected;
  } cases[] = {
      {"Sheet1", "ok"}, {"", pre + "name is empty"}, {emoji31, pre + "name exceeds 31 UTF-16 code units"},
      {emoji15 + "a", "ok"}, {std::string(31, 'x'), "ok"}, {std::string(32, 'x'), pre + "name exceeds 31 UTF-16 code units"},
      {"'a", pre + "name begins or ends with an apostrophe"}, {"a'", pre + "name begins or ends with an apostrophe"},
      {"a'b", "ok"}, {"a\x01", pre + "name contains a forbidden character"},
      {"a\xC2\x85", pre + "name contains a forbidden character"}, {"a*", pre + "name contains a forbidden character"},
      {"a/b", pre + "name contains a forbidden character"}, {"a?b", pre + "name contains a forbidden character"},
      {"[a", pre + "name contains a forbidden character"}, {"a\\b", pre + "name contains a forbidden character"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(validate_sheet_name(c.name)), c.expected) << c.name;
}

TEST(SpreadsheetText, EncodesWhatXmlCannotCarry) {
  // Tab, carriage return and line feed are written as _xHHHH_, as are U+FFFE and U+FFFF, which XML
  // does not allow. U+0085 and the no-break space go through unchanged.
  const struct {
    // Text that already looks like an escape has its first underscore encoded, so _x0041_ becomes
    // _x005F_x0041_; otherwise it would be read back as the letter A. The x and the digits match
    // in either case, but four digits and the closing underscore are needed, so _x004_ is left
    // alone.
    std::string text;
    std::string expected;
  } cases[] = {
      {"a\tb", "a_x0009_b"}, {"a\rb", "a_x000D_b"}, {"a\nb", "a_x000A_b"}, {"\xEF\xBF\xBF", "_xFFFF_"},
      {"\xEF\xBF\xBE", "_xFFFE_"}, {"\xC2\x85\xC2\xA0", "\xC2\x85\xC2\xA0"}, {"_x0041_", "_x005F_x0041_"},
      {"_X00aF_", "_x005F_X00aF_"}, {"_x004_", "_x004_"}, {"_x0041", "_x0041"}, {"plain_text", "plain_text"},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_spreadsheet_text(c.text), c.expected) << c.text;
}

TEST(StylesPart, FixedContentAroundTheFormats) {
  // The part between the number formats and the cell xfs, the same whatever formats are asked for.
  const std::string tail =
      R"(<fonts count="1"><font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/>)"
      R"(<scheme val="minor"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill>)"
      R"(<fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border><left/><right/>)"
      R"(<top/><bottom/><diagonal/></border></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" )"
      R"(fillId="0" borderId="0" xfId="0"/></cellStyleXfs>)";
  // What follows the cell xfs, equally fixed.
  const std::string end =
      R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles><dxfs count="0"/>)"
      R"(<tableStyles count="0" defaultTableStyle="TableStyleMedium2" defaultPivotStyle="PivotStyleLight16"/>)"
      "</styleSheet>";
  // With no formats, an empty numFmts is still written and the default xf remains, so style 0
  // exists.
  EXPECT_EQ(write_styles_part({}),
            kDecl + "<styleSheet" + kNs + R"(><numFmts count="0"></numFmts>)" + tail +
                R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)" + end);
  // Codes get ids from 164 upwards in the order given, and each gets an xf after the default one:
  // the first format is style 1, the second style 2. The second code shows both quoting for XML
  // and the protection of text that looks like an escape.
  EXPECT_EQ(write_styles_part({"0.00", "\"x\"_x0041_"}),
            kDecl + "<styleSheet" + kNs +
                R"(><numFmts count="2"><numFmt numFmtId="164" formatCode="0.00"/><numFmt numFmtId="165" )"
                R"(formatCode="&quot;x&quot;_x005F_x0041_"/></numFmts>)" +
                tail +
                R"(<cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
                R"(<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"
                R"(<xf numFmtId="165" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>)" +
                end);
}

std::string workbook_part(const opc::OpcPackage& p, std::string_view name) {
  auto b = opc::part_bytes(p, name);
  return b ? std::string(*b) : "(missing)";
}

TEST(NewWorkbook, ExampleLayoutExactly) {
  // East appears twice to show the sharing of strings, and Sales has a format to bring in a styles
  // part.
  const std::vector<WorkbookColumn> columns = {
      TextColumn{"Category", {"East", "West", "East"}},
      NumberColumn{"Sales", {1, 2.5, 3}, "0.0"},
  };
  auto zip = write_new_workbook("Sheet1", columns);
  ASSERT_TRUE(zip) << to_string(zip.error());
  auto again = write_new_workbook("Sheet1", columns);
  ASSERT_TRUE(again);
  // The same input must give the same zip, byte for byte, so nothing such as the current time may
  // get into it.
  EXPECT_EQ(*again, *zip);
  auto p = opc::read_package_with_limits(*zip, opc::kWorkbookLimits);
  ASSERT_TRUE(p) << p.error().message();
  EXPECT_EQ(workbook_part(*p, "/xl/workbook.xml"),
            kDecl + "<workbook" + kNs +
                R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
                R"(<sheet name="Sheet1" sheetId="1" r:id="rId0"/></sheets></workbook>)");
  // Row 1 holds the headers and the values start in row 2. Text cells hold an index into the
  // shared strings, so A2 and A4 both say 2 for East. The numbers carry s="1", the style of the
  // first format.
  EXPECT_EQ(workbook_part(*p, "/xl/worksheets/sheet1.xml"),
            kDecl + "<worksheet" + kNs +
                R"(><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>)"
                R"(<row r="2"><c r="A2" t="s"><v>2</v></c><c r="B2" s="1"><v>1</v></c></row>)"
                R"(<row r="3"><c r="A3" t="s"><v>3</v></c><c r="B3" s="1"><v>2.5</v></c></row>)"
                R"(<row r="4"><c r="A4" t="s"><v>2</v></c><c r="B4" s="1"><v>3</v></c></row></sheetData></worksheet>)");
  // The headers are numbered first, then the values: Category 0, Sales 1, East 2, West 3. count is
  // the five uses, uniqueCount the four different strings.
  EXPECT_EQ(workbook_part(*p, "/xl/sharedStrings.xml"),
            kDecl + "<sst" + kNs +
                R"( count="5" uniqueCount="4"><si><t>Category</t></si><si><t>Sales</t></si><si><t>East</t></si>)"
                R"(<si><t>West</t></si></sst>)");
  EXPECT_EQ(workbook_part(*p, "/xl/styles.xml"), write_styles_part({"0.0"}));
  const auto* rels = opc::part_relationships(*p, "/xl/workbook.xml");
  ASSERT_TRUE(rels);
  std::string targets;
  for (const auto& r : rels->relationships) targets += r.id + "=" + r.target + ";";
  // The ids run from rId0 in the order sheet, shared strings, styles. The sheet's r:id in the
  // workbook part depends on the first of them.
  EXPECT_EQ(targets, "rId0=worksheets/sheet1.xml;rId1=sharedStrings.xml;rId2=styles.xml;");
  ASSERT_EQ(p->package_relationships.relationships.size(), 1u);
  // The package's own relationship to the workbook is numbered from 1, not from 0.
  EXPECT_EQ(p->package_relationships.relationships[0].id, "rId1");
  EXPECT_EQ(p->package_relationships.relationships[0].target, "xl/workbook.xml");
}

TEST(NewWorkbook, FormatsSpacesAndShortColumns) {
  // The columns differ in length, and n1 and n2 use the same format code.
  const std::vector<WorkbookColumn> columns = {
      TextColumn{" lead", {"a\nb", "", "x&y"}},
      NumberColumn{"n1", {1}, "0%"},
      NumberColumn{"n2", {1, 2}, "0%"},
      NumberColumn{"plain", {-0.125, 2, 3}, std::nullopt},
  };
  auto zip = write_new_workbook("R&D", columns);
  ASSERT_TRUE(zip) << to_string(zip.error());
  auto p = opc::read_package_with_limits(*zip, opc::kWorkbookLimits);
  ASSERT_TRUE(p);
  // An ampersand is a legal character in a sheet name; it is escaped for the XML, not refused.
  EXPECT_NE(workbook_part(*p, "/xl/workbook.xml").find(R"(<sheet name="R&amp;D")"), std::string::npos);
  // The leading space needs xml:space="preserve" to survive reading, the line feed is encoded as
  // _x000A_, and an empty text is a string of its own.
  EXPECT_EQ(workbook_part(*p, "/xl/sharedStrings.xml"),
            kDecl + "<sst" + kNs +
                R"( count="7" uniqueCount="7"><si><t xml:space="preserve"> lead</t></si><si><t>n1</t></si>)"
                R"(<si><t>n2</t></si><si><t>plain</t></si><si><t>a_x000A_b</t></si><si><t></t></si>)"
                R"(<si><t>x&amp;y</t></si></sst>)");
  // Row 3 is the second row of values. n1 has just one value, so there is no B3 at all. A3 points
  // to string 5, the empty text; C3 has the shared format and D3 no style.
  EXPECT_NE(workbook_part(*p, "/xl/worksheets/sheet1.xml")
                .find(R"(<row r="3"><c r="A3" t="s"><v>5</v></c><c r="C3" s="1"><v>2</v></c><c r="D3"><v>2</v></c></row>)"),
            std::string::npos);
  EXPECT_NE(workbook_part(*p, "/xl/worksheets/sheet1.xml").find(R"(<c r="D2"><v>-0.125</v></c>)"), std::string::npos);
  // Two columns with the code 0% lead to one number format and one style, the same part as for a
  // single 0%.
  EXPECT_EQ(write_styles_part({"0%"}), workbook_part(*p, "/xl/styles.xml"));
  // Without formats there is no styles part, Override or relationship.
  auto bare = write_new_workbook("Sheet1", {NumberColumn{"x", {1}, std::nullopt}});
  ASSERT_TRUE(bare);
  auto q = opc::read_package_with_limits(*bare, opc::kWorkbookLimits);
  ASSERT_TRUE(q);
  EXPECT_EQ(workbook_part(*q, "/xl/styles.xml"), "(missing)");
  // What remains is the sheet and the shared strings.
  EXPECT_EQ(opc::part_relationships(*q, "/xl/workbook.xml")->relationships.size(), 2u);
  // One override fewer than in the workbook with formats, checked next.
  EXPECT_EQ(q->content_types->overrides.size(), 3u);
  EXPECT_EQ(p->content_types->overrides.size(), 4u);
}

TEST(NewWorkbook, ColumnRangeFormula) {
  // Twenty-eight columns, so that the last index, 27, needs two letters. Five values below a
  // header fill rows 2 to 6.
  std::vector<WorkbookColumn> columns(28, NumberColumn{"x", {1, 2, 3, 4, 5}, std::nullopt});
  columns[1] = TextColumn{"t", {}};
  EXPECT_EQ(column_range_formula("Sheet1", columns, 27).value_or("none"), "Sheet1!$AB$2:$AB$6");
  // A column without values has no range to name, and neither has an index past the last column,
  // such as 28. Both give no formula instead of an error.
  EXPECT_EQ(column_range_formula("Sheet1", columns, 1).value_or("none"), "none");
  EXPECT_EQ(column_range_formula("Sheet1", columns, 28).value_or("none"), "none");
  EXPECT_EQ(column_range_formula("My Data", columns, 0).value_or("none"), "'My Data'!$A$2:$A$6");
}

}  // namespace
}  // namespace quarn::sml
