// Adding charts, locating their workbooks, publishing new chart bytes copy
// on write, and the two XML rewrites publishing relies on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "chart/legend_edit.hh"
#include "chart/new_chart.hh"
#include "chart/projection.hh"
#include "core/build.hh"
#include "core/chart_edit.hh"
#include "core/open.hh"
#include "core/prune.hh"
#include "core/shape_path.hh"
#include "core/slide_add.hh"
#include "opc/content_types.hh"
#include "opc/package_reader.hh"
#include "pml/shape_id.hh"
#include "pml/shape_tree.hh"

namespace quarn::core {
namespace {

// Folds a result of any value type into one string, so a single comparison covers both an
// unexpected success, seen as "ok", and a wrong message. The error type must offer message();
// chart errors are printed with chart::to_string instead.
template <class R>
std::string chart_edit_outcome(const R& r) {
  return r ? std::string("ok") : r.error().message();
}

// Every series gets as many values as there are categories. The default is one series because pie
// charts accept exactly one.
chart::ChartDataInput sample_data(size_t series = 1) {
  chart::ChartDataInput d;
  d.categories = {"Q1", "Q2", "Q3"};
  for (size_t i = 0; i < series; ++i) d.series.push_back({"S" + std::to_string(i), {1, 2, 3}});
  return d;
}

// The slide is added at index 0, which is the index the chart tests pass to every later call.
Presentation chart_edit_deck_with_slide() {
  auto p = open_builtin_template();
  EXPECT_TRUE(p) << p.error().message();
  auto at = add_slide_at(*p, 0, 0);
  EXPECT_TRUE(at) << at.error().message();
  return std::move(*p);
}

// The parse result is dereferenced unchecked, so the element must carry a valid id.
uint32_t frame_id(const pml::ShapeElement& e) { return *pml::parse_shape_id_attribute(e); }

// The next number is one above the highest in use, not the first gap: 2 and 7 give 8. Signs and
// leading zeros still count as numbers, so "+5" and "05" both give 6, while names with no number
// are ignored. Case does not matter, and a content type override reserves a name even when no part
// has it.
TEST(NumberedPartName, SkipsTakenNames) {
  const struct {
    std::vector<std::string> parts;
    std::vector<std::string> overrides;
    std::string expected;
  } cases[] = {
      {{}, {}, "/ppt/charts/chart1.xml"},
      {{"/ppt/charts/chart2.xml", "/ppt/charts/chart7.xml"}, {}, "/ppt/charts/chart8.xml"},
      {{"/ppt/charts/chart0.xml"}, {}, "/ppt/charts/chart1.xml"},
      {{"/ppt/charts/chart+5.xml"}, {}, "/ppt/charts/chart6.xml"},
      {{"/ppt/charts/chart05.xml"}, {}, "/ppt/charts/chart6.xml"},
      {{"/ppt/charts/chartx.xml", "/ppt/charts/chart.xml"}, {}, "/ppt/charts/chart1.xml"},
      {{"/PPT/Charts/Chart1.xml"}, {}, "/ppt/charts/chart2.xml"},
      {{}, {"/ppt/charts/chart1.xml"}, "/ppt/charts/chart2.xml"},
      {{}, {"/PPT/charts/CHART1.xml"}, "/ppt/charts/chart2.xml"},
      {{"/ppt/charts/chart3.xml", "/ppt/charts/CHART4.xml"}, {}, "/ppt/charts/chart5.xml"},
  };
  for (const auto& c : cases) {
    opc::OpcPackage package;
    for (const auto& name : c.parts) opc::set_part_bytes(package, name, std::string("x"));
    for (const auto& name : c.overrides) opc::set_override_content_type(package.content_types, name, "t");
    EXPECT_EQ(next_numbered_part_name(package, "/ppt/charts/chart", ".xml"), c.expected);
  }
  // No part bytes are set here: a relationships entry alone is enough to reserve a name, again in
  // whatever case it is spelled.
  opc::OpcPackage package;
  opc::part_relationships_entry(package, "/ppt/embeddings/Workbook1.xlsx");
  EXPECT_EQ(next_numbered_part_name(package, "/ppt/embeddings/Workbook", ".xlsx"),
            "/ppt/embeddings/Workbook2.xlsx");
  opc::part_relationships_entry(package, "/PPT/Embeddings/WORKBOOK2.xlsx");
  EXPECT_EQ(next_numbered_part_name(package, "/ppt/embeddings/Workbook", ".xlsx"),
            "/ppt/embeddings/Workbook3.xlsx");
}

// The frame is edited as text, so quotes, prefixes and neighbouring attributes must come through
// byte for byte with only the id value replaced.
TEST(RetargetChartFrame, RewritesOnlyTheQualifiedId) {
  const std::string p = R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")";
  const std::string a = R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")";
  const std::string c = R"(xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart")";
  const std::string r = R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
  // Wraps the input and the expected chart element alike, so the comparison also covers everything
  // around the chart element.
  auto frame = [&](std::string_view chart) {
    return "<p:graphicFrame " + p + " " + a + "><p:xfrm/><a:graphic><a:graphicData uri=\"u\">" +
           std::string(chart) + "</a:graphicData></a:graphic></p:graphicFrame>";
  };
  const std::string fail = "replace chart data failed: ";
  // Names are matched by namespace, not prefix: x:chart and an unprefixed chart are accepted,
  // while c:chart bound to "urn:other" is not. The chart must sit directly under graphicData. Two
  // prefixes bound to the relationships namespace make r:id and q:id the same attribute, and two
  // chart elements leave no single target, so both are refused as ambiguous.
  const struct {
    std::string chart;
    std::string expected;  // the chart element after the rewrite, or the error
  } cases[] = {
      {"<c:chart " + c + " " + r + " r:id='rId2'/>", "<c:chart " + c + " " + r + " r:id='rId10'/>"},
      {"<x:chart xmlns:x=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" " + r + " r:id=\"\"/>",
       "<x:chart xmlns:x=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" " + r + " r:id=\"rId10\"/>"},
      {"<chart xmlns=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" " + r + " r:embed=\"e\" r:id=\"rId1\"></chart>",
       "<chart xmlns=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" " + r + " r:embed=\"e\" r:id=\"rId10\"></chart>"},
      {"<c:chart xmlns:c=\"urn:other\" " + r + " r:id=\"rId2\"/>", fail + "chart frame has no qualified relationship"},
      {"<a:x><c:chart " + c + " " + r + " r:id=\"rId2\"/></a:x>", fail + "chart frame has no qualified relationship"},
      {"<c:chart " + c + " " + r + " xmlns:q=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" r:id=\"1\" q:id=\"2\"/>",
       fail + "ambiguous chart relationship attribute"},
      {"<c:chart " + c + " " + r + " r:id=\"1\"/><c:chart " + c + " " + r + " r:id=\"2\"/>",
       fail + "ambiguous chart relationship attribute"},
  };
  for (const auto& k : cases) {
    // The expected text is taken as an error when it starts with the failure prefix; otherwise it
    // is a chart element to be wrapped.
    auto out = retarget_chart_frame_relationship(frame(k.chart), "rId10");
    EXPECT_EQ(out ? *out : out.error().message(), k.expected.starts_with(fail) ? k.expected : frame(k.expected))
        << k.chart;
  }
  // A document type declaration is refused even though the rest is a plain frame with no chart in
  // it.
  EXPECT_EQ(chart_edit_outcome(retarget_chart_frame_relationship("<!DOCTYPE x><p:graphicFrame " + p + "/>", "r")),
            fail + "chart frame contains a DTD");
}

// The rewrite patches the source text instead of writing the list out anew, so what the list
// cannot hold, such as the comment, the spacing and the Extra attribute, survives.
TEST(RewriteRelationshipPart, SplicesTargetsAndAdditions) {
  const std::string ns = "http://schemas.openxmlformats.org/package/2006/relationships";
  // The second entry differs from the first in quotes and attribute order, so a rewrite that
  // normalised either would show up in the byte comparisons.
  const std::string source = "<?xml version=\"1.0\"?>\n<x:Relationships xmlns:x=\"" + ns +
                             "\">\n  <x:Relationship Id=\"rId1\" Type=\"t1\" Target=\"a.xml\" Extra=\"1\"/>\n"
                             "  <!--keep-->\n  <x:Relationship Target='b.xml' Id='rId2' Type='t2'/>\n</x:Relationships>";
  auto set = opc::parse_relationships_part(source);
  ASSERT_TRUE(set) << set.error().message();
  // Unchanged lists give the same bytes.
  auto same = rewrite_relationship_part(*set, set->relationships);
  ASSERT_TRUE(same) << same.error().message();
  EXPECT_EQ(*same->source->xml, source);
  std::vector<opc::Relationship> edited = set->relationships.values();
  // The list holds plain text, and escaping happens on writing: "c&d.xml" becomes c&amp;d.xml
  // inside the original single quotes.
  edited[1].target = "c&d.xml";
  // rId9 is put before rId8 on purpose: additions follow list order and are not sorted by id.
  edited.push_back({"rId9", "t9", "n.xml", std::nullopt});
  edited.push_back({"rId8", "t8", "m.xml", std::nullopt});
  auto out = rewrite_relationship_part(*set, edited);
  ASSERT_TRUE(out) << out.error().message();
  // Additions go right before the closing root tag. Each declares the namespace itself, because
  // the source binds it only to the prefix x and an unprefixed element would otherwise belong to
  // no namespace.
  EXPECT_EQ(*out->source->xml,
            "<?xml version=\"1.0\"?>\n<x:Relationships xmlns:x=\"" + ns +
                "\">\n  <x:Relationship Id=\"rId1\" Type=\"t1\" Target=\"a.xml\" Extra=\"1\"/>\n"
                "  <!--keep-->\n  <x:Relationship Target='c&amp;d.xml' Id='rId2' Type='t2'/>\n"
                "<Relationship xmlns='" + ns + "' Id=\"rId9\" Type=\"t9\" Target=\"n.xml\"/>"
                "<Relationship xmlns='" + ns + "' Id=\"rId8\" Type=\"t8\" Target=\"m.xml\"/></x:Relationships>");
  // The returned list must match the new text, with the target still unescaped.
  ASSERT_EQ(out->relationships.size(), 4u);
  EXPECT_EQ(out->relationships[1].target, "c&d.xml");

  const std::string fail = "replace chart data failed: ";
  // From here on the edits are refused: an existing entry may get a new target, but it cannot
  // disappear or change its type or target mode.
  auto removed = set->relationships;
  removed.pop_back();
  EXPECT_EQ(chart_edit_outcome(rewrite_relationship_part(*set, removed)), fail + "chart relationship removal is unsupported");
  auto retyped = set->relationships;
  retyped.edit(0).rel_type = "other";
  EXPECT_EQ(chart_edit_outcome(rewrite_relationship_part(*set, retyped)), fail + "chart relationship role changed");
  auto external = set->relationships;
  // Making the target external counts as a role change too, although type and target stay as they
  // were.
  external.edit(0).target_mode = "External";
  EXPECT_EQ(chart_edit_outcome(rewrite_relationship_part(*set, external)), fail + "chart relationship role changed");
  // A self-closing root has no end tag to insert before, so an addition has no place to go.
  auto closed = opc::parse_relationships_part("<Relationships xmlns=\"" + ns + "\"/>");
  ASSERT_TRUE(closed);
  EXPECT_EQ(chart_edit_outcome(rewrite_relationship_part(*closed, {{"rId1", "t", "x", std::nullopt}})),
            fail + "relationship root cannot receive a chart relationship");
}

// Follows one new chart along the whole chain from slide frame to chart part to workbook, then
// adds a second and saves.
TEST(AddChart, FrameRelationshipsAndParts) {
  Presentation p = chart_edit_deck_with_slide();
  const auto before_tree = read_owner_shape_tree(p, PartOwnerKind{PartOwnerType::kSlide, 0});
  ASSERT_TRUE(before_tree);
  const size_t shapes_before = (*before_tree)->children.size();
  // The offset may be negative; only width and height have to be positive.
  auto frame = add_chart_core(p, 0, chart::kPie, -5, 10, 3000, 2000, sample_data());
  ASSERT_TRUE(frame) << frame.error().message();
  const uint32_t id = frame_id(*frame);
  auto tree = read_owner_shape_tree(p, PartOwnerKind{PartOwnerType::kSlide, 0});
  ASSERT_TRUE(tree);
  ASSERT_EQ((*tree)->children.size(), shapes_before + 1);
  // The new frame is last in the child list, which puts it in front of the existing shapes.
  EXPECT_EQ(frame_id((*tree)->children.back()), id);
  auto xml = pml::graphic_frame_to_xml(*(*tree)->children.back().frame());
  ASSERT_TRUE(xml);
  // The frame's name is built from its shape id, so two charts on a slide get different names.
  EXPECT_NE(xml->find("name=\"Chart " + std::to_string(id) + "\""), std::string::npos);
  EXPECT_NE(xml->find("<a:off x=\"-5\" y=\"10\"/><a:ext cx=\"3000\" cy=\"2000\"/>"), std::string::npos);
  // The last argument names the operation that error messages begin with; it does not select what
  // is looked up.
  auto at = locate_chart_workbook(p, 0, id, "read chart data");
  ASSERT_TRUE(at) << at.error().message();
  EXPECT_EQ(at->chart_part_name, "/ppt/charts/chart1.xml");
  EXPECT_EQ(at->workbook_part_name, "/ppt/embeddings/Workbook1.xlsx");
  const auto* rels = opc::part_relationships(p.package, at->chart_part_name);
  ASSERT_TRUE(rels);
  ASSERT_EQ(rels->relationships.size(), 1u);
  // The target is relative to the folder of the chart part: from /ppt/charts,
  // "../embeddings/Workbook1.xlsx" leads to /ppt/embeddings/Workbook1.xlsx.
  EXPECT_EQ(rels->relationships[0].target, "../embeddings/Workbook1.xlsx");
  // Kind and categories are read back from the stored chart XML, so this checks what was written
  // and not the input.
  auto data = chart::project_chart_data(*opc::part_bytes(p.package, at->chart_part_name));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->kind, chart::kPie);
  EXPECT_EQ(data->data.categories, sample_data().categories);
  // A second chart takes the next names and the next free shape id.
  auto second = add_chart_core(p, 0, chart::kColumnClustered, 0, 0, 1, 1, sample_data(2));
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_GT(frame_id(*second), id);
  auto at2 = locate_chart_workbook(p, 0, frame_id(*second), "read chart data");
  ASSERT_TRUE(at2);
  EXPECT_EQ(at2->chart_part_name, "/ppt/charts/chart2.xml");
  EXPECT_EQ(at2->workbook_part_name, "/ppt/embeddings/Workbook2.xlsx");
  // The saved deck opens again with both charts.
  auto bytes = presentation_to_bytes(p);
  ASSERT_TRUE(bytes) << bytes.error().message();
  auto reopened = open_presentation_bytes(*bytes);
  ASSERT_TRUE(reopened) << reopened.error().message();
  EXPECT_TRUE(locate_chart_workbook(*reopened, 0, id, "read chart data"));
  EXPECT_TRUE(locate_chart_workbook(*reopened, 0, frame_id(*second), "read chart data"));
}

// The refused calls share one deck, so a part or shape left behind by any of them shows in the
// single byte comparison at the end. That relies on an unchanged deck saving to the same bytes.
TEST(AddChart, RefusalsLeaveTheDeckAlone) {
  Presentation p = chart_edit_deck_with_slide();
  auto before = presentation_to_bytes(p);
  ASSERT_TRUE(before);
  // The first case fails on its size with good data, the second on its data with a good size: two
  // series in a pie.
  const struct {
    int64_t width;
    chart::ChartDataInput data;
    std::string expected;
  } cases[] = {
      {0, sample_data(), "add chart failed: chart width and height must be positive"},
      {10, sample_data(2),
       "add chart failed: ChartML chart authoring has invalid value: pie and doughnut charts require exactly one series"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(chart_edit_outcome(add_chart_core(p, 0, chart::kPie, 0, 0, c.width, 10, c.data)), c.expected);
  // The deck has no slide at index 5. Here the error code is compared instead of the message.
  auto past = add_chart_core(p, 5, chart::kPie, 0, 0, 10, 10, sample_data());
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().code(), PresentationErrorCode::kUnknownSlideIndex);
  auto after = presentation_to_bytes(p);
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, *before);
}

// Publishing depends on how many relationships reach the chart part: with one it is overwritten,
// with more the frame gets a part of its own so that the other users keep theirs.
TEST(PublishChart, InPlaceAndCopyOnWrite) {
  Presentation p = chart_edit_deck_with_slide();
  auto frame = add_chart_core(p, 0, chart::kColumnClustered, 0, 0, 100, 100, sample_data(2));
  ASSERT_TRUE(frame) << frame.error().message();
  const uint32_t id = frame_id(*frame);
  auto at = locate_chart_workbook(p, 0, id, "set chart legend");
  ASSERT_TRUE(at);
  // Both texts are copied before publishing replaces the chart, as the checks below need the
  // earlier state.
  const std::string old_chart(*opc::part_bytes(p.package, at->chart_part_name));
  const std::string old_rels = *opc::part_relationships(p.package, at->chart_part_name)->source->xml;
  chart::LegendEdit edit;
  edit.position = chart::LegendPosition::B;
  auto edited = chart::apply_legend_edit(old_chart, edit);
  ASSERT_TRUE(edited) << chart::to_string(edited.error());
  // Without a real change the in-place check below would pass even if nothing had been written.
  ASSERT_NE(*edited, old_chart);
  // Only one relationship reaches the chart: written in place.
  ASSERT_TRUE(publish_chart_parts(p, 0, id, *edited, std::nullopt));
  auto same = locate_chart_workbook(p, 0, id, "set chart legend");
  ASSERT_TRUE(same);
  EXPECT_EQ(same->chart_part_name, at->chart_part_name);
  EXPECT_EQ(std::string(*opc::part_bytes(p.package, at->chart_part_name)), *edited);
  EXPECT_EQ(*opc::part_relationships(p.package, at->chart_part_name)->source->xml, old_rels);
  EXPECT_EQ(chart::read_chart_legend(*opc::part_bytes(p.package, at->chart_part_name))->position,
            chart::LegendPosition::B);

  // A second slide relationship to the same chart: publishing gives the
  // frame its own chart part, whose workbook relationship still reaches
  // the shared workbook when no workbook bytes are given.
  const std::string slide_part = (*p.slides)[0].part_name;
  // The second reference is added to a copy, so p keeps a single one and can serve as the start of
  // the next round.
  Presentation shared = p;
  opc::add_relationship(opc::part_relationships_entry(shared.package, (*shared.slides)[0].part_name),
                        kChartRelationshipType, "../charts/chart1.xml");
  // Confirms the setup: the frame's own relationship and the added one both count.
  ASSERT_EQ(count_references_to_part(shared.package, at->chart_part_name), 2u);
  auto publish = publish_chart_parts(shared, 0, id, old_chart, std::nullopt);
  ASSERT_TRUE(publish) << publish.error().message();
  auto moved = locate_chart_workbook(shared, 0, id, "set chart legend");
  ASSERT_TRUE(moved) << moved.error().message();
  // chart1 is taken, so the private copy becomes chart2.
  EXPECT_EQ(moved->chart_part_name, "/ppt/charts/chart2.xml");
  EXPECT_EQ(moved->workbook_part_name, at->workbook_part_name);
  // The new part receives the published bytes, while the shared part keeps the edited legend from
  // the first step.
  EXPECT_EQ(std::string(*opc::part_bytes(shared.package, "/ppt/charts/chart2.xml")), old_chart);
  EXPECT_EQ(std::string(*opc::part_bytes(shared.package, at->chart_part_name)), *edited);
  // With workbook bytes the workbook moves too.
  auto rebuilt = chart::build_chart_space(chart::kColumnClustered, sample_data(1), moved->workbook_relationship_id);
  ASSERT_TRUE(rebuilt);
  Presentation again = p;
  opc::add_relationship(opc::part_relationships_entry(again.package, slide_part), kChartRelationshipType,
                        "../charts/chart1.xml");
  ASSERT_TRUE(publish_chart_parts(again, 0, id, rebuilt->chart_part, rebuilt->workbook));
  auto both = locate_chart_workbook(again, 0, id, "replace chart data");
  ASSERT_TRUE(both);
  EXPECT_EQ(both->workbook_part_name, "/ppt/embeddings/Workbook2.xlsx");
  EXPECT_EQ(std::string(*opc::part_bytes(again.package, both->workbook_part_name)), rebuilt->workbook);
  // The first workbook has to stay, because chart1 still points to it.
  EXPECT_TRUE(opc::part_bytes(again.package, at->workbook_part_name));
}

// A missing file reads as an empty string, which the caller takes as the signal to skip. Binary
// mode keeps the package bytes free of newline translation.
std::string read_corpus(const char* name) {
  std::ifstream in(std::filesystem::path(QUARN_CORPUS_DIR) / name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The ids of the chart frames of a shape list, groups descended.
void chart_frames(const std::vector<pml::ShapeElement>& shapes, std::vector<uint32_t>& out) {
  for (const auto& e : shapes) {
    // Descending at the group's own position keeps the ids in document order.
    if (const auto* g = e.group()) chart_frames(g->children, out);
    if (const auto* f = e.frame(); f && f->graphic.data.payload.kind == pml::GraphicPayload::Kind::Chart)
      out.push_back(frame_id(e));
  }
}

// Runs edits that change nothing first and a real one after them on the same deck, so the
// untouched baseline stays valid for both kinds of check.
TEST(ReplaceDataCore, CorpusDeck) {
  const std::string deck = read_corpus("example-bar-chart-template.pptx");
  if (deck.empty()) GTEST_SKIP() << "no corpus";
  auto p = open_presentation_bytes(deck);
  ASSERT_TRUE(p) << p.error().message();
  auto tree = read_owner_shape_tree(*p, PartOwnerKind{PartOwnerType::kSlide, 0});
  ASSERT_TRUE(tree);
  std::vector<uint32_t> ids;
  chart_frames((*tree)->children, ids);
  // The later steps all use the first id, so the deck must hold exactly one chart on this slide.
  ASSERT_EQ(ids.size(), 1u);
  auto before = presentation_to_bytes(*p);
  ASSERT_TRUE(before);
  auto at = locate_chart_workbook(*p, 0, ids[0], "read chart data");
  ASSERT_TRUE(at) << at.error().message();
  // A copy, since the later replacement overwrites this part.
  const std::string chart_before(*opc::part_bytes(p->package, at->chart_part_name));
  // The chart's own data publish nothing: the saved bytes stay the same.
  auto own = chart::project_chart_data(chart_before);
  ASSERT_TRUE(own);
  // Data read from the chart and handed straight back must be recognised as equal; rewriting it
  // could already change formatting or the workbook bytes.
  ASSERT_TRUE(replace_chart_data_core(*p, 0, ids[0], own->data));
  EXPECT_EQ(*presentation_to_bytes(*p), *before);
  // The legend already at "r" publishes nothing either.
  chart::LegendEdit right;
  right.position = chart::LegendPosition::R;
  ASSERT_TRUE(set_chart_legend_core(*p, 0, ids[0], right));
  EXPECT_EQ(*presentation_to_bytes(*p), *before);
  // New data: both parts change in place, every other part keeps its bytes.
  chart::ChartDataInput data;
  data.categories = {"a", "b", "c", "d", "e", "f"};
  // A renamed series and an added one, each with six values for the six categories.
  data.series = {{"Renamed", {1, 2, 3, 4, 5, 6}}, {"Extra", {2, 2, 2, 2, 2, 2}}};
  ASSERT_TRUE(replace_chart_data_core(*p, 0, ids[0], data));
  // The result is checked on a reopened deck, so it has to hold in the saved bytes and not just in
  // memory.
  auto reopened = open_presentation_bytes(*presentation_to_bytes(*p));
  ASSERT_TRUE(reopened);
  auto after = locate_chart_workbook(*reopened, 0, ids[0], "read chart data");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->chart_part_name, at->chart_part_name);
  auto projected = chart::project_chart_data(*opc::part_bytes(reopened->package, after->chart_part_name));
  ASSERT_TRUE(projected);
  EXPECT_EQ(projected->data.categories, data.categories);
  ASSERT_EQ(projected->data.series.size(), 2u);
  EXPECT_EQ(projected->data.series[1].name, "Extra");
  // Against the deck as saved before the edit: saving alone already
  // normalises some parts of the source file.
  auto original = opc::read_package_from_bytes(*before);
  ASSERT_TRUE(original);
  // The loop runs over the parts of the earlier save, so it catches lost or altered parts but not
  // added ones. The chart and its workbook are skipped as the targets of the edit.
  for (const auto& [name, bytes] : original->parts) {
    // The presentation part is written from its model by every commit.
    if (name == at->chart_part_name || name == at->workbook_part_name || name.starts_with("/ppt/slides/") ||
        name.starts_with("/docProps/") || name == "/ppt/presentation.xml")
      continue;
    auto now = opc::part_bytes(reopened->package, name);
    ASSERT_TRUE(now) << name;
    EXPECT_TRUE(*now == *opc::part_bytes(*original, name)) << name;
  }
  // Seven categories would write over the note in B8.
  data.categories.push_back("g");
  // Each series grows with the categories, so the refusal comes from the occupied cell and not
  // from unequal lengths.
  for (auto& s : data.series) s.values.push_back(7);
  EXPECT_EQ(chart_edit_outcome(replace_chart_data_core(*p, 0, ids[0], data)),
            "replace chart data failed: ChartML chart authoring has invalid value: unsupported chart workbook edit: "
            "expanded chart range would overwrite unrelated cell B8");
}

// Each block breaks one link of the chain in its own copy of a working deck, so a refusal has a
// single cause and the next block starts intact.
TEST(LocateChartWorkbook, Refusals) {
  Presentation p = chart_edit_deck_with_slide();
  auto frame = add_chart_core(p, 0, chart::kLineMarkers, 0, 0, 100, 100, sample_data());
  ASSERT_TRUE(frame);
  const uint32_t id = frame_id(*frame);
  const std::string chart_name = "/ppt/charts/chart1.xml";
  {
    Presentation q = p;
    // This differs from the usual workbook type only in the capital S of "Sheet", so the content
    // type is compared with regard to case.
    opc::set_override_content_type(q.package.content_types, "/ppt/embeddings/Workbook1.xlsx",
                                   "application/vnd.openxmlformats-officedocument.spreadsheetml.Sheet");
    EXPECT_EQ(chart_edit_outcome(locate_chart_workbook(q, 0, id, "read chart data")),
              "read chart data failed: workbook target has an invalid content type");
  }
  {
    Presentation q = p;
    std::string bytes(*opc::part_bytes(q.package, chart_name));
    const size_t at = bytes.find("<c:externalData");
    // Removes the whole element: 17 is the length of "</c:externalData>", which moves the end from
    // the start of the closing tag to just past it.
    bytes.erase(at, bytes.find("</c:externalData>") + 17 - at);
    opc::set_part_bytes(q.package, chart_name, bytes);
    EXPECT_EQ(chart_edit_outcome(locate_chart_workbook(q, 0, id, "read chart data")),
              "read chart data failed: chart has no embedded workbook reference");
  }
  {
    Presentation q = p;
    // Only the bytes go; the chart's relationship still names the workbook, so the lookup must
    // notice a target that is not there.
    opc::remove_part_bytes(q.package, "/ppt/embeddings/Workbook1.xlsx");
    EXPECT_FALSE(locate_chart_workbook(q, 0, id, "read chart data"));
  }
  // No shape has an id this high. Missing and duplicate ids share one message, since neither leads
  // to a single frame.
  EXPECT_EQ(chart_edit_outcome(locate_chart_workbook(p, 0, id + 100, "read chart data")),
            "read chart data failed: shape id " + std::to_string(id + 100) + " is missing or ambiguous");
}

}  // namespace
}  // namespace quarn::core
