/*
 * Builds the built-in table styles from compact recipes instead of storing their XML. An id is
 * looked up in kEntries, which gives a family and an accent number; the family selects a constant
 * list of regions and the accent decides which scheme colours the recipe's placeholders stand for.
 * The fragment writers turn that list into an a:tblStyle element, and builtin_table_style reads
 * the text back through read_table_style to get the typed record. The tables are constant and
 * shared, and the family number is the index that ties them together.
 */
#include "dml/table_style_catalogue.hh"

#include <array>
#include <span>

#include "dml/table_reading.hh"
#include "dml/table_style.hh"
#include "dml/table_writing.hh"
#include "xml/writer.hh"

namespace quarn::dml {

using namespace table_detail;

namespace {

// Indexed by family number, as are kFamilyBase and the cases of recipe, so a new family has to be
// added at the same position in all three. Family 8, for example, is "Medium Style 2" here, "dk1"
// in kFamilyBase and kMedium2 in recipe.
constexpr std::array<std::string_view, 13> kFamilyNames = {
    "No Style, No Grid", "No Style, Table Grid", "Themed Style 1", "Themed Style 2",
    "Light Style 1",     "Light Style 2",        "Light Style 3",  "Medium Style 1",
    "Medium Style 2",    "Medium Style 3",       "Medium Style 4", "Dark Style 1",
    "Dark Style 2"};
// Base colour of each family's plain variant (empty where none is used).
constexpr std::array<std::string_view, 13> kFamilyBase = {
    "", "", "", "", "tx1", "tx1", "tx1", "dk1", "dk1", "dk1", "dk1", "dk1", "dk1"};
// These two families are named because code tests for them: recipe picks between two lists for the
// first, while the second takes a second accent in its colours and in its display name.
constexpr std::uint8_t kDarkStyle1 = 11;
constexpr std::uint8_t kDarkStyle2 = 12;

// Each row holds the id, the family and the accent, where accent 0 is the plain variant. A row
// ending in 8, 1 is therefore "Medium Style 2 - Accent 1". The rows are not sorted by family, and
// not every pair exists: families 2 and 3 have no plain variant, and family 12 has only accents 0,
// 1, 3 and 5.
constexpr std::array<BuiltinTableStyleEntry, kBuiltinTableStyleCount> kEntries = {{
    {"{2D5ABB26-0587-4C30-8999-92F81FD0307C}", 0, 0},
    {"{3C2FFA5D-87B4-456A-9821-1D502468CF0F}", 2, 1},
    {"{284E427A-3D55-4303-BF80-6455036E1DE7}", 2, 2},
    {"{69C7853C-536D-4A76-A0AE-DD22124D55A5}", 2, 3},
    {"{775DCB02-9BB8-47FD-8907-85C794F793BA}", 2, 4},
    {"{35758FB7-9AC5-4552-8A53-C91805E547FA}", 2, 5},
    {"{08FB837D-C827-4EFA-A057-4D05807E0F7C}", 2, 6},
    {"{5940675A-B579-460E-94D1-54222C63F5DA}", 1, 0},
    {"{D113A9D2-9D6B-4929-AA2D-F23B5EE8CBE7}", 3, 1},
    {"{18603FDC-E32A-4AB5-989C-0864C3EAD2B8}", 3, 2},
    {"{306799F8-075E-4A3A-A7F6-7FBC6576F1A4}", 3, 3},
    {"{E269D01E-BC32-4049-B463-5C60D7B0CCD2}", 3, 4},
    {"{327F97BB-C833-4FB7-BDE5-3F7075034690}", 3, 5},
    {"{638B1855-1B75-4FBE-930C-398BA8C253C6}", 3, 6},
    {"{9D7B26C5-4107-4FEC-AEDC-1716B250A1EF}", 4, 0},
    {"{3B4B98B0-60AC-42C2-AFA5-B58CD77FA1E5}", 4, 1},
    {"{0E3FDE45-AF77-4B5C-9715-49D594BDF05E}", 4, 2},
    {"{C083E6E3-FA7D-4D7B-A595-EF9225AFEA82}", 4, 3},
    {"{D27102A9-8310-4765-A935-A1911B00CA55}", 4, 4},
    {"{5FD0F851-EC5A-4D38-B0AD-8093EC10F338}", 4, 5},
    {"{68D230F3-CF80-4859-8CE7-A43EE81993B5}", 4, 6},
    {"{7E9639D4-E3E2-4D34-9284-5A2195B3D0D7}", 5, 0},
    {"{69012ECD-51FC-41F1-AA8D-1B2483CD663E}", 5, 1},
    {"{72833802-FEF1-4C79-8D5D-14CF1EAF98D9}", 5, 2},
    {"{F2DE63D5-997A-4646-A377-4702673A728D}", 5, 3},
    {"{17292A2E-F333-43FB-9621-5CBBE7FDCDCB}", 5, 4},
    {"{5A111915-BE36-4E01-A7E5-04B1672EAD32}", 5, 5},
    {"{912C8C85-51F0-491E-9774-3900AFEF0FD7}", 5, 6},
    {"{616DA210-FB5B-4158-B5E0-FEB733F419BA}", 6, 0},
    {"{BC89EF96-8CEA-46FF-86C4-4CE0E7609802}", 6, 1},
    {"{5DA37D80-6434-44D0-A028-1B22A696006F}", 6, 2},
    {"{8799B23B-EC83-4686-B30A-512413B5E67A}", 6, 3},
    {"{ED083AE6-46FA-4A59-8FB0-9F97EB10719F}", 6, 4},
    {"{BDBED569-4797-4DF1-A0F4-6AAB3CD982D8}", 6, 5},
    {"{E8B1032C-EA38-4F05-BA0D-38AFFFC7BED3}", 6, 6},
    {"{793D81CF-94F2-401A-BA57-92F5A7B2D0C5}", 7, 0},
    {"{B301B821-A1FF-4177-AEE7-76D212191A09}", 7, 1},
    {"{9DCAF9ED-07DC-4A11-8D7F-57B35C25682E}", 7, 2},
    {"{1FECB4D8-DB02-4DC6-A0A2-4F2EBAE1DC90}", 7, 3},
    {"{1E171933-4619-4E11-9A3F-F7608DF75F80}", 7, 4},
    {"{FABFCF23-3B69-468F-B69F-88F6DE6A72F2}", 7, 5},
    {"{10A1B5D5-9B99-4C35-A422-299274C87663}", 7, 6},
    {"{073A0DAA-6AF3-43AB-8588-CEC1D06C72B9}", 8, 0},
    {"{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}", 8, 1},
    {"{21E4AEA4-8DFA-4A89-87EB-49C32662AFE0}", 8, 2},
    {"{F5AB1C69-6EDB-4FF4-983F-18BD219EF322}", 8, 3},
    {"{00A15C55-8517-42AA-B614-E9B94910E393}", 8, 4},
    {"{7DF18680-E054-41AD-8BC1-D1AEF772440D}", 8, 5},
    {"{93296810-A885-4BE3-A3E7-6D5BEEA58F35}", 8, 6},
    {"{8EC20E35-A176-4012-BC5E-935CFFF8708E}", 9, 0},
    {"{6E25E649-3F16-4E02-A733-19D2CDBF48F0}", 9, 1},
    {"{85BE263C-DBD7-4A20-BB59-AAB30ACAA65A}", 9, 2},
    {"{EB344D84-9AFB-497E-A393-DC336BA19D2E}", 9, 3},
    {"{EB9631B5-78F2-41C9-869B-9F39066F8104}", 9, 4},
    {"{74C1A8A3-306A-4EB7-A6B1-4F7E0EB9C5D6}", 9, 5},
    {"{2A488322-F2BA-4B5B-9748-0D474271808F}", 9, 6},
    {"{D7AC3CCA-C797-4891-BE02-D94E43425B78}", 10, 0},
    {"{69CF1AB2-1976-4502-BF36-3FF5EA218861}", 10, 1},
    {"{8A107856-5554-42FB-B03E-39F5DBC370BA}", 10, 2},
    {"{0505E3EF-67EA-436B-97B2-0124C06EBD24}", 10, 3},
    {"{C4B1156A-380E-4F78-BDF5-A606A8083BF9}", 10, 4},
    {"{22838BEF-8BB2-4498-84A7-C5851F593DF1}", 10, 5},
    {"{16D9F66E-5EB9-4882-86FB-DCBF35E3C3E4}", 10, 6},
    {"{E8034E78-7F5D-4C2E-B375-FC64B27BC917}", 11, 0},
    {"{125E5076-3810-47DD-B79F-674D7AD40C01}", 11, 1},
    {"{37CE84F3-28C3-443E-9E96-99CF82512B78}", 11, 2},
    {"{D03447BB-5D67-496B-8E87-E561075AD55C}", 11, 3},
    {"{E929F9F4-4A8F-4326-A1B4-22849713DDAB}", 11, 4},
    {"{8FD4443E-F989-4FC4-A0C8-D5A2AF1F390B}", 11, 5},
    {"{AF606853-7671-496A-8E4F-DF71F8EC918B}", 11, 6},
    {"{5202B0CA-FC54-4496-8BCA-5EF66A818D29}", 12, 0},
    {"{0660B408-B3CF-4A94-85FC-2B1E0A45F4A2}", 12, 1},
    {"{91EBBBCC-DAD2-459C-BE2E-F6DE35CF9A28}", 12, 3},
    {"{46F890A9-2807-4EBB-B81D-B2AA78EC7F39}", 12, 5},
}};

// --- Recipe notation -------------------------------------------------------

enum class Base : std::uint8_t { kMain, kSecond, kNamed };
// A scheme colour that may still depend on the variant. kMain and kSecond are filled in from a
// Variant by write_clr, while kNamed carries its own scheme name. The views point at string
// literals, so they stay valid for the whole run.
struct Clr {
  Base base = Base::kMain;
  std::string_view name;
  std::string_view transform;  // "tint", "shade", "alpha" or empty
  int value = 0;
};
// The value counts thousandths of a percent, as DrawingML does: main_c("tint", 20000) is the main
// colour with a 20% tint.
constexpr Clr main_c(std::string_view t = {}, int v = 0) { return {Base::kMain, {}, t, v}; }
constexpr Clr second_c() { return {Base::kSecond, {}, {}, 0}; }
// For colours that stay the same in every variant of a family, such as the "lt1" text on a
// coloured header row.
constexpr Clr table_style_catalogue_named(std::string_view n, std::string_view t = {}, int v = 0) {
  return {Base::kNamed, n, t, v};
}

// kAbsent and kNone differ in the output: kAbsent writes no edge element, so the region says
// nothing about that edge, while kNone writes the edge with an a:noFill line, which states that
// there is no line.
enum class LineKind : std::uint8_t { kAbsent, kNone, kSingle, kDouble, kRef };
struct Line {
  LineKind kind = LineKind::kAbsent;
  // There are 12700 EMU to a point, so the recipes' 12700, 25400, 38100 and 50800 are 1, 2, 3 and
  // 4 points.
  int number = 0;  // width in EMU, or the reference index
  Clr color;
};
constexpr Line kNo{LineKind::kNone, 0, {}};
constexpr Line sng(int w, Clr c) { return {LineKind::kSingle, w, c}; }
constexpr Line dbl(int w, Clr c) { return {LineKind::kDouble, w, c}; }
constexpr Line ref(int idx, Clr c) { return {LineKind::kRef, idx, c}; }
// Holds a place in an Edges list so that a later edge can be given. Edges after the last one
// listed are value-initialised to the same kAbsent, so {kAbsentLine, kAbsentLine, x} sets the top
// edge alone.
constexpr Line kAbsentLine{};

using Edges = std::array<Line, 6>;  // left, right, top, bottom, insideH, insideV
constexpr Edges all6(Line l) { return {l, l, l, l, l, l}; }
constexpr Edges kNoEdges{};

// kBold sets the weight and leaves font and colour unstated, kPlain states font and colour without
// a weight, and kBoldColor states all three.
enum class TextKind : std::uint8_t { kAbsent, kPlain, kBold, kBoldColor };
struct Text {
  TextKind kind = TextKind::kAbsent;
  Clr color;
};
constexpr Text plain(Clr c) { return {TextKind::kPlain, c}; }
constexpr Text kBold{TextKind::kBold, {}};
constexpr Text bold(Clr c) { return {TextKind::kBoldColor, c}; }
constexpr Text kNoText{};

// As with lines, kAbsent writes no fill element at all, while kNone writes an a:fill holding
// a:noFill.
enum class FillKind : std::uint8_t { kAbsent, kNone, kSolid, kRef };
struct CellFill {
  FillKind kind = FillKind::kAbsent;
  int idx = 0;
  Clr color;
};
constexpr CellFill kNoFill{FillKind::kNone, 0, {}};
constexpr CellFill solid(Clr c) { return {FillKind::kSolid, 0, c}; }
constexpr CellFill fill_ref(int idx, Clr c) { return {FillKind::kRef, idx, c}; }
// Not the same as kNoFill: this one leaves the region without a statement about its fill.
constexpr CellFill kNoFillElement{};

// One entry of a recipe. Regions are written in the order listed and nothing sorts them, so a
// recipe has to keep the schema order of TableRegion.
struct Region {
  TableRegion region;
  Text text;
  Edges edges;
  CellFill fill;
};

// Theme indices for the a:fillRef and a:effectRef of a:tblBg; both references are coloured with
// the variant's main colour.
struct Background {
  int fill_idx = 0;
  int effect_idx = 0;
};

using R = TableRegion;

// --- Recipes ---------------------------------------------------------------

constexpr Region kNoStyleNoGrid[] = {
    {R::kWholeTbl, plain(table_style_catalogue_named("tx1")), all6(kNo), kNoFill},
};
// Uses named colours only, like the recipe above it. That matters because the base colour of
// families 0 and 1 is empty, and a main_c() here would write a scheme colour with an empty val.
constexpr Region kNoStyleTableGrid[] = {
    {R::kWholeTbl, plain(table_style_catalogue_named("tx1")), all6(sng(12700, table_style_catalogue_named("tx1"))), kNoFill},
};
// Lines are theme references, not widths. The band2H and band2V entries state nothing, yet they
// still write their elements, each with an empty a:tcBdr. Index 2 marks the inner side of the
// first and last columns, both the top and bottom of the last row, and the bottom of the header.
constexpr Region kThemed1[] = {
    {R::kWholeTbl, plain(table_style_catalogue_named("dk1")), all6(ref(1, main_c())), kNoFill},
    {R::kBand1H, kNoText, kNoEdges, solid(main_c("alpha", 40000))},
    {R::kBand2H, kNoText, kNoEdges, kNoFillElement},
    {R::kBand1V, kNoText, {kAbsentLine, kAbsentLine, ref(1, main_c()), ref(1, main_c())},
     solid(main_c("alpha", 40000))},
    {R::kBand2V, kNoText, kNoEdges, kNoFillElement},
    {R::kLastCol, kBold,
     {ref(2, main_c()), ref(1, main_c()), ref(1, main_c()), ref(1, main_c()), ref(1, main_c()),
      kNo},
     kNoFillElement},
    {R::kFirstCol, kBold,
     {ref(1, main_c()), ref(2, main_c()), ref(1, main_c()), ref(1, main_c()), ref(1, main_c()),
      kNo},
     kNoFillElement},
    {R::kLastRow, kBold,
     {ref(1, main_c()), ref(1, main_c()), ref(2, main_c()), ref(2, main_c()), kNo, kNo}, kNoFill},
    {R::kFirstRow, bold(table_style_catalogue_named("lt1")),
     {ref(1, main_c()), ref(1, main_c()), ref(1, main_c()), ref(2, table_style_catalogue_named("lt1")), kNo, kNo},
     solid(main_c())},
};
// The corner cells cancel lines that neighbouring regions state. seCell, for instance, sets left
// and top to no line, against the left line of lastCol and the top line of lastRow; swCell does so
// for right and top, and neCell for the bottom line of firstRow.
constexpr Region kThemed2[] = {
    {R::kWholeTbl, plain(table_style_catalogue_named("lt1")),
     {ref(1, main_c("tint", 50000)), ref(1, main_c("tint", 50000)), ref(1, main_c("tint", 50000)),
      ref(1, main_c("tint", 50000)), kNo, kNo},
     kNoFill},
    {R::kBand1H, kNoText, kNoEdges, solid(table_style_catalogue_named("lt1", "alpha", 20000))},
    {R::kBand1V, kNoText, kNoEdges, solid(table_style_catalogue_named("lt1", "alpha", 20000))},
    {R::kLastCol, kBold, {ref(2, table_style_catalogue_named("lt1"))}, kNoFillElement},
    {R::kFirstCol, kBold, {kAbsentLine, ref(2, table_style_catalogue_named("lt1"))}, kNoFillElement},
    {R::kLastRow, kBold, {kAbsentLine, kAbsentLine, ref(2, table_style_catalogue_named("lt1"))}, kNoFill},
    {R::kSeCell, kNoText, {kNo, kAbsentLine, kNo}, kNoFillElement},
    {R::kSwCell, kNoText, {kAbsentLine, kNo, kNo}, kNoFillElement},
    {R::kFirstRow, kBold, {kAbsentLine, kAbsentLine, kAbsentLine, ref(3, table_style_catalogue_named("lt1"))}, kNoFill},
    {R::kNeCell, kNoText, {kAbsentLine, kAbsentLine, kAbsentLine, kNo}, kNoFillElement},
};
// Only horizontal rules are drawn: top and bottom of the table, above the last row and below the
// first. The bands use alpha rather than tint, so what lies behind the table shows through them.
constexpr Region kLight1[] = {
    {R::kWholeTbl, plain(table_style_catalogue_named("tx1")),
     {kNo, kNo, sng(12700, main_c()), sng(12700, main_c()), kNo, kNo}, kNoFill},
    {R::kBand1H, kNoText, kNoEdges, solid(main_c("alpha", 20000))},
    {R::kBand2H, kNoText, kNoEdges, kNoFillElement},
    {R::kBand1V, kNoText, kNoEdges, solid(main_c("alpha", 20000))},
    {R::kLastCol, kBold, kNoEdges, kNoFillElement},
    {R::kFirstCol, kBold, kNoEdges, kNoFillElement},
    {R::kLastRow, kBold, {kAbsentLine, kAbsentLine, sng(12700, main_c())}, kNoFill},
    {R::kFirstRow, kBold, {kAbsentLine, kAbsentLine, kAbsentLine, sng(12700, main_c())}, kNoFill},
};
// Banding is drawn with lines instead of fills: band1H has rules above and below, and both
// vertical bands have them left and right. The header is filled through theme fill reference 1, so
// its look follows the theme's fill list.
constexpr Region kLight2[] = {
    {R::kWholeTbl, plain(table_style_catalogue_named("tx1")),
     {ref(1, main_c()), ref(1, main_c()), ref(1, main_c()), ref(1, main_c()), kNo, kNo}, kNoFill},
    {R::kBand1H, kNoText, {kAbsentLine, kAbsentLine, ref(1, main_c()), ref(1, main_c())},
     kNoFillElement},
    {R::kBand1V, kNoText, {ref(1, main_c()), ref(1, main_c())}, kNoFillElement},
    {R::kBand2V, kNoText, {ref(1, main_c()), ref(1, main_c())}, kNoFillElement},
    {R::kLastCol, kBold, kNoEdges, kNoFillElement},
    {R::kFirstCol, kBold, kNoEdges, kNoFillElement},
    {R::kLastRow, kBold, {kAbsentLine, kAbsentLine, dbl(50800, main_c())}, kNoFillElement},
    {R::kFirstRow, bold(table_style_catalogue_named("bg1")), kNoEdges, fill_ref(1, main_c())},
};
// The full grid is 1 point in the main colour, with a 2 point rule under the header and a 4 point
// double rule above the last row.
constexpr Region kLight3[] = {
    {R::kWholeTbl, plain(table_style_catalogue_named("tx1")), all6(sng(12700, main_c())), kNoFill},
    {R::kBand1H, kNoText, kNoEdges, solid(main_c("alpha", 20000))},
    {R::kBand1V, kNoText, kNoEdges, solid(main_c("alpha", 20000))},
    {R::kLastCol, kBold, kNoEdges, kNoFillElement},
    {R::kFirstCol, kBold, kNoEdges, kNoFillElement},
    {R::kLastRow, kBold, {kAbsentLine, kAbsentLine, dbl(50800, main_c())}, kNoFill},
    {R::kFirstRow, kBold, {kAbsentLine, kAbsentLine, kAbsentLine, sng(25400, main_c())}, kNoFill},
};
// Five of the six edges are drawn; insideV is set to no line, so columns are not ruled off from
// each other.
constexpr Region kMedium1[] = {
    {R::kWholeTbl, plain(table_style_catalogue_named("dk1")),
     {sng(12700, main_c()), sng(12700, main_c()), sng(12700, main_c()), sng(12700, main_c()),
      sng(12700, main_c()), kNo},
     solid(table_style_catalogue_named("lt1"))},
    {R::kBand1H, kNoText, kNoEdges, solid(main_c("tint", 20000))},
    {R::kBand1V, kNoText, kNoEdges, solid(main_c("tint", 20000))},
    {R::kLastCol, kBold, kNoEdges, kNoFillElement},
    {R::kFirstCol, kBold, kNoEdges, kNoFillElement},
    {R::kLastRow, kBold, {kAbsentLine, kAbsentLine, dbl(50800, main_c())}, solid(table_style_catalogue_named("lt1"))},
    {R::kFirstRow, bold(table_style_catalogue_named("lt1")), kNoEdges, solid(main_c())},
};
// The lines are lt1 on tinted cells, so the grid reads as light gaps. The header and the last row
// widen the line that faces the body to 3 points.
constexpr Region kMedium2[] = {
    {R::kWholeTbl, plain(table_style_catalogue_named("dk1")), all6(sng(12700, table_style_catalogue_named("lt1"))),
     solid(main_c("tint", 20000))},
    {R::kBand1H, kNoText, kNoEdges, solid(main_c("tint", 40000))},
    {R::kBand2H, kNoText, kNoEdges, kNoFillElement},
    {R::kBand1V, kNoText, kNoEdges, solid(main_c("tint", 40000))},
    {R::kBand2V, kNoText, kNoEdges, kNoFillElement},
    {R::kLastCol, bold(table_style_catalogue_named("lt1")), kNoEdges, solid(main_c())},
    {R::kFirstCol, bold(table_style_catalogue_named("lt1")), kNoEdges, solid(main_c())},
    {R::kLastRow, bold(table_style_catalogue_named("lt1")), {kAbsentLine, kAbsentLine, sng(38100, table_style_catalogue_named("lt1"))},
     solid(main_c())},
    {R::kFirstRow, bold(table_style_catalogue_named("lt1")),
     {kAbsentLine, kAbsentLine, kAbsentLine, sng(38100, table_style_catalogue_named("lt1"))}, solid(main_c())},
};
// Rules and bands are dk1 in every variant; the accent shows only in the header row and in the
// first and last columns. In the plain variant the main colour is dk1 too, so the whole style uses
// dk1 and lt1.
constexpr Region kMedium3[] = {
    {R::kWholeTbl, plain(table_style_catalogue_named("dk1")),
     {kNo, kNo, sng(25400, table_style_catalogue_named("dk1")), sng(25400, table_style_catalogue_named("dk1")), kNo, kNo},
     solid(table_style_catalogue_named("lt1"))},
    {R::kBand1H, kNoText, kNoEdges, solid(table_style_catalogue_named("dk1", "tint", 20000))},
    {R::kBand1V, kNoText, kNoEdges, solid(table_style_catalogue_named("dk1", "tint", 20000))},
    {R::kLastCol, bold(table_style_catalogue_named("lt1")), kNoEdges, solid(main_c())},
    {R::kFirstCol, bold(table_style_catalogue_named("lt1")), kNoEdges, solid(main_c())},
    {R::kLastRow, kBold, {kAbsentLine, kAbsentLine, dbl(50800, table_style_catalogue_named("dk1"))},
     solid(table_style_catalogue_named("lt1"))},
    {R::kSeCell, bold(table_style_catalogue_named("dk1")), kNoEdges, kNoFillElement},
    {R::kSwCell, bold(table_style_catalogue_named("dk1")), kNoEdges, kNoFillElement},
    {R::kFirstRow, bold(table_style_catalogue_named("lt1")),
     {kAbsentLine, kAbsentLine, kAbsentLine, sng(25400, table_style_catalogue_named("dk1"))}, solid(main_c())},
};
// The header and the last row repeat the 20% tint of the whole table, so against the 40% bands
// they stand out by that fill and by bold text.
constexpr Region kMedium4[] = {
    {R::kWholeTbl, plain(table_style_catalogue_named("dk1")), all6(sng(12700, main_c())), solid(main_c("tint", 20000))},
    {R::kBand1H, kNoText, kNoEdges, solid(main_c("tint", 40000))},
    {R::kBand1V, kNoText, kNoEdges, solid(main_c("tint", 40000))},
    {R::kLastCol, kBold, kNoEdges, kNoFillElement},
    {R::kFirstCol, kBold, kNoEdges, kNoFillElement},
    {R::kLastRow, kBold, {kAbsentLine, kAbsentLine, sng(25400, main_c())},
     solid(main_c("tint", 20000))},
    {R::kFirstRow, kBold, kNoEdges, solid(main_c("tint", 20000))},
};
// Dark Style 1: the accent variants shade the accent; the plain variant
// tints dk1 instead.
constexpr Region kDark1Accent[] = {
    {R::kWholeTbl, plain(table_style_catalogue_named("lt1")), all6(kNo), solid(main_c())},
    {R::kBand1H, kNoText, kNoEdges, solid(main_c("shade", 60000))},
    {R::kBand1V, kNoText, kNoEdges, solid(main_c("shade", 60000))},
    {R::kLastCol, kBold, {sng(25400, table_style_catalogue_named("lt1"))}, solid(main_c("shade", 60000))},
    {R::kFirstCol, kBold, {kAbsentLine, sng(25400, table_style_catalogue_named("lt1"))}, solid(main_c("shade", 60000))},
    {R::kLastRow, kBold, {kAbsentLine, kAbsentLine, sng(25400, table_style_catalogue_named("lt1"))},
     solid(main_c("shade", 40000))},
    {R::kSeCell, kNoText, {kNo}, kNoFillElement},
    {R::kSwCell, kNoText, {kAbsentLine, kNo}, kNoFillElement},
    {R::kFirstRow, kBold, {kAbsentLine, kAbsentLine, kAbsentLine, sng(25400, table_style_catalogue_named("lt1"))},
     solid(table_style_catalogue_named("dk1"))},
    {R::kNeCell, kNoText, {kNo}, kNoFillElement},
    {R::kNwCell, kNoText, {kAbsentLine, kNo}, kNoFillElement},
};
// Matches the accent list region for region and line for line. Only fills differ: 20% and 40%
// tints of dk1 for body and bands, then 60% for both outer columns and the last row. In both lists
// the corner cells cancel the vertical line that the adjoining first or last column states.
constexpr Region kDark1Plain[] = {
    {R::kWholeTbl, plain(table_style_catalogue_named("lt1")), all6(kNo), solid(table_style_catalogue_named("dk1", "tint", 20000))},
    {R::kBand1H, kNoText, kNoEdges, solid(table_style_catalogue_named("dk1", "tint", 40000))},
    {R::kBand1V, kNoText, kNoEdges, solid(table_style_catalogue_named("dk1", "tint", 40000))},
    {R::kLastCol, kBold, {sng(25400, table_style_catalogue_named("lt1"))}, solid(table_style_catalogue_named("dk1", "tint", 60000))},
    {R::kFirstCol, kBold, {kAbsentLine, sng(25400, table_style_catalogue_named("lt1"))},
     solid(table_style_catalogue_named("dk1", "tint", 60000))},
    {R::kLastRow, kBold, {kAbsentLine, kAbsentLine, sng(25400, table_style_catalogue_named("lt1"))},
     solid(table_style_catalogue_named("dk1", "tint", 60000))},
    {R::kSeCell, kNoText, {kNo}, kNoFillElement},
    {R::kSwCell, kNoText, {kAbsentLine, kNo}, kNoFillElement},
    {R::kFirstRow, kBold, {kAbsentLine, kAbsentLine, kAbsentLine, sng(25400, table_style_catalogue_named("lt1"))},
     solid(table_style_catalogue_named("dk1"))},
    {R::kNeCell, kNoText, {kNo}, kNoFillElement},
    {R::kNwCell, kNoText, {kAbsentLine, kNo}, kNoFillElement},
};
// The one recipe that uses second_c(): the header takes the second accent while the body tints the
// first. In the plain variant both resolve to dk1.
constexpr Region kDark2[] = {
    {R::kWholeTbl, plain(table_style_catalogue_named("dk1")), all6(kNo), solid(main_c("tint", 20000))},
    {R::kBand1H, kNoText, kNoEdges, solid(main_c("tint", 40000))},
    {R::kBand1V, kNoText, kNoEdges, solid(main_c("tint", 40000))},
    {R::kLastCol, kBold, kNoEdges, kNoFillElement},
    {R::kFirstCol, kBold, kNoEdges, kNoFillElement},
    {R::kLastRow, kBold, {kAbsentLine, kAbsentLine, dbl(50800, table_style_catalogue_named("dk1"))},
     solid(main_c("tint", 20000))},
    {R::kFirstRow, bold(table_style_catalogue_named("lt1")), kNoEdges, solid(second_c())},
};

// The span views a constant array, so it stays valid after the call. An unknown family gives an
// empty span and so no regions, although the array lookups elsewhere do not check the number and
// need it below 13.
std::span<const Region> recipe(std::uint8_t family, std::uint8_t accent) {
  switch (family) {
    case 0: return kNoStyleNoGrid;
    case 1: return kNoStyleTableGrid;
    case 2: return kThemed1;
    case 3: return kThemed2;
    case 4: return kLight1;
    case 5: return kLight2;
    case 6: return kLight3;
    case 7: return kMedium1;
    case 8: return kMedium2;
    case 9: return kMedium3;
    case 10: return kMedium4;
    // One arm is written as a span so that the conditional has that type, and the other array
    // converts to it.
    case kDarkStyle1: return accent == 0 ? std::span<const Region>(kDark1Plain) : kDark1Accent;
    case kDarkStyle2: return kDark2;
    default: return {};
  }
}

// Only the two themed families have a background; for the others write_body leaves a:tblBg out.
std::optional<Background> background(std::uint8_t family) {
  if (family == 2) return Background{2, 1};
  if (family == 3) return Background{3, 3};
  return std::nullopt;
}

// --- Fragment writers --------------------------------------------------------

struct Variant {
  // Scheme colour names such as "accent3". They are owned strings because they are built at run
  // time, and write_clr only views them.
  std::string main;
  std::string second;
};

// Resolves the recipe placeholders. Family 8 with accent 3 gives accent3 twice; family 12 with
// accent 3 gives accent3 and accent4; family 12 with accent 0 gives dk1 twice.
Variant variant_colours(std::uint8_t family, std::uint8_t accent) {
  if (accent == 0) {
    const std::string base(kFamilyBase[family]);
    return {base, base};
  }
  const std::string main = "accent" + decimal(static_cast<std::uint64_t>(accent));
  // Computed for every family but used by Dark Style 2 alone. Its highest accent in kEntries is 5,
  // so the second name goes no further than accent6.
  const std::string second = "accent" + decimal(static_cast<std::uint64_t>(accent + 1));
  return {main, family == kDarkStyle2 ? second : main};
}

void write_clr(xml::Writer& w, const Clr& c, const Variant& v) {
  w.start("a:schemeClr");
  // The strings are viewed explicitly so that all three arms share one type and no name is copied.
  w.attr("val", c.base == Base::kMain ? std::string_view(v.main)
                : c.base == Base::kSecond ? std::string_view(v.second)
                                          : c.name);
  // The transform becomes a child element named after it. With accent 2, main_c("tint", 20000)
  // gives an a:schemeClr with val accent2 holding an a:tint with val 20000.
  if (!c.transform.empty()) {
    const std::string name = "a:" + std::string(c.transform);
    w.start(name);
    w.attr("val", decimal(static_cast<std::int64_t>(c.value)));
    w.end(name);
  }
  w.end("a:schemeClr");
}

// Writes only what goes inside an edge element. The caller opens and closes that element and must
// skip kAbsent itself, since returning here would leave the edge empty rather than absent.
void write_line(xml::Writer& w, const Line& line, const Variant& v) {
  switch (line.kind) {
    case LineKind::kAbsent: return;
    case LineKind::kNone:
      w.start("a:ln");
      w.empty("a:noFill");
      w.end("a:ln");
      return;
    case LineKind::kSingle:
    case LineKind::kDouble:
      w.start("a:ln");
      w.attr("w", decimal(static_cast<std::int64_t>(line.number)));
      // Single and double lines differ in this attribute alone; w is the width of the whole line,
      // so a 50800 double line is 4 points over both strokes and the gap.
      w.attr("cmpd", line.kind == LineKind::kSingle ? "sng" : "dbl");
      w.start("a:solidFill");
      write_clr(w, line.color, v);
      w.end("a:solidFill");
      w.end("a:ln");
      return;
    case LineKind::kRef:
      w.start("a:lnRef");
      w.attr("idx", decimal(static_cast<std::int64_t>(line.number)));
      write_clr(w, line.color, v);
      w.end("a:lnRef");
      return;
  }
}

// The order of the children is fixed: font reference first, then text colour. The a:scrgbClr
// belongs to the a:fontRef, while the colour of the text is the a:schemeClr that follows it.
void builtin_text_style_fragment(xml::Writer& w, const Text& text, const Variant& v) {
  if (text.kind == TextKind::kAbsent) return;
  w.start("a:tcTxStyle");
  if (text.kind != TextKind::kPlain) w.attr("b", "on");
  // kBold has no colour of its own; its Clr is the default kMain and must not be written, or bold
  // regions would take on the main colour.
  if (text.kind != TextKind::kBold) {
    w.start("a:fontRef");
    w.attr("idx", "minor");
    w.start("a:scrgbClr");
    w.attr("r", "0");
    w.attr("g", "0");
    w.attr("b", "0");
    w.end("a:scrgbClr");
    w.end("a:fontRef");
    write_clr(w, text.color, v);
  }
  w.end("a:tcTxStyle");
}

// Writes one region: text style, then a:tcStyle with the borders ahead of the fill. a:tcStyle and
// a:tcBdr are written even when the recipe gives neither lines nor fill, so an empty band still
// appears as an element.
void builtin_region_fragment(xml::Writer& w, const Region& region, const Variant& v) {
  const std::string name =
      "a:" + std::string(kTableRegionNames[static_cast<std::size_t>(region.region)]);
  // Has to keep the order of Edges, because the loop below pairs name and line by index.
  constexpr std::string_view kEdgeNames[] = {"a:left",   "a:right",   "a:top",
                                             "a:bottom", "a:insideH", "a:insideV"};
  w.start(name);
  builtin_text_style_fragment(w, region.text, v);
  w.start("a:tcStyle");
  w.start("a:tcBdr");
  for (std::size_t k = 0; k < 6; ++k) {
    if (region.edges[k].kind == LineKind::kAbsent) continue;
    w.start(kEdgeNames[k]);
    write_line(w, region.edges[k], v);
    w.end(kEdgeNames[k]);
  }
  w.end("a:tcBdr");
  switch (region.fill.kind) {
    case FillKind::kAbsent: break;
    case FillKind::kNone:
      w.start("a:fill");
      w.empty("a:noFill");
      w.end("a:fill");
      break;
    case FillKind::kSolid:
      w.start("a:fill");
      w.start("a:solidFill");
      write_clr(w, region.fill.color, v);
      w.end("a:solidFill");
      w.end("a:fill");
      break;
    // A fill reference stands directly in a:tcStyle, without the a:fill wrapper that the other two
    // kinds need.
    case FillKind::kRef:
      w.start("a:fillRef");
      w.attr("idx", decimal(static_cast<std::int64_t>(region.fill.idx)));
      write_clr(w, region.fill.color, v);
      w.end("a:fillRef");
      break;
  }
  w.end("a:tcStyle");
  w.end(name);
}

void builtin_table_background_fragment(xml::Writer& w, const Background& bg, const Variant& v) {
  w.start("a:tblBg");
  w.start("a:fillRef");
  w.attr("idx", decimal(static_cast<std::int64_t>(bg.fill_idx)));
  write_clr(w, main_c(), v);
  w.end("a:fillRef");
  w.start("a:effectRef");
  w.attr("idx", decimal(static_cast<std::int64_t>(bg.effect_idx)));
  write_clr(w, main_c(), v);
  w.end("a:effectRef");
  w.end("a:tblBg");
}

// Resolves the colours once and passes them to all fragments. The background comes first because
// a:tblBg is position 0 in the schema order and the regions follow it.
void write_body(xml::Writer& w, std::uint8_t family, std::uint8_t accent) {
  const Variant v = variant_colours(family, accent);
  if (auto bg = background(family)) builtin_table_background_fragment(w, *bg, v);
  for (const Region& region : recipe(family, accent)) builtin_region_fragment(w, region, v);
}

}  // namespace

// Points at the first of kBuiltinTableStyleCount entries in a constant array; the caller takes the
// length from that constant.
const BuiltinTableStyleEntry* builtin_table_style_entries() { return kEntries.data(); }

// A linear search with exact comparison, so an id in lower case or without braces gives nullptr.
// The pointer refers to the constant table and is not to be freed.
const BuiltinTableStyleEntry* find_builtin_table_style(std::string_view style_id) {
  for (const BuiltinTableStyleEntry& e : kEntries) {
    if (e.style_id == style_id) return &e;
  }
  return nullptr;
}

// Family 8 with accent 0 gives "Medium Style 2" and with accent 1 "Medium Style 2 - Accent 1".
// Family 12 with accent 3 names both colours: "Dark Style 2 - Accent 3/Accent 4".
std::string builtin_table_style_name(const BuiltinTableStyleEntry& entry) {
  std::string name(kFamilyNames[entry.family]);
  if (entry.accent == 0) return name;
  name += " - Accent " + decimal(static_cast<std::uint64_t>(entry.accent));
  if (entry.family == kDarkStyle2) {
    name += "/Accent " + decimal(static_cast<std::uint64_t>(entry.accent + 1));
  }
  return name;
}

// Gives the children of a:tblStyle without the element itself, so the result is a run of sibling
// elements rather than one rooted document.
std::string build_builtin_table_style_xml(std::uint8_t family, std::uint8_t accent) {
  std::string out;
  xml::Writer w(out);
  write_body(w, family, accent);
  return out;
}

// The full element with its id and display name. Its body comes from the same write_body as above,
// so the two texts cannot drift apart.
std::string builtin_table_style_xml(const BuiltinTableStyleEntry& entry) {
  std::string out;
  xml::Writer w(out);
  w.start("a:tblStyle");
  w.attr("styleId", entry.style_id);
  w.attr("styleName", builtin_table_style_name(entry));
  w.text("");
  write_body(w, entry.family, entry.accent);
  w.end("a:tblStyle");
  return out;
}

xml::Result<std::optional<TableStyle>> builtin_table_style(std::string_view style_id) {
  const BuiltinTableStyleEntry* entry = find_builtin_table_style(style_id);
  // An unknown id is a success holding nothing, which lets a caller tell "not built in" from the
  // internal failure below.
  if (entry == nullptr) return std::optional<TableStyle>();
  // The XML is generated and parsed again on each call, since nothing is cached here; a caller
  // that needs a style often should hold on to the result.
  auto style = read_table_style(builtin_table_style_xml(*entry));
  if (!style) {
    return std::unexpected(invalid("built-in table style " + std::string(style_id) +
                                   " is malformed: " + xml::to_string(style.error())));
  }
  return std::optional<TableStyle>(std::move(*style));
}

}  // namespace quarn::dml
