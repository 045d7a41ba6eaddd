// Tables in the scene: style regions in order with their layers, borders by
// position, the cell's own properties, fills by theme reference and text.
#include <gtest/gtest.h>

#include <array>

#include "dml/table_style.hh"
#include "scene/table.hh"
#include "scene_fixture.hh"

namespace quarn::scene {
namespace {

using testing::Deck;

std::string cell(const std::string& tc_pr = "<a:tcPr/>", const std::string& text = "") {
  return "<a:tc>" + (text.empty() ? std::string() : "<a:txBody><a:bodyPr/><a:lstStyle/>" + text + "</a:txBody>") +
         tc_pr + "</a:tc>";
}

// Every cell is `cell()` but the first, which may be given, and the last
// column's, which may be given apart.
std::string table_frame(const std::string& tbl_pr, int rows, int columns, const std::string& first_cell = "",
                        const std::string& other_cells = "") {
  std::string grid = "<a:tblGrid>";
  for (int j = 0; j < columns; ++j) grid += R"(<a:gridCol w="127000"/>)";
  grid += "</a:tblGrid>";
  std::string body;
  for (int i = 0; i < rows; ++i) {
    body += R"(<a:tr h="63500">)";
    for (int j = 0; j < columns; ++j) {
      if (i == 0 && j == 0 && !first_cell.empty()) {
        body += first_cell;
      } else {
        body += other_cells.empty() ? cell() : other_cells;
      }
    }
    body += "</a:tr>";
  }
  return R"(<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="5" name="Table"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>)"
         R"(<p:xfrm><a:off x="0" y="0"/><a:ext cx="254000" cy="127000"/></p:xfrm><a:graphic>)"
         R"(<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table"><a:tbl>)" +
         tbl_pr + grid + body + "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
}

// A style whose regions each fill with their own colour (its name's first
// letters as hex digits would not do, so a table of fixed values).
std::string region(const char* name, const char* rgb, const std::string& borders = "") {
  return std::string("<a:") + name + "><a:tcStyle>" + borders + R"(<a:fill><a:solidFill><a:srgbClr val=")" + rgb +
         R"("/></a:solidFill></a:fill></a:tcStyle></a:)" + name + ">";
}

const char* kStyleId = "{11111111-2222-3333-4444-555555555555}";

std::string style_list(const std::string& regions) {
  return std::string(R"(<a:tblStyleLst xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" def=")") +
         kStyleId + R"("><a:tblStyle styleId=")" + kStyleId + R"(" styleName="T">)" + regions +
         "</a:tblStyle></a:tblStyleLst>";
}

struct Resolved {
  std::unique_ptr<Deck> deck;
  dml::TableStyleList styles;
  std::expected<SceneTable, StyleResolutionError> table = std::unexpected(StyleResolutionError::unresolvable("", "unset"));
  std::vector<std::string> diagnostics;
  std::vector<std::vector<std::uint8_t>> directions;
};

std::unique_ptr<Resolved> resolve(const std::string& frame, const std::string& styles) {
  auto out = std::make_unique<Resolved>();
  out->deck = Deck::slide_only(frame);
  EXPECT_TRUE(out->deck);
  auto list = dml::read_table_style_list(styles);
  EXPECT_TRUE(list);
  out->styles = *list;
  out->deck->context->table_styles = &out->styles;
  const auto& payload = out->deck->context->page_shapes().at(0).frame()->graphic.data.payload;
  out->table = resolve_graphic_table(*out->deck->context, **payload.table, kOwnerSlide, nullptr,
                                     out->diagnostics, out->directions);
  return out;
}

std::string hex(const std::optional<dml::Paint>& paint) {
  if (!paint) return "none";
  const auto& c = std::get<dml::SolidPaint>(*paint).color;
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", int(c.red * 255 + 0.5), int(c.green * 255 + 0.5),
                int(c.blue * 255 + 0.5));
  return text;
}

std::string hex(const std::optional<BoxPaint>& paint) {
  return paint ? hex(std::optional<dml::Paint>(paint->paint)) : "none";
}

TEST(SceneTable, RegionsApplyInOrder) {
  // In schema order.
  const std::string regions = region("wholeTbl", "000001") + region("band1H", "000002") + region("band2H", "000003") +
                              region("lastCol", "000007") + region("firstCol", "000006") +
                              region("lastRow", "000005") + region("seCell", "00000A") +
                              region("firstRow", "000004") + region("neCell", "000009") + region("nwCell", "000008");
  struct Case {
    const char* name;
    std::string tbl_pr;
    int rows, columns;
    std::vector<std::string> fills;  // row-major
  };
  const Case cases[] = {
      {"banded rows after a first row", R"(<a:tblPr firstRow="1" bandRow="1"/>)", 3, 1,
       {"000004", "000002", "000003"}},
      {"banded rows without a first row", R"(<a:tblPr bandRow="1"/>)", 3, 1, {"000002", "000003", "000002"}},
      {"one row with every edge flag: corners nw and ne, never se",
       R"(<a:tblPr firstRow="1" lastRow="1" firstCol="1" lastCol="1"/>)", 1, 3, {"000008", "000005", "000009"}},
      {"no flags: the whole table", "<a:tblPr/>", 1, 2, {"000001", "000001"}},
  };
  for (const Case& c : cases) {
    auto r = resolve(table_frame(c.tbl_pr, c.rows, c.columns), style_list(regions));
    ASSERT_TRUE(r->table) << c.name << ": " << describe_style_error(r->table.error());
    std::vector<std::string> got;
    for (const auto& row : r->table->rows)
      for (const auto& scell : row.cells) got.push_back(hex(scell.fill));
    EXPECT_EQ(got, c.fills) << c.name;
    EXPECT_EQ(r->table->column_widths, std::vector<double>(static_cast<std::size_t>(c.columns), 10.0));
    EXPECT_EQ(r->directions.size(), static_cast<std::size_t>(c.rows * c.columns)) << "one list per cell";
  }
}

TEST(SceneTable, BordersByPositionWithLayers) {
  const std::string line = R"(<a:ln w="12700"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></a:ln>)";
  const std::string inside = "<a:tcBdr><a:insideH>" + line + "</a:insideH><a:insideV>" + line + "</a:insideV></a:tcBdr>";
  const std::string own = R"(<a:tcPr><a:lnL w="25400"><a:solidFill><a:srgbClr val="00FF00"/></a:solidFill></a:lnL></a:tcPr>)";
  auto r = resolve(table_frame("<a:tblPr/>", 2, 2, cell(own)), style_list(region("wholeTbl", "FFFFFF", inside)));
  ASSERT_TRUE(r->table);
  auto edges = [](const SceneTableCell& c) {
    auto layer = [](const std::optional<CellBorder>& b) { return b ? std::to_string(b->layer) : std::string("-"); };
    return layer(c.left) + layer(c.top) + layer(c.right) + layer(c.bottom);
  };
  const auto& rows = r->table->rows;
  // Outer edges stay empty, inner edges take layer 1; the cell's own left
  // line beats every style border with layer 255.
  EXPECT_EQ(edges(rows[0].cells[0]), "255-11");
  EXPECT_EQ(edges(rows[0].cells[1]), "1--1");
  EXPECT_EQ(edges(rows[1].cells[0]), "-11-");
  EXPECT_EQ(edges(rows[1].cells[1]), "11--");
  EXPECT_EQ(rows[0].cells[0].left->stroke.width, 2);
  EXPECT_EQ(rows[0].cells[0].margin_left, 7.2);
  EXPECT_EQ(rows[0].cells[0].margin_top, 3.6);
}

TEST(SceneTable, FillReferencesAndCellText) {
  // The fixture theme has three background fills; 1004 is past them.
  auto past = resolve(table_frame("<a:tblPr/>", 1, 1),
                      style_list(R"(<a:wholeTbl><a:tcStyle><a:fillRef idx="1004"><a:schemeClr val="accent6"/></a:fillRef></a:tcStyle></a:wholeTbl>)"));
  ASSERT_FALSE(past->table);
  EXPECT_EQ(describe_style_error(past->table.error()),
            "background fill style index 4 is outside the 3 available entries");
  // Index 1 takes the first fill style with its phClr as the reference colour.
  auto first = resolve(table_frame("<a:tblPr/>", 1, 1),
                       style_list(R"(<a:wholeTbl><a:tcTxStyle b="on"><a:fontRef idx="major"/><a:srgbClr val="123456"/></a:tcTxStyle><a:tcStyle><a:fillRef idx="1"><a:schemeClr val="accent6"/></a:fillRef></a:tcStyle></a:wholeTbl>)"));
  ASSERT_TRUE(first->table);
  EXPECT_EQ(hex(first->table->rows[0].cells[0].fill), "70AD47");
  // Cell text: the table text layer over the master's other style; spAutoFit
  // is dropped with one diagnostic however many cells ask for it.
  const std::string text = R"(<a:p><a:r><a:rPr/><a:t>c</a:t></a:r></a:p>)";
  std::string frame = table_frame("<a:tblPr/>", 1, 3, cell(R"(<a:tcPr anchor="ctr"/>)", text),
                                  cell("<a:tcPr/>", text));
  for (std::size_t at = frame.find("<a:bodyPr/>"); at != std::string::npos; at = frame.find("<a:bodyPr/>", at + 1))
    frame.replace(at, 11, "<a:bodyPr><a:spAutoFit/></a:bodyPr>");
  frame.replace(frame.rfind("<a:tc>"), frame.rfind("</a:tc>") + 7 - frame.rfind("<a:tc>"), cell());
  auto texts = resolve(frame, style_list(R"(<a:wholeTbl><a:tcTxStyle b="on"><a:fontRef idx="major"/><a:srgbClr val="123456"/></a:tcTxStyle></a:wholeTbl>)"));
  ASSERT_TRUE(texts->table) << describe_style_error(texts->table.error());
  const auto& cell_text = texts->table->rows[0].cells[0].text;
  ASSERT_TRUE(cell_text);
  EXPECT_EQ(cell_text->vertical_anchor, 1);
  EXPECT_EQ(cell_text->autofit.tag, AutofitPolicy::Tag::None);
  const auto& run = std::get<TextRunItem>(cell_text->paragraphs.at(0).runs.at(0));
  EXPECT_TRUE(run.style.bold);
  EXPECT_EQ(run.style.latin, "Major Latin");
  EXPECT_EQ(hex(run.style.fill), "123456");
  EXPECT_TRUE(texts->table->rows[0].cells[1].text);
  EXPECT_FALSE(texts->table->rows[0].cells[2].text) << "a cell without a text body has no text";
  EXPECT_EQ(texts->directions, (std::vector<std::vector<std::uint8_t>>{{0}, {0}, {}}));
  EXPECT_EQ(std::count(texts->diagnostics.begin(), texts->diagnostics.end(),
                       "table cell autofit is unsupported and was ignored"),
            1);
}

// A cell's gradient waits for the cell's box as drawn, which a row grown
// to fit its text makes taller: laid over it, a linear gradient spans the
// whole box at its angle (scaled or not) and a path gradient's grid
// stretches over it.
TEST(SceneTable, CellGradientsAreLaidOverTheBoxAsDrawn) {
  const std::string stops =
      R"(<a:gsLst><a:gs pos="0"><a:srgbClr val="000000"/></a:gs>)"
      R"(<a:gs pos="100000"><a:srgbClr val="FFFFFF"/></a:gs></a:gsLst>)";
  struct Case {
    const char* name;
    std::string shade;
    std::array<double, 4> expected;  // start x, start y, end x, end y; a grid's tile
  };
  // The box: 20 by 60 points at (5, 10).
  const Case cases[] = {
      {"across", R"(<a:lin ang="0"/>)", {5, 40, 25, 40}},
      {"down", R"(<a:lin ang="5400000"/>)", {15, 10, 15, 70}},
      // 45 degrees unscaled keeps its angle: the projection of the box.
      {"diagonal", R"(<a:lin ang="2700000" scaled="0"/>)", {-5, 20, 35, 60}},
      // Scaled, the direction follows the box's diagonal.
      {"diagonal scaled", R"(<a:lin ang="2700000" scaled="1"/>)", {5, 10, 25, 70}},
      {"path", R"(<a:path path="rect"><a:fillToRect l="50000" t="50000" r="50000" b="50000"/></a:path>)",
       {5, 10, 20, 60}},
  };
  for (const Case& c : cases) {
    const std::string cell_xml = "<a:tc><a:tcPr><a:gradFill>" + stops + c.shade + "</a:gradFill></a:tcPr></a:tc>";
    auto r = resolve(table_frame("<a:tblPr/>", 2, 3, cell_xml), style_list(""));
    ASSERT_TRUE(r->table) << c.name;
    const auto& fill = r->table->rows.at(0).cells.at(0).fill;
    ASSERT_TRUE(fill) << c.name;
    const auto paint = paint_over_box(*fill, 5, 10, 20, 60);
    ASSERT_TRUE(paint) << c.name;
    if (const auto* grid = std::get_if<dml::GridPatternPaint>(&*paint)) {
      EXPECT_EQ((std::array<double, 4>{grid->tile_x, grid->tile_y, grid->tile_width, grid->tile_height}),
                c.expected) << c.name;
      continue;
    }
    const auto& linear = std::get<dml::LinearGradientPaint>(*paint);
    const std::array<double, 4> got{linear.start_x, linear.start_y, linear.end_x, linear.end_y};
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c.expected[k], 1e-9) << c.name << " " << k;
  }
}

}  // namespace
}  // namespace quarn::scene
