// The SmartArt data part: refusals, what is typed, where every other node
// stays, and the drawing relationship rewrite.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "pml/diagram_data.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

// Feeds small SmartArt data parts to read_diagram_data_model and compares the resulting model with
// literal values. The helpers below build a part from the outside in, so a case spells out just
// the nodes it is about. Parts are read in one pass into points, connections and raw text for what
// lies between them, and write_diagram_data_model turns the model back into text. The last two
// tests run rewrite_diagram_relationships between reading and writing, and check the text and the
// reported id together. Results are asserted before they are dereferenced, and the case tables use
// SCOPED_TRACE to name the failing row.
const std::string kDiagramDataDecl =
    R"(xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram" )"
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
// The shared declarations bind dgm, a and r but not this namespace, so a case with a dsp element
// must declare the prefix on that element.
const std::string kDsp = "http://schemas.microsoft.com/office/drawing/2008/diagram";

// Adds no whitespace of its own, because stray blanks would show up in the root segments. With no
// children it still yields a start and an end tag, which the reader refuses differently from a
// self-closed root: the first lacks dgm:ptLst, the second lacks children.
std::string dm(std::string_view children) {
  return "<dgm:dataModel " + kDiagramDataDecl + ">" + std::string(children) + "</dgm:dataModel>";
}
// An empty argument gives an open and close pair. The self-closed form of the list is written out
// by hand where it is tested.
std::string pts(std::string_view points) { return "<dgm:ptLst>" + std::string(points) + "</dgm:ptLst>"; }
std::string text(std::string_view inner) {
  return "<dgm:t>" + std::string(inner) + "</dgm:t>";
}
// The smallest text the model accepts in these tests: bodyPr must be there, since a dgm:t holding
// just a paragraph is refused. It has one paragraph, which PointTypesAndTexts counts.
const std::string kDiagramDataBody = "<a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>Hi</a:t></a:r></a:p>";
// Builds the path on which a drawing relationship is looked up, dgm:extLst then a:ext, with the
// argument as direct children of the ext.
std::string ext_with(std::string_view inner) {
  return R"(<dgm:extLst><a:ext uri="u">)" + std::string(inner) + "</a:ext></dgm:extLst>";
}

// Each point's text keeps the bindings in force at that point: points that
// declare a namespace of their own, or sit under a list that does, differ
// from their neighbours, and the text reader is handed those same bindings.
TEST(DiagramDataReader, TextBindingsFollowEachPointsScope) {
  // The same text is used for five of the points, so a difference in their bindings can come only
  // from where the point sits.
  const std::string t = text(kDiagramDataBody);
  // Points 3 and 6 declare nothing and follow points that do, or come later than them. They would
  // fail if a declaration leaked out of the element that made it.
  const std::string part =
      "<dgm:dataModel " + kDiagramDataDecl + R"(><dgm:ptLst><dgm:pt modelId="1">)" + t + R"(</dgm:pt>)" +
      R"(<dgm:pt modelId="2" xmlns:x="urn:x">)" + t + R"(</dgm:pt><dgm:pt modelId="3">)" + t + "</dgm:pt>" +
      R"(<dgm:pt modelId="4" xmlns="urn:d">)" + t + R"(</dgm:pt><dgm:pt modelId="5"><dgm:spPr/></dgm:pt>)" +
      R"(<dgm:pt modelId="6">)" + t + "</dgm:pt></dgm:ptLst></dgm:dataModel>";
  auto m = read_diagram_data_model(part);
  ASSERT_TRUE(m) << printed(m);
  ASSERT_EQ(m->points.size(), 6u);
  const NamespaceBindings root = m->root_namespaces;
  // Builds the expected bindings of a point that adds one prefix to those of the root. A default
  // binding of the root is left out first, so adding an empty prefix cannot list it twice.
  auto with = [&](std::string prefix, std::string uri) {
    NamespaceBindings b;
    for (const auto& p : root)
      if (!p.first.empty()) b.push_back(p);
    b.emplace_back(std::move(prefix), std::move(uri));
    // The lists are compared in order, so this must sort as the reader does: by prefix, with the
    // default namespace last. Adding "x" to a, dgm, r gives a, dgm, r, x, and adding "" gives a,
    // dgm, r, "".
    std::sort(b.begin(), b.end(), [](const auto& l, const auto& r) { return !l.first.empty() && (r.first.empty() || l.first < r.first); });
    return b;
  };
  // The fifth entry is empty because that point has no dgm:t, and bindings are recorded only along
  // with a text.
  const NamespaceBindings expected[] = {root, with("x", "urn:x"), root, with("", "urn:d"), {}, root};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m->points[i].text_namespaces, expected[i]);
    EXPECT_EQ(m->points[i].text.has_value(), i != 4);
  }
}

TEST(DiagramDataReader, Refusals) {
  struct Case { std::string xml, expected; };
  // The accepted order is ptLst, cxnLst, bg, whole, extLst, each at most once, and the error names
  // the element met too late or too early. A cxnLst ahead of the point list is therefore blamed
  // itself, rather than the list being reported missing. A ptLst in a foreign namespace does not
  // count as the list. Ordinals must fit 32 unsigned bits: 4294967296 is one too many, and a sign
  // of minus, an empty value or a leading blank is refused. The message quotes the value as
  // written, so the empty one leaves a trailing space.
  const Case cases[] = {
      {dm("<dgm:cxnLst/>" + pts("")), "invalid value: dgm:cxnLst is duplicated or out of schema order"},
      {dm("<dgm:bg/>" + pts("")), "invalid value: dgm:bg is duplicated or out of schema order"},
      {dm(pts("") + "<dgm:bg/><dgm:cxnLst/>"), "invalid value: dgm:cxnLst is duplicated or out of schema order"},
      {dm(pts("") + "<dgm:whole/><dgm:whole/>"), "invalid value: dgm:whole is duplicated or out of schema order"},
      {dm(pts("") + pts("")), "invalid value: dgm:ptLst is duplicated or out of schema order"},
      {dm(pts("") + ext_with("") + "<dgm:bg/>"), "invalid value: dgm:bg is duplicated or out of schema order"},
      {dm(pts("") + ext_with("") + ext_with("")), "invalid value: dgm:extLst is duplicated or out of schema order"},
      {dm(R"(<x:ptLst xmlns:x="urn:x"/>)"), "missing required element: dgm:ptLst"},
      {dm(""), "missing required element: dgm:ptLst"},
      {"<dgm:dataModel " + kDiagramDataDecl + "/>", "missing required element: children of dataModel"},
      {"<dgm:styleDef " + kDiagramDataDecl + "><x/></dgm:styleDef>", "unexpected element: dgm:styleDef"},
      {dm(pts(R"(<dgm:pt modelId="1"/>)")), "missing required element: children of pt"},
      {dm(pts("<dgm:pt><dgm:prSet/></dgm:pt>")), "missing required element: modelId"},
      {dm(pts(R"(<dgm:pt modelId="1"><dgm:t/></dgm:pt>)")), "missing required element: children of t"},
      {dm(pts(R"(<dgm:pt modelId="1">)" + text("<a:p/>") + "</dgm:pt>")),
       "invalid value: DrawingML txBody requires bodyPr"},
      {dm(pts("") + R"(<dgm:cxnLst><dgm:cxn srcId="1" destId="2"/></dgm:cxnLst>)"),
       "missing required element: modelId"},
      {dm(pts("") + R"(<dgm:cxnLst><dgm:cxn modelId="9" destId="2"/></dgm:cxnLst>)"),
       "missing required element: srcId"},
      {dm(pts("") + R"(<dgm:cxnLst><dgm:cxn modelId="9" srcId="1"/></dgm:cxnLst>)"),
       "missing required element: destId"},
      {dm(pts("") + R"(<dgm:cxnLst><dgm:cxn modelId="9" srcId="1" destId="2" srcOrd="-1"/></dgm:cxnLst>)"),
       "invalid value: invalid diagram srcOrd value -1"},
      {dm(pts("") + R"(<dgm:cxnLst><dgm:cxn modelId="9" srcId="1" destId="2" destOrd="4294967296"/></dgm:cxnLst>)"),
       "invalid value: invalid diagram destOrd value 4294967296"},
      {dm(pts("") + R"(<dgm:cxnLst><dgm:cxn modelId="9" srcId="1" destId="2" srcOrd=""/></dgm:cxnLst>)"),
       "invalid value: invalid diagram srcOrd value "},
      {dm(pts("") + R"(<dgm:cxnLst><dgm:cxn modelId="9" srcId="1" destId="2" srcOrd=" 1"/></dgm:cxnLst>)"),
       "invalid value: invalid diagram srcOrd value  1"},
      {"x" + dm(pts("")), "invalid value: content is not allowed outside the diagram root"},
      {dm(pts("")) + "x", "invalid value: content is not allowed after the diagram root"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(printed(read_diagram_data_model(c.xml)), c.expected);
  }
}

TEST(DiagramDataReader, EmptyPointListAndSource) {
  // The XML declaration and the line break before the root are part of the input, so the
  // comparisons below also cover text outside the root.
  const std::string xml = "<?xml version=\"1.0\"?>\n" + dm("<dgm:ptLst/>");
  auto m = read_diagram_data_model(xml);
  ASSERT_TRUE(m) << printed(m);
  EXPECT_TRUE(m->points.empty());
  // Gaps surround the points, so n points have n + 1 gaps. With no points there is still one gap,
  // and it is empty.
  EXPECT_EQ(m->point_gaps, (std::vector<std::vector<std::string>>{{}}));
  EXPECT_TRUE(m->connections.empty());
  // The same holds when the part has no dgm:cxnLst at all, so code indexing gap 0 needs no special
  // case.
  EXPECT_EQ(m->connection_gaps, (std::vector<std::vector<std::string>>{{}}));
  for (const auto& s : m->root_segments) EXPECT_TRUE(s.empty());
  EXPECT_FALSE(m->drawing_relationship_id);
  EXPECT_EQ(m->source, xml);
  // An unedited model writes back byte for byte, including the self-closed list.
  EXPECT_EQ(write_diagram_data_model(*m), xml);
}

TEST(DiagramDataReader, PointTypesAndTexts) {
  // The fields before and after count the raw children kept on each side of the text, or of the
  // place where a text would go.
  struct Case { std::string point; DiagramPointType type; bool has_text; size_t before, after; };
  using K = DiagramPointType::Kind;
  const std::string t = text(kDiagramDataBody);
  // A missing type means Node. Type names are matched with case, so "Node" and "doc" both become
  // Other and keep their spelling for writing. In the asst row prSet counts as before and spPr as
  // after, giving 1 and 1. Without any dgm:t the children are counted as before.
  const Case cases[] = {
      {R"(<dgm:pt modelId="1"><dgm:prSet/></dgm:pt>)", {K::Node, {}}, false, 1, 0},
      {R"(<dgm:pt modelId="1" type="asst"><dgm:prSet/>)" + t + "<dgm:spPr/></dgm:pt>", {K::Asst, {}}, true, 1, 1},
      {R"(<dgm:pt modelId="1" type="pres"><dgm:prSet/></dgm:pt>)", {K::Pres, {}}, false, 1, 0},
      {R"(<dgm:pt modelId="1" type="doc"><dgm:prSet/></dgm:pt>)", {K::Other, "doc"}, false, 1, 0},
      {R"(<dgm:pt modelId="1" type="Node"><dgm:prSet/></dgm:pt>)", {K::Other, "Node"}, false, 1, 0},
      // A second accepted text stays raw after the first.
      {R"(<dgm:pt modelId="1">)" + t + t + "</dgm:pt>", {K::Node, {}}, true, 0, 1},
      // Texts the model cannot hold stay raw; what follows goes after them.
      {R"(<dgm:pt modelId="1">)" + text(kDiagramDataBody + R"(<x:y xmlns:x="urn:x"/>)") + "<dgm:spPr/></dgm:pt>",
       {K::Node, {}}, false, 1, 1},
      {R"(<dgm:pt modelId="1">)" + text(kDiagramDataBody + "<plain/>") + "<dgm:spPr/></dgm:pt>", {K::Node, {}}, false, 1, 1},
      {R"(<dgm:pt modelId="1" xmlns:a="urn:other"><dgm:t><dgm:x/></dgm:t><dgm:spPr/></dgm:pt>)", {K::Node, {}}, false, 1, 1},
      // A rejected text, then an accepted one: the second is read.
      {R"(<dgm:pt modelId="1">)" + text("<plain/>") + t + "</dgm:pt>", {K::Node, {}}, true, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point);
    auto m = read_diagram_data_model(dm(pts(c.point)));
    ASSERT_TRUE(m) << printed(m);
    ASSERT_EQ(m->points.size(), 1u);
    const DiagramPoint& p = m->points[0];
    EXPECT_EQ(p.model_id, "1");
    EXPECT_EQ(p.point_type, c.type);
    EXPECT_EQ(p.text.has_value(), c.has_text);
    // The parsed text and its source go together: either both are present or neither is.
    EXPECT_EQ(p.text_raw.has_value(), c.has_text);
    EXPECT_EQ(p.before_text.size(), c.before);
    EXPECT_EQ(p.after_text.size(), c.after);
    if (c.has_text) {
      // Where two texts are accepted this is the first one, and the second is among the nodes
      // after it.
      EXPECT_EQ(*p.text_raw, t);
      ASSERT_EQ(p.text->paragraphs.size(), 1u);
      EXPECT_FALSE(p.text_namespaces.empty());
    } else {
      // A text that was rejected must leave nothing behind here, or its bindings and attributes
      // would be taken for those of a text that is not in the model.
      EXPECT_TRUE(p.text_namespaces.empty());
      EXPECT_TRUE(p.text_attributes.empty());
    }
  }
}

// The prSet's presName is read for drawing; the prSet stays where it was.
TEST(DiagramDataReader, PresentationName) {
  struct Case { std::string point; std::optional<std::string> name; };
  // The name is absent when prSet has no presName, and a prSet in another namespace is not
  // consulted. With two prSet elements named "a" and "b" the first one wins.
  const Case cases[] = {
      {R"(<dgm:pt modelId="1" type="pres"><dgm:prSet presAssocID="0" presName="parentText" presStyleCnt="3"/></dgm:pt>)",
       "parentText"},
      {R"(<dgm:pt modelId="1" type="pres"><dgm:prSet presName="tile1"><dgm:presLayoutVars/></dgm:prSet></dgm:pt>)",
       "tile1"},
      {R"(<dgm:pt modelId="1"><dgm:prSet phldrT="[Text]"/></dgm:pt>)", std::nullopt},
      {R"(<dgm:pt modelId="1" type="pres"><x:prSet xmlns:x="urn:x" presName="other"/></dgm:pt>)", std::nullopt},
      {R"(<dgm:pt modelId="1" type="pres"><dgm:prSet presName="a"/><dgm:prSet presName="b"/></dgm:pt>)", "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point);
    auto m = read_diagram_data_model(dm(pts(c.point)));
    ASSERT_TRUE(m) << printed(m);
    ASSERT_EQ(m->points.size(), 1u);
    EXPECT_EQ(m->points[0].pres_name, c.name);
    // None of these points has a text, so the prSet is kept raw on the before side even though its
    // name was also read.
    EXPECT_FALSE(m->points[0].before_text.empty());
  }
}

TEST(DiagramDataReader, ConnectionsAndOrdinals) {
  using K = DiagramConnectionType::Kind;
  // Four dgm:cxn elements with a comment and a foreign cxn among them. The foreign one lacks srcId
  // and destId, so it would be refused if it were taken for a connection.
  const std::string list =
      R"(<dgm:cxnLst a="1"><dgm:cxn modelId="c1" srcId="1" destId="2"/>)"
      R"(<dgm:cxn modelId="c2" type="presOf" srcId="1" destId="3" srcOrd="+3" destOrd="4294967295"><dgm:extLst/></dgm:cxn>)"
      R"(<!-- c --><dgm:cxn modelId="c3" type="presParOf" srcId="1" destId="3"/>)"
      R"(<x:cxn xmlns:x="urn:x" modelId="no"/><dgm:cxn modelId="c4" type="ParOf" srcId="1" destId="3"/></dgm:cxnLst>)";
  auto m = read_diagram_data_model(dm(pts("") + list));
  ASSERT_TRUE(m) << printed(m);
  ASSERT_EQ(m->connections.size(), 4u);
  // A connection without a type is a ParOf, and a missing ordinal reads as 0.
  EXPECT_EQ(m->connections[0].connection_type, (DiagramConnectionType{K::ParOf, {}}));
  EXPECT_EQ(m->connections[0].src_ord, 0u);
  EXPECT_EQ(m->connections[1].connection_type, (DiagramConnectionType{K::PresOf, {}}));
  // A leading plus sign is accepted, so "+3" reads as 3.
  EXPECT_EQ(m->connections[1].src_ord, 3u);
  // The largest value that fits; Refusals covers the next one up.
  EXPECT_EQ(m->connections[1].dest_ord, 4294967295u);
  // The raw text spans the whole element, children included, so the dgm:extLst inside it is not
  // lost.
  EXPECT_EQ(m->connections[1].raw,
            R"(<dgm:cxn modelId="c2" type="presOf" srcId="1" destId="3" srcOrd="+3" destOrd="4294967295"><dgm:extLst/></dgm:cxn>)");
  EXPECT_EQ(m->connections[2].connection_type, (DiagramConnectionType{K::PresParOf, {}}));
  // The match is on the exact spelling: "ParOf" with a capital is not the known type, though a
  // missing type gives that kind.
  EXPECT_EQ(m->connections[3].connection_type, (DiagramConnectionType{K::Other, "ParOf"}));
  EXPECT_EQ(m->connections[3].dest_id, "3");
  EXPECT_EQ(m->connection_list_attributes, (AttributePairs{{"a", "1"}}));
  // Four connections have five gaps, and gap i comes just before connection i. The comment
  // precedes c3 and so is in gap 2; the foreign cxn precedes c4 and is in gap 3.
  ASSERT_EQ(m->connection_gaps.size(), 5u);
  EXPECT_EQ(m->connection_gaps[2], (std::vector<std::string>{"<!-- c -->"}));
  EXPECT_EQ(m->connection_gaps[3], (std::vector<std::string>{R"(<x:cxn xmlns:x="urn:x" modelId="no"/>)"}));
}

TEST(DiagramDataReader, GapsSegmentsAndNamespaces) {
  // Here the prefix a is bound to another namespace, and foreign nodes, comments, blanks and a
  // processing instruction sit at each level to show where they are kept.
  const std::string xml =
      R"(<dgm:dataModel xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram" )"
      R"(xmlns:a="urn:a-rebound" xmlns:x="urn:x" x:k="v"> <?pi a?>)"
      R"(<dgm:ptLst> <dgm:pt modelId="1"><dgm:prSet/></dgm:pt><!-- between --><dgm:pt modelId="2"><dgm:prSet/></dgm:pt> </dgm:ptLst>)"
      R"(<!-- one --><dgm:bg/><x:q/><dgm:whole/>)"
      R"(<dgm:extLst/><x:tail/> </dgm:dataModel>)";
  auto m = read_diagram_data_model(xml);
  ASSERT_TRUE(m) << printed(m);
  // Two points give three gaps: ahead of the first, between them, and behind the last. Whitespace
  // counts as a node.
  EXPECT_EQ(m->point_gaps, (std::vector<std::vector<std::string>>{{" "}, {"<!-- between -->"}, {" "}}));
  // Segment 0 is what precedes the point list, and segment 1 holds the comment that follows it.
  // Segments 2, 3 and 4 hold bg, whole and extLst, and segment 5 what comes after. The foreign x:q
  // after bg goes with the whole that follows it, not with bg.
  const std::vector<std::string> segments[6] = {
      {" ", "<?pi a?>"}, {"<!-- one -->"}, {"<dgm:bg/>"}, {"<x:q/>", "<dgm:whole/>"},
      {"<dgm:extLst/>"}, {"<x:tail/>", " "}};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m->root_segments[i], segments[i]) << i;
  // The declarations of dgm and a are left out here even though a is rebound; that binding is
  // found in root_namespaces.
  EXPECT_EQ(m->root_attributes, (AttributePairs{{"xmlns:x", "urn:x"}, {"x:k", "v"}}));
  // Sorted by prefix, not in source order, where dgm came first.
  EXPECT_EQ(m->root_namespaces,
            (NamespaceBindings{{"a", "urn:a-rebound"},
                               {"dgm", "http://schemas.openxmlformats.org/drawingml/2006/diagram"},
                               {"x", "urn:x"}}));
}

TEST(DiagramDataReader, DrawingRelationshipId) {
  struct Case { std::string ext; std::optional<std::string> id; };
  const std::string dsp = R"(xmlns:dsp=")" + kDsp + R"(")";
  // In the first row the first ext has no dataModelExt, so the search must go on to the second to
  // find rId6. The element is matched by namespace as well as name, so the one under urn:q gives
  // no id.
  const Case cases[] = {
      {R"(<dgm:extLst><a:ext uri="1"><x:y xmlns:x="urn:x"/></a:ext><a:ext uri="2"><dsp:dataModelExt )" + dsp +
           R"( relId="rId6"/></a:ext></dgm:extLst>)", "rId6"},
      {ext_with("<dsp:dataModelExt " + dsp + R"( minVer="x"/>)"), std::nullopt},
      // Only the first dataModelExt of an ext is consulted.
      {ext_with("<dsp:dataModelExt " + dsp + "/><dsp:dataModelExt " + dsp + R"( relId="rId9"/>)"), std::nullopt},
      // A prefixed relId is another attribute.
      {ext_with("<dsp:dataModelExt " + dsp + R"( dsp:relId="rId9"/>)"), std::nullopt},
      {ext_with(R"(<q:dataModelExt xmlns:q="urn:q" relId="rId9"/>)"), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext);
    auto m = read_diagram_data_model(dm(pts("") + c.ext));
    ASSERT_TRUE(m) << printed(m);
    EXPECT_EQ(m->drawing_relationship_id, c.id);
  }
}

TEST(DiagramRelationshipRewrite, SplicesOnlyMappedValues) {
  const std::string dsp = R"(xmlns:dsp=")" + kDsp + R"(")";
  struct Case { std::string xml, expected; std::optional<std::string> id; };
  // rId5 is left out on purpose to give an unmapped id, and the target of rId7 contains an
  // ampersand, so it must be escaped on writing.
  const std::map<std::string, std::string, std::less<>> ids{{"rId6", "rId2"}, {"rId7", "a&b"}};
  const std::string plain = dm(pts(""));
  // Only the characters between the quotes change: quote style, blanks around the equals sign and
  // the double space stay. Lookup uses the decoded value, so rId&#54; is rId6, since character 54
  // is the digit 6, and becomes rId2. An id not in the map is kept and still reported.
  const Case cases[] = {
      {plain, plain, std::nullopt},
      {dm(pts("") + ext_with("<dsp:dataModelExt " + dsp + " minVer='1'/>")),
       dm(pts("") + ext_with("<dsp:dataModelExt " + dsp + " minVer='1'/>")), std::nullopt},
      {dm(pts("") + ext_with("<dsp:dataModelExt " + dsp + " relId = 'rId6'  minVer=\"1\"/>")),
       dm(pts("") + ext_with("<dsp:dataModelExt " + dsp + " relId = 'rId2'  minVer=\"1\"/>")), "rId2"},
      {dm(pts("") + ext_with("<dsp:dataModelExt " + dsp + " relId=\"rId5\"/>")),
       dm(pts("") + ext_with("<dsp:dataModelExt " + dsp + " relId=\"rId5\"/>")), "rId5"},
      {dm(pts("") + ext_with("<dsp:dataModelExt " + dsp + " relId=\"rId7\"/>")),
       dm(pts("") + ext_with("<dsp:dataModelExt " + dsp + " relId=\"a&amp;b\"/>")), "a&b"},
      {dm(pts("") + ext_with("<dsp:dataModelExt " + dsp + " relId=\"rId&#54;\"/>")),
       dm(pts("") + ext_with("<dsp:dataModelExt " + dsp + " relId=\"rId2\"/>")), "rId2"},
      // Both under one ext; the first gives the id.
      {dm(pts("") + ext_with("<dsp:dataModelExt " + dsp + " relId=\"rId6\"/><dsp:dataModelExt " + dsp +
                             " relId=\"rId7\"></dsp:dataModelExt>")),
       dm(pts("") + ext_with("<dsp:dataModelExt " + dsp + " relId=\"rId2\"/><dsp:dataModelExt " + dsp +
                             " relId=\"a&amp;b\"></dsp:dataModelExt>")), "rId2"},
      // Off the path, or a prefixed relId: untouched.
      {dm(pts("<dsp:dataModelExt " + dsp + " relId=\"rId6\"/>") +
          ext_with("<x:w xmlns:x='urn:x'><dsp:dataModelExt " + dsp + " relId=\"rId6\"/></x:w><dsp:dataModelExt " +
                   dsp + " dsp:relId=\"rId6\"/>")),
       dm(pts("<dsp:dataModelExt " + dsp + " relId=\"rId6\"/>") +
          ext_with("<x:w xmlns:x='urn:x'><dsp:dataModelExt " + dsp + " relId=\"rId6\"/></x:w><dsp:dataModelExt " +
                   dsp + " dsp:relId=\"rId6\"/>")), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    auto m = read_diagram_data_model(c.xml);
    ASSERT_TRUE(m) << printed(m);
    // Edits the model in place, so the checks below see both its new text and its new id.
    auto done = rewrite_diagram_relationships(*m, ids);
    ASSERT_TRUE(done) << printed(done);
    EXPECT_EQ(write_diagram_data_model(*m), c.expected);
    // The id is the decoded value: a&b here where the text has a&amp;b.
    EXPECT_EQ(m->drawing_relationship_id, c.id);
  }
}

TEST(DiagramRelationshipRewrite, DuplicateAttributeFailsAndKeepsTheModel) {
  const std::string dsp = R"(xmlns:dsp=")" + kDsp + R"(")";
  auto m = read_diagram_data_model(dm(pts("") + "<dgm:extLst><a:ext uri='u'><x/></a:ext></dgm:extLst>"));
  ASSERT_TRUE(m) << printed(m);
  // A model whose source no longer reads as one fails on re-reading.
  DiagramDataModel broken = *m;
  // Only the source is replaced, so the failure shows that the rewrite works from this text and
  // not from the fields read earlier. The repeated relId is not well-formed XML.
  broken.source = dm(pts("") + ext_with("<dsp:dataModelExt " + dsp + " relId='rId6' relId='x'/>"));
  auto r = rewrite_diagram_relationships(broken, {{"rId6", "rId2"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), xml::OxmlError::Kind::XmlAttr);
  EXPECT_EQ(broken.points.size(), m->points.size());
  // rId6 is in the map, so finding it unchanged shows that no splice was made before the error was
  // returned.
  EXPECT_NE(broken.source.find("relId='rId6'"), std::string::npos);
}

}  // namespace
}  // namespace quarn::pml
