// Real decks: every SmartArt data part reads and writes back as it was, its
// segments and gaps give the children in order, the drawing id rewrites in
// place; every quick-style and colours part gives its labels and colours.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "opc/package_reader.hh"
#include "pml/layout_definition.hh"
#include "pml/style_labels.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

// Runs the diagram readers over the parts of these decks, choosing the check by part name. Data
// parts are compared with a second, generic reading of the same bytes and then have their drawing
// id changed on a copy of the model. Style and colour parts share one label check that branches on
// the root name, and layout parts must yield a layout node at the root. The totals at the end are
// exact, so adding or removing a deck here means revisiting them.
const char* const kDecks[] = {"SmartArt.pptx",   "smartart-simple.pptx", "stress021.pptx",
                              "stress022.pptx",  "60810.pptx",           "customGeo.pptx",
                              "ae.ac.uaeu.faculty_nafaachbili_GeomLec1.pptx"};

// The children of the element a raw text holds.
std::vector<std::string> children_of(const std::string& raw, std::string_view local) {
  // Copies the children into strings of their own, because the container read here is gone on
  // return. A failed read is recorded and gives an empty list.
  auto e = read_diagram_container(raw, local);
  EXPECT_TRUE(e) << printed(e);
  return e ? std::vector<std::string>(e->children.begin(), e->children.end()) : std::vector<std::string>{};
}

void check_data_part(const std::string& bytes) {
  auto m = read_diagram_data_model(bytes);
  ASSERT_TRUE(m) << printed(m);
  EXPECT_EQ(write_diagram_data_model(*m), bytes);
  // An independent reading of the root, whose child list is the reference that the model's
  // segments are measured against.
  auto root = check_diagram_namespace(bytes, "dataModel");
  ASSERT_TRUE(root);
  // Segment 0, the point list, segment 1, the connection list, segments 2-5.
  std::vector<std::string> rebuilt;
  std::string point_list, connection_list;
  auto take = [&](const std::vector<std::string>& s) { rebuilt.insert(rebuilt.end(), s.begin(), s.end()); };
  take(m->root_segments[0]);
  // The number of children placed so far is the index of the next one: if segment 0 holds one
  // node, the point list is root child 1.
  size_t at = rebuilt.size();
  ASSERT_LT(at, root->children.size());
  point_list = std::string(root->children[at]);
  rebuilt.push_back(point_list);
  take(m->root_segments[1]);
  at = rebuilt.size();
  // The connection list may be absent. When the model has no connections nothing is added here, so
  // the comparison below then needs the segments alone to account for every remaining child.
  if (at < root->children.size() && root->children[at].find("cxnLst") != std::string::npos &&
      !m->connections.empty()) {
    connection_list = std::string(root->children[at]);
    rebuilt.push_back(connection_list);
  }
  for (int i = 2; i < 6; ++i) take(m->root_segments[i]);
  EXPECT_EQ(rebuilt, std::vector<std::string>(root->children.begin(), root->children.end()));
  // The list's text was cut out of the root, so prefixes declared up there have to come in through
  // the root's scope.
  auto pl = read_diagram_points(point_list, root->scope);
  ASSERT_TRUE(pl) << printed(pl);
  EXPECT_EQ(pl->points.size(), m->points.size());
  // One gap stands before each point and one after the last, so three points have four gaps, and a
  // list without points still has one.
  EXPECT_EQ(m->point_gaps.size(), m->points.size() + 1);
  EXPECT_EQ(m->connection_gaps.size(), m->connections.size() + 1);
  // Gaps plus one entry per point give the point list's children.
  size_t nodes = 0;
  for (const auto& g : m->point_gaps) nodes += g.size();
  // For example, three points whose four gaps hold 0, 1, 0 and 0 nodes stand for four children.
  EXPECT_EQ(nodes + m->points.size(), children_of(point_list, "ptLst").size());
  if (!connection_list.empty()) {
    auto cxns = children_of(connection_list, "cxnLst");
    size_t k = 0;
    for (size_t i = 0; i < m->connections.size(); ++i) {
      // Gap i comes before connection i, so one running index steps through the gap's nodes and
      // then the connection itself.
      for (const auto& g : m->connection_gaps[i]) EXPECT_EQ(cxns.at(k++), g);
      EXPECT_EQ(cxns.at(k++), m->connections[i].raw);
    }
  }

  if (!m->drawing_relationship_id) return;
  const std::string old_id = *m->drawing_relationship_id;
  // Edits a copy, leaving the first model and the original bytes as the basis for comparison.
  DiagramDataModel edited = *m;
  auto r = rewrite_diagram_relationships(edited, {{old_id, "rId42"}});
  ASSERT_TRUE(r) << printed(r);
  EXPECT_EQ(edited.drawing_relationship_id, "rId42");
  const std::string& after = edited.source;
  // The 5 is the length of rId42: replacing an id of four characters makes the part one byte
  // longer.
  ASSERT_EQ(after.size(), bytes.size() - old_id.size() + 5);
  // Exactly one span differs: the old value became the new one, standing
  // right after the first differing byte's attribute quote.
  size_t first = 0;
  while (first < bytes.size() && bytes[first] == after[first]) ++first;
  // The first difference can lie inside the value, since rId6 and rId42 share three characters.
  // Searching backwards from it leads to the quote that opens the attribute.
  size_t value = bytes.rfind('"', first);
  const size_t single = bytes.rfind('\'', first);
  // Either quote character may delimit the attribute; the one nearer to the difference wins.
  if (single != std::string::npos && (value == std::string::npos || single > value)) value = single;
  ASSERT_NE(value, std::string::npos);
  ++value;
  EXPECT_EQ(bytes.substr(value, old_id.size()), old_id);
  EXPECT_EQ(bytes.substr(0, value) + "rId42" + bytes.substr(value + old_id.size()), after);
  // The value follows its quote, so the six characters starting seven before it are the attribute
  // name and equals sign.
  EXPECT_EQ(bytes.substr(value - 7, 6), "relId=");
}

void check_labels(const std::string& bytes, std::string_view root_name) {
  auto root = check_diagram_namespace(bytes, root_name);
  ASSERT_TRUE(root) << printed(root);
  // The same reader serves both roots, since it works from the root's children and scope.
  auto labels = read_quick_style(root->children, root->scope);
  ASSERT_TRUE(labels) << printed(labels);
  EXPECT_FALSE(labels->empty());
  if (root_name == "colorsDef") {
    auto colors = read_colors_definition(*labels);
    ASSERT_TRUE(colors) << printed(colors);
    ASSERT_EQ(colors->size(), labels->size());
    // One reading of a label gives both forms exactly as the two readers do.
    for (size_t i = 0; i < labels->size(); ++i) {
      const auto& l = (*labels)[i];
      auto forms = read_color_label_forms(l);
      ASSERT_TRUE(forms) << printed(forms);
      for (int k = 0; k < 4; ++k) {
        // The order of kColorListNames matters: indices 0 to 3 have to line up with the fill,
        // line, effect and text fill lists compared below.
        auto values = read_color_list_values(l.raw, l.namespaces, kColorListNames[k]);
        ASSERT_TRUE(values) << printed(values);
        EXPECT_EQ(forms->values[k], *values);
      }
      EXPECT_EQ(forms->colors[0], (*colors)[i].fill_colors);
      EXPECT_EQ(forms->colors[1], (*colors)[i].line_colors);
      EXPECT_EQ(forms->colors[2], (*colors)[i].effect_colors);
      EXPECT_EQ(forms->colors[3], (*colors)[i].text_fill_colors);
    }
    size_t filled = 0;
    // Adds 1 for each label with fill colours. Single labels may have none, but a part where all
    // lack them fails.
    for (const auto& c : *colors) filled += !c.fill_colors.empty();
    EXPECT_GT(filled, 0u);
  } else {
    size_t with_style = 0;
    for (const auto& l : *labels) {
      // A label's raw text does not carry the declarations made above it, so the scope is rebuilt
      // from the namespaces kept with the label.
      auto label = collect_diagram_elements(l.raw, "styleLbl", kDiagramNs, new_namespace_scope(l.namespaces));
      ASSERT_TRUE(label) << printed(label);
      auto style = filter_diagram_elements(label->children, label->scope, kDiagramNs, "style");
      ASSERT_TRUE(style) << printed(style);
      with_style += !style->empty();
    }
    EXPECT_GT(with_style, 0u);
  }
}

TEST(DiagramCorpus, DataStyleAndColourParts) {
  // Only this deck decides whether the test is skipped; if it is there and another is missing, the
  // test fails.
  if (!std::filesystem::exists(std::filesystem::path(QUARN_CORPUS_DIR) / "SmartArt.pptx"))
    GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
  // The digits are optional, so a part named plain data.xml counts as well.
  static const std::regex kData("/ppt/diagrams/data[0-9]*\\.xml");
  static const std::regex kStyle("/ppt/diagrams/quickStyle[0-9]*\\.xml");
  static const std::regex kColors("/ppt/diagrams/colors[0-9]*\\.xml");
  static const std::regex kLayout("/ppt/diagrams/layout[0-9]*\\.xml");
  int data = 0, styles = 0, colors = 0, layouts = 0;
  for (const char* deck : kDecks) {
    SCOPED_TRACE(deck);
    auto package = opc::read_package_from_path(std::filesystem::path(QUARN_CORPUS_DIR) / deck);
    ASSERT_TRUE(package);
    for (const auto& [name, buffer] : package->parts) {
      SCOPED_TRACE(name);
      const std::string bytes(reinterpret_cast<const char*>(buffer->data()), buffer->size());
      // A fatal failure inside the check returns from the check alone, so the part is still
      // counted and the loop carries on.
      if (std::regex_match(name, kData)) { ++data; check_data_part(bytes); }
      if (std::regex_match(name, kStyle)) { ++styles; check_labels(bytes, "styleDef"); }
      if (std::regex_match(name, kColors)) { ++colors; check_labels(bytes, "colorsDef"); }
      if (std::regex_match(name, kLayout)) {
        ++layouts;
        auto d = read_layout_definition(bytes);
        ASSERT_TRUE(d) << printed(d);
        // Has to be fatal, as the next line dereferences the root.
        ASSERT_TRUE(d->render.root);
        EXPECT_EQ(d->render.root->kind, DiagramRenderInstructionKind::LayoutNode);
        EXPECT_FALSE(d->layout.algorithm_types.empty());
      }
    }
  }
  EXPECT_EQ(data, 42);
  EXPECT_EQ(styles, 42);
  EXPECT_EQ(colors, 42);
  EXPECT_EQ(layouts, 42);
}

}  // namespace
}  // namespace quarn::pml
