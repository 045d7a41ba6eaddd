// The engine of one frame: the data model's bounds and ids, the topology
// and its order, and each reference family laid out with three nodes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

#include "smartart/engine.hh"
#include "smartart/families.hh"
#include "smartart_fixtures.hh"

namespace quarn::smartart {
namespace {

using namespace fixtures;
using F = pml::SmartArtLayoutFamily::Kind;

const FrameRect kCanvas{0, 0, 576, 360};

// A definition that passes nothing, so the data checks are what answers.
SmartArtLayoutDefinition other_layout() {
  SmartArtLayoutDefinition d;
  d.family = pml::layout_urn_family(std::string("urn:other"));
  return d;
}

std::string run_data(const pml::DiagramDataModel& model) {
  auto r = lay_out_smartart(model, other_layout(), {}, {}, kCanvas);
  return r ? "laid out" : r.error();
}

TEST(SmartArtEngine, DataChecksComeFirst) {
  std::vector<Pt> many;
  for (int i = 0; i < 1025; ++i) many.push_back({"dup", "", ""});  // ids never looked at
  EXPECT_EQ(run_data(data_model(many, {})), "SmartArt graph exceeds bounded complexity (1024 nodes, 4096 connections)");
  many.pop_back();
  EXPECT_EQ(run_data(data_model(many, {})), "duplicate or empty SmartArt model id `dup`");
  std::vector<Cxn> links;
  for (int i = 0; i < 4097; ++i) links.push_back({std::to_string(i), "sibTrans", "a", "b"});
  EXPECT_EQ(run_data(data_model({{"a"}}, links)),
            "SmartArt graph exceeds bounded complexity (1024 nodes, 4096 connections)");

  struct Case {
    std::vector<Pt> points;
    std::vector<Cxn> connections;
    std::string expected;
  };
  const Case cases[] = {
      {{{"a"}, {""}}, {}, "duplicate or empty SmartArt model id ``"},
      {{{"a"}, {"b"}}, {{"c", "", "a", "b"}, {"c", "", "b", "a"}}, "duplicate or empty SmartArt connection id `c`"},
      {{{"a"}, {"b"}}, {{"", "", "a", "b"}}, "duplicate or empty SmartArt connection id ``"},
      {{{"a"}, {"b"}}, {{"c", "presOf", "a", "zz"}}, "SmartArt connection `c` references missing endpoint `a` -> `zz`"},
      // A dangling link of another type passes; the family check answers.
      {{{"a"}, {"b"}}, {{"c", "sibTrans", "a", "zz"}}, "unsupported SmartArt layout family `urn:other`"},
      {{{"d", "doc"}, {"s", "sibTrans"}, {"p", "parTrans"}}, {}, "SmartArt data model has no renderable data nodes"},
      {{{"a"}, {"b"}}, {{"1", "", "a", "b"}, {"2", "", "b", "a"}}, "SmartArt presentation topology contains a cycle"},
      {{{"a"}, {"b"}}, {{"1", "", "a", "b"}, {"2", "", "a", "b"}}, "duplicate SmartArt data topology `a` -> `b`"},
      {{{"a"}, {"pa", "pres"}}, {{"1", "presOf", "a", "a"}},
       "SmartArt presentation ownership `1` has invalid endpoint roles"},
      // The topology is checked before the family: a layout no family draws
      // still answers with the topology's refusal.
      {{{"d", "doc"}, {"pa", "pres"}}, {{"1", "presOf", "d", "pa"}},
       "SmartArt presentation node `pa` has non-data owner `d`"},
      {{{"a"}, {"pa", "pres"}, {"pb", "pres"}}, {{"1", "presOf", "a", "pa"}, {"2", "presOf", "a", "pb"}},
       "ambiguous SmartArt presentation ownership for `pb`"},
      {{{"a"}, {"b"}, {"pa", "pres"}}, {{"1", "presOf", "a", "pa"}, {"2", "presOf", "b", "pa"}},
       "ambiguous SmartArt presentation ownership for `pa`"},
      {{{"a"}, {"b"}, {"pa", "pres"}}, {{"1", "presOf", "a", "pa"}}, "SmartArt data node `b` has no presentation mapping"},
      {{{"a"}, {"pa", "pres"}, {"px", "pres"}}, {{"1", "presOf", "pa", "a"}},
       "SmartArt presentation node `px` has no data owner"},
      {{{"a"}, {"b", "asst"}, {"pa", "pres"}}, {{"1", "presOf", "a", "pa"}, {"2", "", "a", "b"}},
       "SmartArt data node `b` has no presentation mapping"},
      {{{"a"}, {"b"}, {"pa", "pres"}, {"pb", "pres"}},
       {{"1", "presOf", "a", "pa"}, {"2", "presOf", "b", "pb"}, {"3", "presParOf", "a", "pb"}},
       "SmartArt presentation parent `3` does not join presentation nodes"},
  };
  for (const Case& c : cases) EXPECT_EQ(run_data(data_model(c.points, c.connections)), c.expected);
}

std::vector<std::string> ids(const SmartArtTopology& t) {
  std::vector<std::string> out;
  for (const auto& n : t.nodes) out.push_back(n.id);
  return out;
}

TEST(SmartArtEngine, TopologyOrder) {
  // Data topology: node and asst points; parTrans and sibTrans are not nodes.
  auto data = build_data_model_topology(data_model(
      {{"b"}, {"a", "asst"}, {"t", "sibTrans"}, {"c"}}, {{"1", "", "c", "b", 1, 0}, {"2", "", "c", "a", 0, 0}}));
  ASSERT_TRUE(data) << data.error();
  EXPECT_EQ(ids(*data), (std::vector<std::string>{"c", "a", "b"}));
  ASSERT_EQ(data->edges.size(), 2u);
  EXPECT_EQ(data->edges[0], (SmartArtTopologyEdge{"c", "a", 0, 0}));

  // Roots in byte order of id; a prefix sorts first.
  auto roots = build_data_model_topology(data_model({{"b"}, {"ab"}, {"a"}}, {}));
  ASSERT_TRUE(roots);
  EXPECT_EQ(ids(*roots), (std::vector<std::string>{"a", "ab", "b"}));

  // Presentation topology: the doc point's children become roots, ordered
  // by the presentation end's order of their ownership.
  auto pres = build_data_model_topology(data_model(
      {{"doc", "doc"}, {"x"}, {"y"}, {"px", "pres"}, {"py", "pres"}},
      {{"1", "", "doc", "x"}, {"2", "", "doc", "y"}, {"3", "presOf", "x", "px", 0, 5}, {"4", "presOf", "py", "y", 2, 0}}));
  ASSERT_TRUE(pres) << pres.error();
  // px's owner order is (5, 0), py's (2, 0): py first.
  EXPECT_EQ(ids(*pres), (std::vector<std::string>{"py", "px"}));
  EXPECT_TRUE(pres->edges.empty());

  // Children made ready together come out by (srcOrd, destOrd, id).
  std::vector<SmartArtTopologyNode> nodes{{"r"}, {"k2"}, {"k1"}, {"k3"}};
  std::vector<SmartArtTopologyEdge> edges{{"r", "k1", 1, 0}, {"r", "k2", 0, 1}, {"r", "k3", 0, 1}};
  ASSERT_EQ(build_smartart_topology(nodes, edges, {}), std::nullopt);
  std::vector<std::string> order;
  for (const auto& n : nodes) order.push_back(n.id);
  // k2 and k3 share (0, 1) as incoming order and tie on id.
  EXPECT_EQ(order, (std::vector<std::string>{"r", "k2", "k3", "k1"}));
  EXPECT_EQ(edges[0].child, "k2");
  EXPECT_EQ(edges[2].child, "k1");

  std::vector<SmartArtTopologyNode> lone{{"a"}};
  std::vector<SmartArtTopologyEdge> dangling{{"a", "ghost", 0, 0}};
  EXPECT_EQ(build_smartart_topology(lone, dangling, {}), "missing topology destination `ghost`");
}

// A list as PowerPoint writes it: the document point and the transitions
// are presented too, each node has a margin beside its text box, and the
// boxes hang under structural points that present nothing. Node ids run
// against the list's order, so only the presentation tree can order them.
// The children of a node (`child_texts` under each) are all shown in the
// node's one childText box.
using Written = std::pair<std::string, std::string>;  // id, text
const std::vector<Written> kWrittenNodes{{"c", "Alpha"}, {"a", "Beta"}, {"b", "Gamma"}};

pml::DiagramDataModel written_list(const std::vector<Written>& nodes = kWrittenNodes,
                                   const std::vector<std::string>& child_texts = {}) {
  std::vector<Pt> points{{"0", "doc"}, {"root", "pres", "", "linear"}};
  std::vector<Cxn> links{{"l0", "presOf", "0", "root"}};
  int k = 0;
  for (const auto& [id, text] : nodes) {
    points.push_back({id, "", text});
    points.push_back({"s" + id, "sibTrans"});
    for (const auto& [prefix, name] : {std::pair{"lin", "parentLin"}, {"m", "parentLeftMargin"}, {"t", "parentText"},
                                       {"neg", "negativeSpace"}, {"ch", "childText"}, {"sp", "spaceBetweenRectangles"}}) {
      points.push_back({prefix + id, "pres", "", name});
    }
    links.push_back({"par" + id, "", "0", id, k, 0});
    links.push_back({"pm" + id, "presOf", id, "m" + id, 0, 0});
    links.push_back({"pt" + id, "presOf", id, "t" + id, 1, 0});
    links.push_back({"ps" + id, "presOf", "s" + id, "sp" + id, 0, 0});  // a spacer shows the transition
    links.push_back({"rl" + id, "presParOf", "root", "lin" + id, 4 * k, 0});
    links.push_back({"rn" + id, "presParOf", "root", "neg" + id, int(4 * k + 1), 0});
    links.push_back({"rc" + id, "presParOf", "root", "ch" + id, int(4 * k + 2), 0});
    links.push_back({"rs" + id, "presParOf", "root", "sp" + id, int(4 * k + 3), 0});
    links.push_back({"lm" + id, "presParOf", "lin" + id, "m" + id, 0, 0});
    links.push_back({"lt" + id, "presParOf", "lin" + id, "t" + id, 1, 0});
    for (size_t j = 0; j < child_texts.size(); ++j) {
      const std::string child = id + "k" + std::to_string(j);
      points.push_back({child, "", child_texts[j]});
      links.push_back({"par" + child, "", id, child, int(j), 0});
      links.push_back({"pc" + child, "presOf", child, "ch" + id, 0, int(j)});
    }
    ++k;
  }
  return data_model(points, links);
}

std::string first_text(const dml::TextBody* body) {
  if (body == nullptr || body->paragraphs.empty() || body->paragraphs[0].run_elements.empty()) return "";
  return std::get<dml::TextRun>(body->paragraphs[0].run_elements[0]).text.text;
}

TEST(SmartArtEngine, PresentationPointsAsWritten) {
  const auto model = written_list();
  const auto list1 = pml::layout_urn_family(std::string("urn:microsoft.com/office/officeart/2005/8/layout/list1"));
  ASSERT_EQ(list1.kind, F::List1);
  // The topology of one presentation point per node refuses the document's
  // presentation, the first presOf link.
  EXPECT_EQ(build_data_model_topology(model).error(), "SmartArt presentation node `root` has non-data owner `0`");
  // Each node is drawn at the point the family draws its text in, in the
  // order of the presentation tree.
  const auto drawn = build_authored_topology(model, family_nodes(list1).text);
  ASSERT_TRUE(drawn) << drawn.error();
  EXPECT_EQ(ids(*drawn), (std::vector<std::string>{"tc", "ta", "tb"}));
  EXPECT_EQ(first_text(drawn->nodes[0].text), "Alpha");
  EXPECT_EQ(first_text(drawn->nodes[2].text), "Gamma");
  EXPECT_TRUE(drawn->edges.empty());
  // Without a text node to look for, a node is drawn at its first presentation.
  const auto plain = build_authored_topology(model);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(ids(*plain), (std::vector<std::string>{"mc", "ma", "mb"}));

  // One box for all the children of a node: the children are shown in it,
  // not drawn apart, and the parent keeps its own box.
  const auto shared_model = data_model(
      {{"0", "doc"}, {"x", "", "Lead"}, {"y"}, {"z"}, {"px", "pres", "", "parentText"}, {"box", "pres", "", "childText"}},
      {{"1", "", "0", "x"}, {"2", "", "x", "y", 0, 0}, {"3", "", "x", "z", 1, 0}, {"4", "presOf", "x", "px"},
       {"5", "presOf", "y", "box"}, {"6", "presOf", "z", "box", 1, 0}});
  EXPECT_EQ(build_data_model_topology(shared_model).error(), "ambiguous SmartArt presentation ownership for `box`");
  const auto shared = build_authored_topology(shared_model);
  ASSERT_TRUE(shared) << shared.error();
  EXPECT_EQ(ids(*shared), (std::vector<std::string>{"px"}));
  EXPECT_TRUE(shared->edges.empty());

  // A node presented twice under a parent keeps its edge at its text point.
  const auto tree = build_authored_topology(data_model(
      {{"r", "", "Root"}, {"k", "", "Kid"}, {"pr", "pres", "", "text"}, {"pk", "pres", "", "text2"},
       {"bk", "pres", "", "background2"}},
      {{"1", "", "r", "k"}, {"2", "presOf", "r", "pr"}, {"3", "presOf", "k", "bk"}, {"4", "presOf", "k", "pk", 1, 0}}),
      family_nodes(pml::layout_urn_family(std::string("urn:microsoft.com/office/officeart/2005/8/layout/hierarchy1")))
          .text);
  ASSERT_TRUE(tree) << tree.error();
  EXPECT_EQ(ids(*tree), (std::vector<std::string>{"pr", "pk"}));
  ASSERT_EQ(tree->edges.size(), 1u);
  EXPECT_EQ(tree->edges[0], (SmartArtTopologyEdge{"pr", "pk", 0, 0}));
}

TEST(SmartArtEngine, WrittenListLaysOutNatively) {
  if (!have_corpus()) GTEST_SKIP() << "no corpus";
  const auto layout = lay_out_smartart(written_list(), reference_layout("list1.xml"), deck_quick_style().labels,
                                       deck_colors().typed_labels, kCanvas);
  ASSERT_TRUE(layout) << layout.error();
  ASSERT_EQ(layout->nodes.size(), 6u);
  EXPECT_EQ(first_text(layout->nodes[1].text ? &*layout->nodes[1].text : nullptr), "Alpha");
  EXPECT_EQ(first_text(layout->nodes[3].text ? &*layout->nodes[3].text : nullptr), "Beta");
  EXPECT_EQ(first_text(layout->nodes[5].text ? &*layout->nodes[5].text : nullptr), "Gamma");
}

// A model read from presentation points as they are written is drawn only
// when the drawing shows every data node's text; else the frame keeps the
// refusal of one point per node, whatever stopped the drawing.
TEST(SmartArtEngine, WrittenModelsDrawOnlyWithEveryText) {
  if (!have_corpus()) GTEST_SKIP() << "no corpus";
  const std::string refused = "SmartArt presentation node `root` has non-data owner `0`";
  struct Case {
    std::string what, layout;
    pml::DiagramDataModel model;
    std::optional<std::string> refusal;  // none: drawn
  };
  const Case cases[] = {
      {"children shown in one box", "list1.xml", written_list(kWrittenNodes, {"One", "Two"}), refused},
      {"children without text", "list1.xml", written_list(kWrittenNodes, {"", ""}), std::nullopt},
      // Each card holds "Alpha" once: the children's equal texts are not in it.
      {"children repeat a parent's text", "list1.xml", written_list(kWrittenNodes, {"Alpha", "Alpha"}), refused},
      {"a fourth node the family cannot place", "list1.xml",
       written_list({{"c", "Alpha"}, {"a", "Beta"}, {"b", "Gamma"}, {"d", "Delta"}}), refused},
      {"a family that shows its first node's text only", "matrix1.xml", written_list(), refused},
      {"the same family without other texts", "matrix1.xml", written_list({{"c", "Alpha"}, {"a", ""}, {"b", ""}}),
       std::nullopt},
  };
  for (const Case& c : cases) {
    const auto layout = lay_out_smartart(c.model, reference_layout(c.layout), deck_quick_style().labels,
                                         deck_colors().typed_labels, kCanvas);
    EXPECT_EQ(layout ? std::nullopt : std::optional(layout.error()), c.refusal) << c.what;
  }
}

// The ordering written the plain way: repeatedly the least ready node by
// (incoming order, owner order, id), edges by (parent place, srcOrd,
// destOrd, child place), both found by scanning.
struct PlainTopology {
  std::vector<std::string> order;
  std::vector<std::string> edges;  // "parent>child"
  bool cyclic = false;
};

PlainTopology plain_topology(const std::vector<SmartArtTopologyNode>& nodes,
                             const std::vector<SmartArtTopologyEdge>& edges, const OwnerOrder& owners) {
  using Pair = std::pair<uint32_t, uint32_t>;
  constexpr Pair none{UINT32_MAX, UINT32_MAX};
  const size_t n = nodes.size();
  std::vector<Pair> incoming(n, none);
  std::vector<bool> has(n, false);
  std::vector<size_t> degree(n, 0);
  const auto at = [&](const std::string& id) {
    for (size_t i = 0; i < n; ++i)
      if (nodes[i].id == id) return i;
    return n;
  };
  for (const auto& e : edges) {
    const size_t c = at(e.child);
    ++degree[c];
    const Pair o{e.src_ord, e.dest_ord};
    if (!has[c] || o < incoming[c]) incoming[c] = o;
    has[c] = true;
  }
  std::vector<bool> done(n, false);
  PlainTopology out;
  for (;;) {
    size_t best = n;
    for (size_t i = 0; i < n; ++i) {
      if (done[i] || degree[i] != 0) continue;
      const auto owner = [&](size_t k) { return owners.contains(nodes[k].id) ? owners.at(nodes[k].id) : none; };
      if (best == n || std::tuple(incoming[i], owner(i), nodes[i].id) <
                           std::tuple(incoming[best], owner(best), nodes[best].id)) {
        best = i;
      }
    }
    if (best == n) break;
    done[best] = true;
    out.order.push_back(nodes[best].id);
    for (const auto& e : edges)
      if (e.parent == nodes[best].id) --degree[at(e.child)];
  }
  out.cyclic = out.order.size() < n;
  const auto place = [&](const std::string& id) {
    const auto it = std::find(out.order.begin(), out.order.end(), id);
    return size_t(it - out.order.begin());
  };
  std::vector<SmartArtTopologyEdge> sorted = edges;
  std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) {
    return std::tuple(place(a.parent), a.src_ord, a.dest_ord, place(a.child)) <
           std::tuple(place(b.parent), b.src_ord, b.dest_ord, place(b.child));
  });
  for (const auto& e : sorted) out.edges.push_back(e.parent + ">" + e.child);
  return out;
}

TEST(SmartArtEngine, TopologyMatchesThePlainOrdering) {
  // Graphs of every shape the order has to settle: forests with tied
  // orders, shared children, parents that are no node (sorted last), owner
  // orders, and cycles.
  uint64_t seed = 12345;
  const auto next = [&](uint64_t bound) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return (seed >> 33) % bound;
  };
  for (int round = 0; round < 300; ++round) {
    const size_t n = 1 + next(40);
    std::vector<SmartArtTopologyNode> nodes;
    std::vector<size_t> shuffled(n);
    for (size_t i = 0; i < n; ++i) shuffled[i] = i;
    for (size_t i = n; i > 1; --i) std::swap(shuffled[i - 1], shuffled[next(i)]);
    for (size_t i = 0; i < n; ++i) nodes.push_back({"n" + std::to_string(shuffled[i]), nullptr});
    const bool cycles = round % 5 == 0;
    std::vector<SmartArtTopologyEdge> edges;
    const size_t m = next(3 * n + 1);
    for (size_t k = 0; k < m; ++k) {
      size_t a = next(n), b = next(n);
      if (a == b) continue;
      if (!cycles && shuffled[a] > shuffled[b]) std::swap(a, b);
      const std::string parent = next(10) == 0 ? "ghost" + std::to_string(next(3)) : nodes[a].id;
      const bool repeated = std::any_of(edges.begin(), edges.end(), [&](const auto& e) {
        return e.parent == parent && e.child == nodes[b].id;
      });
      if (repeated) continue;
      edges.push_back({parent, nodes[b].id, uint32_t(next(3)), uint32_t(next(3))});
    }
    OwnerOrder owners;
    for (const auto& node : nodes)
      if (next(3) == 0) owners.emplace(node.id, std::pair<uint32_t, uint32_t>(uint32_t(next(3)), uint32_t(next(3))));
    const PlainTopology expected = plain_topology(nodes, edges, owners);
    auto got_nodes = nodes;
    auto got_edges = edges;
    const auto refusal = build_smartart_topology(got_nodes, got_edges, owners);
    SCOPED_TRACE("round " + std::to_string(round));
    if (expected.cyclic) {
      EXPECT_EQ(refusal, "SmartArt presentation topology contains a cycle");
      continue;
    }
    ASSERT_EQ(refusal, std::nullopt);
    std::vector<std::string> order, edge_order;
    for (const auto& node : got_nodes) order.push_back(node.id);
    for (const auto& e : got_edges) edge_order.push_back(e.parent + ">" + e.child);
    EXPECT_EQ(order, expected.order);
    EXPECT_EQ(edge_order, expected.edges);
  }
}

TEST(SmartArtEngine, TopologyWithARepeatedId) {
  // Only reachable by calling the topology directly (the data checks refuse
  // repeated ids first): edges reach the first node of an id, every node of
  // an id leads to its children, and two nodes ready at once under equal
  // keys count once, which reads as a cycle.
  struct Case {
    std::vector<std::string> nodes;
    std::vector<SmartArtTopologyEdge> edges;
    std::optional<std::string> refusal;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {{"a", "a"}, {}, "SmartArt presentation topology contains a cycle", {}},
      {{"a", "b", "a"}, {{"a", "b", 0, 0}}, "SmartArt presentation topology contains a cycle", {}},
      // The second "a" is ready at once, the first only after "r".
      {{"r", "a", "a"}, {{"r", "a", 0, 0}}, std::nullopt, {"a", "r", "a"}},
  };
  for (const auto& c : cases) {
    std::vector<SmartArtTopologyNode> nodes;
    for (const auto& id : c.nodes) nodes.push_back({id, nullptr});
    auto edges = c.edges;
    EXPECT_EQ(build_smartart_topology(nodes, edges, {}), c.refusal);
    if (c.refusal) continue;
    std::vector<std::string> order;
    for (const auto& node : nodes) order.push_back(node.id);
    EXPECT_EQ(order, c.order);
  }
}

TEST(SmartArtEngine, InstructionChecks) {
  auto two_roots = read_smartart_layout(
      "<dgm:layoutDef xmlns:dgm=\"" + kDgm +
      "\" uniqueId=\"urn:microsoft.com/office/officeart/2005/8/layout/list1\"><dgm:layoutNode/><dgm:layoutNode/>"
      "</dgm:layoutDef>");
  ASSERT_TRUE(two_roots);
  const auto model = data_model({{"1", "", "A"}}, {});
  EXPECT_EQ(lay_out_smartart(model, *two_roots, {}, {}, kCanvas).error(),
            "unsupported SmartArt instruction `multiple-layout-roots`");

  struct Case {
    std::string body;
    std::string expected;
  };
  // Parameter owners, on trees the loader would refuse before the engine.
  const std::pair<std::string, std::string> owners[] = {
      {R"(<layoutNode><alg type="lin"><param type="linDir"/></alg></layoutNode>)",
       "SmartArt `lin` parameter `linDir` has no value"},
      {R"(<layoutNode><alg><param val="1"/></alg></layoutNode>)", "SmartArt `unknown` parameter has no type"},
  };
  for (const auto& [body, expected] : owners) {
    auto t = pml::read_instruction_tree(body, pml::new_namespace_scope({{"", kDgm}}), std::nullopt, 0);
    ASSERT_TRUE(t) << body;
    EXPECT_EQ(check_parameter_owners(*t, false), expected);
  }
  const Case cases[] = {
      {R"(<dgm:layoutNode><dgm:alg type="x"><dgm:param type="a" val="1"/><dgm:param type="a" val="2"/></dgm:alg></dgm:layoutNode>)",
       "SmartArt `x` has duplicate parameter `a`"},
      {R"(<dgm:layoutNode><dgm:alg type="x"><dgm:shape/></dgm:alg></dgm:layoutNode>)",
       "SmartArt `x` algorithm contains non-parameter child `shape`"},
      {R"(<dgm:layoutNode><dgm:param type="a" val="1"/></dgm:layoutNode>)",
       "SmartArt parameter occurs outside its owning algorithm"},
      {R"(<dgm:layoutNode><dgm:if func="cnt" size="2"/></dgm:layoutNode>)", "unsupported SmartArt `if` attribute `size`"},
      {R"(<dgm:layoutNode><dgm:varLst><dgm:dir val="norm" x="1"/></dgm:varLst></dgm:layoutNode>)",
       "unsupported SmartArt `variable` attribute `x`"},
      // No rule at all: the program omits required semantics.
      {R"(<dgm:layoutNode name="linear"><dgm:alg type="sp"/></dgm:layoutNode>)",
       "SmartArt instruction program omits required executable semantics"},
  };
  for (const Case& c : cases) {
    auto layout = read_smartart_layout("<dgm:layoutDef xmlns:dgm=\"" + kDgm +
                                       "\" uniqueId=\"urn:microsoft.com/office/officeart/2005/8/layout/cycle1\">" +
                                       c.body + "</dgm:layoutDef>");
    ASSERT_TRUE(layout) << c.body;
    EXPECT_EQ(lay_out_smartart(model, *layout, {}, {}, kCanvas).error(), c.expected) << c.body;
  }
  // Depth: the structural check names its bound.
  pml::DiagramRenderInstruction deep{pml::DiagramRenderInstructionKind::LayoutNode, "", {}, {}};
  for (int i = 0; i < 65; ++i) {
    deep = pml::DiagramRenderInstruction{pml::DiagramRenderInstructionKind::LayoutNode, "", {}, {std::move(deep)}};
  }
  EXPECT_EQ(check_instruction_tree(deep, 0), "SmartArt instruction tree exceeds depth bound 64");
  EXPECT_EQ(check_instruction_tree(deep.children[0], 0), std::nullopt);
}

// Each family drawn with three nodes in the form it draws: a root with two
// children for hierarchy1, three roots for the others, whose texts matrix1
// and CircleRelationship show only the first of.
std::string reference_model_xml(std::string_view file) {
  if (file == "hierarchy1.xml") return hierarchy_xml();
  if (file == "matrix1.xml" || file == "CircleRelationship.xml") {
    return data_model_xml({{"0", "doc", ""}, {"1", "", "Alpha"}, {"2"}, {"3"}},
                          {{"c1", "", "0", "1", 0, 0}, {"c2", "", "0", "2", 0, 1}, {"c3", "", "0", "3", 0, 2}});
  }
  return three_node_xml();
}

std::expected<SmartArtLayout, std::string> lay_out_reference(std::string_view file, const FrameRect& frame) {
  const auto model = pml::read_diagram_data_model(reference_model_xml(file));
  EXPECT_TRUE(model);
  const auto layout = reference_layout(file);
  return lay_out_smartart(*model, layout, deck_quick_style().labels, deck_colors().typed_labels, frame);
}

TEST(SmartArtEngine, ReferenceFamiliesLayOut) {
  if (!have_corpus()) GTEST_SKIP() << "no corpus";
  struct Case {
    std::string file;
    size_t nodes, connectors;
  };
  const Case cases[] = {{"list1.xml", 6, 0}, {"matrix1.xml", 5, 0}, {"pyramid1.xml", 6, 0}, {"cycle1.xml", 6, 0},
                        {"hierarchy1.xml", 6, 2}, {"CircleRelationship.xml", 7, 0}};
  // SmartArt.pptx's frame: 7315200 x 5418667 EMU at (838200, 1253067).
  const FrameRect deck_frame{838200 / 12700.0, 1253067 / 12700.0, 7315200 / 12700.0, 5418667 / 12700.0};
  for (const Case& c : cases) {
    for (const FrameRect& frame : {kCanvas, deck_frame}) {
      const auto layout = lay_out_reference(c.file, frame);
      ASSERT_TRUE(layout) << c.file << ": " << layout.error();
      EXPECT_EQ(layout->nodes.size(), c.nodes) << c.file;
      EXPECT_EQ(layout->connectors.size(), c.connectors) << c.file;
    }
  }
}

std::vector<std::string> plan_texts(const SmartArtLayout& layout) {
  std::vector<std::string> out;
  for (const auto& plan : layout.nodes) {
    if (plan.text) out.push_back(first_text(&*plan.text));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A first node whose children carry text, read with no presentation point
// and with one presentation point per node: a family that shows every text
// is drawn, one that shows only the first node's is refused by the first
// node whose text it leaves out.
TEST(SmartArtEngine, EveryRoadKeepsADrawingOnlyWithEveryText) {
  if (!have_corpus()) GTEST_SKIP() << "no corpus";
  const std::vector<Pt> nodes{{"0", "doc"}, {"1", "", "Lead"}, {"2", "", "Left"}, {"3", "", "Right"}};
  const std::vector<Cxn> links{{"c1", "", "0", "1"}, {"c2", "", "1", "2", 0, 0}, {"c3", "", "1", "3", 1, 0}};
  std::vector<Pt> presented = nodes;
  std::vector<Cxn> presented_links = links;
  for (const char* id : {"1", "2", "3"}) {
    presented.push_back({std::string("p") + id, "pres"});
    presented_links.push_back({std::string("o") + id, "presOf", id, std::string("p") + id});
  }
  const std::string lost = "SmartArt layout does not draw the text of data node `2`";
  const std::pair<std::string, std::optional<std::string>> families[] = {
      {"list1.xml", std::nullopt}, {"hierarchy1.xml", std::nullopt},      {"cycle1.xml", std::nullopt},
      {"pyramid1.xml", std::nullopt}, {"matrix1.xml", lost}, {"CircleRelationship.xml", lost}};
  for (const auto& [road, model] : {std::pair{"data", data_model(nodes, links)},
                                    std::pair{"presentation", data_model(presented, presented_links)}}) {
    for (const auto& [file, refusal] : families) {
      SCOPED_TRACE(std::string(road) + " " + file);
      const auto layout = lay_out_smartart(model, reference_layout(file), deck_quick_style().labels,
                                           deck_colors().typed_labels, kCanvas);
      if (refusal) {
        EXPECT_EQ(layout ? "drawn" : layout.error(), *refusal);
        continue;
      }
      ASSERT_TRUE(layout) << layout.error();
      EXPECT_EQ(plan_texts(*layout), (std::vector<std::string>{"Lead", "Left", "Right"}));
    }
  }
}

TEST(SmartArtEngine, List1Geometry) {
  if (!have_corpus()) GTEST_SKIP() << "no corpus";
  const auto layout = lay_out_reference("list1.xml", kCanvas);
  ASSERT_TRUE(layout) << layout.error();
  const auto& bar0 = layout->nodes[0].rect;
  const auto& card0 = layout->nodes[1].rect;
  EXPECT_DOUBLE_EQ(bar0.y, 44.59);
  EXPECT_DOUBLE_EQ(bar0.height, 67.465);
  EXPECT_NEAR(card0.y, 5.074, 1e-12);
  EXPECT_DOUBLE_EQ(card0.height, 79.032);
  EXPECT_DOUBLE_EQ(card0.x, 576 * 0.05);
  EXPECT_DOUBLE_EQ(card0.width, 576 * 0.7);
  EXPECT_EQ(layout->nodes[0].preset, "rect");
  EXPECT_EQ(layout->nodes[0].style_label, "conFgAcc1");
  EXPECT_EQ(layout->nodes[1].preset, "roundRect");
  EXPECT_EQ(layout->nodes[5].color_index, 2u);
  // Each card carries its node's text with the forced size and insets.
  ASSERT_TRUE(layout->nodes[3].text);
  const auto& run = std::get<dml::TextRun>(layout->nodes[3].text->paragraphs[0].run_elements[0]);
  EXPECT_EQ(run.text.text, "Beta");
  ASSERT_TRUE(run.properties);
  EXPECT_EQ(run.properties->sz, 3400);
  EXPECT_EQ(layout->nodes[3].text->body_properties.left_inset, dml::BodyInset(dml::BodyInsetEmu{194310}));
  EXPECT_FALSE(layout->nodes[0].text);
  // Pyramid levels fill the canvas height: level height 120 each.
  const auto pyramid = lay_out_reference("pyramid1.xml", kCanvas);
  ASSERT_TRUE(pyramid) << pyramid.error();
  EXPECT_DOUBLE_EQ(pyramid->nodes[4].rect.y, 240);
  EXPECT_DOUBLE_EQ(pyramid->nodes[4].rect.height, 120);
  EXPECT_NE(pyramid->nodes[4].custom_geometry->find(R"(<a:pt x="16667" y="0"/>)"), std::string::npos);
  EXPECT_NE(pyramid->nodes[4].custom_geometry->find(R"(<a:pt x="83333" y="0"/>)"), std::string::npos);
  // cycle1 places text box 1 and arrow 2 at the table's positions.
  const auto cycle = lay_out_reference("cycle1.xml", kCanvas);
  ASSERT_TRUE(cycle) << cycle.error();
  EXPECT_DOUBLE_EQ(cycle->nodes[2].rect.x, 212);
  EXPECT_DOUBLE_EQ(cycle->nodes[2].rect.y, 216);
  EXPECT_DOUBLE_EQ(cycle->nodes[5].rect.x, 237.890681);
  EXPECT_DOUBLE_EQ(cycle->nodes[5].rect.y, 4.234377);
}

TEST(SmartArtEngine, LabelsAndBounds) {
  if (!have_corpus()) GTEST_SKIP() << "no corpus";
  const auto model = pml::read_diagram_data_model(three_node_xml());
  ASSERT_TRUE(model);
  const auto layout = reference_layout("list1.xml");
  // The quick style has the label but the colours do not.
  std::vector<pml::StyleLabelColors> colors;
  for (const auto& c : deck_colors().typed_labels) {
    if (c.name != "conFgAcc1") colors.push_back(c);
  }
  EXPECT_EQ(lay_out_smartart(*model, layout, deck_quick_style().labels, colors, kCanvas).error(),
            "SmartArt colour label `conFgAcc1` is missing");
  std::vector<QuickStyleLabel> styles = deck_quick_style().labels;
  for (auto& s : styles) {
    if (s.name == "conFgAcc1") s.style.reset();
  }
  EXPECT_EQ(lay_out_smartart(*model, layout, styles, deck_colors().typed_labels, kCanvas).error(),
            "SmartArt style label `conFgAcc1` has no shape style");
  EXPECT_EQ(lay_out_smartart(*model, layout, {}, {}, FrameRect{0, 0, 0, 10}).error(),
            "SmartArt frame has non-finite or empty bounds");

  const FrameRect frame{10, 20, 100, 50};
  const auto edge = [&](double dx) {
    std::vector<PlanRect> r{{frame.x - dx, frame.y, 10, 10}};
    return check_plan_bounds(r, frame);
  };
  EXPECT_EQ(edge(1e-8), std::nullopt);
  EXPECT_EQ(edge(1e-6), "SmartArt layout produced geometry outside authoritative bounds");
  EXPECT_EQ(check_plan_bounds({}, frame), "SmartArt layout produced geometry outside authoritative bounds");
  std::vector<PlanRect> right{{frame.x + 90, frame.y, 10 + 1e-8, 50}};
  EXPECT_EQ(check_plan_bounds(right, frame), std::nullopt);
}

}  // namespace
}  // namespace quarn::smartart
