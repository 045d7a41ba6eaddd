// The worksheet scan and the cell splice: node offsets, refusals, and the
// exact bytes of each kind of edit.
#include <gtest/gtest.h>

#include <string>

#include "sml/cell_splice.hh"
#include "sml/worksheet_scan.hh"

namespace quarn::sml {
namespace {

// Unprefixed names such as sheetData fall into this namespace by default. The scan refuses a
// worksheet root that is outside it, as the first two refusal cases show, so an accepted document
// needs either this declaration or a prefix bound to the same name.
const std::string kWorksheetEditNs = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
// EditsAsSplices also uses this prefix to tell an expected error from expected XML, so an expected
// sheetData must not begin with it.
const std::string kWorksheetEditBad = "unsupported chart workbook edit: ";

// Adds no white space around the fragment, so the byte comparisons below stay exact. Empty data
// gives a root with no children, which is how the case without sheetData is built.
std::string sheet(std::string_view data) {
  return "<worksheet " + kWorksheetEditNs + ">" + std::string(data) + "</worksheet>";
}

TEST(WorksheetScan, NodesAndOffsets) {
  const std::string doc = "<worksheet " + kWorksheetEditNs + "><sheetData/></worksheet>";
  auto nodes = scan_worksheet_xml(doc, "worksheet");
  ASSERT_TRUE(nodes) << to_string(nodes.error());
  // Nodes come in document order with the root at index 0, and a parent is named by its index in
  // this list.
  ASSERT_EQ(nodes->size(), 2u);
  EXPECT_FALSE((*nodes)[0].parent);
  EXPECT_EQ((*nodes)[0].end, doc.size());
  const WorksheetNode& data = (*nodes)[1];
  // The parent is optional: the root has none, while a child of the root holds 0. The two must not
  // be confused, so a missing parent cannot be read as index 0.
  EXPECT_EQ(data.parent, 0u);
  EXPECT_TRUE(data.self_closing);
  EXPECT_EQ(data.start, doc.find("<sheetData"));
  // Ends are offsets one past the last byte, so a self-closing tag ends where the next tag starts.
  // Its end tag start and its end both fall on that same offset, which leaves an empty content
  // range.
  EXPECT_EQ(data.start_tag_end, doc.find("</worksheet>"));
  EXPECT_EQ(data.end_tag_start, data.start_tag_end);
  EXPECT_EQ(data.end, data.start_tag_end);
  // The prefix q is used before its own declaration in the same tag, so declarations have to be
  // gathered before attribute names are resolved. The element y:u has an unbound prefix and is
  // still accepted as a foreign node, whereas an unbound prefix on an attribute is refused below.
  const std::string prefixed = R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                               R"(<x:sheetData><x:row r="1" q:a="&amp;" xmlns:q="urn:q"/></x:sheetData><y:u/></x:worksheet>)";
  auto p = scan_worksheet_xml(prefixed, "worksheet");
  ASSERT_TRUE(p) << to_string(p.error());
  EXPECT_EQ((*p)[1].local_name, "sheetData");
  EXPECT_EQ((*p)[1].qualified_name, "x:sheetData");
  EXPECT_EQ((*p)[1].end_tag_start, prefixed.find("</x:sheetData>"));
  // The xmlns:q declaration counts as an attribute too, after r and q:a. Values arrive decoded, so
  // &amp; reads as one character, and the unprefixed r has no namespace.
  ASSERT_EQ((*p)[2].attributes.size(), 3u);
  EXPECT_EQ((*p)[2].attributes[1].value, "&");
  EXPECT_EQ((*p)[2].attributes[1].ns.value_or(""), "urn:q");
  EXPECT_FALSE((*p)[2].attributes[0].ns);
  EXPECT_FALSE((*p)[3].in_spreadsheet_namespace);
  // Offsets count from the first byte of the string, byte order mark included, so the root starts
  // at 3. A splice can then use them on the input as it stands.
  auto bom = scan_worksheet_xml("\xEF\xBB\xBF" + doc, "worksheet");
  ASSERT_TRUE(bom) << to_string(bom.error());
  EXPECT_EQ((*bom)[0].start, 3u);
}

TEST(WorksheetScan, Refusals) {
  // A second root after a closed one gets the same message as a wrong root. Input that holds no
  // element at all, empty or just a comment, counts as truncated.
  const struct {
    std::string doc;
    std::string root;
    std::string expected;
  } cases[] = {
      {"<worksheet/>", "worksheet", kWorksheetEditBad + "invalid worksheet or workbook root"},
      {"<worksheet xmlns=\"urn:x\"/>", "worksheet", kWorksheetEditBad + "invalid worksheet or workbook root"},
      {sheet(""), "workbook", kWorksheetEditBad + "invalid worksheet or workbook root"},
      {sheet("") + "<worksheet " + kWorksheetEditNs + "/>", "worksheet", kWorksheetEditBad + "invalid worksheet or workbook root"},
      {sheet("<c q:r=\"1\"/>"), "worksheet", kWorksheetEditBad + "unbound XML attribute prefix"},
      {"<!DOCTYPE w>" + sheet(""), "worksheet", kWorksheetEditBad + "DOCTYPE is unsupported in chart workbook"},
      {"<worksheet " + kWorksheetEditNs + "><sheetData>", "worksheet", kWorksheetEditBad + "truncated worksheet XML"},
      {"", "worksheet", kWorksheetEditBad + "truncated worksheet XML"},
      {"<!--x-->", "worksheet", kWorksheetEditBad + "truncated worksheet XML"},
  };
  for (const auto& c : cases) {
    auto r = scan_worksheet_xml(c.doc, c.root);
    EXPECT_EQ(r ? std::string("ok") : to_string(r.error()), c.expected) << c.doc;
  }
  // Mismatched tags are reported under a different prefix from the refusals above. Only that
  // prefix is compared, so the rest of the message is free to change.
  EXPECT_TRUE(to_string(scan_worksheet_xml(sheet("<a></b>"), "worksheet").error()).starts_with("SpreadsheetML XML error: "));
  std::string big = "<worksheet " + kWorksheetEditNs + ">";
  // The root counts towards the limit: 1 + 999,999 children makes exactly 1,000,000 nodes, which
  // is accepted, and one more <a/> is refused.
  for (int i = 0; i < 999'999; ++i) big += "<a/>";
  EXPECT_TRUE(scan_worksheet_xml(big + "</worksheet>", "worksheet"));
  EXPECT_EQ(to_string(scan_worksheet_xml(big + "<a/></worksheet>", "worksheet").error()),
            kWorksheetEditBad + "worksheet XML node limit");
}

TEST(CellSplice, EditsAsSplices) {
  // Rows count from 1 and columns from 0, so these are A2, B2, D4 and A1. E4 is left out on
  // purpose, for the cases where an edit meets a cell the chart does not own.
  const OwnedCellSet owned = {{"Sheet1", 2, 0}, {"Sheet1", 2, 1}, {"Sheet1", 4, 3}, {"Sheet1", 1, 0}};
  const std::string is_text = R"(<is><t xml:space="preserve">)";
  // A new cell or row goes in front of the first one with a higher address, even when the sheet is
  // out of order: B2 lands before C2 in "C2, A2", and row 4 before row 5 in "5, 3". Existing
  // elements are not sorted.
  const struct {
    std::string label;
    std::string data;
    // Each edit pairs a row and column with a number, a string or ClearCell. Clearing drops the
    // content and the t attribute but keeps the cell and its style, and clearing a cell that does
    // not exist, such as {9, 0}, changes nothing.
    SheetCellEdits edits;
    std::string expected;  // sheetData after the edit, or the error
  } cases[] = {
      {"new cell between two", R"(<sheetData><row r="2"><c r="A2"><v>1</v></c><c r="C2"><v>3</v></c></row></sheetData>)",
       {{{2, 1}, 5.0}},
       R"(<sheetData><row r="2"><c r="A2"><v>1</v></c><c r="B2"><v>5</v></c><c r="C2"><v>3</v></c></row></sheetData>)"},
      {"new row before a later row", R"(<sheetData><row r="2"/></sheetData>)", {{{1, 0}, 1.5}},
       R"(<sheetData><row r="1"><c r="A1"><v>1.5</v></c></row><row r="2"/></sheetData>)"},
      {"new row at the end", R"(<sheetData><row r="2"/></sheetData>)", {{{3, 0}, -0.0}},
       R"(<sheetData><row r="2"/><row r="3"><c r="A3"><v>-0</v></c></row></sheetData>)"},
      {"cells out of order", R"(<sheetData><row r="2"><c r="C2"/><c r="A2"/></row></sheetData>)", {{{2, 1}, 1.0}},
       R"(<sheetData><row r="2"><c r="B2"><v>1</v></c><c r="C2"/><c r="A2"/></row></sheetData>)"},
      {"rows out of order", R"(<sheetData><row r="5"/><row r="3"/></sheetData>)", {{{4, 0}, 1.0}},
       R"(<sheetData><row r="4"><c r="A4"><v>1</v></c></row><row r="5"/><row r="3"/></sheetData>)"},
      {"self-closing sheetData", "<sheetData/>", {{{2, 0}, 2.0}, {{1, 0}, 1.0}},
       R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2"><v>2</v></c></row></sheetData>)"},
      {"self-closing row", R"(<sheetData><row r="3" spans="1:2"/></sheetData>)", {{{3, 1}, 1.0}},
       R"(<sheetData><row r="3" spans="1:2"><c r="B3"><v>1</v></c></row></sheetData>)"},
      {"shared string becomes inline", R"(<sheetData><row r="2"><c r="A2" s="3" t="s"><v>0</v></c></row></sheetData>)",
       {{{2, 0}, std::string("a\tb\n&")}},
       // The white space before a removed t stays where it stood.
       R"(<sheetData><row r="2"><c r="A2" s="3"  t="inlineStr">)" + is_text +
           R"(a_x0009_b_x000A_&amp;</t></is></c></row></sheetData>)"},
      {"formula and value become one value", R"(<sheetData><row r="2"><c r="B2"><f>1+1</f><!--k--><v>2</v><extLst/></c></row></sheetData>)",
       {{{2, 1}, 7.0}}, R"(<sheetData><row r="2"><c r="B2"><v>7</v><!--k--><extLst/></c></row></sheetData>)"},
      {"clear an owned cell", R"(<sheetData><row r="2"><c r="A2" t='s' s="1"><v>0</v></c></row></sheetData>)",
       {{{2, 0}, ClearCell{}}, {{9, 0}, ClearCell{}}}, R"(<sheetData><row r="2"><c r="A2"  s="1"></c></row></sheetData>)"},
      {"apostrophes and spaces around =", R"(<sheetData><row r="2"><c s = 'it"s' r='A2'/></row></sheetData>)",
       {{{2, 0}, 1.0}}, R"(<sheetData><row r="2"><c s = 'it"s' r='A2'><v>1</v></c></row></sheetData>)"},
      {"empty styled cell outside the ranges", R"(<sheetData><row r="4"><c r="D4" s="2"/><c r="E4" s="2"/></row></sheetData>)",
       {{{4, 4}, 1.0}}, R"(<sheetData><row r="4"><c r="D4" s="2"/><c r="E4" s="2"><v>1</v></c></row></sheetData>)"},
      {"unowned value", R"(<sheetData><row r="4"><c r="E4"><v>9</v></c></row></sheetData>)", {{{4, 4}, 1.0}},
       kWorksheetEditBad + "expanded chart range would overwrite unrelated cell E4"},
      {"unowned clear", R"(<sheetData><row r="4"><c r="E4"><f>A1</f></c></row></sheetData>)", {{{4, 4}, ClearCell{}}},
       kWorksheetEditBad + "expanded chart range would overwrite unrelated cell E4"},
      {"row +7 and 07 are the same", R"(<sheetData><row r="+7"/><row r="07"/></sheetData>)", {},
       kWorksheetEditBad + "duplicate or invalid worksheet row"},
      {"row 0", R"(<sheetData><row r="0"/></sheetData>)", {}, kWorksheetEditBad + "duplicate or invalid worksheet row"},
      {"row past the sheet", R"(<sheetData><row r="1048577"/></sheetData>)", {}, kWorksheetEditBad + "duplicate or invalid worksheet row"},
      {"negative row", R"(<sheetData><row r="-7"/></sheetData>)", {}, kWorksheetEditBad + "invalid worksheet row"},
      {"row with letters", R"(<sheetData><row r="7a"/></sheetData>)", {}, kWorksheetEditBad + "invalid worksheet row"},
      {"row without address", R"(<sheetData><row/></sheetData>)", {}, kWorksheetEditBad + "row has no explicit address"},
      {"cell without address", R"(<sheetData><row r="1"><c/></row></sheetData>)", {}, kWorksheetEditBad + "cell has no address"},
      {"cell in the wrong row", R"(<sheetData><row r="1"><c r="A2"/></row></sheetData>)", {},
       kWorksheetEditBad + "duplicate or mismatched cell address"},
      {"two sheetData", "<sheetData/><sheetData/>", {}, kWorksheetEditBad + "worksheet requires unique sheetData"},
      {"no sheetData", "", {}, kWorksheetEditBad + "worksheet requires unique sheetData"},
  };
  // Several cases pass no edits and still expect an error, so addresses are checked over the whole
  // sheetData and not just where an edit lands. "+7" and "07" both read as 7 and collide, and
  // 1048577 is one past the last row a sheet can have.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Ownership matters only where something would be lost: the styled but empty E4 takes a value,
    // while an E4 holding a value or a formula is refused, even for a clear.
    auto out = splice_worksheet_cells(sheet(c.data), "Sheet1", c.edits, owned);
    // The whole document is compared, so a change to bytes outside the edited cells fails as well.
    EXPECT_EQ(out ? *out : to_string(out.error()), c.expected.starts_with(kWorksheetEditBad) ? c.expected : sheet(c.expected));
  }
  // A removed formula is reported; a shared formula's master goes only with
  // every cell that uses it.
  const std::string shared = R"(<sheetData><row r="2"><c r="B2"><f t="shared" ref="B2:B3" si="0">A2</f><v>1</v></c></row>)"
                             R"(<row r="3"><c r="B3"><f t="shared" si="0"/><v>2</v></c></row></sheetData>)";
  const OwnedCellSet both = {{"Sheet1", 2, 1}, {"Sheet1", 3, 1}};
  bool removed = false;
  // Both cells are owned, yet replacing B2 alone is refused: B3 stays behind with si="0" and would
  // lose the formula text that only B2 carries.
  EXPECT_EQ(to_string(splice_worksheet_cells(sheet(shared), "Sheet1", {{{2, 1}, 5.0}}, both, &removed).error()),
            kWorksheetEditBad + "shared formula master B2 is used outside the chart range");
  auto all = splice_worksheet_cells(sheet(shared), "Sheet1", {{{2, 1}, 5.0}, {{3, 1}, 6.0}}, both, &removed);
  ASSERT_TRUE(all) << to_string(all.error());
  EXPECT_TRUE(removed);
  // Reset by hand so that the true left by the previous call cannot reach the check below.
  removed = false;
  // B4 is not in the owned set, but the sheet has no such cell, so it is simply added. Both
  // formulas stay and none is reported as removed.
  ASSERT_TRUE(splice_worksheet_cells(sheet(shared), "Sheet1", {{{4, 1}, 5.0}}, both, &removed));
  EXPECT_FALSE(removed);
  // A prefixed worksheet gets prefixed rows, cells and content.
  const std::string x = R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
  // The edits cover both ways of inserting: A1 opens the self-closing row 1, and A2 needs a new
  // row. Only element names take the x prefix; r and t stay bare.
  auto prefixed = splice_worksheet_cells(x + R"(<x:sheetData><x:row r="1"/></x:sheetData></x:worksheet>)", "Sheet1",
                                         {{{1, 0}, std::string("t")}, {{2, 0}, 2.0}}, owned);
  ASSERT_TRUE(prefixed) << to_string(prefixed.error());
  EXPECT_EQ(*prefixed, x + R"(<x:sheetData><x:row r="1"><x:c r="A1" t="inlineStr"><x:is><x:t xml:space="preserve">t</x:t></x:is></x:c></x:row>)"
                           R"(<x:row r="2"><x:c r="A2"><x:v>2</x:v></x:c></x:row></x:sheetData></x:worksheet>)");
}

}  // namespace
}  // namespace quarn::sml
