// Pages into a render document: slide numbers, the nesting limit, the
// order of diagnostics and the position prefixes; shapes into groups:
// item order, default outline, line ends, tables and copied groups.
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "render/slide_walker.hh"

namespace quarn::render {
namespace {

using scene::DisplayItem;
using scene::DisplayTag;
using scene::GroupItem;

// Gives a shape with a size but no content, fill, line or position, so a test sets just the fields
// it is about. The size matters only to tests that pass their own.
ElementNode box_node(double w = 100, double h = 50) {
  ElementNode node;
  node.placement.width = w;
  node.placement.height = h;
  return node;
}

// Fills in size and typeface only where the style leaves them unset, so a caller can pass a style
// with just its caps flags set and still get text with a usable font. The result is one paragraph
// holding one run; tests add bullets or further paragraphs to it.
TextFrameInput text_body(std::string text, RunStyle style = {}) {
  if (!style.size) style.size = 12;
  if (!style.latin) style.latin = "Carlito";
  TextFrameInput input;
  RichParagraph p;
  p.runs.push_back(TextRunItem{style, std::move(text)});
  input.paragraphs.push_back(std::move(p));
  return input;
}

// Builds from the inside out: the innermost group holds a rectangle, and each pass wraps the group
// so far in a new one. nested(3) makes two passes and gives three groups. A count below 1 still
// gives one group.
GroupItem nested(int levels) {
  GroupItem g;
  g.children.push_back(scene::RectItem{});
  for (int i = 1; i < levels; ++i) {
    GroupItem outer;
    outer.children.push_back(std::move(g));
    g = std::move(outer);
  }
  return g;
}

// Success comes back as the empty string, so a case can state "no error" in the same column as an
// expected message.
std::string render_error(const RenderRequest& request, uint64_t first = 1) {
  text::FontDatabase fonts;
  auto document = render_page_scenes(request, fonts, nullptr, first);
  return document ? "" : document.error().display();
}

// Checks the numbering of pages that succeed first, then runs a table of requests through
// render_error, so that the exact wording and position prefix of each failure are pinned.
TEST(SlideWalker, NumbersAndFailures) {
  text::FontDatabase fonts;
  RenderRequest three;
  three.pages.resize(3, PageInput{{}, {}, 720, 540, {}, 0});
  auto document = render_page_scenes(three, fonts, nullptr, 5);
  ASSERT_TRUE(document);
  ASSERT_EQ(document->pages.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    // The ordinal counts pages from 1 whatever the first number is, while the slide number starts
    // at the requested one: with a first number of 5 the pages have ordinals 1, 2, 3 and slide
    // numbers 5, 6, 7.
    EXPECT_EQ(document->pages[i]->ordinal, i + 1);
    EXPECT_EQ(document->pages[i]->slide_number, 5 + i);
    EXPECT_EQ(document->pages[i]->width, 720);
  }

  RunStyle conflicting;
  // Either flag alone is a valid request; both together make text shaping fail, which is the
  // failure the first case needs.
  conflicting.all_caps = conflicting.small_caps = true;
  auto page_with = [](std::vector<ElementNode> nodes) {
    PageInput page;
    page.width = 720;
    page.height = 540;
    page.nodes = std::move(nodes);
    return page;
  };
  ElementNode bad = box_node();
  bad.content = text_body("x", conflicting);
  ElementNode deep = box_node();
  // The depth counts groups, not the rectangle inside them, so 33 is the first depth refused and
  // 32 the last one accepted. The two nodes pin both sides of the limit.
  deep.content = nested(33);
  ElementNode deepest_allowed = box_node();
  deepest_allowed.content = nested(32);
  struct Case {
    const char* name;
    std::vector<PageInput> pages;
    uint64_t first;
    const char* error;
  };
  // Slide and shape positions in the messages count from 1: the bad shape sits at index 2 of the
  // page at index 1 and is reported as slide 2, shape 3. In the overflow case the first page can
  // still take the largest 64-bit number, but the second has none left.
  const Case cases[] = {
      {"third shape of the second page",
       {page_with({}), page_with({box_node(), box_node(), bad})}, 1,
       "text layout failed: slide 2, shape 3 in draw order: shaping error: conflicting all-caps "
       "and small-caps request"},
      {"33 nested groups", {page_with({deep})}, 1,
       "text layout failed: slide 1, render resolved group nesting exceeds limit 32, offending "
       "depth 33"},
      {"32 nested groups", {page_with({deepest_allowed})}, 1, ""},
      {"slide number overflow", {page_with({}), page_with({})},
       std::numeric_limits<uint64_t>::max(), "text layout failed: displayed slide number overflow"},
  };
  for (const Case& c : cases) {
    RenderRequest request;
    request.pages = c.pages;
    EXPECT_EQ(render_error(request, c.first), c.error) << c.name;
  }
}

// Uses two pages because the messages come from different sources: a count of unresolved members,
// notes stored with the page, and drawing itself. The same request also shows how a picture
// background reaches the page.
TEST(SlideWalker, DiagnosticsOrderAndBackground) {
  RenderRequest request;
  // The last field is the number of unresolved members. The 3 here produces the "incomplete" line
  // ahead of this page's own note; the 0 on the second page produces no such line.
  PageInput first{{}, {}, 720, 540, {"first page note"}, 3};
  PageInput second{{}, {}, 720, 540, {"second page note"}, 0};
  ElementNode symbol = box_node(300, 100);
  RunStyle wingdings;
  wingdings.size = 12;
  wingdings.latin = "Carlito";
  TextFrameInput body = text_body("item");
  Bullet wingdings_bullet;
  // The code is in the private use area, so it has a meaning only through its symbol typeface. One
  // without a known mapping is kept as it is and reported, and the page still renders.
  wingdings_bullet.character = "\uF0E0";
  wingdings_bullet.typeface = "Wingdings";
  body.paragraphs[0].bullet = wingdings_bullet;
  symbol.content = body;
  second.nodes.push_back(symbol);
  const std::string media_bytes = "not really a picture";
  // The media table is keyed by media_key of the bytes, and the fill below has to use the same key
  // to find its entry. The bytes are no real picture, yet an image item is still expected for
  // them.
  request.media[media_key(media_bytes)] = {pml::SharedBytes(media_bytes), "png"};
  PictureFill background;
  background.media_key = media_key(media_bytes);
  second.background = background;
  request.pages = {first, second};

  text::FontDatabase fonts;
  auto document = render_page_scenes(request, fonts, nullptr, 1);
  ASSERT_TRUE(document) << document.error().display();
  const std::vector<std::string> expected{
      "slide 1 incomplete: 3 unresolved members", "first page note", "second page note",
      "Unknown Wingdings symbol U+F0E0: original code retained"};
  // Guards the begin() + 4 below, which would run past the end of a shorter list. Further messages
  // may follow the first four without failing the test.
  ASSERT_GE(document->diagnostics.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(document->diagnostics.begin(),
                                     document->diagnostics.begin() + 4),
            expected);
  const auto& items = document->pages[1]->items;
  // The picture background becomes the page's first item, so it lies beneath the shape's group,
  // and the page's separate background field stays empty. Were both set, the background would be
  // represented twice.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<scene::ImageItem>(items[0]));
  EXPECT_TRUE(std::holds_alternative<GroupItem>(items[1]));
  EXPECT_FALSE(document->pages[1]->background);
  EXPECT_FALSE(document->faces.empty());
}

TEST(SlideWalker, PicturesThatCannotBeDrawnDrawNothing) {
  // A background, a picture and a shape's picture fill whose media the
  // request lacks, or whose crop leaves nothing of the picture: the page is
  // drawn without them and says so.
  PictureFill missing;
  // The request built below holds media under key 8 and nothing under 9.
  missing.media_key = 9;
  PictureFill cropped_away;
  cropped_away.media_key = 8;
  // The first and third entries crop half the picture from opposite sides: 0.5 + 0.5 = 1, so no
  // width remains. The media itself is present, which separates this case from the missing one.
  cropped_away.source_crop = std::array<double, 4>{0.5, 0, 0.5, 0};
  const std::pair<PictureFill, const char*> cases[] = {
      {missing, "missing picture media 9"},
      {cropped_away, "invalid picture media 8: source crop"},
  };
  for (const auto& [fill, diagnostic] : cases) {
    ElementNode picture = box_node();
    picture.content = PictureContent{fill};
    ElementNode filled = box_node();
    filled.picture_fill = fill;
    PageInput page;
    page.width = 720;
    page.height = 540;
    page.nodes = {picture, filled};
    page.background = fill;
    RenderRequest request;
    request.pages = {page};
    request.media[8] = {pml::SharedBytes(std::string("picture")), "png"};
    text::FontDatabase fonts;
    auto document = render_page_scenes(request, fonts, nullptr, 1);
    ASSERT_TRUE(document) << document.error().display();
    // One message each for the background, the picture and the shape's fill: repeats of the same
    // text are kept, not merged.
    EXPECT_EQ(document->diagnostics, std::vector<std::string>(3, diagnostic));
    const auto& items = document->pages[0]->items;
    // Both shapes keep their groups although their picture is gone, and the background adds no
    // item of its own. A group may still have other children, so the loop rules out images and
    // nested groups rather than asking for empty groups.
    ASSERT_EQ(items.size(), 2u);
    for (const DisplayItem& item : items) {
      const auto& element = std::get<GroupItem>(item);
      for (const DisplayItem& child : element.children) {
        EXPECT_FALSE(std::holds_alternative<scene::ImageItem>(child)) << diagnostic;
        EXPECT_FALSE(std::holds_alternative<GroupItem>(child)) << diagnostic;
      }
    }
  }
}

// Lists the direct children in draw order and does not descend into nested groups, so a copied
// group counts as one entry.
std::vector<DisplayTag> tags(const GroupItem& g) {
  std::vector<DisplayTag> out;
  for (const auto& item : g.children) out.push_back(item.tag());
  return out;
}

TEST(ElementRenderer, OrderOutlinesAndEnds) {
  text::FontDatabase fonts;
  std::vector<std::string> diagnostics;
  // A failed render is recorded as a test failure and yields an empty group, so the test goes on.
  // That is why later code either asserts the tags first or uses at(), which throws on an empty
  // list where [] would be undefined.
  auto draw = [&](const ElementNode& node) {
    auto g = render_element({}, node, fonts, 1, {}, diagnostics);
    EXPECT_TRUE(g) << (g ? "" : g.error().display());
    return g ? *g : GroupItem{};
  };
  scene::SceneStroke red{std::nullopt, dml::SolidPaint{{1, 0, 0, 1}}, 2, 0,
                         0};

  ElementNode filled = box_node();
  filled.fill = dml::SolidPaint{{0, 0, 1, 1}};
  filled.line = red;
  const GroupItem one = draw(filled);
  // Fill and line share a single path item; two items here would mean the outline was split from
  // its fill.
  ASSERT_EQ(tags(one), (std::vector<DisplayTag>{DisplayTag::Path}));
  const auto& path = std::get<scene::PathItem>(one.children[0]);
  EXPECT_TRUE(path.fill && path.stroke);

  ElementNode bounds = box_node();
  // This kind gets an outline even though the node sets neither fill nor line: black, 1 wide, as
  // checked below.
  bounds.geometry_kind = 4;
  const GroupItem bounds_group = draw(bounds);
  const auto& outline = std::get<scene::PathItem>(bounds_group.children.at(0));
  ASSERT_TRUE(outline.stroke);
  EXPECT_EQ(outline.stroke->width, 1);
  EXPECT_EQ(outline.stroke->paint, dml::Paint(dml::SolidPaint{{0, 0, 0, 1}}));

  // A line whose first segment has no length: the head sits where the
  // line really starts, pointing away from it.
  ElementNode arrow = box_node();
  arrow.geometry_kind = 0;
  dml::ScenePath line;
  line.segments = {dml::ScenePathSegment::move_to({10, 0}), dml::ScenePathSegment::line_to({10, 0}),
                   dml::ScenePathSegment::line_to({100, 0})};
  arrow.paths = {line};
  arrow.line = red;
  arrow.line_ends.head = LineEndShape{uint8_t(LineEndKind::Triangle), 1, 1};
  arrow.line_ends.tail = LineEndShape{uint8_t(LineEndKind::Arrow), 1, 1};
  const GroupItem ends = draw(arrow);
  // The line itself comes first, then the head, then the tail, so the ends are painted over the
  // line.
  ASSERT_EQ(tags(ends), (std::vector<DisplayTag>{DisplayTag::Path, DisplayTag::Path, DisplayTag::Path}));
  const auto& head = std::get<scene::PathItem>(ends.children[1]);
  // The triangle is a filled shape in the line's own paint, without a stroke that would enlarge
  // it.
  EXPECT_EQ(head.fill, red.paint);
  EXPECT_FALSE(head.stroke);
  EXPECT_EQ(head.path.segments[0].points[0], (dml::ScenePoint{10, 0}));
  // The corner is 6 along the line and 3 to the side of the tip at (10, 0); with a stroke width of
  // 2 that is 3 times and 1.5 times the width. The direction has to come from the second segment,
  // since the first runs from (10, 0) to itself and gives none.
  EXPECT_EQ(head.path.segments[1].points[0], (dml::ScenePoint{16, -3}));  // behind the tip
  const auto& tail = std::get<scene::PathItem>(ends.children[2]);
  EXPECT_EQ(tail.path.segments[0].points[0], (dml::ScenePoint{100, 0}));

  ElementNode point = arrow;
  // The copy keeps both line ends, but a lone move gives no direction to point them in. The path
  // item itself remains, hence one child.
  point.paths[0].segments = {dml::ScenePathSegment::move_to({5, 5})};
  EXPECT_EQ(draw(point).children.size(), 1u);  // no segment, no ends

  // Fill first, text last; placement by the shape transform.
  ElementNode text = box_node(200, 50);
  text.fill = dml::SolidPaint{};
  text.content = text_body("Hello");
  text.placement.x = 10;
  text.placement.y = 20;
  const GroupItem with_text = draw(text);
  // Asks for at least two children because the number of glyph items depends on how the text is
  // split into runs.
  ASSERT_GE(with_text.children.size(), 2u);
  EXPECT_EQ(with_text.children[0].tag(), DisplayTag::Path);
  EXPECT_EQ(with_text.children[1].tag(), DisplayTag::GlyphRun);
  // The position is carried by the group's transform as a plain shift by (10, 20), so the children
  // stay in the shape's own coordinates.
  EXPECT_EQ(with_text.transform, (scene::ItemTransform{1, 0, 0, 1, 10, 20}));

  // A ready-made group is copied whole.
  ElementNode chart = box_node();
  GroupItem inner = nested(3);
  // The child of the outermost group is the middle one of three. Giving it an opacity and a
  // scaling transform makes the comparison fail if copying flattens the nesting or resets either
  // value.
  std::get<GroupItem>(inner.children[0]).opacity = 0.5;
  std::get<GroupItem>(inner.children[0]).transform = {2, 0, 0, 2, 1, 1};
  chart.content = inner;
  const GroupItem copied = draw(chart);
  EXPECT_EQ(std::get<GroupItem>(copied.children.at(0)), inner);
}

// Drives draw_table directly and reads the result back through two filters: the horizontal extent
// of the fills and the kind of the text items. Both keep draw order, so the expected lists also
// pin the order of the cells.
TEST(TableDrawing, MergesSpansAndDirection) {
  text::FontDatabase fonts;
  std::vector<std::string> diagnostics;
  auto cell = [](std::string text) {
    TableCellInput c;
    c.fill = scene::BoxPaint{dml::SolidPaint{}};
    c.text = text_body(std::move(text));
    return c;
  };
  // Relies on a fill's path starting at the left end of an edge and its second segment reaching
  // the right end; the difference of the two x values is the width. Paths without a fill, such as
  // borders, are skipped.
  auto fill_boxes = [](const std::vector<DisplayItem>& items) {
    std::vector<std::array<double, 2>> out;  // x and width of each fill
    for (const auto& item : items) {
      const auto* path = std::get_if<scene::PathItem>(&item);
      if (path && path->fill) {
        out.push_back({path->path.segments[0].points[0].x,
                       path->path.segments[1].points[0].x - path->path.segments[0].points[0].x});
      }
    }
    return out;
  };
  auto glyph_kinds = [](const std::vector<DisplayItem>& items) {
    std::vector<DisplayTag> out;
    for (const auto& item : items) {
      if (item.tag() == DisplayTag::GlyphRun || item.tag() == DisplayTag::ShapedRun) {
        out.push_back(item.tag());
      }
    }
    return out;
  };

  // First row merged across both columns; the merged-away cell still
  // takes its direction entry, so the right-to-left entry lands on the
  // second row's first cell.
  TableInput merged{{40, 60}, {}, std::nullopt, false};
  merged.rows.push_back({{cell("a"), cell("b")}, 20});
  merged.rows[0].cells[0].grid_span = 2;
  merged.rows[0].cells[1].horizontal_merge = true;
  merged.rows.push_back({{cell("c"), cell("d")}, 20});
  // One entry per cell in row order: a, b, c, d. If the covered cell b did not use up its entry,
  // the 2 would fall to d instead of c, and the last two text kinds below would swap.
  const std::vector<std::vector<uint8_t>> directions{{0}, {0}, {2}, {0}};
  auto drawn = draw_table(merged, fonts, 1, directions, diagnostics);
  ASSERT_TRUE(drawn);
  // Three fills for four cells: a spans 40 + 60 = 100, and the covered b draws neither fill nor
  // text.
  EXPECT_EQ(fill_boxes(*drawn), (std::vector<std::array<double, 2>>{{0, 100}, {0, 40}, {40, 60}}));
  EXPECT_EQ(glyph_kinds(*drawn), (std::vector<DisplayTag>{DisplayTag::GlyphRun, DisplayTag::ShapedRun,
                                                          DisplayTag::GlyphRun}));

  // Right to left: the first cell is drawn at the right edge.
  TableInput rtl{{10, 30}, {}, std::nullopt, true};
  rtl.rows.push_back({{cell("a"), cell("b")}, 20});
  auto mirrored = draw_table(rtl, fonts, 1, {}, diagnostics);
  ASSERT_TRUE(mirrored);
  // The table is 40 wide, so the first cell, 10 wide, starts at 40 - 10 = 30 and the second fills
  // 0 to 30. Cells are still drawn in stored order. The empty direction list is accepted.
  EXPECT_EQ(fill_boxes(*mirrored), (std::vector<std::array<double, 2>>{{30, 10}, {0, 30}}));

  // Spans clamp to the table; a span of 0 counts as 1.
  TableInput spans{{50}, {}, std::nullopt, false};
  for (int r = 0; r < 3; ++r) spans.rows.push_back({{TableCellInput{}}, 10});
  // The cell is in the last of three rows, so a span of 5 is cut to 1 and its bottom edge lies at
  // 30; unclamped it would lie beyond the table.
  spans.rows[2].cells[0].row_span = 5;
  spans.rows[2].cells[0].grid_span = 0;
  scene::SceneStroke thin{std::nullopt, dml::SolidPaint{}, 1, 0,
                          0};
  spans.rows[2].cells[0].bottom = CellBorder{thin, 255};
  // This bottom and the next cell's top describe the same edge at y = 20.
  spans.rows[1].cells[0].bottom = CellBorder{thin, 255};
  spans.rows[2].cells[0].top = CellBorder{thin, 255};
  auto clamped = draw_table(spans, fonts, 1, {}, diagnostics);
  ASSERT_TRUE(clamped);
  // The shared edge at y = 20 is drawn once; the bottom at y = 30.
  std::vector<double> ys;
  for (const auto& item : *clamped) {
    // The cells have neither fill nor text, so the borders are all there is to draw and std::get
    // can expect a path; it throws on another item type.
    const auto& p = std::get<scene::PathItem>(item);
    ys.push_back(p.path.segments[0].points[0].y);
  }
  EXPECT_EQ(ys, (std::vector<double>{20, 30}));
}

// The edges of a merged cell: each covered cell's own border stands, but
// a style region's border of a covered cell gives way to the merged
// cell's own border from its a:tcPr.
TEST(TableDrawing, MergedCellEdgesTakeTheHigherLayer) {
  text::FontDatabase fonts;
  std::vector<std::string> diagnostics;
  const scene::SceneStroke thick{std::nullopt, dml::SolidPaint{}, 2, 0, 0};
  const scene::SceneStroke thin{std::nullopt, dml::SolidPaint{}, 1, 0, 0};
  struct Case {
    uint8_t covered_layer;
    double expected_width;  // of the left and bottom edges along the covered rows
  };
  // The merged cell's borders are in layer 255. Covered borders in layer 1 lose to them, giving
  // width 2; in layer 255 they tie, and the covered cell's own width of 1 stands.
  for (const Case c : {Case{1, 2}, Case{255, 1}}) {
    TableInput table{{50}, {}, std::nullopt, false};
    for (int r = 0; r < 3; ++r) table.rows.push_back({{TableCellInput{}}, 10});
    table.rows[0].cells[0].row_span = 3;
    table.rows[0].cells[0].left = CellBorder{thick, 255};
    table.rows[0].cells[0].bottom = CellBorder{thick, 255};
    for (int r = 1; r < 3; ++r) {
      table.rows[r].cells[0].vertical_merge = true;
      table.rows[r].cells[0].left = CellBorder{thin, c.covered_layer};
      // The bottom set in row 1 lies at y = 20, inside the merged cell, so it is not drawn. Just
      // the one in row 2, at y = 30, is on the outer edge.
      table.rows[r].cells[0].bottom = CellBorder{thin, c.covered_layer};
    }
    auto drawn = draw_table(table, fonts, 1, {}, diagnostics);
    ASSERT_TRUE(drawn);
    // Vertical edges first (rows 0, 1, 2 at x = 0), then the bottom at y = 30.
    std::vector<std::array<double, 3>> edges;  // x, y, width at the start of each edge
    for (const auto& item : *drawn) {
      const auto& p = std::get<scene::PathItem>(item);
      edges.push_back({p.path.segments[0].points[0].x, p.path.segments[0].points[0].y, p.stroke->width});
    }
    const double w = c.expected_width;
    // The first left piece belongs to the merging cell's own row and stays 2 wide in both cases;
    // the other three edges follow the layers.
    EXPECT_EQ(edges, (std::vector<std::array<double, 3>>{{0, 0, 2}, {0, 10, w}, {0, 20, w}, {0, 30, w}}))
        << int(c.covered_layer);
  }
}

// A cell's paint is laid over the cell's box as drawn: a paint that only
// moves goes to the cell's corner, a path gradient's grid stretches over
// the cell, a linear gradient spans it, and a row grown to fit its text
// stretches the fills of its cells, of the cells that span it and of the
// table's background.
TEST(TableDrawing, CellPaintsAreLaidOverTheirCellsAsDrawn) {
  text::FontDatabase fonts;
  std::vector<std::string> diagnostics;
  const std::vector<dml::PaintStop> stops{{dml::Rgba{0, 0, 0, 1}, 0}, {dml::Rgba{1, 1, 1, 1}, 1}};
  using Fit = scene::BoxPaint::Fit;
  TableInput table{{40, 60}, {}, std::nullopt, false};
  table.rows.push_back({{TableCellInput{}, TableCellInput{}}, 20});
  table.rows.push_back({{TableCellInput{}, TableCellInput{}}, 30});
  table.rows.push_back({{TableCellInput{}, TableCellInput{}}, 10});
  // Uses the default fit, which only moves the paint: the cell's corner is at (40, 0), so the
  // centre x goes from 30 to 70 while y stays 10 and the radius stays 5.
  table.rows[0].cells[1].fill = scene::BoxPaint{dml::RadialGradientPaint{true, true, 30, 10, 5, 30, 10, stops}};
  table.rows[1].cells[0].fill =
      scene::BoxPaint{dml::GridPatternPaint{1, 1, 0, 0, 1, 1, {dml::Rgba{1, 0, 0, 1}}}, Fit::Stretch};
  table.rows[1].cells[0].row_span = 2;
  table.rows[2].cells[0].vertical_merge = true;
  // The zero coordinates are replaced when the gradient is fitted. The angle of a quarter turn
  // makes it run down the cell's middle, x = 40 + 60 / 2 = 70, from the row's top at y = 20.
  table.rows[1].cells[1].fill = scene::BoxPaint{dml::LinearGradientPaint{true, true, 0, 0, 0, 0, stops},
                                                Fit::Linear, std::numbers::pi / 2};
  // The middle row, stored 30 points high, needs the height of five lines.
  TextFrameInput five = text_body("a");
  // The standard requires push_back to accept an element of the same vector, even when the vector
  // has to reallocate.
  for (int k = 0; k < 4; ++k) five.paragraphs.push_back(five.paragraphs.front());
  table.rows[1].cells[1].text = std::move(five);
  // Reuses the stretched grid, so its tile shows the size of the whole table: 100 wide, and as
  // high as the three rows after growth.
  table.background = table.rows[1].cells[0].fill;
  auto drawn = draw_table(table, fonts, 1, {}, diagnostics);
  ASSERT_TRUE(drawn);
  std::vector<const dml::Paint*> paints;
  // The pointers refer into drawn, which has to stay alive and unchanged while they are used.
  for (const auto& item : *drawn)
    if (const auto* path = std::get_if<scene::PathItem>(&item); path && path->fill) paints.push_back(&*path->fill);
  // The background comes first, then the cells in row order: radial, grid, linear. Once the
  // background is taken off the front, these are at 0, 1 and 2.
  ASSERT_EQ(paints.size(), 4u);
  const auto background = std::get<dml::GridPatternPaint>(*paints.front());
  paints.erase(paints.begin());
  const auto& radial = std::get<dml::RadialGradientPaint>(*paints[0]);
  EXPECT_EQ(radial.start_x, 70);
  EXPECT_EQ(radial.end_y, 10);
  EXPECT_EQ(radial.radius, 5);
  const auto& linear = std::get<dml::LinearGradientPaint>(*paints[2]);
  EXPECT_NEAR(linear.start_x, 70, 1e-9);
  EXPECT_NEAR(linear.start_y, 20, 1e-9);
  // The grown height depends on font metrics, so it is read from the gradient, which spans its
  // cell, and then used to check the other fills.
  const double grown = linear.end_y - linear.start_y;
  EXPECT_GT(grown, 30 + 10);
  const auto& grid = std::get<dml::GridPatternPaint>(*paints[1]);
  // The cell covers the grown middle row and the last row, which keeps its 10, so its single tile
  // is stretched over both.
  EXPECT_EQ((std::array<double, 4>{grid.tile_x, grid.tile_y, grid.tile_width, grid.tile_height}),
            (std::array<double, 4>{0, 20, 40, grown + 10}));
  // The table's background covers the table as drawn.
  EXPECT_EQ((std::array<double, 4>{background.tile_x, background.tile_y, background.tile_width,
                                   background.tile_height}),
            (std::array<double, 4>{0, 0, 100, 20 + grown + 10}));
}

}  // namespace
}  // namespace quarn::render
