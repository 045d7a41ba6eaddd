// Fills as paints, gradient stops and sampling, and picture fills.
#include <gtest/gtest.h>

#include <cmath>

#include "dml/fill.hh"
#include "scene/colour.hh"
#include "scene/fill_paint.hh"
#include "scene/gradient.hh"
#include "scene/pattern_tiles.hh"
#include "scene/shape_style.hh"
#include "scene_fixture.hh"

namespace quarn::scene {
namespace {

using testing::Deck;

// A fill that does not parse marks the test as failed but still returns a default Fill, so a table
// loop can go on to its other cases.
dml::Fill fill_of(const std::string& xml) {
  auto f = dml::read_fill(xml);
  EXPECT_TRUE(f) << xml;
  return f ? *f : dml::Fill{};
}

// Folds the three outcomes into one string so that a table can hold them all. A NoPaint without a
// reason gives "no reason", which is the expected result for a:noFill; a NoPaint with a reason
// gives that text, and an error gives its description.
std::string reason_of(const FillPaintResult& r) {
  if (const auto* none = std::get_if<NoPaint>(&r)) return none->reason ? std::string(*none->reason) : "no reason";
  if (const auto* e = std::get_if<StyleResolutionError>(&r)) return describe_style_error(*e);
  return "paint";
}

// The leading space lets this follow an element name directly. Attributes passed to gradient()
// need their own leading space for the same reason.
constexpr const char* kA = R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")";

// The shade text goes after the stop list and may hold several elements, such as a path followed
// by a tile rectangle. Without a stops argument the gradient runs from black to white.
std::string gradient(const std::string& attributes, const std::string& shade,
                     const std::string& stops = R"(<a:gs pos="0"><a:srgbClr val="000000"/></a:gs><a:gs pos="100000"><a:srgbClr val="FFFFFF"/></a:gs>)") {
  return std::string("<a:gradFill") + kA + attributes + "><a:gsLst>" + stops + "</a:gsLst>" + shade + "</a:gradFill>";
}

TEST(FillPaint, ReasonsForFillsThatCannotBeDrawnExactly) {
  struct Case {
    std::string fill;
    double w, h;
    std::string expected;
  };
  // Insets are in 1/100000 of the box, so 50000 from all four sides shrinks the centre region to
  // the middle point.
  const std::string centred = R"(<a:path path="circle"><a:fillToRect l="50000" t="50000" r="50000" b="50000"/></a:path>)";
  // A negative inset moves an edge outwards: r="-50000" puts the tile's right edge half a width
  // beyond the box, which still covers it, while l="10000" leaves the left tenth uncovered. That
  // is why only the first passes for a path gradient, and a gradient without a path accepts
  // neither. Preset names are case sensitive: "Horz" is refused and "horz" draws.
  const Case cases[] = {
      {std::string("<a:noFill") + kA + "/>", 10, 10, "no reason"},
      {std::string("<a:solidFill") + kA + "/>", 10, 10, "solid fill without colour"},
      {std::string("<a:blipFill") + kA + "/>", 10, 10, "picture fill media"},
      {gradient(R"( rotWithShape="0")", ""), 10, 10, "gradient independent of shape rotation"},
      {gradient(R"( flip="none")", ""), 10, 10, "paint"},
      {gradient(R"( flip="x")", ""), 10, 10, "horizontal gradient flip"},
      {gradient(R"( flip="y")", ""), 10, 10, "vertical gradient flip"},
      {gradient(R"( flip="xy")", ""), 10, 10, "horizontal and vertical gradient flip"},
      // An empty or all-zero tile rectangle is the fill box: nothing tiles.
      {gradient("", R"(<a:tileRect/>)"), 10, 10, "paint"},
      {gradient("", R"(<a:tileRect l="0" t="0" r="0" b="0"/>)"), 10, 10, "paint"},
      {gradient("", R"(<a:tileRect r="-50000"/>)"), 10, 10, "gradient tile rectangle"},
      // A path gradient's tile that covers the box only widens it.
      {gradient("", centred + R"(<a:tileRect r="-50000"/>)"), 10, 10, "paint"},
      {gradient("", centred + R"(<a:tileRect l="10000"/>)"), 10, 10, "gradient tile rectangle"},
      // Any fill-to rectangle places the centre region; none is the box.
      {gradient("", R"(<a:path path="circle"/>)"), 10, 10, "paint"},
      {gradient("", R"(<a:path path="rect"><a:fillToRect l="50000" t="50000" r="50000"/></a:path>)"), 10, 10,
       "paint"},
      {gradient("", centred), 10, 10, "paint"},
      {gradient("", centred), 0, 10, "path gradient without positive finite extent"},
      {gradient("", "", R"(<a:gs pos="0"><a:srgbClr val="000000"/></a:gs><a:gs pos="5"/>)"), 10, 10,
       "gradient stop without colour"},
      {gradient("", "", R"(<a:gs pos="0"><a:prstClr val="NoSuch"/></a:gs>)"), 10, 10,
       "cannot resolve colour to a concrete value: no concrete colour is available for: NoSuch"},
      {std::string("<a:pattFill") + kA + "/>", 10, 10, "pattern without supported preset"},
      {std::string("<a:pattFill") + kA + R"( prst="Horz"/>)", 10, 10, "pattern without supported preset"},
      {std::string("<a:pattFill") + kA + R"( prst="horz"/>)", 10, 10, "paint"},
  };
  auto deck = Deck::slide_only("");
  ASSERT_TRUE(deck);
  for (const Case& c : cases)
    EXPECT_EQ(reason_of(resolve_fill_paint(*deck->context, fill_of(c.fill), c.w, c.h)), c.expected) << c.fill;
}

TEST(FillPaint, LinearGradientEndPoints) {
  struct Case {
    std::string shade;
    double sx, sy, ex, ey;
  };
  // Angles are in 1/60000 of a degree, so 5400000 is 90 degrees. With y growing downwards this
  // runs from the top middle (100, 0) to the bottom middle (100, 100) of the 200 by 100 box.
  // Without a shade element the line follows the top edge instead of the middle.
  const Case cases[] = {
      {R"(<a:lin ang="0"/>)", 0, 50, 200, 50},
      {R"(<a:lin ang="5400000"/>)", 100, 0, 100, 100},
      {"", 0, 0, 200, 0},
  };
  auto deck = Deck::slide_only("");
  ASSERT_TRUE(deck);
  for (const Case& c : cases) {
    auto r = resolve_fill_paint(*deck->context, fill_of(gradient("", c.shade)), 200, 100);
    // get_if turns a paint of another kind into a failure that names the shade; the outer std::get
    // throws if there is no paint at all.
    const auto* lin = std::get_if<dml::LinearGradientPaint>(&std::get<dml::Paint>(r));
    ASSERT_TRUE(lin) << c.shade;
    EXPECT_NEAR(lin->start_x, c.sx, 1e-9) << c.shade;
    EXPECT_NEAR(lin->start_y, c.sy, 1e-9) << c.shade;
    EXPECT_NEAR(lin->end_x, c.ex, 1e-9) << c.shade;
    EXPECT_NEAR(lin->end_y, c.ey, 1e-9) << c.shade;
  }
  // The scaled direction: the line runs through the centre along the box's
  // diagonal direction and spans the box's projection on it.
  auto r = resolve_fill_paint(*deck->context, fill_of(gradient("", R"(<a:lin ang="2700000" scaled="1"/>)")), 200, 100);
  const auto& lin = std::get<dml::LinearGradientPaint>(std::get<dml::Paint>(r));
  // For this box the unit direction is about (0.894, 0.447) and half is about 111.8, so the line
  // starts at x = 100 - 100 = 0 and ends at y = 50 + 50 = 100: it goes from corner to corner.
  const double dx = 200 / std::hypot(200.0, 100.0), dy = 100 / std::hypot(200.0, 100.0);
  const double half = (200 * dx + 100 * dy) / 2;
  EXPECT_NEAR(lin.start_x, 100 - half * dx, 1e-9);
  EXPECT_NEAR(lin.end_y, 50 + half * dy, 1e-9);
}

TEST(FillPaint, PatternCellsFollowTheTiles) {
  auto deck = Deck::slide_only("");
  ASSERT_TRUE(deck);
  struct Case {
    const char* preset;
    std::string colours;
    int row, column;
    dml::Rgba expected;
  };
  // Without colours in the fill the foreground is black and the background white. The grey is the
  // midpoint between those two.
  const dml::Rgba black{0, 0, 0, 1}, white{1, 1, 1, 1}, grey{0.5, 0.5, 0.5, 1};
  const Case cases[] = {
      {"pct50", "", 0, 0, black},          // block (0, 0) is foreground
      {"pct50", "", 0, 8, white},          // block (0, 1) background: one-point squares
      {"pct50", "", 9, 9, black},          // block (1, 1)
      {"pct50", "", 63, 0, white},         // block (7, 0)
      {"dnDiag", "", 0, 0, black},         // on the line
      {"dnDiag", "", 0, 8, grey},          // beside it: half way
      {"dnDiag", "", 0, 16, white},
      {"pct50", R"(<a:fgClr><a:srgbClr val="FF0000"/></a:fgClr><a:bgClr><a:srgbClr val="0000FF"/></a:bgClr>)", 0,
       8, dml::Rgba{0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    auto r = resolve_fill_paint(*deck->context,
                                fill_of(std::string("<a:pattFill") + kA + " prst=\"" + c.preset + "\">" + c.colours + "</a:pattFill>"),
                                30, 30);
    const auto& grid = std::get<dml::GridPatternPaint>(std::get<dml::Paint>(r));
    // Each tile is 8 units wide with 64 columns, so one block covers 8 by 8 cells: column 8 opens
    // block 1 and row 63 lies in block 7. The column count has to hold before row * 64 + column
    // can pick the right cell.
    ASSERT_EQ(grid.columns, 64);
    ASSERT_EQ(grid.rows, 64);
    EXPECT_EQ(grid.tile_width, 8);
    EXPECT_EQ(grid.tile_height, 8);
    EXPECT_EQ(grid.cells[static_cast<std::size_t>(c.row * 64 + c.column)], c.expected)
        << c.preset << " row " << c.row << " column " << c.column;
  }
  // Every tile is eight rows of eight blocks of the three known values.
  for (const auto& tile : kPatternTiles)
    for (auto row : tile.rows) {
      // The cases above sample only two presets; this pass covers the form of the rows in the
      // whole table, including presets that no case draws.
      ASSERT_EQ(row.size(), 8u) << tile.name;
      EXPECT_EQ(row.find_first_not_of(".+#"), std::string_view::npos) << tile.name;
    }
}

TEST(Gradient, EasedStopsAndSampling) {
  // White has alpha 0 here, so one pair of stops shows the colour channels easing while alpha goes
  // from 1 to 0 in a straight line.
  const dml::Rgba black{0, 0, 0, 1}, white{1, 1, 1, 0}, red{1, 0, 0, 1}, blue{0, 0, 1, 1};
  // Two stops at 0 and 1 ease each channel; alpha stays linear.
  std::vector<dml::PaintStop> two{{black, 0}, {white, 1}};
  const dml::Rgba mid = sample_gradient_colour(two, 0.5);
  // 0.5^1.875 is about 0.273, so the eased red is about 0.727, where a linear blend would give
  // 0.5.
  EXPECT_NEAR(mid.red, 1 - std::pow(0.5, 1.875), 1e-12);
  EXPECT_NEAR(mid.alpha, 0.5, 1e-12);
  // Easing replaces the list with a much denser one, so the size alone tells an eased list (259 or
  // 260) from one kept as it was (2 or 3).
  EXPECT_EQ(build_gradient_stops(two).size(), 259u);
  // A falling channel follows t^1.875.
  std::vector<dml::PaintStop> falling{{white, 0}, {black, 1}};
  EXPECT_NEAR(sample_gradient_colour(falling, 0.25).green, 1 - std::pow(0.25, 1.875), 1e-12);
  // Not eased: stops at 0.2 and 1 stay two and interpolate linearly.
  std::vector<dml::PaintStop> offset{{black, 0.2}, {white, 1}};
  EXPECT_EQ(build_gradient_stops(offset).size(), 2u);
  // 0.6 lies halfway between the stops at 0.2 and 1: (0.6 - 0.2) / 0.8 = 0.5. A sample below 0.2
  // takes the first stop's colour and is not extrapolated.
  EXPECT_NEAR(sample_gradient_colour(offset, 0.6).red, 0.5, 1e-12);
  EXPECT_EQ(sample_gradient_colour(offset, 0.1), black) << "before the first stop";
  // Symmetric three stops ease; asymmetric ones do not.
  EXPECT_EQ(build_gradient_stops({{red, 0}, {blue, 0.5}, {red, 1}}).size(), 260u);
  // The offsets are still symmetric; what blocks the easing is that the last colour, white,
  // differs from the first, red.
  EXPECT_EQ(build_gradient_stops({{red, 0}, {blue, 0.5}, {white, 1}}).size(), 3u);
  // One stop: every sample is its colour. None: opaque black.
  EXPECT_EQ(sample_gradient_colour({{blue, 0.3}}, 0.9), blue);
  EXPECT_EQ(sample_gradient_colour({}, 0.5), (dml::Rgba{0, 0, 0, 1}));
  // Sorting is stable and by offset.
  std::vector<dml::PaintStop> unsorted{{red, 0.7}, {blue, 0.2}, {white, 0.7}, {black, -0.0}, {black, 0.0}};
  sort_paint_stops(unsorted);
  EXPECT_EQ(unsorted[0].offset, 0.0);
  // -0.0 and 0.0 compare equal, so the check above cannot tell them apart and the sign bit has to
  // be read.
  EXPECT_TRUE(std::signbit(unsorted[0].offset)) << "-0 before +0";
  EXPECT_EQ(unsorted[2].color, blue);
  EXPECT_EQ(unsorted[3].color, red) << "equal offsets keep their order";
  EXPECT_EQ(unsorted[4].color, white);
}

// Cells of a path gradient from black (first stop, the centre region) to
// white over a 4 by 4 grid; the stops are not eased (three unequal ends).
TEST(Gradient, PathGradientCellsFollowTheFillToRectangle) {
  const dml::Rgba black{0, 0, 0, 1}, grey{0.5, 0.5, 0.5, 1}, white{1, 1, 1, 1};
  // The grey in the middle lies on the straight line from black to white, so a cell's grey level
  // equals its position along the gradient. The expected values can therefore be read as
  // distances.
  const std::vector<dml::PaintStop> stops{{black, 0}, {grey, 0.5}, {white, 1}};
  // The arguments are left, top, right and bottom insets. An absent one counts as 0, so (100000,
  // 100000, none, none) puts the focus in the bottom right corner.
  auto rect = [](std::optional<std::int32_t> l, std::optional<std::int32_t> t, std::optional<std::int32_t> r,
                 std::optional<std::int32_t> b) { return std::optional<dml::RelativeRect>(dml::RelativeRect{l, t, r, b, {}}); };
  struct Case {
    const char* name;
    std::optional<dml::RelativeRect> focus;
    // Each axis gives a fraction of the way from the centre region to the box edge. Box takes the
    // larger of the two, Circle takes their hypotenuse over the square root of 2 so that a corner
    // reaches 1, and Ellipse takes the hypotenuse itself, capped at 1.
    PathMetric metric;
    int row, column;
    // Centred focus, corner cell: the cell centre is at 0.125, so it is 0.375 of the available 0.5
    // away, giving 0.75. With the middle half as the centre region, row 0 is 0.125 outside an edge
    // at 0.25, giving 0.5, and cells inside the region give 0.
    double expected;  // the cell's grey level
  };
  // Cell centres lie at 1/8, 3/8, 5/8 and 7/8 of the box on each axis.
  const Case cases[] = {
      {"centred rect: the corner cell", rect(50000, 50000, 50000, 50000), PathMetric::Box, 0, 0, 0.75},
      {"centred rect: beside the centre", rect(50000, 50000, 50000, 50000), PathMetric::Box, 1, 2, 0.25},
      {"centred circle: the corner cell", rect(50000, 50000, 50000, 50000), PathMetric::Circle, 0, 0, 0.75},
      {"corner focus: the top left cell", rect(0, 0, 100000, 100000), PathMetric::Box, 0, 0, 0.125},
      {"corner focus: the far cell", rect(0, 0, 100000, 100000), PathMetric::Box, 3, 3, 0.875},
      {"corner focus circle: the far cell", rect(0, 0, 100000, 100000), PathMetric::Circle, 3, 3, 0.875},
      {"corner focus circle: along the top", rect(0, 0, 100000, 100000), PathMetric::Circle, 0, 3,
       std::hypot(0.875, 0.125) / std::sqrt(2.0)},
      {"absent right and bottom: bottom-right focus", rect(100000, 100000, std::nullopt, std::nullopt),
       PathMetric::Box, 3, 3, 0.125},
      {"a region covering the middle half", rect(25000, 25000, 25000, 25000), PathMetric::Box, 1, 2, 0},
      {"outside the middle half", rect(25000, 25000, 25000, 25000), PathMetric::Box, 0, 1, 0.5},
      {"crossing insets meet halfway", rect(80000, 50000, 80000, 50000), PathMetric::Box, 1, 1, 0.25},
      {"a centre above the box (a theme's glow)", rect(50000, -80000, 50000, 180000), PathMetric::Box, 0, 1,
       (0.125 + 0.8) / 1.8},
      {"no rectangle: the whole box is the centre", std::nullopt, PathMetric::Circle, 0, 0, 0},
      {"ellipse: the inscribed ellipse reaches the end", rect(50000, 50000, 50000, 50000), PathMetric::Ellipse, 0,
       1, std::min(1.0, std::hypot(0.75, 0.25))},
  };
  for (const Case& c : cases) {
    // Two cases have unusual edges. Insets of 80000 from left and right cross at 0.8 and 0.2 and
    // meet at 0.5, so column 1 is 0.125 / 0.5 = 0.25 away. A top inset of -80000 with a bottom
    // inset of 180000 puts the focus at -0.8, so row 0 is 0.925 of 1.8 away.
    const auto cells = path_gradient_cells(stops, c.focus, c.metric, 4, 4);
    ASSERT_EQ(cells.size(), 16u) << c.name;
    // Cells are stored row by row from the top left, four to a row.
    const dml::Rgba& got = cells[static_cast<std::size_t>(c.row * 4 + c.column)];
    EXPECT_NEAR(got.red, c.expected, 1e-12) << c.name;
    EXPECT_EQ(got.red, got.blue) << c.name;
  }
}

// A non-centred path gradient is a paint over the box whose first stop sits
// where the fill-to rectangle puts it.
TEST(FillPaint, OffCentrePathGradientsDraw) {
  auto deck = Deck::slide_only("");
  ASSERT_TRUE(deck);
  const std::string stops =
      R"(<a:gs pos="0"><a:srgbClr val="FF0000"/></a:gs><a:gs pos="100000"><a:srgbClr val="0000FF"/></a:gs>)";
  for (const char* kind : {"circle", "rect", "shape"}) {
    const std::string shade = std::string(R"(<a:path path=")") + kind +
                              R"("><a:fillToRect l="100000" t="100000"/></a:path>)";
    auto r = resolve_fill_paint(*deck->context, fill_of(gradient("", shade, stops)), 300, 150);
    const auto& grid = std::get<dml::GridPatternPaint>(std::get<dml::Paint>(r));
    // The tile is as large as the box, so the grid is laid once and does not repeat, unlike the 8
    // by 8 preset patterns.
    EXPECT_EQ(grid.tile_width, 300) << kind;
    EXPECT_EQ(grid.tile_height, 150) << kind;
    // With l and t at 100000 the focus is the bottom right corner, so the last cell is nearest to
    // it and the first cell farthest. The bounds are inequalities because colours are taken at
    // cell centres, which lie slightly inside the corners.
    const dml::Rgba near = grid.cells.back(), far = grid.cells.front();
    EXPECT_GT(near.red, 0.95) << kind << ": the bottom-right cell is nearly the first stop";
    EXPECT_GT(far.blue, 0.99) << kind << ": the top-left corner reaches the last stop";
  }
}

TEST(ImageFill, FailureTextsAndPlacement) {
  auto deck = Deck::slide_only("");
  ASSERT_TRUE(deck);
  RelationshipIndex index;
  // rId2 exists for both the slide and the layout but names different parts, so a lookup through
  // the wrong owner shows up as the wrong part number.
  index.slide = {{"rId2", 7}};
  index.layout = {{"rId2", 8}};
  index.media_keys = {{7, 0xABCDEFULL}};
  ImageFailureMaps failures;
  failures[2].emplace("rId5", "could not be decoded");
  // rId5 also has a valid target on the slide. The recorded decode failure must therefore win over
  // a lookup that would have succeeded.
  index.slide.emplace("rId5", 9);
  struct Case {
    std::string fill;
    std::string label;
    // Selects whose relationships are searched: 3 finds the slide's part 7, 2 the layout's part 8,
    // and 1 the master's, which has no entry here and does not fall back to the others.
    std::uint8_t level;
    // Without an index the result is "pending", which differs from an index that lacks the id,
    // reported as missing.
    bool with_index;
    std::string expected;  // "category | message", or "part N"
  };
  auto blip = [](const std::string& attributes, const std::string& tail = "") {
    // The closing "/>" ends whichever element the attributes text leaves open. The tiled fill
    // further down relies on this: its text closes the blip itself and leaves a:tile open for this
    // ending.
    return std::string("<a:blipFill") + kA +
           R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><a:blip )" +
           attributes + "/>" + tail + "</a:blipFill>";
  };
  const Case cases[] = {
      {std::string("<a:blipFill") + kA + "/>", "shape", 3, true,
       "missing shape picture blip | shape fill has no modelled embedded blip"},
      {blip(R"(r:link="rId4")"), "picture", 3, true,
       "external picture media | external picture relationship `rId4` is unsupported"},
      {blip(""), "background", 3, true, "external background media | background blip has no embedded relationship"},
      {blip(R"(r:embed="rId2")"), "picture", 3, false,
       "image media pending relationship resolution | picture image media pending relationship resolution"},
      {blip(R"(r:embed="rId5")"), "picture", 3, true,
       "image render failure | picture image relationship `rId5` could not be decoded"},
      {blip(R"(r:embed="rId9")"), "shape", 3, true,
       "missing image relationship | missing slide shape image relationship `rId9`"},
      {blip(R"(r:embed="rId2")"), "shape", 3, true, "part 7"},
      {blip(R"(r:embed="rId2")"), "shape", 2, true, "part 8"},
      {blip(R"(r:embed="rId2")"), "shape", 1, true,
       "missing image relationship | missing master shape image relationship `rId2`"},
  };
  for (const Case& c : cases) {
    auto fill = std::get<dml::BlipFill>(fill_of(c.fill));
    auto r = resolve_image_fill(*deck->context, fill, c.level, c.with_index ? &index : nullptr, &failures, c.label);
    EXPECT_EQ(r ? "part " + std::to_string(r->media_part) : r.error().category + " | " + r.error().message,
              c.expected)
        << c.fill;
  }
  // Tile placement, alpha and the media key.
  auto tiled = std::get<dml::BlipFill>(fill_of(blip(
      R"(r:embed="rId2"><a:alphaModFix amt="40000"/></a:blip><a:srcRect l="10000"/><a:tile tx="12700" sx="50000" algn="ctr" flip="xy")")));
  auto image = resolve_image_fill(*deck->context, tiled, 3, &index, nullptr, "shape");
  ASSERT_TRUE(image) << image.error().message;
  EXPECT_TRUE(image->tiled);
  const auto& tile = std::get<ImageFill::TilePlacement>(image->placement);
  // The offset is in EMU, 12700 to a point, so tx becomes 1; sx="50000" becomes 0.5. The
  // attributes left out take neutral values: offset 0 and scale 1.
  EXPECT_EQ(tile.tx, 1);
  EXPECT_EQ(tile.ty, 0);
  EXPECT_EQ(tile.sx, 0.5);
  EXPECT_EQ(tile.sy, 1.0);
  EXPECT_EQ(image->alignment, 4);
  EXPECT_EQ(image->flip, 3);
  EXPECT_EQ(image->alpha, 0.4);
  // The key is found through the part number: rId2 leads to part 7, and media_keys maps 7 to this
  // value.
  EXPECT_EQ(image->media_key, 0xABCDEFULL);
  ASSERT_TRUE(image->source_rect);
  // The order is left, top, right, bottom. l="10000" becomes 0.1 and the absent top becomes 0.
  EXPECT_EQ((*image->source_rect)[0], 0.1);
  EXPECT_EQ((*image->source_rect)[1], 0.0);
  // Fill-rectangle fractions: only l given.
  const auto f = relative_rect_fractions(dml::RelativeRect{25000, std::nullopt, std::nullopt, std::nullopt, {}});
  EXPECT_EQ(f, (std::array<double, 4>{0.25, 0, 0, 0}));
}

// The duotone's two colours come out resolved, in order; one that does not
// resolve leaves the picture without its duotone, and says so.
TEST(ImageFill, DuotoneColours) {
  auto deck = Deck::slide_only("");
  ASSERT_TRUE(deck);
  RelationshipIndex index;
  index.slide = {{"rId2", 7}};
  auto with = [](const std::string& effect) {
    return std::string("<a:blipFill") + kA +
           R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
           R"(<a:blip r:embed="rId2">)" +
           effect + "</a:blip><a:stretch/></a:blipFill>";
  };
  const dml::Rgba black{0, 0, 0, 1}, white{1, 1, 1, 1}, accent1{0x44 / 255.0, 0x72 / 255.0, 0xC4 / 255.0, 1};
  struct Case {
    std::string effect;
    std::optional<dml::DuotonePaint> expected;
    // Tells apart two ways of having no duotone: none was asked for, which is silent, or one was
    // present and could not be resolved, which must be reported.
    bool reported;
  };
  // The last two cases fail for different reasons: phClr has no style colour to stand for it here,
  // and the other duotone has only one of its two colours.
  const Case cases[] = {
      {"", std::nullopt, false},
      {R"(<a:duotone><a:srgbClr val="000000"/><a:srgbClr val="FFFFFF"/></a:duotone>)",
       dml::DuotonePaint{black, white}, false},
      // Scheme colours through the page's map; kept scRGB reads as well.
      {R"(<a:duotone><a:schemeClr val="accent1"/><a:scrgbClr r="100000" g="100000" b="100000"/></a:duotone>)",
       dml::DuotonePaint{accent1, white}, false},
      // Another effect before it does not hide it.
      {R"(<a:grayscl/><a:duotone><a:prstClr val="white"/><a:sysClr val="windowText" lastClr="000000"/></a:duotone>)",
       dml::DuotonePaint{white, black}, false},
      {R"(<a:duotone><a:schemeClr val="phClr"/><a:srgbClr val="FFFFFF"/></a:duotone>)", std::nullopt, true},
      {R"(<a:duotone><a:srgbClr val="000000"/></a:duotone>)", std::nullopt, true},
  };
  for (const Case& c : cases) {
    auto fill = std::get<dml::BlipFill>(fill_of(with(c.effect)));
    auto image = resolve_image_fill(*deck->context, fill, 3, &index, nullptr, "background");
    // The picture has to resolve in every case; a duotone that cannot be used costs only the
    // effect.
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(image->duotone, c.expected) << c.effect;
    EXPECT_EQ(image->dropped_effect.has_value(), c.reported) << c.effect;
    // The optional is read only where a report is expected, since dereferencing an empty one is
    // undefined.
    if (c.reported) {
      EXPECT_EQ(*image->dropped_effect, "background duotone without resolvable colours drawn without it");
    }
  }
}

// A style's colour stands in for phClr inside the duotone, before the
// placeholder's own transforms; without a stand-in the phClr stays.
TEST(ImageFill, DuotonePlaceholderTakesTheStyleColour) {
  auto deck = Deck::slide_only("");
  ASSERT_TRUE(deck);
  RelationshipIndex index;
  index.slide = {{"rId2", 7}};
  // Both colours are phClr and only the first has a shade, so after substitution the two differ by
  // that transform alone.
  const std::string xml = std::string("<a:blipFill") + kA +
                          R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                          R"(<a:blip r:embed="rId2"><a:duotone><a:schemeClr val="phClr"><a:shade val="50000"/>)"
                          R"(</a:schemeClr><a:schemeClr val="phClr"/></a:duotone></a:blip><a:stretch/></a:blipFill>)";
  dml::Fill fill = fill_of(xml);
  // Substituting nothing succeeds and leaves phClr in the fill, so the same object can take a real
  // colour further down.
  ASSERT_TRUE(substitute_fill_placeholder_colour(fill, std::nullopt, "fill"));
  auto bare = resolve_image_fill(*deck->context, std::get<dml::BlipFill>(fill), 3, &index, nullptr, "shape");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->duotone);
  ASSERT_TRUE(substitute_fill_placeholder_colour(fill, dml::Color::named(dml::ColorKind::kScheme, "accent2"), "fill"));
  auto image = resolve_image_fill(*deck->context, std::get<dml::BlipFill>(fill), 3, &index, nullptr, "shape");
  ASSERT_TRUE(image);
  ASSERT_TRUE(image->duotone);
  // The expected dark colour is built from accent2's RGB value with the same shade and run through
  // the scene's own colour resolver, so the test does not repeat the shade arithmetic.
  dml::Color shaded = dml::Color::srgb({0xED, 0x7D, 0x31});
  shaded.transforms.push_back({dml::ColorTransformKind::kShade, 50000});
  auto expected_dark = resolve_scene_colour(*deck->context, shaded);
  ASSERT_TRUE(expected_dark);
  EXPECT_EQ(image->duotone->dark, *expected_dark);
  // If the substitution dropped the placeholder's shade, both colours would come out the same.
  EXPECT_NE(image->duotone->dark, image->duotone->light);
  EXPECT_EQ(image->duotone->light, (dml::Rgba{0xED / 255.0, 0x7D / 255.0, 0x31 / 255.0, 1}));
}

TEST(RelationshipIndex, LookupsByOwner) {
  RelationshipIndex index;
  index.slide = {{"rId1", 1}};
  index.layout = {{"rId1", 2}};
  index.content_types = {{1, "image/png"}, {2, "image/jpeg"}};
  struct Case {
    std::uint8_t owner;
    const char* id;
    std::optional<std::uint64_t> part;
    std::optional<std::string_view> type;
  };
  // The same id gives part 1 or part 2 depending on the owner. An owner without entries gives
  // nothing for either lookup, and neither does "RID1", because ids are case sensitive.
  const Case cases[] = {
      {kOwnerSlide, "rId1", 1, "image/png"},  {kOwnerLayout, "rId1", 2, "image/jpeg"},
      {kOwnerNone, "rId1", std::nullopt, std::nullopt}, {kOwnerMaster, "rId1", std::nullopt, std::nullopt},
      {kOwnerSlide, "RID1", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(relationship_part_index(index, c.owner, c.id), c.part) << int(c.owner) << c.id;
    EXPECT_EQ(relationship_content_type(index, c.owner, c.id), c.type) << int(c.owner) << c.id;
  }
  // These are the standard 64-bit FNV-1a values: empty input returns the offset basis unchanged,
  // and "a" checks one round of xor and multiply. The corpus test compares media keys against this
  // same hash.
  EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
}

}  // namespace
}  // namespace quarn::scene
