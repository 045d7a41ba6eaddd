// A shape's text body read on from the shape's reader against the same body
// captured whole and read again: the same records, the same bytes written
// back and the same first fault (with its position), on a body with every
// child kind, on faults in each of them, on every cut and dropped byte of a
// small shape, and on every corpus shape whole and damaged in its body.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../dml/corpus_elements.hh"
#include "pml/shape_reading_live.hh"
#include "pml/shape_tree.hh"
#include "pml/slide_writer.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

// These stand in for the declarations of a slide root: the fragments use the prefixes without
// declaring them. Read with no bindings, the shape would fail for its names before its body was
// compared.
const NamespaceBindings kShapeTextBodyInPlaceSlideBindings = {
    {"a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
    {"mc", "http://schemas.openxmlformats.org/markup-compatibility/2006"},
    {"p", "http://schemas.openxmlformats.org/presentationml/2006/main"},
    {"r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
};

constexpr std::string_view kShapeTextBodyInPlaceHeader =
    R"(<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>)";

// A body with every child kind a body and its paragraphs have, kept nodes
// between them, and a prefix (r) that only a run's hyperlink uses.
constexpr std::string_view kShapeTextBodyInPlaceBody =
    "<p:txBody>\n  <a:bodyPr wrap=\"none\" rtlCol=\"0\"><a:spAutoFit/></a:bodyPr><!-- kept -->"
    "<a:lstStyle><a:lvl1pPr marL=\"0\" algn=\"l\"><a:buNone/><a:defRPr sz=\"1800\" b=\"1\">"
    "<a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill><a:latin typeface=\"+mj-lt\"/></a:defRPr>"
    "</a:lvl1pPr></a:lstStyle><?keep this?>"
    "<a:p><a:pPr algn=\"ctr\" lvl=\"1\"><a:lnSpc><a:spcPct val=\"90000\"/></a:lnSpc><a:buFont "
    "typeface=\"Arial\"/><a:buChar char=\"&#8226;\"/></a:pPr><a:r><a:rPr lang=\"en-US\" dirty=\"0\">"
    "<a:hlinkClick r:id=\"rId2\"/></a:rPr><a:t>Hello &amp; more</a:t></a:r>"
    "<a:br><a:rPr lang=\"en-US\"/></a:br><a:fld id=\"{5C4B0A8B-3E22-4F38-9F0B-6D1E4B0F7A21}\" "
    "type=\"slidenum\"><a:rPr lang=\"en-US\"/><a:pPr/><a:t>3</a:t></a:fld><x:kept xmlns:x=\"urn:x\" "
    "x:k=\"1\"><x:in/></x:kept><a:endParaRPr lang=\"en-US\" dirty=\"0\"/></a:p>\n"
    "<a:p/><a:p><a:r><a:t/></a:r></a:p><a:extLst><a:ext uri=\"{X}\"/></a:extLst></p:txBody>";

// The body goes between the properties and the extension list. That leaves content behind it, so a
// fault placed after the body can be tested as well as one inside it.
std::string shape(std::string_view body) {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Text 1\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/>"
         "</p:nvSpPr><p:spPr><a:xfrm><a:off x=\"1\" y=\"2\"/><a:ext cx=\"3\" cy=\"4\"/></a:xfrm>"
         "</p:spPr>" +
         std::string(body) + "<p:extLst><p:ext uri=\"{Y}\"/></p:extLst></p:sp>";
}

// A second shape with its own text follows the one under test. If reading the first body on from
// the shared reader stopped a node early or late, this shape would come out wrong or not at all.
std::string shape_text_body_in_place_tree(std::string_view sp) {
  return "<p:spTree>" + std::string(kShapeTextBodyInPlaceHeader) + std::string(sp) +
         "<p:sp><p:nvSpPr><p:cNvPr id=\"9\" name=\"After\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>"
         "<p:spPr/><p:txBody><a:bodyPr/><a:p><a:r><a:t>after</a:t></a:r></a:p></p:txBody></p:sp>"
         "</p:spTree>";
}

using dml::replaced;

// A failed write becomes a fixed text instead of a test failure, so two records that both cannot
// be written still compare equal.
std::string shape_text_body_in_place_written(const GroupShape& group) {
  std::string out;
  xml::Writer w(out);
  if (!write_group_shape(w, GroupRootKind::SpTree, group, false)) return "(unwritable)";
  return out;
}

// This overload wraps a lone shape in an otherwise default group. With it, same_both_ways can make
// one call for both record types and leave the choice to overload resolution.
std::string shape_text_body_in_place_written(const SpShape& sp) {
  GroupShape group;
  group.children.push_back(ShapeElement{sp});
  return shape_text_body_in_place_written(group);
}

// read is called twice, first in place and then with capturing switched on, so it must give the
// same result when repeated. The answer is true when both calls gave a record.
template <class Read>
bool same_both_ways(Read read) {
  auto on = read();
  // The lambda bounds the life of the switch: its result is built before capture is destroyed, and
  // reads after it go back to the in-place way. Declared in the outer body, the switch would still
  // be on during the comparisons.
  auto captured = [&] {
    CaptureTextBodiesWhileAlive capture;
    return read();
  }();
  // This comes before the early return so that faults are compared too. A shape that reads one way
  // and fails the other is reported here.
  EXPECT_EQ(printed(on), printed(captured));
  if (!on || !captured) return false;
  EXPECT_TRUE(*on == *captured);
  EXPECT_EQ(shape_text_body_in_place_written(*on), shape_text_body_in_place_written(*captured));
  return true;
}

// The shape alone (its reader stops where it fails) and inside a tree (the
// tree drains the shape after a fault): true when both read both ways.
bool shape_text_body_in_place_expect_same(std::string_view sp, const NamespaceBindings& bindings) {
  const bool alone = same_both_ways([&] { return read_sp_element(sp, bindings); });
  const std::string in_tree = shape_text_body_in_place_tree(sp);
  // Both reads run before their results are combined. Joining the calls with && would skip the
  // tree for a shape that fails alone, which is the case where draining matters.
  const bool tree_read = same_both_ways([&] { return read_slide_shape_tree(in_tree, bindings); });
  return alone && tree_read;
}

TEST(ShapeTextBodyInPlace, EveryChildKindReadsAlike) {
  const std::string sp = shape(kShapeTextBodyInPlaceBody);
  ASSERT_TRUE(shape_text_body_in_place_expect_same(sp, kShapeTextBodyInPlaceSlideBindings));
  auto read = read_sp_element(sp, kShapeTextBodyInPlaceSlideBindings);
  ASSERT_TRUE(read) << printed(read);
  ASSERT_TRUE(read->text_body);
  const dml::TextBody& body = **read->text_body;
  // The three are the full paragraph, the empty a:p and the one whose run has an empty a:t; an
  // empty paragraph still counts.
  EXPECT_EQ(body.paragraphs.size(), 3u);
  EXPECT_TRUE(body.list_style);
  EXPECT_FALSE(body.preserved_children.empty());
  // The run, the break and the field count as run elements. The foreign x:kept and the end
  // properties in the same paragraph do not.
  EXPECT_EQ(body.paragraphs.at(0).run_elements.size(), 3u);
  // The body declares r for its hyperlink, as its capture read alone does.
  bool declares_r = false;
  // The declaration may stand in whichever of the attribute texts, so they are searched in turn
  // and one hit is enough.
  for (const auto& t : body.attribute_texts) declares_r = declares_r || t.find("xmlns:r=") != t.npos;
  EXPECT_TRUE(declares_r);
}

TEST(ShapeTextBodyInPlace, FaultsInEachChildComeFirstAlike) {
  // The last value says whether the shape still reads, which is not the same as being sound. With
  // p rebound on p:txBody, the element's own name resolves to urn:wrong, so it is no longer a
  // presentation body and the shape reads. With a rebound there, the body is still recognised but
  // its a:bodyPr is not, and the read fails. The foreign default namespace works like the first of
  // these.
  const dml::SubstitutionCase cases[] = {
      {"sound", {}, true},
      {"empty body", {{std::string(kShapeTextBodyInPlaceBody), "<p:txBody/>"}}, false},
      {"body without content", {{std::string(kShapeTextBodyInPlaceBody), "<p:txBody></p:txBody>"}}, false},
      {"no body properties", {{"<a:bodyPr wrap=\"none\" rtlCol=\"0\"><a:spAutoFit/></a:bodyPr>", ""}}, false},
      {"empty body properties", {{"<a:bodyPr wrap=\"none\" rtlCol=\"0\"><a:spAutoFit/></a:bodyPr>", "<a:bodyPr/>"}}, true},
      {"second body properties", {{"<!-- kept -->", "<a:bodyPr/>"}}, false},
      {"second list style", {{"<?keep this?>", "<a:lstStyle/>"}}, false},
      {"bad body properties", {{"wrap=\"none\"", "wrap=\"maybe\""}}, false},
      {"bad list style level", {{"marL=\"0\"", "marL=\"x\""}}, false},
      {"bad paragraph properties", {{"lvl=\"1\"", "lvl=\"99\""}}, false},
      {"bad run properties", {{"sz=\"1800\"", "sz=\"big\""}}, false},
      {"unparsed run flag", {{"<a:rPr lang=\"en-US\" dirty=\"0\">", "<a:rPr dirty=\"maybe\">"}}, true},
      {"second end properties", {{"<a:endParaRPr lang=\"en-US\" dirty=\"0\"/>", "<a:endParaRPr/><a:endParaRPr/>"}}, false},
      {"malformed text", {{"</a:t></a:r><a:br>", "</a:x></a:r><a:br>"}}, false},
      {"malformed kept child", {{"<x:in/>", "<x:in>"}}, false},
      {"malformed after the body", {{"<p:ext uri=\"{Y}\"/>", "<p:ext uri=\"{Y}\">"}}, false},
      {"bad fault, then malformed text", {{"lvl=\"1\"", "lvl=\"99\""}, {"<a:t/>", "<a:t>"}}, false},
      {"unquoted attribute deep", {{"lang=\"en-US\"/></a:br>", "lang=en/></a:br>"}}, false},
      {"duplicate attribute deep", {{"<x:in/>", "<x:in k=\"1\" k=\"2\"/>"}}, false},
      {"duplicate attribute on a run", {{"<a:rPr lang=\"en-US\"/></a:br>", "<a:rPr lang=\"en-US\" lang=\"de\"/></a:br>"}}, false},
      {"not UTF-8 in a kept name", {{"<x:in/>", "<x:i\xff/>"}}, false},
      {"not UTF-8 in text", {{"Hello", "Hel\xfflo"}}, true},
      {"unknown reference in text", {{"&amp; more", "&bogus; more"}}, true},
      {"bad character reference", {{"&#8226;", "&#1;"}}, false},
      {"unbound prefix deep", {{"<x:in/>", "<q:in/>"}}, true},
      {"unbound prefix on a run", {{"<a:br>", "<q:br>"}, {"</a:br>", "</q:br>"}}, true},
      {"body declares", {{"<p:txBody>", "<p:txBody xmlns:b=\"urn:b\" b:k=\"1\">"}}, true},
      {"body rebinds r", {{"<p:txBody>", "<p:txBody xmlns:r=\"urn:other-r\">"}}, true},
      {"body rebinds a", {{"<p:txBody>", "<p:txBody xmlns:a=\"urn:wrong\">"}}, false},
      {"body rebinds p", {{"<p:txBody>", "<p:txBody xmlns:p=\"urn:wrong\">"}}, true},
      {"paragraph rebinds a", {{"<a:p><a:pPr", "<a:p xmlns:a=\"urn:wrong\"><a:pPr"}}, true},
      {"run declares", {{"<a:r><a:rPr lang=\"en-US\" dirty", "<a:r xmlns:z=\"urn:z\"><a:rPr lang=\"en-US\" dirty"}}, true},
      {"bad declaration on the body", {{"<p:txBody>", "<p:txBody xmlns:y=\"&bogus;\">"}}, false},
      {"body under a default namespace",
       {{"<p:txBody>", "<txBody xmlns=\"http://schemas.openxmlformats.org/presentationml/2006/main\">"},
        {"</p:txBody>", "</txBody>"}},
       true},
      {"body under a foreign default namespace",
       {{"<p:txBody>", "<txBody xmlns=\"urn:foreign\">"}, {"</p:txBody>", "</txBody>"}}, true},
      {"body with a bad attribute", {{"<p:txBody>", "<p:txBody k=\"&#1;\">"}}, false},
      {"body before the properties",
       {{"<p:spPr>", std::string(kShapeTextBodyInPlaceBody) + "<p:spPr>"}}, false},
      {"body before the properties, then malformed in it",
       {{"<p:spPr>", std::string(kShapeTextBodyInPlaceBody) + "<p:spPr>"}, {"<a:t/>", "<a:t>"}}, false},
      {"second body", {{"<p:extLst>", std::string(kShapeTextBodyInPlaceBody) + "<p:extLst>"}}, false},
      {"second body, malformed",
       {{"<p:extLst>", "<p:txBody><a:bodyPr><a:p></p:txBody><p:extLst>"}}, false},
      {"body cut short", {{"</a:extLst></p:txBody>", "</a:extLst></p:txBodyX>"}}, false},
      {"body closed early", {{"<a:p/>", "</p:txBody>"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string sp = replaced(shape(kShapeTextBodyInPlaceBody), c.subs);
    // Neither the fixture nor the replacements contain this marker, so finding it means the
    // substitution itself went wrong and the case would not test what its name says.
    ASSERT_EQ(sp.find("(no "), std::string::npos) << sp;
    // The expected value holds for the shape alone and inside the tree together: true needs both
    // to read, and one refusal gives false.
    EXPECT_EQ(shape_text_body_in_place_expect_same(sp, kShapeTextBodyInPlaceSlideBindings), c.reads);
  }
}

// Every prefix of a small shape, and the shape with any one byte dropped:
// the first fault (or the records) agree wherever the damage falls.
TEST(ShapeTextBodyInPlace, EveryCutAndDroppedByteFailsAlike) {
  // The shape is kept small because it is read again for each byte position, so the work grows
  // with the square of its length. It still holds a list style, a hyperlink, an escape, a break, a
  // foreign element and a comment.
  const std::string sp = shape(
      "<p:txBody><a:bodyPr/><a:lstStyle><a:lvl1pPr><a:defRPr sz=\"1\"/></a:lvl1pPr></a:lstStyle>"
      "<a:p><a:pPr algn=\"l\"/><a:r><a:rPr b=\"1\"><a:hlinkClick r:id=\"rId1\"/></a:rPr><a:t>x&lt;"
      "</a:t></a:r><a:br/><x:k xmlns:x=\"urn:x\"/><a:endParaRPr/></a:p><!--c--></p:txBody>");
  int faults = 0;
  for (std::size_t i = 0; i < sp.size(); ++i) {
    dml::check_damaged_at(sp, i, [&](std::string_view damaged) {
      if (!shape_text_body_in_place_expect_same(damaged, kShapeTextBodyInPlaceSlideBindings)) ++faults;
    });
  }
  // No cut holds the whole shape, so the cuts alone account for sp.size() refusals. Going above
  // that needs dropped bytes that are refused as well.
  EXPECT_GT(faults, static_cast<int>(sp.size()));
}

// Every corpus shape reads alike both ways, whole and with its body cut
// short or a byte of it dropped at a spread of places.
TEST(ShapeTextBodyInPlace, CorpusShapesReadAlike) {
  if (!std::filesystem::exists(QUARN_CORPUS_DIR)) GTEST_SKIP() << "no corpus";
  int bodies = 0, damaged = 0;
  dml::for_each_corpus_element(
      [](std::string_view local) { return local == "sp"; },
      [&](std::string_view, std::string_view sp, const NamespaceBindings& outside) {
        const bool read = same_both_ways([&] { return read_sp_element(sp, outside); });
        // The search leaves out the prefix, as decks may bind another one. from lands on the colon
        // of the start tag and to on the colon of the end tag.
        const auto from = sp.find(":txBody>");
        const auto to = sp.rfind(":txBody>");
        // A start tag with attributes does not contain ":txBody>", so both searches land on the
        // end tag and the shape is passed over, like one that has no body.
        if (from == sp.npos || from == to) return;
        if (read) ++bodies;
        for (std::size_t k = 1; k < 4; ++k) {
          // The places are the quarter points of the body: with from at 100 and to at 500 they are
          // 200, 300 and 400.
          const std::size_t at = from + (to - from) * k / 4;
          dml::check_damaged_at(sp, at, [&](std::string_view bytes) {
            if (!same_both_ways([&] { return read_sp_element(bytes, outside); })) ++damaged;
          });
        }
      });
  EXPECT_GT(bodies, 1000);
  // A cut inside the body leaves the shape open and is refused, which gives three refusals for a
  // body. The total must exceed that, so some dropped bytes have to be refused too.
  EXPECT_GT(damaged, 3 * bodies);
}

}  // namespace
}  // namespace quarn::pml
