// Locating the chart part behind a chart frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "chart/detection.hh"
#include "chart/legend.hh"
#include "chart/projection.hh"
#include "core/chart_lookup.hh"
#include "core/open.hh"
#include "core/shape_path.hh"
#include "pml/shape_id.hh"

namespace quarn::core {
namespace {

// A file that cannot be opened gives a stream with no characters, so the result is an empty string
// and not an error; the test below relies on that to skip. Binary mode keeps newline translation
// from altering the zip bytes.
std::string read_deck(const char* name) {
  std::ifstream in(std::filesystem::path(QUARN_CORPUS_DIR) / name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The ids of the chart frames of a shape list, groups descended.
void chart_frame_ids(const std::vector<pml::ShapeElement>& shapes, std::vector<uint32_t>& out) {
  for (const auto& e : shapes) {
    // Group children are appended to the same vector, so ids come out in document order whatever
    // the nesting depth.
    if (const auto* g = e.group()) chart_frame_ids(g->children, out);
    const auto* f = e.frame();
    // Frames with another payload are passed over, and so is a chart frame whose id does not
    // parse.
    if (f && f->graphic.data.payload.kind == pml::GraphicPayload::Kind::Chart)
      if (auto id = pml::parse_shape_id_attribute(e)) out.push_back(*id);
  }
}

// The slide 28 tree and its single chart id are read first and reused by the refusal checks
// further down, so those steps have to stay ahead of them.
TEST(ChartLookup, CorpusChartsAndRefusals) {
  const std::string deck = read_deck("stress021.pptx");
  if (deck.empty()) GTEST_SKIP() << "no corpus";
  auto p = open_presentation_bytes(deck);
  ASSERT_TRUE(p) << p.error().message();
  // Slide 28 holds the first of the deck's six charts, linked to no embedded
  // workbook: reading needs the chart part alone.
  auto tree = read_owner_shape_tree(*p, PartOwnerKind{PartOwnerType::kSlide, 28});
  ASSERT_TRUE(tree);
  std::vector<uint32_t> ids;
  chart_frame_ids((*tree)->children, ids);
  // The index is zero-based, as the later use of (*p->slides)[28] shows. The size is asserted
  // because ids[0] is read from here on.
  ASSERT_EQ(ids.size(), 1u);
  auto at = locate_chart_part(*p, 28, ids[0], "read chart type");
  ASSERT_TRUE(at) << at.error().message();
  auto bytes = chart_part_bytes(*p, *at);
  ASSERT_TRUE(bytes);
  auto type = chart::detect_chart_type(*bytes);
  ASSERT_TRUE(type);
  // Two levels are checked: the read itself succeeds, but the value it holds is false, so no chart
  // type is reported for this chart.
  EXPECT_FALSE(*type);
  auto data = chart::project_chart_data(*bytes);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->data.categories, (std::vector<std::string>{"0", "2", "4", "6", "8"}));
  ASSERT_EQ(data->data.series.size(), 1u);
  EXPECT_EQ(data->data.series[0].values, (std::vector<double>{0, 0.5, 1, 1.3, 1.5}));
  auto legend = chart::read_chart_legend(*bytes);
  ASSERT_TRUE(legend);
  EXPECT_FALSE(legend->present);

  // Every chart of the deck, one per frame, is found; the six parts differ.
  std::set<std::string> parts;
  // The set folds repeated names into one, so two frames resolving to the same part would leave
  // fewer than six entries and fail the count after the loop.
  for (uint64_t slide = 0; slide < p->slides->size(); ++slide) {
    auto t = read_owner_shape_tree(*p, PartOwnerKind{PartOwnerType::kSlide, slide});
    ASSERT_TRUE(t);
    std::vector<uint32_t> frames;
    chart_frame_ids((*t)->children, frames);
    for (uint32_t id : frames) {
      auto found = locate_chart_part(*p, slide, id, "read chart data");
      ASSERT_TRUE(found) << found.error().message();
      parts.insert(found->chart_part_name);
    }
  }
  EXPECT_EQ(parts.size(), 6u);

  // The first row uses the slide count itself as index, the smallest value past the end. The
  // second keeps a valid slide and asks for an id that the slide does not hold.
  const struct {
    uint64_t slide;
    uint32_t id;
    std::string expected;
  } refusals[] = {
      {p->slides->size(), ids[0], "slide index " + std::to_string(p->slides->size()) + " is out of range for " +
                                      std::to_string(p->slides->size()) + " slides"},
      {28, 999999, "read chart type failed: shape id 999999 is missing or ambiguous"},
  };
  for (const auto& r : refusals) {
    auto got = locate_chart_part(*p, r.slide, r.id, "read chart type");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), r.expected);
  }
  // A shape that is no graphic frame.
  for (const auto& e : (*tree)->children) {
    // Frames are passed over because they could be charts. The first remaining shape with a
    // parsable id is enough, hence the break.
    if (e.frame() || e.kind() == pml::ShapeElement::Kind::AlternateContent) continue;
    auto id = pml::parse_shape_id_attribute(e);
    if (!id) continue;
    auto got = locate_chart_part(*p, 28, *id, "read chart type");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), "read chart type failed: the selected shape is not a chart frame");
    break;
  }
  EXPECT_EQ(count_shapes_with_id((*tree)->children, ids[0]), 1u);
  // The operation name passed in becomes the start of the error message, and the part name its
  // end.
  auto missing = relationship_target_of(p->package, (*p->slides)[28].part_name, "rId999",
                                        kChartRelationshipType, "read chart type");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "read chart type failed: relationship rId999 is missing or ambiguous in " +
                                           (*p->slides)[28].part_name);
}

}  // namespace
}  // namespace quarn::core
