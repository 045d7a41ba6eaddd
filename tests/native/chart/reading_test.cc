// Namespaces, the reading conventions and the leaf readers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/namespaces.hh"
#include "chart/reading.hh"
#include "chart/scalar.hh"
#include "chart_fixtures.hh"
#include "xml/element_ends.hh"

namespace quarn::chart {
namespace {

using testing::outcome;

// The expectation prints the text when parsing fails but does not return, and the result is
// dereferenced right after it. Callers must therefore pass text that holds a start tag the parser
// accepts. The tag need not be closed: most callers pass a bare "<c:v>" or the like.
xml::StartTag first_tag(const std::string& xml_text) {
  auto tag = xml::parse_start_tag(xml_text);
  EXPECT_TRUE(tag) << xml_text;
  return *tag;
}

TEST(Namespaces, ScopesAndChecks) {
  const std::string chart(kChartNs), main(kDrawingNs);
  // Extending from nothing keeps c, a, r first and appends new prefixes.
  const std::string tag_text = "<c:x xmlns:mc=\"urn:mc\" xmlns:c=\"" + chart + "\">";
  // The tag declares mc and c, yet the scope has four entries. c, a and r fill indices 0 to 2,
  // xmlns:c repeats the prefix already at 0 and adds nothing, and mc lands at index 3. The size is
  // asserted first because the next check indexes that last entry.
  auto scope = extend_namespace_scope({}, first_tag(tag_text));
  ASSERT_TRUE(scope);
  ASSERT_EQ(scope->size(), 4u);
  EXPECT_EQ((*scope)[3], (std::pair<std::string, std::string>{"mc", "urn:mc"}));
  // The extras are what remains once c, a and r are left out, returned in attribute form: the
  // binding mc comes back under the name "xmlns:mc".
  auto extra = collect_extra_chart_namespaces(*scope);
  ASSERT_TRUE(extra);
  ASSERT_EQ(extra->size(), 1u);
  EXPECT_EQ((*extra)[0].name, "xmlns:mc");
  // An empty prefix stands for the default namespace, so its attribute name is plain "xmlns" with
  // no colon.
  Bindings with_default = {{"", "urn:d"}};
  auto extra2 = collect_extra_chart_namespaces(with_default);
  ASSERT_TRUE(extra2);
  EXPECT_EQ((*extra2)[0].name, "xmlns");

  // Whatever the inherited bindings, the child's start from c, a and r and
  // name each prefix once, the later binding of a prefix winning.
  const std::string rels(kRelationshipsNs);
  struct Inherited {
    Bindings inherited;
    Bindings expected;
  };
  // In the third row a comes before c and r is absent. The result is still ordered c, a, r, with r
  // filled from the defaults, a keeping "urn:a" and x appended. In the last row c is bound twice:
  // the later "urn:c" wins, but it takes the first slot instead of moving to the end.
  const Inherited inherited_cases[] = {
      {{{"c", chart}, {"a", main}, {"r", rels}, {"mc", "urn:mc"}},
       {{"c", chart}, {"a", main}, {"r", rels}, {"mc", "urn:mc"}}},
      {{{"c", "urn:c"}, {"a", main}, {"r", rels}}, {{"c", "urn:c"}, {"a", main}, {"r", rels}}},
      {{{"a", "urn:a"}, {"c", chart}, {"x", "urn:x"}},
       {{"c", chart}, {"a", "urn:a"}, {"r", rels}, {"x", "urn:x"}}},
      {{{"c", chart}, {"a", main}, {"r", rels}, {"x", "urn:1"}, {"x", "urn:2"}},
       {{"c", chart}, {"a", main}, {"r", rels}, {"x", "urn:2"}}},
      {{{"c", chart}, {"a", main}, {"r", rels}, {"c", "urn:c"}},
       {{"c", "urn:c"}, {"a", main}, {"r", rels}}},
  };
  for (const auto& c : inherited_cases) {
    // The child tag declares nothing, so the expected order and values come from the inherited
    // bindings and the defaults alone. A prefix c bound to "urn:c" passes here, since extending a
    // scope does not check which URI a prefix names.
    auto child = extend_namespace_scope(c.inherited, first_tag("<c:v>"));
    ASSERT_TRUE(child);
    EXPECT_EQ(*child, c.expected);
  }

  // Binding a prefix that is already present overwrites its entry in place. c stays at index 0
  // with the new URI, so code that relies on the c, a, r order still holds after a rebind.
  Bindings rebound = default_chart_namespaces();
  bind_namespace_prefix(rebound, "c", "urn:other");
  EXPECT_EQ(rebound[0].first, "c");
  EXPECT_EQ(rebound[0].second, "urn:other");

  struct Case {
    std::string tag;
    Bindings inherited;
    bool chartml;
  };
  // The URI decides, not the spelling of the prefix: x bound to the chart URI counts as ChartML,
  // while c bound to another URI does not. A declaration on the tag itself beats the inherited
  // one, as in the fourth row. The unbound q gives plain false.
  const Case cases[] = {
      {"<c:chart>", default_chart_namespaces(), true},
      {"<c:chart>", {{"c", "urn:other"}}, false},
      {"<chart>", {{"", chart}}, true},
      {"<c:chart xmlns:c=\"urn:other\">", default_chart_namespaces(), false},
      {"<x:chart>", {{"x", chart}}, true},
      {"<q:chart>", default_chart_namespaces(), false},
  };
  for (const auto& c : cases) {
    // The result has two layers: the outer one says whether the lookup worked, the inner bool is
    // the answer. The unbound prefix row has to pass the assertion too, so it must not come back
    // as an error.
    auto in = element_in_namespace(first_tag(c.tag), kChartNs, c.inherited);
    ASSERT_TRUE(in) << c.tag;
    EXPECT_EQ(*in, c.chartml) << c.tag;
  }

  // In the second row the tag declares a but not c, and the root has no parent to inherit from, so
  // the URI is reported as <missing>. In the last row c is right and r names a URI other than the
  // expected one, so the message points at @xmlns:r.
  const struct {
    std::string tag;
    std::string expected;
  } checks[] = {
      {"<c:chartSpace xmlns:c=\"" + chart + "\">", "ok"},
      {"<c:chartSpace xmlns:a=\"" + main + "\">", "ChartML chartSpace has invalid @namespace: <missing>"},
      {"<c:chartSpace xmlns:c=\"urn:x\">", "ChartML chartSpace has invalid @namespace: urn:x"},
      {"<c:chartSpace xmlns:c=\"" + chart +
           "\" xmlns:r=\"http://purl.oclc.org/ooxml/officeDocument/relationships\">",
       "ChartML c:chartSpace has invalid @xmlns:r: "
       "http://purl.oclc.org/ooxml/officeDocument/relationships"},
  };
  for (const auto& c : checks)
    EXPECT_EQ(outcome(check_chart_space_namespaces(first_tag(c.tag))), c.expected) << c.tag;

  // A ChartML element whose own xmlns:c names another URI is refused.
  EXPECT_EQ(outcome(enter_chart_child(first_tag("<x:ser xmlns:x=\"" + chart + "\" xmlns:c=\"urn:y\">"),
                                      default_chart_namespaces())),
            "ChartML x:ser has invalid @xmlns:c: urn:y");
  // Here the inherited c is right, but the element's own prefix x resolves to "urn:y". The element
  // itself is then outside ChartML, and the error names @namespace where the case above names
  // @xmlns:c.
  EXPECT_EQ(outcome(enter_chart_child(first_tag("<x:ser xmlns:x=\"urn:y\">"), {{"c", chart}})),
            "ChartML x:ser has invalid @namespace: urn:y");
  // require_prefix_binding looks at one prefix in the given bindings. The tag declares no
  // namespaces and shows up in the message as c:ser.
  Bindings a_rebound = default_chart_namespaces();
  bind_namespace_prefix(a_rebound, "a", "urn:z");
  EXPECT_EQ(outcome(require_prefix_binding(a_rebound, "a", kDrawingNs, first_tag("<c:ser>"))),
            "ChartML c:ser has invalid @xmlns:a: urn:z");
}

TEST(Reading, TokenOrderingAndAttributes) {
  // With a last position of 1, the tokens at 0 come first (b, d), then those at 1 (a, c), giving
  // "bdac". Tokens that share a position keep their input order. e stands at 2, beyond the limit,
  // and is left out, hence four results from five tokens.
  OpaqueTokens tokens = {{"a", 1}, {"b", 0}, {"c", 1}, {"d", 0}, {"e", 2}};
  auto ordered = order_tokens_by_position(tokens, 1);
  ASSERT_EQ(ordered.size(), 4u);
  EXPECT_EQ(ordered[0].xml + ordered[1].xml + ordered[2].xml + ordered[3].xml, "bdac");

  auto split = split_element_attributes(
      first_tag("<c:x xmlns:c=\"u\" xmlns:mc=\"m\" xmlns=\"d\" k=\"v\">"));
  // The four attributes fall into three groups: k is ordinary, xmlns:mc and the default xmlns are
  // kept as declarations in source order, and xmlns:c appears in neither list.
  ASSERT_TRUE(split);
  ASSERT_EQ(split->ordinary.size(), 1u);
  EXPECT_EQ(split->ordinary[0].name, "k");
  ASSERT_EQ(split->declarations.size(), 2u);
  EXPECT_EQ(split->declarations[0].name, "xmlns:mc");
  EXPECT_EQ(split->declarations[1].name, "xmlns");

  // A prefixed c:val is a different attribute from val. The lookup succeeds and yields an empty
  // optional, so a caller sees the attribute as absent and gets no error.
  auto v = find_chart_attribute(first_tag("<c:x c:val=\"1\">"), "val");
  ASSERT_TRUE(v);
  EXPECT_FALSE(*v);

  // The first two rows differ in the element alone: a title that rebinds c to another URI is
  // refused, a legend that does so is read. For the cut-off title the error names the outer
  // c:title, though the inner c:tx is open as well. Empty input and a wrong element name have
  // separate messages.
  const struct {
    std::string fragment;
    std::string expected;
  } opaque[] = {
      {"<c:title xmlns:c=\"urn:x\"/>", "ChartML c:title has invalid @xmlns:c: urn:x"},
      {"<c:legend xmlns:c=\"urn:x\"/>", "ok"},
      {"<c:title><c:tx>", "missing required element: closing c:title"},
      {"", "ChartML requires c:title"},
      {"<c:subtitle/>", "unexpected ChartML element: c:subtitle"},
  };
  for (const auto& c : opaque) {
    // The element to ask for is taken from the fragment's own text. Rows without "legend" in them,
    // including the empty one and c:subtitle, are read as a title, which is what makes those two
    // fail.
    const bool legend = c.fragment.find("legend") != std::string::npos;
    EXPECT_EQ(outcome(read_opaque_element(c.fragment, legend ? "legend" : "title",
                                          legend ? "c:legend" : "c:title")),
              c.expected)
        << c.fragment;
  }
  auto title = read_opaque_element("<c:title a=\"1\"><c:tx/><c:layout/><c:overlay val=\"0\"/></c:title>",
                                   "title", "c:title");
  ASSERT_TRUE(title);
  // The three children are kept as tokens with their exact bytes. The third still has position 0:
  // position does not count the tokens that stand before it.
  ASSERT_EQ(title->tokens.size(), 3u);
  EXPECT_EQ(title->tokens[2].xml, "<c:overlay val=\"0\"/>");
  EXPECT_EQ(title->tokens[2].position, 0u);
}

// Reads `fragment` as the chart readers do: its root's children go through
// walk_children, each child element's bytes to a reader of its own. One line
// per child, node and failure, so that two runs compare whole.
void trace_walk(std::string_view fragment, const Bindings& scope, std::vector<std::string>& out) {
  xml::Reader reader(fragment);
  auto root = find_fragment_root(reader);
  // Finding the root has three outcomes: an error, success without a root, and a root. The first
  // two leave different lines in the trace, so a run that turns one into the other no longer
  // compares equal.
  if (!root || !*root) {
    out.push_back(root ? "no root" : "root " + to_string(root.error()));
    return;
  }
  auto walked = walk_children(
      reader, **root, scope, "c:" + std::string(xml::local_name((*root)->tag().name())),
      [&](std::optional<std::string_view> local, std::string_view bytes) -> Result<void> {
        out.push_back("child " + std::string(local.value_or("-")) + " " + std::string(bytes));
        std::vector<std::string> inner;
        // The child is read again from its own bytes by a new reader, starting from the same scope
        // as its parent. The inner lines are indented by two spaces per level, which makes the
        // depth of a line part of what is compared.
        trace_walk(bytes, scope, inner);
        for (auto& line : inner) out.push_back("  " + line);
        // The callback reports success even when the inner trace ended in a failure. That failure
        // stays in the trace as a line, and the outer walk goes on to the next sibling instead of
        // stopping at the first bad child.
        return {};
      },
      [&](std::string_view node) { out.push_back("node " + std::string(node)); });
  out.push_back(walked ? "done" : "failed " + to_string(walked.error()));
}

std::vector<std::string> walk_trace(std::string_view part, bool indexed) {
  std::vector<std::string> out;
  const Bindings scope = default_chart_namespaces();
  if (!indexed) {
    trace_walk(part, scope, out);
    return out;
  }
  const xml::ElementEnds ends = xml::ElementEnds::build(part, 1000);
  // Nothing reads this object; it matters through its lifetime, which must cover the trace_walk
  // call below. Since ends is declared first, it is destroyed after active.
  const xml::ScopedElementEnds active(ends);
  trace_walk(part, scope, out);
  return out;
}

std::string nest(int levels, std::string_view inner) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += "<c:d>";
  s += inner;
  for (int i = 0; i < levels; ++i) s += "</c:d>";
  return s;
}

TEST(Reading, KnownElementEndsReadAsWithout) {
  struct Case {
    std::string name;
    std::string part;
  };
  // The first row puts ">" in an attribute value and markup-like text in CDATA, next to a comment
  // and a processing instruction, where a plain search for brackets would end an element too
  // early. Most other rows are broken at some depth, so the failure has to surface at the same
  // point, with the same text, in both runs.
  const Case cases[] = {
      {"nested", "<c:r><c:a x=\"1>\"><c:b>t&amp;u</c:b><c:c/><!-- c --><?p q?></c:a>\n"
                 "<x:e xmlns:x=\"urn:x\"><c:f>1</c:f></x:e><![CDATA[<z>]]></c:r>"},
      {"mismatched end deep inside", "<c:r><c:a><c:b><c:c>x</c:d></c:b></c:a><c:e>y</c:e></c:r>"},
      {"bad reference inside", "<c:r><c:a><c:b>x &bad y</c:b></c:a><c:e>z</c:e></c:r>"},
      {"unclosed comment inside", "<c:r><c:a><c:b><!-- x</c:b></c:a></c:r>"},
      {"truncated", "<c:r><c:a><c:b>x</c:b><c:c>y"},
      {"declaration in content", "<c:r><c:a><c:b><?xml version=\"1.1\"?></c:b></c:a><c:c>z</c:c></c:r>"},
      {"unnamed tag inside", "<c:r><c:a><c:b>< x</c:b></c:a><c:c/></c:r>"},
      {"stray end tag after", "<c:r><c:a><c:b>x</c:b></c:a></c:r></c:q>"},
      {"malformed attribute inside", "<c:r><c:a><c:b x=1/></c:a></c:r>"},
      {"unbound prefix inside", "<c:r><c:a><q:b/></c:a></c:r>"},
      {"deep nesting", "<c:r>" + nest(30, "<c:z>1</c:z>") + "<c:y/></c:r>"},
      {"indented cache", "<c:r>\n  " + testing::num_cache({"1", "2.5", "x"}) + "\n</c:r>\n"},
  };
  for (const Case& c : cases) {
    // No trace is written out as an expected value: the run without known ends is the reference
    // for the run with them. The check that it is not empty keeps two empty traces from passing as
    // equal.
    const auto plain = walk_trace(c.part, false);
    EXPECT_EQ(plain, walk_trace(c.part, true)) << c.name;
    EXPECT_FALSE(plain.empty()) << c.name;
  }
}

TEST(Scalars, ValReaders) {
  struct Case {
    std::string fragment;
    std::string kind;  // u32, bool, pos
    std::string expected;
  };
  // A flag without val reads as true, and c:val does not count as val. An empty val is present and
  // therefore refused. Unsigned values accept a plus sign and leading zeros, so "+7" and "007"
  // both give 7, but refuse "-0" and a leading space. 4294967295 is the largest 32-bit value; one
  // more is refused, and a missing val is an error here.
  const Case cases[] = {
      {"<c:showVal/>", "bool", "1"},
      {"<c:showVal val=\"TRUE\"/>", "bool", "ChartML showVal has invalid @val: TRUE"},
      {"<c:showVal val=\"\"/>", "bool", "ChartML showVal has invalid @val: "},
      {"<c:showVal c:val=\"0\"/>", "bool", "1"},
      {"<c:showVal val=\"0\"></c:showVal>", "bool", "0"},
      {"<c:idx val=\"+7\"/>", "u32", "7"},
      {"<c:idx val=\"007\"/>", "u32", "7"},
      {"<c:idx val=\"4294967295\"/>", "u32", "4294967295"},
      {"<c:idx val=\"4294967296\"/>", "u32", "ChartML idx has invalid @val: 4294967296"},
      {"<c:idx val=\"-0\"/>", "u32", "ChartML idx has invalid @val: -0"},
      {"<c:idx val=\" 1\"/>", "u32", "ChartML idx has invalid @val:  1"},
      {"<c:idx/>", "u32", "ChartML idx has invalid @val: <missing>"},
      {"<c:idx val=\"1\"><c:x/></c:idx>", "u32", "unexpected ChartML element: idx"},
      {"<c:idx val=\"1\">", "u32", "missing required element: closing idx"},
      {"<c:idx xmlns:c=\"urn:x\" val=\"1\"/>", "u32", "ChartML c:idx has invalid @xmlns:c: urn:x"},
      {"", "u32", "ChartML requires idx"},
      {"<c:smooth val=\"1\"><c:x/></c:smooth>", "smooth", "unexpected ChartML element: smooth"},
  };
  for (const auto& c : cases) {
    std::string got;
    if (c.kind == "u32") {
      auto r = read_unsigned_val_element(c.fragment, "idx");
      got = r ? std::to_string(r->value) : to_string(r.error());
    } else {
      // Kinds other than u32 go to the bool reader, and "smooth" merely selects the element name
      // it is asked for.
      const std::string local = c.kind == "smooth" ? "smooth" : "showVal";
      auto r = read_bool_val_element(c.fragment, local);
      got = r ? std::to_string(int{r->value}) : to_string(r.error());
    }
    EXPECT_EQ(got, c.expected) << c.fragment;
  }
  // val is consumed into the value, so k is the one attribute left over. A comment inside the
  // element is kept as content, whereas the child element in the last table row is refused.
  auto smooth = read_bool_val_element("<c:smooth val=\"1\" k=\"v\"><!--c--></c:smooth>", "smooth");
  ASSERT_TRUE(smooth);
  EXPECT_TRUE(smooth->value);
  ASSERT_EQ(smooth->parts.attributes.size(), 1u);
  EXPECT_EQ(smooth->parts.attributes[0].name, "k");
  ASSERT_EQ(smooth->parts.content.size(), 1u);
  EXPECT_EQ(smooth->parts.content[0], "<!--c-->");
  // 0 is a real position, bestFit, so an unknown token needs the separate kNoDataLabelPosition and
  // must not be tested for as zero. Matching is case-sensitive.
  EXPECT_EQ(parse_data_label_position("bestFit"), 0);
  EXPECT_EQ(parse_data_label_position("t"), 8);
  EXPECT_EQ(parse_data_label_position("BestFit"), kNoDataLabelPosition);
}

TEST(Scalars, NumberFormatsAndTextElements) {
  const struct {
    std::string fragment;
    std::string expected;
  } formats[] = {
      {"<c:numFmt formatCode=\"0%\"/>", "ChartML numFmt has invalid @sourceLinked: <missing>"},
      {"<c:numFmt sourceLinked=\"0\"/>", "ChartML numFmt has invalid @formatCode: <missing>"},
      {"<c:numFmt formatCode=\"\" sourceLinked=\"0\"/>", "ChartML c:numFmt/@formatCode has invalid value: "},
      {"<c:numFmt formatCode=\"0%\" sourceLinked=\"no\"/>", "ChartML numFmt has invalid @sourceLinked: no"},
      {"<c:numFmt formatCode=\"0.0\" sourceLinked=\"false\" k=\"v\"/>", "0.0|0|k"},
      {"<c:numFmt formatCode=\"0\" sourceLinked=\"1\"><c:x/></c:numFmt>", "unexpected ChartML element: c:numFmt"},
  };
  for (const auto& c : formats) {
    auto r = read_number_format_element(c.fragment);
    // A good row is summed up as code, flag and first remaining attribute, so "0.0|0|k" also shows
    // that formatCode and sourceLinked are not repeated among the attributes. A missing formatCode
    // and an empty one are both refused, with different messages.
    const std::string got =
        r ? r->format_code + "|" + std::to_string(int{r->source_linked}) + "|" +
                (r->attributes.empty() ? "" : r->attributes[0].name)
          : to_string(r.error());
    EXPECT_EQ(got, c.expected) << c.fragment;
  }
  const Bindings scope = default_chart_namespaces();
  const struct {
    std::string fragment;
    std::string text;
    std::string tokens;  // position:bytes;...
  } texts[] = {
      {"<c:v>; </c:v>", "; ", ""},
      {"<c:v>a&amp;b&unknown;</c:v>", "a&b&unknown;", ""},
      {"<c:v><![CDATA[<x>]]></c:v>", "<x>", ""},
      {"<c:v>1<!--c-->2</c:v>", "12", "1:<!--c-->;"},
      {"<c:v><!--c-->1</c:v>", "1", "0:<!--c-->;"},
      {"<c:v/>", "", ""},
  };
  for (const auto& c : texts) {
    // Text on both sides of a comment is joined, so "1", comment, "2" reads as "12", and the
    // comment becomes a token with position 1; ahead of the text it gets 0. CDATA turns into plain
    // text without a token, and an unknown entity stays as written.
    auto r = read_text_element(c.fragment, "v", scope);
    ASSERT_TRUE(r) << c.fragment << " " << outcome(r);
    EXPECT_EQ(r->text, c.text) << c.fragment;
    std::string tokens;
    for (const auto& t : r->payload.tokens) tokens += std::to_string(t.position) + ":" + t.xml + ";";
    EXPECT_EQ(tokens, c.tokens) << c.fragment;
  }
  EXPECT_EQ(outcome(read_text_element("<c:v><c:x/></c:v>", "v", scope)), "unexpected ChartML element: c:x");
  EXPECT_EQ(outcome(read_text_element("<c:v>1", "v", scope)), "missing required element: closing c:v");
  EXPECT_EQ(outcome(read_text_element("", "separator", scope)), "ChartML requires c:separator");
}

TEST(Scalars, NumbersAndTexts) {
  const struct {
    std::string text;
    std::string expected;
  } numbers[] = {
      {"1", "1"}, {"2.5", "2.5"}, {"-3e2", "-300"}, {".5", "0.5"}, {"5.", "5"}, {"+7", "7"},
      {"1E-400", "0"}, {"1e-7", "0.0000001"}, {"1e21", "1000000000000000000000"},
      {" 1", "bad"}, {"1,5", "bad"}, {"0x10", "bad"}, {"", "bad"}, {".", "bad"}, {"1e", "bad"},
      {"1e400", "inf"}, {"-Infinity", "-inf"}, {"nan", "NaN"},
  };
  // Each text is parsed and printed again, so the table covers both directions. 1E-400 underflows
  // to 0 and 1e400 overflows to infinity, and neither is refused at this stage. Output uses no
  // exponent: 1e-7 prints as 0.0000001. Spaces, commas, hex and a bare "." or "1e" do not parse.
  for (const auto& c : numbers) {
    auto v = parse_chart_double(c.text);
    EXPECT_EQ(v ? format_chart_double(*v) : "bad", c.expected) << c.text;
  }
  // The text is judged by character, not by byte: a four-byte UTF-8 sequence passes. The control
  // character 0x0B and U+FFFE, the bytes EF BF BE, lie outside the characters XML 1.0 allows.
  EXPECT_EQ(outcome(check_chart_xml_text("a\xF0\x9F\x98\x80", "s")), "ok");
  EXPECT_EQ(outcome(check_chart_xml_text("a\x0B", "s")), "ChartML s has invalid value: a\x0B");
  EXPECT_EQ(outcome(check_chart_xml_text("\xEF\xBF\xBE", "s")), "ChartML s has invalid value: \xEF\xBF\xBE");
  // With a declared count of 6 the sparse positions 0, 2, 5 are kept. Without a count the same
  // three points are renumbered 0, 1, 2 and the count becomes 3.
  auto listed = point_index_list({0, 2, 5}, 6, 3);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->positions, (std::vector<uint32_t>{0, 2, 5}));
  EXPECT_EQ(listed->count, 6u);
  auto plain = point_index_list({0, 2, 5}, std::nullopt, 3);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->positions, (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(plain->count, 3u);
}

}  // namespace
}  // namespace quarn::chart
