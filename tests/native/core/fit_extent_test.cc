// The extent of a shape that grows with its text when its outline gives the
// text only part of its box: the search over extents, and the refresh of
// such shapes, read back and laid out in their outline's text rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/build.hh"
#include "core/fit_driver.hh"
#include "core/fit_extent.hh"
#include "core/fit_services.hh"
#include "core/open.hh"
#include "deck_fixture.hh"
#include "opc/package_reader.hh"

namespace quarn::core {
namespace {

constexpr int64_t kMaxExtent = 27273042316900;

TEST(FitExtent, LeastExtentWithRoom) {
  struct Case {
    const char* name;
    std::function<double(int64_t)> room;
    double needed;
    std::optional<int64_t> least;
  };
  const std::vector<Case> cases = {
      {"a share of the extent", [](int64_t e) { return 0.5 * double(e); }, 1000, 2000},
      {"the extent less a margin", [](int64_t e) { return double(e) - 300; }, 700, 1000},
      {"a share up to a corner, then less a margin",
       [](int64_t e) { return e < 4000 ? 0.25 * double(e) : double(e) - 3000; }, 5000, 8000},
      {"a curve", [](int64_t e) { return std::sqrt(double(e)); }, 1000, 1000000},
      {"room at the smallest extent", [](int64_t) { return 10.0; }, 5, 1},
      {"room only at the largest extent", [](int64_t e) { return e == kMaxExtent ? 1.0 : 0.0; }, 1, kMaxExtent},
      {"never enough", [](int64_t e) { return std::min(double(e), 50.0); }, 100, std::nullopt},
      {"never a number", [](int64_t) { return std::nan(""); }, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    for (const int64_t estimate : {int64_t{-5}, int64_t{1}, int64_t{999}, int64_t{1000000}, kMaxExtent}) {
      EXPECT_EQ(least_extent_with_room(c.room, c.needed, estimate), c.least) << c.name << " from " << estimate;
    }
  }
}

constexpr std::string_view kNs =
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

constexpr int64_t kOutlineX = 914400, kOutlineY = 1270000;

// A shape at (kOutlineX, kOutlineY) with its outline, a body that grows with its text,
// and one paragraph per line of `text`.
std::string outline_shape(int id, std::string_view outline, std::string_view body, std::string_view text,
                          int64_t cx, int64_t cy) {
  std::string paragraphs;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    paragraphs += "<a:p><a:r><a:rPr lang=\"en-US\" sz=\"1800\"/><a:t>" + std::string(text.substr(start, end - start)) +
                  "</a:t></a:r></a:p>";
    start = end + 1;
  }
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"S" + std::to_string(id) +
         "\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"" + std::to_string(kOutlineX) + "\" y=\"" +
         std::to_string(kOutlineY) + "\"/><a:ext cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) +
         "\"/></a:xfrm>" + std::string(outline) + "</p:spPr><p:txBody>" + std::string(body) + "<a:lstStyle/>" +
         paragraphs + "</p:txBody></p:sp>";
}

std::string preset(std::string_view name, std::string_view adjust = "") {
  return "<a:prstGeom prst=\"" + std::string(name) + "\"><a:avLst>" + std::string(adjust) + "</a:avLst></a:prstGeom>";
}

Presentation outline_deck(std::string_view shapes) {
  opc::OpcPackage package = testing::deck_package(1);
  opc::set_part_bytes(package, "/ppt/slides/slide1.xml",
                      "<p:sld " + std::string(kNs) +
                          "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/>"
                          "</p:nvGrpSpPr><p:grpSpPr/>" + std::string(shapes) +
                          "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>");
  auto opened = open_presentation_bytes(*write_package_stored(package));
  EXPECT_TRUE(opened.has_value());
  return std::move(*opened);
}

const TextOwner* owner_at(const std::vector<TextOwner>& owners, uint64_t index) {
  for (const TextOwner& owner : owners) {
    if (owner.update.owner_part == "/ppt/slides/slide1.xml" && owner.update.child_path == std::vector<uint64_t>{index}) {
      return &owner;
    }
  }
  return nullptr;
}

// Whether the owner's text fits its text rectangle on its page, as the
// package now holds it with its extent along the resized axis set to `cy`
// (the package's own when none): laid out top down, and as drawn at its
// anchor (which a bottom-anchored text passes whenever it ends in the box).
bool fits_at(const opc::OpcPackage& package, uint64_t index, std::optional<int64_t> cy = std::nullopt) {
  opc::OpcPackage copy = package;
  if (cy) {
    std::string xml(*opc::part_bytes(copy, "/ppt/slides/slide1.xml"));
    const size_t at = xml.find(" cy=\"", xml.find("<p:cNvPr id=\"" + std::to_string(index + 2) + "\""));
    xml.replace(at + 5, xml.find('"', at + 5) - at - 5, std::to_string(*cy));
    opc::set_part_bytes(copy, "/ppt/slides/slide1.xml", xml);
  }
  auto owners = run_text_fit(copy);
  auto fonts = setup_fit_fonts(copy, {});
  EXPECT_TRUE(owners && fonts);
  const TextOwner* owner = owner_at(*owners, index);
  EXPECT_TRUE(owner != nullptr && owner->contexts.size() == 1);
  if (owner == nullptr || owner->contexts.empty()) return false;
  const FitContext& context = owner->contexts[0];
  auto top_down = render::measure_text_fit(context.rect, context.input, *fonts, 1, context.directions());
  auto drawn = render::text_fits_shape(context.rect, context.input, *fonts, 1, context.directions());
  EXPECT_TRUE(top_down.has_value() && drawn.has_value());
  return top_down && drawn && top_down->fits && *drawn;
}

// Outlines whose text rectangle is a share of the shape (an oval, a star, a
// custom path in a space of its own), the shape less corners that follow its
// shorter side (a rounded rectangle, a callout: their lines grow shorter as
// they grow taller), or pieces of it (a cloud, a hexagon). Each holds its
// text in the extent the refresh writes, keeps its anchored edge, is the
// least such extent within 2 points, and is sized alike by a second refresh.
TEST(FitExtent, ShapesGrowToHoldTheirTextInTheirOutlinesTextRectangle) {
  const std::string sentence = "A rounded rectangular callout holding a sentence";
  struct Case {
    const char* name;
    std::string outline;
    std::string text;
    const char* anchor;
    int64_t cx, cy;
  };
  const std::vector<Case> cases = {
      {"an oval holding 2", preset("ellipse"), "2", "t", 600000, 300000},
      {"an oval holding lines", preset("ellipse"), "one\ntwo\nthree", "ctr", 1800000, 300000},
      {"an 8-point star holding 15", preset("star8"), "15", "ctr", 900000, 300000},
      {"a 5-point star shrinking to its text", preset("star5"), "15", "b", 1800000, 6000000},
      {"a rounded callout holding a sentence", preset("wedgeRoundRectCallout"), sentence, "t", 2743200, 300000},
      {"a rounded rectangle of round corners", preset("roundRect", "<a:gd name=\"adj\" fmla=\"val 50000\"/>"),
       sentence, "b", 2743200, 300000},
      {"a cloud callout", preset("cloudCallout"), sentence, "ctr", 2743200, 300000},
      {"a triangle", preset("triangle"), "one\ntwo", "t", 2743200, 300000},
      {"a hexagon", preset("hexagon"), sentence, "t", 1800000, 300000},
      {"a flowchart decision", preset("flowChartDecision"), "yes or no", "ctr", 2743200, 300000},
      {"a custom outline in its own path space",
       "<a:custGeom><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/><a:rect l=\"10\" t=\"25\" r=\"90\" b=\"75\"/>"
       "<a:pathLst><a:path w=\"100\" h=\"100\"><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo>"
       "<a:lnTo><a:pt x=\"100\" y=\"100\"/></a:lnTo><a:close/></a:path></a:pathLst></a:custGeom>",
       "one\ntwo", "t", 2743200, 300000},
  };
  for (const Case& c : cases) {
    const std::string body = std::string("<a:bodyPr anchor=\"") + c.anchor + "\"><a:spAutoFit/></a:bodyPr>";
    Presentation presentation = outline_deck(outline_shape(2, c.outline, body, c.text, c.cx, c.cy));
    auto refreshed = refresh_autofit(presentation, {});
    ASSERT_TRUE(refreshed.has_value()) << c.name << ": " << refreshed.error().message();
    const AutofitUpdate* update = nullptr;
    for (const AutofitUpdate& u : refreshed->updates) {
      if (u.owner_part == "/ppt/slides/slide1.xml") update = &u;
    }
    ASSERT_NE(update, nullptr) << c.name;
    ASSERT_EQ(update->status, "updated") << c.name;
    const OwnerBounds& to = update->new_bounds;
    EXPECT_EQ(to.x, kOutlineX) << c.name;
    EXPECT_EQ(to.cx, c.cx) << c.name;
    const double a = std::string_view(c.anchor) == "t" ? 0 : std::string_view(c.anchor) == "ctr" ? 0.5 : 1;
    EXPECT_LE(std::abs(double(to.y) + a * double(to.cy) - (double(kOutlineY) + a * double(c.cy))), 1) << c.name;
    EXPECT_TRUE(fits_at(presentation.package, 0)) << c.name;
    EXPECT_FALSE(fits_at(presentation.package, 0, to.cy - 2 * 12700)) << c.name;
    auto again = refresh_autofit(presentation, {});
    ASSERT_TRUE(again.has_value()) << c.name;
    EXPECT_FALSE(again->changed) << c.name;
  }
}

// An outline whose text rectangle keeps its height whatever the shape's
// (a custom path in the shape's own space, its rectangle 100000 EMU tall)
// has no extent that holds 18-point text: it is left and reported, and the
// shape beside it is refreshed.
TEST(FitExtent, AnOutlineNoExtentOfWhichHoldsTheTextIsLeftAndReported) {
  const std::string fixed =
      "<a:custGeom><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/><a:rect l=\"l\" t=\"t\" r=\"r\" b=\"100000\"/>"
      "<a:pathLst><a:path><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo><a:lnTo><a:pt x=\"r\" y=\"b\"/></a:lnTo>"
      "<a:close/></a:path></a:pathLst></a:custGeom>";
  const std::string body = "<a:bodyPr><a:spAutoFit/></a:bodyPr>";
  Presentation presentation =
      outline_deck(outline_shape(2, fixed, body, "text", 2743200, 300000) +
              outline_shape(3, preset("ellipse"), body, "2", 600000, 300000));
  auto refreshed = refresh_autofit(presentation, {});
  ASSERT_TRUE(refreshed.has_value()) << refreshed.error().message();
  std::vector<const AutofitUpdate*> updates;
  for (const AutofitUpdate& u : refreshed->updates) {
    if (u.owner_part == "/ppt/slides/slide1.xml") updates.push_back(&u);
  }
  ASSERT_EQ(updates.size(), 2u);
  const std::string line = "autofit /ppt/slides/slide1.xml [0] cell None: no extent of its outline gives the text room";
  EXPECT_EQ(updates[0]->status, "unfit");
  EXPECT_EQ(updates[0]->new_bounds, updates[0]->old_bounds);
  EXPECT_EQ(updates[0]->diagnostics, std::vector<std::string>{line});
  EXPECT_NE(std::ranges::find(refreshed->diagnostics, line), refreshed->diagnostics.end());
  EXPECT_EQ(updates[1]->status, "updated");
  EXPECT_TRUE(refreshed->changed);
  EXPECT_TRUE(fits_at(presentation.package, 1));
}

}  // namespace
}  // namespace quarn::core
