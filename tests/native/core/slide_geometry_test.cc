// Inherited placeholder geometry: materialisation on slides and layouts,
// the effective geometry read, and a slide's layout change keeping what
// its placeholders showed.
#include "core/geometry_materialize.hh"

#include <gtest/gtest.h>

#include "core/shape_path.hh"
#include "core/slide_layout_change.hh"
#include "pml/slide_part_shape_tree.hh"
#include "slide_structure_fixture.hh"

namespace quarn::core {
namespace {

using namespace testing;

// Each test builds a deck in memory by overwriting single package parts, opens it, and compares
// the transforms its shapes own before and after an edit. Most edits run on a copy of one opened
// deck, so the original stays available as the reference. Layout part numbers start at 1 while
// owner and layout indexes start at 0: the part written with layout_part(2) is read back as layout
// index 1. Shapes are addressed by their position in the shape tree, not by the id in their XML.
constexpr std::string_view kTitleOnly = "type=\"title\"";

// Layout 2 holds a title at (100, 200, 300, 400) and a body without a
// transform; slide 1 holds `slide_shapes`.
Presentation geometry_deck(const std::string& slide_shapes, const std::string& layout_shapes = "") {
  opc::OpcPackage package = deck_package(1);
  // An empty layout_shapes selects the default title and body, so a caller cannot use it to ask
  // for a layout without shapes.
  opc::set_part_bytes(package, layout_part(2),
                      layout_xml(layout_shapes.empty()
                                     ? ph_sp(2, kTitleOnly, xfrm_xml(100, 200, 300, 400)) + ph_sp(3, "idx=\"1\"")
                                     : layout_shapes));
  opc::set_part_bytes(package, "/ppt/slides/slide1.xml",
                      "<p:sld " + std::string(kNs) + "><p:cSld>" + tree_xml(slide_shapes) +
                          "</p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>");
  return open_deck(std::move(package));
}

// Reads only the transform the shape itself holds, never an inherited one. An empty result can
// mean that the path did not resolve or that the shape has no transform; only the first also
// records a test failure.
std::optional<dml::Transform2D> xfrm_at(const Presentation& p, PartOwnerKind owner, const IndexPath& path) {
  auto shape = resolve_shape_path(p, owner, path);
  EXPECT_TRUE(shape) << shape.error().message();
  if (!shape) return std::nullopt;
  const dml::Transform2D* t = shape_xfrm(**shape);
  return t ? std::optional<dml::Transform2D>(*t) : std::nullopt;
}

// The master body's transform as the template has it.
dml::Transform2D master_body(const Presentation& p) {
  auto tree = read_owner_shape_tree(p, {PartOwnerType::kMaster, 0});
  EXPECT_TRUE(tree);
  for (const auto& e : (*tree)->children) {
    const auto* sp = e.sp();
    if (sp && sp->non_visual.placeholder && sp->non_visual.placeholder->ph_type &&
        sp->non_visual.placeholder->ph_type->kind == pml::PlaceholderKind::Body) {
      return *sp->shape_properties.xfrm;
    }
  }
  // Reached when no child of the master is a body placeholder. The failure is recorded and a
  // default transform returned, so the calling test runs on with values that should not be relied
  // on.
  ADD_FAILURE() << "no master body";
  return {};
}

TEST(MaterializeSlide, TakesWhatTheShapeInherits) {
  // Incomplete on purpose: it has an offset and a rotation but no extent. Materialising has to
  // fill the missing size without touching the other two. The rotation is in 60000ths of a degree,
  // so 60000 is one degree.
  const std::string offset_only = "<a:xfrm rot=\"60000\"><a:off x=\"5\" y=\"6\"/></a:xfrm>";
  // The case indexes count these shapes from 0 while their ids start at 2, so case 2 is the shape
  // with id 4 that carries offset_only.
  Presentation base = geometry_deck(ph_sp(2, kTitleOnly) + ph_sp(3, "idx=\"1\"") + ph_sp(4, kTitleOnly, offset_only) +
                                    ph_sp(5, "type=\"pic\" idx=\"77\"") +
                                    "<p:sp><p:nvSpPr><p:cNvPr id=\"6\" name=\"Plain\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>"
                                    "<p:spPr/></p:sp>" +
                                    ph_sp(7, kTitleOnly, xfrm_xml(1, 2, 3, 4)));
  const dml::Transform2D body = master_body(base);
  struct Case {
    uint64_t index;
    std::optional<dml::Point2D> off;
    std::optional<dml::Size2D> ext;
    int32_t rot;
  } cases[] = {
      {0, dml::Point2D{100, 200}, dml::Size2D{300, 400}, 0},  // from the layout
      {1, body.off, body.ext, 0},                             // layout has none: the master's
      {2, dml::Point2D{5, 6}, dml::Size2D{300, 400}, 60000},  // keeps its own offset and rotation
      {3, std::nullopt, std::nullopt, 0},                     // no match: unchanged
      {4, std::nullopt, std::nullopt, 0},                     // no placeholder: unchanged
      {5, dml::Point2D{1, 2}, dml::Size2D{3, 4}, 0},          // complete: unchanged
  };
  for (const Case& c : cases) {
    // Each case edits a fresh copy, so a transform written for one shape cannot influence the next
    // case, and base keeps the XML to compare with.
    Presentation p = base;
    const PartOwnerKind slide{PartOwnerType::kSlide, 0};
    auto done = materialize_geometry(p, slide, {c.index});
    ASSERT_TRUE(done) << c.index << ": " << done.error().message();
    auto t = xfrm_at(p, slide, {c.index});
    // Having nothing to inherit is no error on a slide: the call succeeds, the shape still has no
    // transform, and the whole shape tree must read exactly as before.
    if (!c.off && !c.ext) {
      EXPECT_FALSE(t) << c.index;
      EXPECT_EQ(p.slides[0].slide.get().common.shape_tree.xml(), base.slides[0].slide.get().common.shape_tree.xml());
      continue;
    }
    ASSERT_TRUE(t) << c.index;
    EXPECT_EQ(t->off, c.off) << c.index;
    EXPECT_EQ(t->ext, c.ext) << c.index;
    EXPECT_EQ(t->rot, c.rot) << c.index;
  }
}

TEST(MaterializeSlide, AlternateContentPathIsRefusedBeforeAnyChange) {
  Presentation p = geometry_deck(
      "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
      "<mc:Choice Requires=\"zz\"/><mc:Fallback>" + ph_sp(2, kTitleOnly) + "</mc:Fallback></mc:AlternateContent>");
  // Taken as an own string before the call, so the last check compares with text the call cannot
  // have altered.
  const std::string before(p.slides[0].slide.get().common.shape_tree.xml());
  // The first 0 picks the AlternateContent element and the second the title inside its Fallback.
  // The title would inherit a complete transform from the layout, so the refusal comes from where
  // the shape sits and not from a lack of geometry.
  auto done = materialize_slide_shape_geometry(p, 0, {0, 0});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message(), "materialize geometry failed: slide 0 has no editable shape at path [0, 0]");
  EXPECT_EQ(p.slides[0].slide.get().common.shape_tree.xml(), before);
}

TEST(MaterializePart, LayoutAndMasterShapes) {
  Presentation p = geometry_deck(ph_sp(2, kTitleOnly),
                                 ph_sp(2, kTitleOnly, "<a:xfrm><a:off x=\"1\" y=\"1\"/></a:xfrm>") + ph_sp(3, "idx=\"1\""));
  const dml::Transform2D body = master_body(p);
  const PartOwnerKind layout{PartOwnerType::kLayout, 1};
  // Shape 1 is the layout's body, which has no transform, so the master's body supplies both
  // offset and size. The incomplete title at position 0 plays no part in this call.
  ASSERT_TRUE(materialize_geometry(p, layout, {1}));
  auto t = xfrm_at(p, layout, {1});
  ASSERT_TRUE(t);
  EXPECT_EQ(t->off, body.off);
  EXPECT_EQ(t->ext, body.ext);
  EXPECT_TRUE(p.layouts[1].modified);

  // Unlike a slide shape without a match, a layout or master shape that cannot be completed is an
  // error. The layout title has an offset but no size and the master title has no transform, so
  // neither level can supply the size.
  struct Case {
    PartOwnerKind owner;
    IndexPath path;
  } refused[] = {{layout, {0}}, {{PartOwnerType::kMaster, 0}, {0}}};
  opc::OpcPackage package = deck_package(1);
  opc::set_part_bytes(package, "/ppt/slideMasters/slideMaster1.xml", master_with(package, ph_sp(2, kTitleOnly), ""));
  opc::set_part_bytes(package, layout_part(2),
                      layout_xml(ph_sp(2, kTitleOnly, "<a:xfrm><a:off x=\"1\" y=\"1\"/></a:xfrm>")));
  Presentation q = open_deck(std::move(package));
  for (const Case& c : refused) {
    auto done = materialize_geometry(q, c.owner, c.path);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message(), "materialize geometry failed: the part shape has no position and size");
  }
}

TEST(EffectiveGeometry, OwnInheritedOrNothing) {
  Presentation p = geometry_deck(ph_sp(2, kTitleOnly) + ph_sp(3, kTitleOnly, "<a:xfrm><a:off x=\"9\" y=\"9\"/></a:xfrm>") +
                                 "<p:sp><p:nvSpPr><p:cNvPr id=\"4\" name=\"Plain\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>"
                                 "<p:spPr/></p:sp>" + ph_sp(5, kTitleOnly, xfrm_xml(7, 8, 9, 10)));
  struct Case {
    PartOwnerKind owner;
    uint64_t index;
    // Empty means the read succeeds and reports no geometry. Shape 1 shows the difference from
    // materialising: it has only an offset, and the read does not fill in the layout's 300 by 400
    // but gives nothing. Shape 0 has no transform at all and takes the layout's whole.
    std::optional<EffectiveGeometry> expected;
  } cases[] = {
      {{PartOwnerType::kSlide, 0}, 0, EffectiveGeometry{100, 200, 300, 400}},
      {{PartOwnerType::kSlide, 0}, 1, std::nullopt},
      {{PartOwnerType::kSlide, 0}, 2, std::nullopt},
      {{PartOwnerType::kSlide, 0}, 3, EffectiveGeometry{7, 8, 9, 10}},
      {{PartOwnerType::kLayout, 1}, 0, EffectiveGeometry{100, 200, 300, 400}},
  };
  for (const Case& c : cases) {
    auto g = read_effective_geometry(p, c.owner, {c.index});
    ASSERT_TRUE(g) << g.error().message();
    EXPECT_EQ(*g, c.expected) << c.index;
  }
}

TEST(SlideLayout, KeepsWhatPlaceholdersShowedWhenTheNewLayoutGivesNothing) {
  // Layout 2 has a body without transform (the master's shows); layout 3
  // gets a body at (1, 2, 3, 4); layout 7 (title only) has no body.
  opc::OpcPackage package = deck_package(1);
  opc::set_part_bytes(package, layout_part(3), layout_xml(ph_sp(3, "idx=\"1\"", xfrm_xml(1, 2, 3, 4))));
  opc::set_part_bytes(package, layout_part(7), layout_xml(ph_sp(2, kTitleOnly, xfrm_xml(5, 5, 5, 5))));
  opc::set_part_bytes(package, layout_part(2), layout_xml(ph_sp(2, kTitleOnly) + ph_sp(3, "idx=\"1\"")));
  Presentation base = open_deck(std::move(package));
  const dml::Transform2D body = master_body(base);
  const PartOwnerKind slide{PartOwnerType::kSlide, 0};

  Presentation p = base;
  // Index 2 is layout part 3, whose body sits at (1, 2, 3, 4). As the new layout can place the
  // body, the slide's shape must stay without a transform of its own and go on inheriting.
  ASSERT_TRUE(set_slide_layout(p, 0, 2));
  EXPECT_EQ(*slide_layout_index(p, 0), 2u);
  EXPECT_FALSE(xfrm_at(p, slide, {1}));  // the new layout gives it one

  Presentation r = base;
  // Index 6 is layout part 7, which has only a title. The body would lose its position here, so
  // the change writes the geometry it showed before into the slide's shape.
  ASSERT_TRUE(set_slide_layout(r, 0, 6));
  auto kept = xfrm_at(r, slide, {1});
  ASSERT_TRUE(kept);  // what the old layout's master showed
  EXPECT_EQ(kept->off, body.off);
  EXPECT_EQ(kept->ext, body.ext);
  EXPECT_FALSE(xfrm_at(r, slide, {0}));  // the new layout places the title

  Presentation q = base;
  ASSERT_TRUE(set_slide_layout(q, 0, 1));  // already its layout
  // Choosing the current layout must not write at all: the copy's slide list still has to share
  // its storage with the one in base.
  EXPECT_TRUE(q.slides.shares(base.slides));
}

TEST(SlideLayout, Refusals) {
  Presentation p = open_deck(deck_package(1));
  struct Case {
    // Both bad indexes lie exactly one past the end: the deck has one slide, so 1 is unknown, and
    // 11 layouts, so 11 is unknown. The other index of each pair is valid, which ties the error
    // code to one cause.
    uint64_t slide, layout;
    PresentationErrorCode code;
  } cases[] = {{1, 0, PresentationErrorCode::kUnknownSlideIndex},
               {0, 11, PresentationErrorCode::kUnknownLayoutIndex}};
  for (const Case& c : cases) {
    auto done = set_slide_layout(p, c.slide, c.layout);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().code(), c.code);
  }
  opc::OpcPackage package = deck_package(1);
  // Clearing the slide's relationships before the deck is opened cuts its link to a layout.
  // Changing the layout then fails although layout index 3 exists, because the slide's current
  // layout cannot be found.
  opc::part_relationships_mut(package, "/ppt/slides/slide1.xml")->relationships.clear();
  Presentation q = open_deck(std::move(package));
  auto done = set_slide_layout(q, 0, 3);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message(),
            "set slide layout failed: slide 0 has no layout reachable through the slide masters");
}

}  // namespace
}  // namespace quarn::core
