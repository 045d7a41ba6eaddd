// The fit services below Python: the XML scans, the owner pass, the edits
// of one owner and the commit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/build.hh"
#include "core/deck_render.hh"
#include "core/fit_driver.hh"
#include "core/fit_notes.hh"
#include "core/notes_export.hh"
#include "core/notes_slide.hh"
#include "core/fit_services.hh"
#include "core/fit_xml_scan.hh"
#include "core/open.hh"
#include "deck_fixture.hh"
#include "signed_deck_fixture.hh"
#include "slide_structure_fixture.hh"
#include "opc/package_reader.hh"
#include "pml/shape_tree.hh"
#include "pml/slide_part_shape_tree.hh"
#include "core/shape_readouts.hh"

namespace quarn::core {
namespace {

// Binds the three prefixes on a root element, so that the fragments built below can use them
// without declaring them again. A prefix outside these three is unbound unless its fragment
// declares it.
constexpr std::string_view kFitNs =
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

std::string render_text(const PresentationError& error) { return error.message(); }

// The body argument is the whole a:bodyPr element, and both it and the text go in unescaped, so
// callers must pass well-formed XML. The box is 2000000 by 1000000 EMU at the origin.
std::string shape(int id, std::string_view body = "<a:bodyPr/>", std::string_view text = "text") {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"S" + std::to_string(id) +
         "\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
         "<a:ext cx=\"2000000\" cy=\"1000000\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>"
         "</p:spPr><p:txBody>" + std::string(body) + "<a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\"/><a:t>" +
         std::string(text) + "</a:t></a:r></a:p></p:txBody></p:sp>";
}

// The transform is a complete a:xfrm element or nothing. A shape placed in here is addressed by
// two indices, the group's and then its own.
std::string fit_group(int id, std::string_view children, std::string_view xfrm = "") {
  return "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"" + std::to_string(id) +
         "\" name=\"G\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>" + std::string(xfrm) +
         "</p:grpSpPr>" + std::string(children) + "</p:grpSp>";
}

// Has no text body, which makes it the element for testing paths that resolve to something without
// text.
std::string fit_picture(int id) {
  return "<p:pic><p:nvPicPr><p:cNvPr id=\"" + std::to_string(id) +
         "\" name=\"P\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill/><p:spPr/></p:pic>";
}

// Columns are 1000000 EMU wide and rows 400000 high. The frame's own extent is fixed and agrees
// with the grid only for two rows of three columns. One test edits the row height by searching for
// its exact text, so the attribute's spelling matters.
std::string fit_table(int id, int rows, int columns) {
  std::string out = "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"" + std::to_string(id) +
                    "\" name=\"T\"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm>"
                    "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"3000000\" cy=\"800000\"/></p:xfrm><a:graphic>"
                    "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl>"
                    "<a:tblPr/><a:tblGrid>";
  for (int c = 0; c < columns; ++c) out += "<a:gridCol w=\"1000000\"/>";
  out += "</a:tblGrid>";
  for (int r = 0; r < rows; ++r) {
    out += "<a:tr h=\"400000\">";
    for (int c = 0; c < columns; ++c) {
      out += "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>c</a:t></a:r></a:p></a:txBody>"
             "<a:tcPr/></a:tc>";
    }
    out += "</a:tr>";
  }
  return out + "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
}

// The root group takes id 1, so the shapes passed in are numbered from 2. Their position among the
// root's children, counted from 0, is what child paths refer to.
std::string fit_slide(std::string_view shapes) {
  return "<p:sld " + std::string(kFitNs) +
         "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/>"
         "</p:nvGrpSpPr><p:grpSpPr/>" + std::string(shapes) +
         "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
}

// Only the slide's XML is replaced. The fixture's master keeps its own text shapes, so a run over
// this package can return owners from other parts as well.
opc::OpcPackage deck_with(std::string_view shapes) {
  opc::OpcPackage package = testing::deck_package(1);
  opc::set_part_bytes(package, "/ppt/slides/slide1.xml", fit_slide(shapes));
  return package;
}

// Keeps the order of the run and drops owners of other parts. The pointers lead into the given
// vector, which must outlive them and must not grow meanwhile.
std::vector<const TextOwner*> slide_owners(const std::vector<TextOwner>& owners) {
  std::vector<const TextOwner*> out;
  for (const TextOwner& owner : owners) {
    if (owner.update.owner_part == "/ppt/slides/slide1.xml") out.push_back(&owner);
  }
  return out;
}

TEST(FitScan, AutofitOwnerXml) {
  const std::string chart = "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
                            "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";
  struct Case {
    std::string xml;
    // One entry per text body recognized as an owner: 0 for no autofit or no choice at all, 1 for
    // normAutofit, 2 for spAutoFit. An empty list means no owner was found, which differs from an
    // owner without autofit.
    std::vector<uint8_t> modes;
  } cases[] = {
      {"<c:chartSpace " + chart + "><c:title><c:tx><c:rich><a:bodyPr><a:normAutofit/></a:bodyPr>"
       "</c:rich></c:tx></c:title></c:chartSpace>", {1}},
      {"<c:chartSpace " + chart + "><c:txPr><a:bodyPr><a:spAutoFit/></a:bodyPr></c:txPr></c:chartSpace>", {2}},
      {"<c:chartSpace " + chart + "><c:txPr><a:bodyPr><a:noAutofit/></a:bodyPr></c:txPr>"
       "<c:txPr><a:bodyPr/></c:txPr></c:chartSpace>", {0, 0}},
      {"<c:chartSpace " + chart + " xmlns:x=\"urn:x\"><x:ext><c:txPr><a:bodyPr><a:normAutofit/>"
       "</a:bodyPr></c:txPr></x:ext></c:chartSpace>", {}},
      {"<c:chartSpace " + chart + "><c:txPr><a:bodyPr><a:extLst><a:normAutofit/></a:extLst></a:bodyPr>"
       "</c:txPr></c:chartSpace>", {0}},
      {"<c:chartSpace " + chart + "><c:other><a:bodyPr><a:normAutofit/></a:bodyPr></c:other></c:chartSpace>", {}},
  };
  // The last three cases mark the limits: a body below a foreign element is not an owner, a choice
  // buried in an extension list does not count for its body, and a body outside the known chart
  // text parents is passed over.
  for (const Case& c : cases) {
    auto modes = read_autofit_owner_xml(c.xml);
    ASSERT_TRUE(modes.has_value()) << c.xml;
    EXPECT_EQ(*modes, c.modes) << c.xml;
  }
  // An end tag with nothing open has a message of its own, compared in full. The mismatched pair
  // below is reported with a detail after the prefix, and that detail is left open.
  auto unbalanced = read_autofit_owner_xml("<a/></b>");
  ASSERT_FALSE(unbalanced.has_value());
  EXPECT_EQ(render_text(unbalanced.error()), "presentation render failed: unbalanced autofit owner XML");
  auto broken = read_autofit_owner_xml("<a><b></a>");
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(render_text(broken.error()).starts_with("presentation render failed: autofit owner XML: "));
}

TEST(FitScan, NamespacePreflight) {
  const std::string refuse = "presentation render failed: autofit authoring refuses foreign or unbound "
                             "owner/choice namespace in /ppt/slides/slide1.xml: ";
  // The refusal concerns a bodyPr directly inside p:txBody and a choice directly inside a:bodyPr.
  // The same local names in an extension list, under another parent or in a wholly foreign text
  // body pass. In the last case the text body is an empty element, so the bodyPr after it is a
  // sibling; a scan that failed to leave the empty element would refuse it.
  struct Case {
    std::string body;  // inside p:sld's p:txBody
    std::string refused;  // empty: passes
  } cases[] = {
      {"<p:txBody><a:bodyPr><a:normAutofit/></a:bodyPr></p:txBody>", ""},
      {"<p:txBody><q:bodyPr xmlns:q=\"urn:other\"/></p:txBody>", "q:bodyPr"},
      {"<p:txBody><a:bodyPr><q:normAutofit xmlns:q=\"urn:other\"/></a:bodyPr></p:txBody>", "q:normAutofit"},
      {"<p:txBody><z:bodyPr/></p:txBody>", "z:bodyPr"},
      {"<p:txBody><a:bodyPr><a:extLst><q:normAutofit xmlns:q=\"urn:o\"/></a:extLst></a:bodyPr></p:txBody>", ""},
      {"<p:other><q:bodyPr xmlns:q=\"urn:other\"/></p:other>", ""},
      {"<q:txBody xmlns:q=\"urn:other\"><q:bodyPr/></q:txBody>", ""},
      {"<p:txBody/><q:bodyPr xmlns:q=\"urn:other\"/>", ""},
  };
  for (const Case& c : cases) {
    // The root declares a, r and p only, which is what leaves the z prefix of the fourth case
    // unbound.
    const std::string xml = "<p:sld " + std::string(kFitNs) + ">" + c.body + "</p:sld>";
    auto checked = preflight_autofit_namespaces(xml, "/ppt/slides/slide1.xml");
    if (c.refused.empty()) {
      EXPECT_TRUE(checked.has_value()) << c.body;
    } else {
      ASSERT_FALSE(checked.has_value()) << c.body;
      // The message ends with the qualified name as written in the document, prefix included, not
      // with the namespace it resolves to.
      EXPECT_EQ(render_text(checked.error()), refuse + c.refused);
    }
  }
  auto malformed = preflight_autofit_namespaces("<p:sld><a>", "/ppt/slides/slide2.xml");
  EXPECT_TRUE(malformed.has_value());  // open elements at the end are no reader error
  auto mismatched = preflight_autofit_namespaces("<a></b>", "/ppt/slides/slide2.xml");
  ASSERT_FALSE(mismatched.has_value());
  EXPECT_TRUE(render_text(mismatched.error())
                  .starts_with("presentation render failed: autofit authoring namespace preflight in "
                               "/ppt/slides/slide2.xml: "));
}

// Both shapes carry id 5, so an owner looked up by id would merge them or edit the wrong one. The
// child path, group index and then shape index, keeps them apart.
TEST(FitOwners, ShapesSharingAnIdAreOwnersOfTheirOwnPaths) {
  const std::string shapes = fit_group(10, shape(5)) + fit_group(11, shape(5));
  auto owners = run_text_fit(deck_with(shapes));
  ASSERT_TRUE(owners.has_value()) << render_text(owners.error());
  std::vector<std::vector<uint64_t>> paths;
  for (const TextOwner* owner : slide_owners(*owners)) paths.push_back(owner->update.child_path);
  // Sorting makes the check independent of the order in which the run returns the two.
  std::ranges::sort(paths);
  EXPECT_EQ(paths, (std::vector<std::vector<uint64_t>>{{0, 0}, {1, 0}}));
}

// Mapping a box back into a group's child space needs a full transform with a child extent to
// divide by. Half scale, 100 over 200, can be undone, and so can a quarter turn with equal extents
// (5400000 is 90 degrees in 60000ths). A missing transform, missing child extents or a child width
// of 0 cannot.
TEST(FitOwners, GroupTransformsDecideTheReason) {
  struct Case {
    std::string xfrm;
    bool reason;
  } cases[] = {
      {"", true},
      {"<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"100\" cy=\"100\"/><a:chOff x=\"0\" y=\"0\"/>"
       "<a:chExt cx=\"200\" cy=\"200\"/></a:xfrm>", false},
      {"<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"100\" cy=\"100\"/></a:xfrm>", true},
      {"<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"100\" cy=\"100\"/><a:chOff x=\"0\" y=\"0\"/>"
       "<a:chExt cx=\"0\" cy=\"200\"/></a:xfrm>", true},
      {"<a:xfrm rot=\"5400000\"><a:off x=\"0\" y=\"0\"/><a:ext cx=\"100\" cy=\"100\"/><a:chOff x=\"0\" y=\"0\"/>"
       "<a:chExt cx=\"100\" cy=\"100\"/></a:xfrm>", false},
  };
  for (const Case& c : cases) {
    auto owners = run_text_fit(deck_with(fit_group(10, shape(2), c.xfrm)));
    ASSERT_TRUE(owners.has_value()) << render_text(owners.error());
    auto mine = slide_owners(*owners);
    ASSERT_EQ(mine.size(), 1u) << c.xfrm;
    EXPECT_EQ(mine[0]->update.child_path, (std::vector<uint64_t>{0, 0}));
    // The reason does not stop the measuring: the shape still has its one context in every case.
    EXPECT_EQ(mine[0]->contexts.size(), 1u) << c.xfrm;
    EXPECT_EQ(mine[0]->reason.has_value(), c.reason) << c.xfrm;
    if (c.reason) {
      EXPECT_EQ(*mine[0]->reason, "noninvertible or sheared group transform");
    }
  }
}

// Eight owners come from one shape, six cells and one shape without text. The picture yields no
// owner but still takes index 2, so the last shape is found at path 3 and not 2.
TEST(FitOwners, TableCellsComeInRowOrderAfterTheirFrame) {
  const std::string shapes = shape(2) + fit_table(3, 2, 3) + fit_picture(4) + shape(6, "<a:bodyPr/>", "");
  auto owners = run_text_fit(deck_with(shapes));
  ASSERT_TRUE(owners.has_value()) << render_text(owners.error());
  auto mine = slide_owners(*owners);
  ASSERT_EQ(mine.size(), 8u);
  EXPECT_EQ(mine[0]->update.child_path, (std::vector<uint64_t>{0}));
  EXPECT_FALSE(mine[0]->update.cell.is_cell);
  // Cells run row by row: with three columns, i = 4 is row 1, column 1. All of them share the
  // frame's path and differ only in the cell.
  for (int i = 0; i < 6; ++i) {
    const AutofitUpdate& u = mine[1 + i]->update;
    EXPECT_EQ(u.child_path, (std::vector<uint64_t>{1}));
    EXPECT_EQ(u.cell, (OwnerCell{true, uint64_t(i / 3), uint64_t(i % 3)}));
    EXPECT_EQ(*u.owner_xml, *mine[1]->update.owner_xml);
    // One buffer for the frame, not a copy of its XML per cell, which grew
    // with the square of the cells.
    EXPECT_EQ(&*u.owner_xml, &*mine[1]->update.owner_xml);
    EXPECT_EQ(mine[1 + i]->contexts.size(), 1u);
    EXPECT_EQ(u.slide_index, std::optional<uint64_t>(0));
  }
  // A shape without text stays in the list, marked empty, instead of being dropped.
  EXPECT_EQ(mine[7]->update.child_path, (std::vector<uint64_t>{3}));
  EXPECT_EQ(mine[7]->update.status, "empty");
  EXPECT_TRUE(mine[7]->text_empty);
}

// A row's stored height is a minimum; a cell whose row leaves no room
// inside its margins is reported, not measured, and the run goes on.
TEST(FitOwners, TableCellsWithoutUsableExtentGetAReason) {
  // Heights are in EMU. The default top and bottom margins of a table cell are 45720 each, 91440
  // together, so 80000 leaves nothing inside them while 100000 leaves 8560.
  const struct {
    std::string first_row;  // replaces the first row's h
    bool measured;
  } cases[] = {{"h=\"400000\"", true}, {"h=\"0\"", false}, {"h=\"80000\"", false}, {"h=\"100000\"", true}};
  for (const auto& c : cases) {
    std::string frame = fit_table(3, 2, 2);
    // Ten characters is the length of the attribute text searched for. Only the first match is
    // replaced, so the second row keeps its height and serves as the control.
    frame.replace(frame.find("h=\"400000\""), 10, c.first_row);
    auto owners = run_text_fit(deck_with(frame));
    ASSERT_TRUE(owners.has_value()) << render_text(owners.error());
    auto mine = slide_owners(*owners);
    ASSERT_EQ(mine.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      // Two columns in row order put the first row at indices 0 and 1.
      const bool first_row = i < 2;
      // An unusable cell stays in the list with a reason and no context, so the count of four
      // holds in every case.
      if (first_row && !c.measured) {
        EXPECT_TRUE(mine[i]->contexts.empty()) << c.first_row;
        EXPECT_EQ(mine[i]->reason, "table cell has no usable extent") << c.first_row;
      } else {
        EXPECT_EQ(mine[i]->contexts.size(), 1u) << c.first_row << " #" << i;
        EXPECT_FALSE(mine[i]->reason.has_value()) << c.first_row << " #" << i;
      }
    }
  }
}

// A merge origin is fitted in the box of every cell it spans; the cells it
// covers are refused, and a column or row of negative size takes no room.
TEST(FitOwners, MergedTableCellsFitInTheirOrigin) {
  // Takes the merge attributes as raw text. A covered cell gets text of its own as well, so its
  // refusal cannot be put down to being empty.
  const auto cell = [](std::string_view attributes, std::string_view text) {
    return "<a:tc " + std::string(attributes) + "><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>" +
           std::string(text) + "</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc>";
  };
  // Nine cells in row order, a to i. Cell a (index 0) spans over b (1), and d (3) spans down over
  // g (6). Only the third column's width and the third row's height vary between the cases.
  const auto frame = [&](std::string_view third_width, std::string_view third_height) {
    return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"3\" name=\"T\"/><p:cNvGraphicFramePr/>"
           "<p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"3000000\" "
           "cy=\"1200000\"/></p:xfrm><a:graphic><a:graphicData "
           "uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl><a:tblPr/><a:tblGrid>"
           "<a:gridCol w=\"1000000\"/><a:gridCol w=\"1000000\"/><a:gridCol w=\"" + std::string(third_width) +
           "\"/></a:tblGrid><a:tr h=\"400000\">" + cell("gridSpan=\"2\"", "a") + cell("hMerge=\"1\"", "b") +
           cell("", "c") + "</a:tr><a:tr h=\"400000\">" + cell("rowSpan=\"2\"", "d") + cell("", "e") +
           cell("", "f") + "</a:tr><a:tr h=\"" + std::string(third_height) + "\">" + cell("vMerge=\"1\"", "g") +
           cell("", "h") + cell("", "i") + "</a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  };
  // There are 12700 EMU to a point, so a column is about 78.74 points wide and a row about 31.50
  // high.
  const double column = 1000000 / 12700.0;
  const double row = 400000 / 12700.0;
  constexpr std::string_view kRefused = "autofit table cell is missing or a merge continuation";
  // In the second case the negative sizes must count as 0. Were they added as they stand, d would
  // get a height of 400000 - 400000 = 0 and lose its room, instead of keeping its own row's
  // height.
  const struct {
    std::string_view third_width, third_height;
    double last_column, last_row;
  } cases[] = {{"1000000", "400000", column, row}, {"-1000000", "-400000", 0, 0}};
  for (const auto& c : cases) {
    auto owners = run_text_fit(deck_with(frame(c.third_width, c.third_height)));
    ASSERT_TRUE(owners.has_value()) << render_text(owners.error());
    auto mine = slide_owners(*owners);
    ASSERT_EQ(mine.size(), 9u);
    // No value stands for an owner that has no context, so a refused cell can be told from one
    // measured at size zero.
    const auto rect = [&](size_t i) -> std::optional<std::array<double, 4>> {
      if (mine[i]->contexts.empty()) return std::nullopt;
      const auto& r = mine[i]->contexts[0].rect;
      return std::array<double, 4>{r.x, r.y, r.width, r.height};
    };
    // A failed assertion leaves only this lambda, which is enough to keep the missing rectangle
    // from being read; the checks after the call still run.
    const auto expect_rect = [&](size_t i, std::array<double, 4> want) {
      const auto got = rect(i);
      ASSERT_TRUE(got.has_value()) << i;
      for (size_t k = 0; k < 4; ++k) EXPECT_NEAR((*got)[k], want[k], 1e-9) << i << " " << k;
    };
    SCOPED_TRACE(c.third_width);
    expect_rect(0, {0, 0, 2 * column, row});  // spans two columns
    expect_rect(3, {0, row, column, row + c.last_row});  // spans two rows
    // Indices 1 and 6 are the covered cells b and g. In the second case g also lies in the flat
    // row, yet the merge is the reason that gets reported.
    for (size_t covered : {1, 6}) {
      EXPECT_FALSE(rect(covered).has_value()) << covered;
      EXPECT_EQ(mine[covered]->reason, std::optional<std::string>(kRefused)) << covered;
    }
    if (c.last_column > 0) {
      // Cell i starts after two full columns and two full rows, which shows that offsets add up
      // independently of the merges.
      expect_rect(8, {2 * column, 2 * row, column, row});
    } else {
      // Cells c, f and i lie in the third column, and h in the third row. Cell d also reaches into
      // the flat row but keeps the height of its first one, so it is measured.
      for (size_t flat : {2, 5, 7, 8}) {
        EXPECT_FALSE(rect(flat).has_value()) << flat;
        EXPECT_EQ(mine[flat]->reason, std::optional<std::string>("table cell has no usable extent")) << flat;
      }
    }
  }
}

TEST(FitOwners, SortsByPartPathAndCell) {
  // Left out, the cell argument means an owner that is a shape and not a table cell.
  auto owner = [](std::string part, std::vector<uint64_t> path, OwnerCell cell = {}) {
    TextOwner o;
    o.update.owner_part = std::move(part);
    o.update.child_path = std::move(path);
    o.update.cell = cell;
    return o;
  };
  std::vector<TextOwner> owners;
  // The input breaks each rule at least once. Parts compare as text, so layout 10 precedes layout
  // 2; a path precedes the longer paths that begin with it; and at equal paths the shape itself
  // precedes its cells.
  owners.push_back(owner("/ppt/slideLayouts/slideLayout2.xml", {2}));
  owners.push_back(owner("/ppt/slideLayouts/slideLayout10.xml", {1, 0}, {true, 0, 1}));
  owners.push_back(owner("/ppt/slideLayouts/slideLayout10.xml", {1, 0}, {true, 0, 0}));
  owners.push_back(owner("/ppt/slideLayouts/slideLayout10.xml", {1, 0}));
  owners.push_back(owner("/ppt/slideLayouts/slideLayout10.xml", {2}));
  owners.push_back(owner("/ppt/slideLayouts/slideLayout10.xml", {1}));
  sort_text_owners(owners);
  std::vector<std::string> order;
  for (const TextOwner& o : owners) {
    // Cuts off the 29 characters of the folder and the common start of the file name, leaving
    // "10.xml" or "2.xml".
    order.push_back(o.update.owner_part.substr(29) + child_path_text(o.update.child_path) +
                    owner_cell_text(o.update.cell));
  }
  EXPECT_EQ(order, (std::vector<std::string>{
                       "10.xml[1]None", "10.xml[1, 0]None", "10.xml[1, 0]Some((0, 0))",
                       "10.xml[1, 0]Some((0, 1))", "10.xml[2]None", "2.xml[2]None"}));
}

// Text on a master is drawn on the page of each slide that uses it, so one owner has to be
// measured in several places. The run must gather these as contexts of a single owner, not return
// the owner three times.
TEST(FitOwners, ASharedOwnerHasOneContextPerSlide) {
  auto owners = run_text_fit(testing::deck_package(3));
  ASSERT_TRUE(owners.has_value()) << render_text(owners.error());
  const TextOwner* body = nullptr;
  for (const TextOwner& o : *owners) {
    if (o.update.owner_part == "/ppt/slideMasters/slideMaster1.xml" &&
        o.update.child_path == std::vector<uint64_t>{1}) {
      body = &o;
    }
  }
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->update.owner_kind, "master");
  // No slide index is set, because the owner belongs to no single slide; each context carries its
  // own instead.
  EXPECT_FALSE(body->update.slide_index.has_value());
  ASSERT_EQ(body->contexts.size(), 3u);
  for (uint64_t i = 0; i < 3; ++i) {
    EXPECT_EQ(body->contexts[i].page_name, "/ppt/slides/slide" + std::to_string(i + 1) + ".xml");
    EXPECT_EQ(body->contexts[i].slide_index, i);
  }
}

// Notes placeholders: the match rule, the notes master's ambiguity and the
// geometry a notes-slide placeholder without a:xfrm takes.
std::string fit_placeholder(int id, std::string_view ph, std::optional<int> x) {
  // Without an x no a:xfrm is written at all, which is what makes a placeholder inherit its
  // geometry. The x also works as a label: it tells afterwards which placeholder a geometry was
  // taken from.
  const std::string xfrm = x ? "<a:xfrm><a:off x=\"" + std::to_string(*x) +
                                   "\" y=\"0\"/><a:ext cx=\"100\" cy=\"50\"/></a:xfrm>"
                             : "";
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"P" + std::to_string(id) +
         "\"/><p:cNvSpPr/><p:nvPr><p:ph " + std::string(ph) + "/></p:nvPr></p:nvSpPr><p:spPr>" + xfrm +
         "</p:spPr><p:txBody><a:bodyPr/><a:lstStyle/><a:p/></p:txBody></p:sp>";
}

// A group element stands in for a slide's shape tree. If the fragment does not parse, the failure
// is recorded and an empty list is returned, so the caller's own checks still run.
std::vector<pml::ShapeElement> fit_tree_of(std::string_view shapes) {
  auto tree = pml::read_shape_tree_fragment(
      "<p:grpSp " + std::string(kFitNs) +
      "><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>" +
      std::string(shapes) + "</p:grpSp>");
  EXPECT_TRUE(tree.has_value()) << (tree ? "" : xml::to_string(tree.error()));
  return tree ? std::move(tree->children) : std::vector<pml::ShapeElement>{};
}

// The x offset a shape ends with, -1 without a:xfrm.
int64_t x_of(const pml::ShapeElement& element) {
  // A transform that lacks its offset gives -1 too, so that value does not prove the transform is
  // absent.
  const auto& xfrm = element.sp()->shape_properties.xfrm;
  return xfrm && xfrm->off ? xfrm->off->x : -1;
}

TEST(FitNotes, PlaceholderKeysMatchByTypeFamilyAndIdx) {
  using K = pml::PlaceholderKind;
  // The text in the third argument tells two keys of kind Other apart; the named kinds leave it
  // empty.
  auto key = [](K kind, std::optional<uint32_t> idx, std::string other = "") {
    return pml::PlaceholderKey{pml::PlaceholderType{kind, std::move(other)}, idx};
  };
  // Two conditions must hold. The kinds must be akin: body, object and subtitle form one family,
  // title and centered title another, and other kinds match only themselves. And if both keys have
  // an idx, the two must be equal; if either lacks one, the kinds alone decide.
  const struct {
    pml::PlaceholderKey a, b;
    bool match;
  } cases[] = {
      {key(K::Body, 1), key(K::Body, 1), true},
      {key(K::Body, 1), key(K::DateTime, 1), false},  // equal idx never joins unrelated kinds
      {key(K::SlideNumber, 4), key(K::DateTime, 4), false},
      {key(K::Body, 1), key(K::Object, 1), true},
      {key(K::Body, 1), key(K::Body, 2), false},
      {key(K::Body, std::nullopt), key(K::Body, 2), true},
      {key(K::Body, std::nullopt), key(K::Object, std::nullopt), true},
      {key(K::Subtitle, std::nullopt), key(K::Body, 4), true},
      {key(K::Title, std::nullopt), key(K::CenteredTitle, std::nullopt), true},
      {key(K::Title, std::nullopt), key(K::Body, std::nullopt), false},
      {key(K::SlideNumber, std::nullopt), key(K::SlideNumber, 7), true},
      {key(K::SlideNumber, std::nullopt), key(K::Footer, std::nullopt), false},
      {key(K::Other, std::nullopt, "x"), key(K::Other, std::nullopt, "x"), true},
      {key(K::Other, std::nullopt, "x"), key(K::Other, std::nullopt, "y"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(notes_placeholder_keys_match(c.a, c.b), c.match)
        << placeholder_key_debug(c.a) << " / " << placeholder_key_debug(c.b);
    // The rule must not depend on which key comes first, so each pair is also asked the other way
    // round.
    EXPECT_EQ(notes_placeholder_keys_match(c.b, c.a), c.match);
  }
}

TEST(FitNotes, AmbiguousNotesMasterPlaceholders) {
  // Entries that match one another cannot share a master, since a notes placeholder could then
  // take either geometry. The error names the later of the two: title and then ctrTitle reports
  // CenteredTitle. That case also shows that groups are searched. Two bodies with idx 1 and 2 do
  // not match and are both collected.
  const struct {
    std::string shapes;
    std::string error;  // empty: collected
  } cases[] = {
      {fit_placeholder(2, "type=\"body\"", 0) + fit_placeholder(3, "type=\"body\"", 10),
       "presentation render failed: notes slide has ambiguous placeholder "
       "PlaceholderKey { ph_type: Body, idx: None }"},
      {fit_placeholder(2, "type=\"body\" idx=\"1\"", 0) + fit_placeholder(3, "type=\"body\" idx=\"2\"", 10), ""},
      {fit_placeholder(2, "type=\"title\"", 0) + fit_group(9, fit_placeholder(3, "type=\"ctrTitle\"", 10)),
       "presentation render failed: notes slide has ambiguous placeholder "
       "PlaceholderKey { ph_type: CenteredTitle, idx: None }"},
      {fit_placeholder(2, "type=\"dt\" idx=\"4\"", 0) + fit_placeholder(3, "type=\"dt\" idx=\"4\"", 10),
       "presentation render failed: notes slide has ambiguous placeholder "
       "PlaceholderKey { ph_type: DateTime, idx: Some(4) }"},
  };
  for (const auto& c : cases) {
    std::vector<NotesMasterPlaceholder> entries;
    auto collected = collect_notes_master_placeholders(fit_tree_of(c.shapes), entries);
    if (c.error.empty()) {
      ASSERT_TRUE(collected.has_value()) << render_text(collected.error());
      // Entries keep document order and carry the transform along: the second has the offset 10 it
      // was built with.
      ASSERT_EQ(entries.size(), 2u);
      EXPECT_EQ(entries[0].key.idx, 1u);
      ASSERT_TRUE(entries[1].transform && entries[1].transform->off);
      EXPECT_EQ(entries[1].transform->off->x, 10);
    } else {
      ASSERT_FALSE(collected.has_value()) << c.shapes;
      EXPECT_EQ(render_text(collected.error()), c.error);
    }
  }
}

TEST(FitNotes, NotesSlidePlaceholdersTakeTheMastersGeometry) {
  // The offsets 100, 200 and 300 identify the slide image, the body and the slide number in the
  // results below.
  const std::string master = fit_placeholder(2, "type=\"sldImg\" idx=\"2\"", 100) +
                             fit_placeholder(3, "type=\"body\" idx=\"1\"", 200) +
                             fit_placeholder(4, "type=\"sldNum\" idx=\"5\"", 300);
  const struct {
    std::string notes;
    std::vector<int64_t> xs;  // per root shape, -1 for a group
  } cases[] = {
      // A date sharing the body's idx takes nothing (an idx never joins
      // unrelated kinds); an own a:xfrm stays; no match stays bare.
      {fit_placeholder(5, "type=\"dt\" idx=\"1\"", std::nullopt) + fit_placeholder(6, "type=\"body\" idx=\"1\"", 7) +
           fit_placeholder(7, "type=\"ftr\" idx=\"9\"", std::nullopt),
       {-1, 7, -1}},
      // Kindred type and equal idx.
      {fit_placeholder(5, "type=\"obj\" idx=\"1\"", std::nullopt) + fit_placeholder(6, "type=\"sldNum\" idx=\"5\"", std::nullopt),
       {200, 300}},
      // By type without idx; a shape without p:ph is left alone.
      {fit_placeholder(5, "type=\"sldNum\"", std::nullopt) + shape(6), {300, 0}},
  };
  for (const auto& c : cases) {
    // The shapes are changed in place, so each case parses its own copy.
    auto notes = fit_tree_of(c.notes);
    auto applied = apply_notes_placeholder_geometry(notes, fit_tree_of(master));
    ASSERT_TRUE(applied.has_value()) << render_text(applied.error());
    ASSERT_EQ(notes.size(), c.xs.size());
    for (size_t i = 0; i < notes.size(); ++i) EXPECT_EQ(x_of(notes[i]), c.xs[i]) << c.notes << " #" << i;
  }

  // A placeholder inside a group is paired like one at the root.
  auto grouped = fit_tree_of(fit_group(9, fit_placeholder(5, "type=\"body\" idx=\"1\"", std::nullopt)));
  // The group has no transform of its own, and the borrowed geometry goes to the child as it
  // stands: 200, the offset of the master's body.
  ASSERT_TRUE(apply_notes_placeholder_geometry(grouped, fit_tree_of(master)).has_value());
  EXPECT_EQ(x_of(grouped[0].group()->children[0]), 200);

  // Body without idx against body idx 1 and obj idx 2: two partners.
  auto ambiguous = fit_tree_of(fit_placeholder(5, "type=\"body\"", std::nullopt));
  // The master itself is in order here, as its two idx values differ. The notes body has no idx,
  // so kind alone decides, and body and obj are both akin to it. The error must come from the
  // pairing, not from collecting the master's entries.
  auto failed = apply_notes_placeholder_geometry(
      ambiguous, fit_tree_of(fit_placeholder(2, "type=\"body\" idx=\"1\"", 0) + fit_placeholder(3, "type=\"obj\" idx=\"2\"", 10)));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(render_text(failed.error()), "presentation render failed: ambiguous notes placeholder geometry");

  // The master's own ambiguity comes first.
  auto bare = fit_tree_of(shape(5));
  // The notes shape is no placeholder and needs no geometry. The call fails all the same, so the
  // master is checked even when nothing would be taken from it.
  failed = apply_notes_placeholder_geometry(
      bare, fit_tree_of(fit_placeholder(2, "type=\"body\"", 0) + fit_placeholder(3, "type=\"body\"", 10)));
  ASSERT_FALSE(failed.has_value());
  EXPECT_NE(render_text(failed.error()).find("notes slide has ambiguous placeholder"), std::string::npos);
}

// Part names must be equal in full: /a.xmlx only begins with the name searched for and is skipped.
// Owners of the part need not lie next to each other.
TEST(FitNotes, NextOwnerOfPartSkipsOtherParts) {
  std::vector<TextOwner> owners(5);
  const char* parts[] = {"/a.xml", "/b.xml", "/a.xml", "/a.xmlx", "/a.xml"};
  for (size_t i = 0; i < owners.size(); ++i) owners[i].update.owner_part = parts[i];
  std::vector<size_t> found;
  // Each search resumes one past the last hit; resuming at the hit itself would find the same
  // owner forever.
  for (auto it = next_owner_of_part(owners.begin(), owners.end(), "/a.xml"); it != owners.end();
       it = next_owner_of_part(it + 1, owners.end(), "/a.xml")) {
    found.push_back(size_t(it - owners.begin()));
  }
  EXPECT_EQ(found, (std::vector<size_t>{0, 2, 4}));
  // A part without owners gives the end iterator, which callers must test before they read through
  // it.
  EXPECT_EQ(next_owner_of_part(owners.begin(), owners.end(), "/c.xml"), owners.end());
}

// The notes master's owners are measured on every slide's notes page; a
// notes slide's placeholder borrows the master's geometry for measuring
// but keeps its stored XML as identity.
TEST(FitNotes, NotesPagesInTheDriver) {
  Presentation p = testing::open_deck(testing::deck_package(3));
  // Only the slide at index 1 gets notes. That separates owners measured on every notes page from
  // the one that belongs to a single slide.
  ASSERT_TRUE(add_notes_slide(p, 1, "spoken"));
  // The fit run reads a package, so the notes just added to the presentation have to be built into
  // one first.
  auto package = build_package(p, true);
  ASSERT_TRUE(package.has_value()) << render_text(package.error());
  auto owners = run_text_fit(*package);
  ASSERT_TRUE(owners.has_value()) << render_text(owners.error());
  std::vector<const TextOwner*> master, notes;
  for (const TextOwner& o : *owners) {
    if (o.update.owner_kind == "notes-master") master.push_back(&o);
    if (o.update.owner_kind == "notes-slide") notes.push_back(&o);
  }
  ASSERT_FALSE(master.empty());
  for (const TextOwner* o : master) {
    EXPECT_NE(o->update.owner_part.find("/ppt/notesMasters/"), std::string::npos);
    if (o->contexts.empty()) continue;  // a shape that resolves to nothing
    // Three contexts, although one slide has stored notes: a slide without them still counts as a
    // page for the notes master. The page name is the slide's part name with ":notes" added, which
    // keeps it distinct from the slide's own page.
    ASSERT_EQ(o->contexts.size(), 3u) << child_path_text(o->update.child_path);
    for (uint64_t i = 0; i < 3; ++i) {
      EXPECT_EQ(o->contexts[i].page_name, "/ppt/slides/slide" + std::to_string(i + 1) + ".xml:notes");
      EXPECT_EQ(o->contexts[i].slide_index, i);
    }
  }
  // One owner is expected from the notes slide, the body that holds the spoken text.
  ASSERT_EQ(notes.size(), 1u);
  const TextOwner& body = *notes[0];
  EXPECT_EQ(body.update.owner_part, p.slides[1].notes->part_name);
  EXPECT_EQ(body.update.slide_index, 1u);
  ASSERT_EQ(body.contexts.size(), 1u);
  EXPECT_EQ(body.contexts[0].page_name, "/ppt/slides/slide2.xml:notes");
  // The stored shape has no a:xfrm, as checked below, so bounds other than the default must come
  // from the notes master.
  EXPECT_NE(body.update.old_bounds, OwnerBounds{});
  EXPECT_GT(body.contexts[0].rect.width, 0);
  // The stored tree is read again from the presentation, and the owner's path is followed in it,
  // to compare against what was never given the borrowed geometry.
  auto tree = pml::shared_shape_tree(p.slides[1].notes->notes.get().common);
  ASSERT_TRUE(tree.has_value());
  const auto& stored = (*tree)->children.at(body.update.child_path.at(0));
  EXPECT_FALSE(stored.sp()->shape_properties.xfrm.has_value());
  // The owner's XML has to equal the stored shape exactly. If the borrowed transform slipped in,
  // the owner would no longer match the shape in its part.
  EXPECT_EQ(*body.update.owner_xml, *serialize_shape_xml(stored));
  EXPECT_EQ(body.update.owner_xml->find("<a:xfrm"), std::string::npos);
}

// The apply table: each edit on one owner of a slide part.
TEST(FitApply, EditsOfOneOwner) {
  // Built to give the text edit something to do at every level: wrapping is off, one run names a
  // latin font with a panose value, a line break and two runs have no properties, and only the
  // second paragraph ends with end properties.
  const std::string body_with_fonts =
      "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"S\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>"
      "<p:txBody><a:bodyPr wrap=\"none\"><a:noAutofit/></a:bodyPr><a:lstStyle/>"
      "<a:p><a:r><a:rPr lang=\"en-US\"><a:latin typeface=\"Arial\" panose=\"020B0604020202020204\"/>"
      "</a:rPr><a:t>a</a:t></a:r><a:br/><a:r><a:t>b</a:t></a:r></a:p><a:p><a:r><a:t>c</a:t></a:r>"
      "<a:endParaRPr lang=\"en-US\"/></a:p></p:txBody></p:sp>";
  struct Case {
    const char* name;
    std::string shapes;
    std::vector<uint64_t> path;
    OwnerCell cell;
    FitEdit edit;
    std::vector<std::string> present;  // in the written part
    std::string error;                 // empty: succeeds and changes the part
  };
  // The kind is left at its default, which the expected output shows to be the scale pair. 100000
  // is 100 percent, and the reduction is 0; both are still expected as written attributes.
  FitEdit pair;
  pair.pair = {100000, 0};
  FitEdit resize;
  resize.kind = FitEdit::Kind::Resize;
  // Position first, then size: 1 and 2 end up in a:off, 3 and 4 in a:ext. The source shape has no
  // a:xfrm, so the edit has to create one.
  resize.bounds = {1, 2, 3, 4};
  FitEdit fit_text;
  fit_text.kind = FitEdit::Kind::FitText;
  // Points become hundredths in the XML, so 12 is expected as sz="1200".
  fit_text.point_size = 12;
  fit_text.family = "Carlito";
  FitEdit fit_size = fit_text;
  // With no family given, the size edit must leave the typeface alone, hence the expected Arial.
  fit_size.family.reset();
  // The errors tell two failures apart. A path that leads through a picture or past the last child
  // resolves to nothing, while a path that ends at a picture resolves but finds no text. Resizing
  // is refused for a picture and for a cell alike. The expected fragments are exact text, so
  // attribute order counts too, as with sz before lang.
  const std::vector<Case> cases = {
      {"pair", body_with_fonts, {0}, {}, pair, {"<a:normAutofit fontScale=\"100000\" lnSpcReduction=\"0\"/>"}, ""},
      {"resize", body_with_fonts, {0}, {}, resize, {"<a:off x=\"1\" y=\"2\"/>", "<a:ext cx=\"3\" cy=\"4\"/>"}, ""},
      {"fit text", body_with_fonts, {0}, {}, fit_text,
       {"<a:noAutofit/>", "wrap=\"square\"", "<a:defRPr sz=\"1200\">", "<a:endParaRPr sz=\"1200\" lang=\"en-US\">",
        "<a:latin typeface=\"Carlito\" panose=\"020B0604020202020204\"/>", "<a:ea typeface=\"Carlito\"/>",
        "<a:cs typeface=\"Carlito\"/>", "<a:br><a:rPr sz=\"1200\">"},
       ""},
      {"fit size", body_with_fonts, {0}, {}, fit_size,
       {"<a:noAutofit/>", "wrap=\"square\"", "<a:latin typeface=\"Arial\""}, ""},
      {"resize cell", fit_table(3, 1, 1), {0}, {true, 0, 0}, resize, {}, "resize owner is not a shape"},
      {"resize picture", fit_picture(3), {0}, {}, resize, {}, "resize owner is not a shape"},
      {"through a picture", fit_picture(3), {0, 0}, {}, pair, {}, "owner path disappeared"},
      {"out of range", body_with_fonts, {4}, {}, pair, {}, "owner path disappeared"},
      {"no body", fit_picture(3), {0}, {}, pair, {}, "text owner disappeared"},
      {"cell pair", fit_table(3, 1, 2), {0}, {true, 0, 1}, pair,
       {"<a:bodyPr><a:normAutofit fontScale=\"100000\" lnSpcReduction=\"0\"/></a:bodyPr>"}, ""},
  };
  for (const Case& c : cases) {
    // A new package for each case keeps one edit from preparing the ground for the next.
    opc::OpcPackage package = deck_with(c.shapes);
    // Part, child path and cell are enough to find the target; the other fields stay at their
    // defaults.
    AutofitUpdate owner;
    owner.owner_part = "/ppt/slides/slide1.xml";
    owner.child_path = c.path;
    owner.cell = c.cell;
    auto changed = apply_fit_update(package, owner, c.edit);
    if (!c.error.empty()) {
      ASSERT_FALSE(changed.has_value()) << c.name;
      EXPECT_EQ(render_text(changed.error()),
                "presentation render failed: autofit /ppt/slides/slide1.xml " + child_path_text(c.path) +
                    " cell " + owner_cell_text(c.cell) + ": " + c.error)
          << c.name;
      continue;
    }
    ASSERT_TRUE(changed.has_value()) << c.name << ": " << render_text(changed.error());
    EXPECT_TRUE(*changed) << c.name;
    // Copied into a string of its own, since the part is edited again below and must then still
    // equal this text.
    const std::string written(*opc::part_bytes(package, "/ppt/slides/slide1.xml"));
    for (const std::string& text : c.present) EXPECT_NE(written.find(text), std::string::npos) << c.name << ": " << text << "\n" << written;
    // The same edit again changes nothing.
    auto again = apply_fit_update(package, owner, c.edit);
    ASSERT_TRUE(again.has_value()) << c.name;
    EXPECT_FALSE(*again) << c.name;
    EXPECT_EQ(std::string(*opc::part_bytes(package, "/ppt/slides/slide1.xml")), written) << c.name;
  }
}

// The presentation part is in the package but is not a kind whose shapes can be edited, so it is
// refused by kind. A slide part that does not exist must also fail, and there the wording is left
// open.
TEST(FitApply, UnsupportedPartKindAndMissingPart) {
  opc::OpcPackage package = deck_with(shape(2));
  AutofitUpdate owner;
  owner.owner_part = "/ppt/presentation.xml";
  owner.child_path = {0};
  auto refused = apply_fit_update(package, owner, FitEdit{});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(render_text(refused.error()),
            "presentation render failed: autofit /ppt/presentation.xml [0] cell None: unsupported physical part kind");
  owner.owner_part = "/ppt/slides/slide9.xml";
  EXPECT_FALSE(apply_fit_update(package, owner, FitEdit{}).has_value());
}

// The package is committed without any edit, so the commit alone decides the outcome. The unsigned
// run shows that the flag and the marker depend on a signature being there.
TEST(FitApply, CommitMarksASignedPackageBroken) {
  for (const bool signed_package : {false, true}) {
    opc::OpcPackage package = signed_package ? testing::signed_deck(1) : testing::deck_package(1);
    // Opened from written bytes before the package is moved into the commit below; after the move
    // the local package must not be used again.
    auto presentation = open_presentation_bytes(*write_package_stored(package));
    ASSERT_TRUE(presentation.has_value());
    // Opening a signed package leaves the flag unset, so the later change is due to the commit.
    EXPECT_FALSE(presentation->signatures_broken);
    auto committed = commit_fit_transaction(*presentation, std::move(package));
    ASSERT_TRUE(committed.has_value()) << render_text(committed.error());
    EXPECT_EQ(presentation->signatures_broken, signed_package);
    EXPECT_EQ(testing::signature_markers(presentation->package), signed_package ? 1u : 0u);
    // The slide list must still be readable from the presentation after its package was replaced.
    EXPECT_EQ(presentation->slides->size(), 1u);
  }
}

}  // namespace
}  // namespace quarn::core
