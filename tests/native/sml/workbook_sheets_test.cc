// Finding the worksheets of a chart workbook and the free columns of one.
#include <gtest/gtest.h>

#include <string>

#include "opc/limits.hh"
#include "opc/package.hh"
#include "opc/package_reader.hh"
#include "opc/package_writer.hh"
#include "sml/new_workbook.hh"
#include "sml/workbook_sheets.hh"

namespace quarn::sml {
namespace {

const std::string kWorkbookSheetsBad = "unsupported chart workbook edit: ";
const std::string kWorkbookSheetsMain = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
// Binds the r prefix used by the sheet elements below. An attribute counts as a relationship
// identity by this namespace, as the case with both r:id and r:x shows.
const std::string kRel = R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

// With no number format the workbook has two relationships: rId0 to the worksheet and rId1 to the
// shared strings. The cases rely on those ids.
opc::OpcPackage base_package() {
  auto zip = write_new_workbook("Sheet1", {NumberColumn{"x", {1}, std::nullopt}});
  EXPECT_TRUE(zip);
  auto p = opc::read_package_with_limits(*zip, opc::kWorkbookLimits);
  EXPECT_TRUE(p);
  return std::move(*p);
}

std::string workbook_sheets_zipped(const opc::OpcPackage& p) {
  auto zip = opc::write_workbook_package_zip(p);
  EXPECT_TRUE(zip);
  return *zip;
}

TEST(WorkbookSheets, LocatesThroughTheWorkbookPart) {
  const struct {
    // Put inside the sheets element while the relationships stay as they were. So rId0 resolves,
    // rId1 exists but is not a worksheet, and rId7 does not exist.
    std::string sheets;
    std::string expected;  // "name=part;" or the error
  } cases[] = {
      {R"(<sheet name="Sheet1" sheetId="1" r:id="rId0"/>)", "Sheet1=/xl/worksheets/sheet1.xml;"},
      {R"(<sheet sheetId="1" r:id="rId0"/>)", kWorkbookSheetsBad + "worksheet has no name"},
      {R"(<sheet name="a" sheetId="1"/>)", kWorkbookSheetsBad + "worksheet has no unique relationship identity"},
      {R"(<sheet name="a" r:id="rId0" r:x="rId1"/>)", kWorkbookSheetsBad + "worksheet has no unique relationship identity"},
      {R"(<sheet name="a" r:id="rId7"/>)", kWorkbookSheetsBad + "missing owned worksheet relationship"},
      {R"(<sheet name="a" r:id="rId1"/>)", kWorkbookSheetsBad + "external or unsupported worksheet owner"},
      {R"(<sheet name="a" r:id="rId0"/><sheet name="a" r:id="rId0"/>)", kWorkbookSheetsBad + "duplicate worksheet name"},
  };
  for (const auto& c : cases) {
    opc::OpcPackage p = base_package();
    opc::set_part_bytes(p, "/xl/workbook.xml",
                        "<workbook " + kWorkbookSheetsMain + " " + kRel + "><sheets>" + c.sheets + "</sheets></workbook>");
    auto map = locate_worksheets(p);
    std::string got;
    if (map)
      for (const auto& [name, part] : *map) got += name + "=" + part + ";";
    // Joins the located sheets as name=part pairs, so that one comparison covers both their number
    // and their content.
    EXPECT_EQ(map ? got : to_string(map.error()), c.expected) << c.sheets;
  }
  opc::OpcPackage p = base_package();
  // The workbook part is found from the package's own relationships, so clearing them fails the
  // search before any sheet is read.
  p.package_relationships.relationships.clear();
  EXPECT_EQ(to_string(locate_worksheets(p).error()), kWorkbookSheetsBad + "missing workbook relationship");
}

TEST(WorkbookSheets, FreeColumns) {
  opc::OpcPackage p = base_package();
  // Cells stand in columns 0, 1 and 3. A1 and D9 have no value but still take their columns, which
  // leaves 2, 4 and 5 as the first three free ones.
  opc::set_part_bytes(p, "/xl/worksheets/sheet1.xml",
                      "<worksheet " + kWorkbookSheetsMain +
                          R"(><sheetData><row r="1"><c r="A1"/><c r="B1"><v>1</v></c></row>)"
                          R"(<row r="9"><c r="D9"/></row></sheetData></worksheet>)");
  const std::string zip = workbook_sheets_zipped(p);
  auto cols = find_free_series_columns(zip, "Sheet1", 3);
  ASSERT_TRUE(cols) << to_string(cols.error());
  EXPECT_EQ(*cols, (std::vector<uint64_t>{2, 4, 5}));
  // Asking for no columns is a success with an empty list.
  EXPECT_TRUE(find_free_series_columns(zip, "Sheet1", 0)->empty());
  EXPECT_EQ(to_string(find_free_series_columns(zip, "sheet1", 1).error()), kWorkbookSheetsBad + "new series worksheet is missing");
  // A sheet has 16,384 columns and three are taken, so 16,381 is the most that can be given. That
  // request ends at column 16,383, the last one.
  EXPECT_EQ(to_string(find_free_series_columns(zip, "Sheet1", 16'382).error()),
            kWorkbookSheetsBad + "no free worksheet columns for new chart series");
  EXPECT_EQ(find_free_series_columns(zip, "Sheet1", 16'381)->back(), 16'383u);
  // A cell without an r attribute cannot be placed in a column, so the search is refused, not
  // answered with a guess.
  opc::set_part_bytes(p, "/xl/worksheets/sheet1.xml",
                      "<worksheet " + kWorkbookSheetsMain + R"(><sheetData><row r="1"><c/></row></sheetData></worksheet>)");
  EXPECT_EQ(to_string(find_free_series_columns(workbook_sheets_zipped(p), "Sheet1", 1).error()), kWorkbookSheetsBad + "cell has no address");
  // The workbook and its relationships still name the sheet. The message therefore differs from
  // the one for an unknown sheet name.
  opc::remove_part_bytes(p, "/xl/worksheets/sheet1.xml");
  EXPECT_EQ(to_string(find_free_series_columns(workbook_sheets_zipped(p), "Sheet1", 1).error()),
            kWorkbookSheetsBad + "new series worksheet part is missing");
  // Bytes that are no package fail earlier, under a different prefix, and just that prefix is
  // compared.
  EXPECT_TRUE(to_string(find_free_series_columns("not a zip", "Sheet1", 1).error())
                  .starts_with("SpreadsheetML package error: "));
}

}  // namespace
}  // namespace quarn::sml
