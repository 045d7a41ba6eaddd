// The preflight, the flat scans and chart-type detection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/detection.hh"
#include "chart/flat_scan.hh"
#include "chart/preflight.hh"
#include "chart_fixtures.hh"
#include "xml/conformance.hh"

namespace quarn::chart {
namespace {

using testing::chart_part;
using testing::outcome;

// Has no leading space, so callers write one after the element name. testing::kNs is joined to the
// name directly instead.
const std::string kC = R"(xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart")";

struct PreflightCase {
  std::string name;
  std::string input;
  std::string expected;  // "ok" or the printed error
  // Compared only when the preflight succeeds; in rows that expect an error this number has no
  // effect.
  size_t records = 0;
};

TEST(Preflight, AcceptsAndRefusesDocumentLevelConstructs) {
  const std::string root = "<c:chartSpace " + kC + "><c:chart/></c:chartSpace>";
  // The rows draw the line between what is tolerated and what is refused. Empty input gives an
  // empty list, not an error. A byte-order mark may come before the XML declaration, but a space
  // may not. After the root, white space, comments and processing instructions pass, while text,
  // references and CDATA fail. Two top-level elements pass too, so callers that need a single root
  // must check that themselves.
  const PreflightCase cases[] = {
      {"empty", "", "ok", 0},
      {"white space only", " \n\t", "ok", 0},
      {"root and child", root, "ok", 2},
      {"declaration first", "<?xml version=\"1.0\"?>" + root, "ok", 2},
      {"declaration after a byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?>" + root, "ok", 2},
      {"declaration after a space", " <?xml version=\"1.0\"?>" + root,
       "ChartML chart authoring has invalid value: misplaced chart XML declaration", 0},
      {"comment and PI around the root", "<!--a--><?pi x?>" + root + "<!--b--><?pi y?>", "ok", 2},
      {"newline after the root", root + "\n\t", "ok", 2},
      {"letter after the root", root + "x",
       "ChartML chart authoring has invalid value: text outside chart XML root", 2},
      {"reference after the root", root + "&amp;",
       "ChartML chart authoring has invalid value: content outside chart XML root", 2},
      {"CDATA after the root", root + "<![CDATA[x]]>",
       "ChartML chart authoring has invalid value: content outside chart XML root", 2},
      {"DOCTYPE", "<!DOCTYPE c>" + root,
       "ChartML chart authoring has invalid value: DOCTYPE is unsupported in chart source", 0},
      {"truncated", "<c:chartSpace " + kC + "><c:chart>",
       "ChartML chart authoring has invalid value: truncated chart source", 0},
      {"two top-level elements", "<a/><b/>", "ok", 2},
  };
  for (const auto& c : cases) {
    auto r = preflight_chart_xml(c.input);
    EXPECT_EQ(outcome(r), c.expected) << c.name;
    if (r) {
      EXPECT_EQ(r->size(), c.records) << c.name;
    }
  }
}

TEST(Preflight, RecordsSpansParentsAndNamespaces) {
  // Four children share the local name "chart" but get it through the c prefix, another prefix, a
  // default namespace and an unbound prefix. That separates matching by namespace from matching by
  // spelling.
  const std::string input = "\xEF\xBB\xBF<c:chartSpace " + kC +
                            "><c:chart/><x:chart xmlns:x=\"http://schemas.openxmlformats.org/"
                            "drawingml/2006/chart\"/><chart xmlns=\"http://schemas.openxmlformats.org/"
                            "drawingml/2006/chart\"/><q:chart/></c:chartSpace>";
  auto r = preflight_chart_xml(input);
  ASSERT_TRUE(r) << outcome(r);
  ASSERT_EQ(r->size(), 5u);
  const auto& root = (*r)[0];
  EXPECT_FALSE(root.parent);
  // Offsets count bytes of the input as given, including the three bytes of the byte-order mark,
  // so a span can be cut from the original string without adjustment.
  EXPECT_EQ(root.start, 3u);
  // The end is one past the closing bracket, so end minus start is the element's length.
  EXPECT_EQ(root.end, input.size());
  EXPECT_TRUE(root.in_chart_namespace);
  // The preflight alone accepts the unbound q prefix and just marks the element as outside the
  // chart namespace. The checked preflight refuses such a prefix, as a later test shows.
  const bool chartml[] = {true, true, true, false};  // c:, x:, default, unbound q:
  for (size_t i = 1; i < 5; ++i) {
    const auto& e = (*r)[i];
    EXPECT_EQ(e.parent, 0u);
    EXPECT_EQ(e.local_name, "chart");
    EXPECT_EQ(e.in_chart_namespace, chartml[i - 1]) << i;
    // For a self-closing element the slice must be exactly the tag, which catches a span that is
    // off by one at either end.
    const std::string_view slice = std::string_view(input).substr(e.start, e.end - e.start);
    EXPECT_TRUE(slice.starts_with("<") && slice.ends_with("/>")) << slice;
  }
}

// The root counts towards n, so the loop starts at 1 and adds n - 1 children. Each child takes six
// bytes, and the 200 spare bytes cover the root's tags.
std::string many_elements(size_t n) {
  std::string s = "<c:chartSpace " + kC + ">";
  s.reserve(n * 6 + 200);
  for (size_t i = 1; i < n; ++i) s += "<c:x/>";
  return s + "</c:chartSpace>";
}

// The check and the preflight as two passes, the check first.
Result<std::vector<FlatXmlEvent>> check_then_preflight(std::string_view bytes) {
  // The check's error is wrapped with the same "invalid chart XML: " prefix that the one-pass
  // function uses; without it the two texts could not be compared for equality.
  if (auto c = xml::check_xml_conformance(bytes); !c)
    return std::unexpected(
        chart_authoring_error_from_string("invalid chart XML: " + xml::debug_string(c.error())));
  return preflight_chart_xml(bytes);
}

// Puts all fields of the records, or the error, into one string, so a single comparison covers
// both outcomes. A root at bytes 3 to 90 in the chart namespace prints as "- chartSpace 3-90 c;",
// and its children start with "0" in place of the dash.
std::string flat_text(const Result<std::vector<FlatXmlEvent>>& r) {
  if (!r) return to_string(r.error());
  std::string s;
  for (const FlatXmlEvent& e : *r)
    s += (e.parent ? std::to_string(*e.parent) : "-") + " " + e.local_name + " " +
         std::to_string(e.start) + "-" + std::to_string(e.end) + (e.in_chart_namespace ? " c" : "") + ";";
  return s;
}

TEST(Preflight, OnePassReportsAsCheckThenPreflight) {
  const std::string ok = chart_part("<c:barChart><c:barDir val=\"col\"/></c:barChart>");
  const std::string root = "<c:chartSpace" + std::string(testing::kNs) + ">";
  struct Case {
    std::string name;
    std::string bytes;
    std::string want;  // the one-pass outcome, as the two passes give it
  };
  // An empty want means success, and such a row is judged only against the two separate passes.
  // Where both passes would object, the check's message must win, even if the preflight's
  // objection lies earlier in the input. In the double hyphen row the position is 1 + root.size(),
  // the start of the comment, because one letter stands before the root.
  const Case cases[] = {
      {"clean", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n" + ok + "\n", ""},
      {"declarations below the root",
       root + "<c:chart><x:y xmlns:x=\"urn:x\"><x:z/></x:y><c:plotArea xmlns=\"urn:d\"><q/></c:plotArea></c:chart></c:chartSpace>",
       ""},
      // The preflight alone would refuse the DOCTYPE first; the check's
      // failure further on wins.
      {"doctype, then a bad reference", "<!DOCTYPE c>" + root + "&#1;</c:chartSpace>",
       "invalid chart XML: InvalidReference(\"character reference is not legal in XML 1.0\")"},
      {"text outside, then a double hyphen", "x" + root + "<!-- a -- b --></c:chartSpace>",
       "invalid chart XML: InvalidComment(\"\\\"--\\\" inside a comment at position " +
           std::to_string(1 + root.size()) + "\")"},
      {"doctype", "<!DOCTYPE c>" + ok, "DOCTYPE is unsupported in chart source"},
      {"text outside the root", ok + "x", "text outside chart XML root"},
      {"misplaced declaration", "\n<?xml version=\"1.0\"?>" + ok,
       "invalid chart XML: InvalidProcessingInstruction(\"reserved XML target\")"},
      {"truncated", root + "<c:chart>", "truncated chart source"},
      {"unbound prefix", root + "<q:x/></c:chartSpace>",
       "invalid chart XML: InvalidNamespace(\"unbound namespace prefix q\")"},
  };
  for (const Case& c : cases) {
    const auto one = checked_preflight_chart_xml(c.bytes);
    // Compares the records as well as the errors, so a one-pass result that succeeds with wrong
    // spans or parents also fails.
    EXPECT_EQ(flat_text(one), flat_text(check_then_preflight(c.bytes))) << c.name;
    if (!c.want.empty()) {
      EXPECT_EQ(outcome(one), "ChartML chart authoring has invalid value: " + c.want) << c.name;
    }
  }
}

// The full list cut to the records at most `depth` levels down, parents
// renumbered: what the upper-levels preflight must give.
std::vector<FlatXmlEvent> cut_to_levels(const std::vector<FlatXmlEvent>& full, uint64_t depth) {
  // UINT64_MAX marks a record that was dropped and has no new number. With levels 0, 1, 2, 1 and
  // depth 1, the third record is dropped and the fourth moves from index 3 to 2.
  std::vector<uint64_t> level(full.size()), index(full.size(), UINT64_MAX);
  std::vector<FlatXmlEvent> out;
  for (size_t i = 0; i < full.size(); ++i) {
    // Relies on a parent standing before its children in the list, so its level is already known
    // when the child is reached.
    level[i] = full[i].parent ? level[*full[i].parent] + 1 : 0;
    if (level[i] > depth) continue;
    index[i] = out.size();
    FlatXmlEvent e = full[i];
    // A kept record's parent is one level higher up and was therefore kept as well, so the lookup
    // cannot give the marker for a dropped record.
    if (e.parent) e.parent = index[*e.parent];
    out.push_back(std::move(e));
  }
  return out;
}

TEST(Preflight, UpperLevelsAreTheFullListCut) {
  const std::string root = "<c:chartSpace" + std::string(testing::kNs) + ">";
  // Spans five levels and redeclares a prefix on the fourth. Under a root and a c:chart the
  // innermost elements are at level 6, the largest depth tried below.
  const std::string deep = "<c:a><c:b><c:c><x:d xmlns:x=\"urn:x\"><x:e/>t<c:f/></x:d></c:c></c:b></c:a>";
  struct Case {
    std::string name;
    std::string bytes;
  };
  // The failing rows put the fault in or after deep elements that a small depth does not record.
  // The namespace rows go back to the c prefix after an inner declaration has ended, which shows
  // that scopes are closed even in levels that are skipped.
  const Case cases[] = {
      {"clean", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n" +
                    chart_part("<c:barChart><c:barDir val=\"col\"/></c:barChart>", "<c:legend/>") + "\n"},
      {"declarations at every level", root + "<c:chart>" + deep + deep + "</c:chart></c:chartSpace>"},
      {"default namespace redeclared deep", root + "<c:a><c:b><q xmlns=\"urn:q\"><r/></q><c:g/></c:b></c:a></c:chartSpace>"},
      {"deep failure of the check", root + "<c:a><c:b><c:c>&#1;</c:c></c:b></c:a></c:chartSpace>"},
      {"deep unbound prefix", root + "<c:a><c:b><q:c/></c:b></c:a></c:chartSpace>"},
      {"deep mismatched end", root + "<c:a><c:b><c:c></c:d></c:b></c:a></c:chartSpace>"},
      {"truncated deep down", root + "<c:a><c:b><c:c><c:d>"},
      {"text after the root", root + deep + "</c:chartSpace>x"},
      {"doctype", "<!DOCTYPE c>" + root + deep + "</c:chartSpace>"},
      {"two top-level elements", root + deep + "</c:chartSpace><c:z><c:y><c:x/></c:y></c:z>"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    const auto full = checked_preflight_chart_xml(c.bytes);
    for (uint64_t depth = 0; depth <= 6; ++depth) {
      const auto upper = checked_preflight_chart_levels(c.bytes, depth);
      const std::string where = c.name + ", depth " + std::to_string(depth);
      // Depth limits what is recorded, not what is checked, so a fault at any level must fail at
      // every depth, and with the same message as the full run.
      ASSERT_EQ(upper.has_value(), full.has_value()) << where << ": " << outcome(full);
      if (!full) {
        EXPECT_EQ(outcome(upper), outcome(full)) << where;
        continue;
      }
      // The element count covers the whole document, including the levels that have no record.
      EXPECT_EQ(upper->elements, full->size()) << where;
      // Wrapped in a Result so that flat_text can take it. The spans are those of the full list;
      // only the parent numbers change.
      const Result<std::vector<FlatXmlEvent>> cut = cut_to_levels(*full, depth);
      EXPECT_EQ(flat_text(upper->events), flat_text(cut)) << where;
    }
  }
  // The element limit counts the unrecorded levels.
  std::string flat = root + "<c:a>";
  // The root and c:a are the first two elements, so counting from 2 brings the total to exactly
  // one million. The document below with one more c:x is then just over the limit, although depth
  // 1 records none of the c:x elements.
  for (size_t i = 2; i < 1'000'000; ++i) flat += "<c:x/>";
  EXPECT_EQ(outcome(checked_preflight_chart_levels(flat + "</c:a></c:chartSpace>", 1)), "ok");
  EXPECT_EQ(outcome(checked_preflight_chart_levels(flat + "<c:x/></c:a></c:chartSpace>", 1)),
            "ChartML chart authoring has invalid value: chart XML node limit");
}

TEST(Preflight, ElementLimitIsOneMillion) {
  // The limit is inclusive: one million elements with the root counted pass, and one more fails.
  EXPECT_EQ(outcome(preflight_chart_xml(many_elements(1'000'000))), "ok");
  EXPECT_EQ(outcome(preflight_chart_xml(many_elements(1'000'001))),
            "ChartML chart authoring has invalid value: chart XML node limit");
  // The count check takes its limit as an argument and reports the excess with the same message as
  // the preflight.
  EXPECT_EQ(outcome(check_chart_element_count(many_elements(1'000'001), 1'000'000)),
            "ChartML chart authoring has invalid value: chart XML node limit");
}

TEST(FlatScan, ScalarsAndDuplicates) {
  struct Case {
    std::string element;
    std::string expected;
  };
  // White space and comments inside the element do not disturb the scalar, but a child element or
  // text does, even when val is present. The fragments declare no namespace, so the reader works
  // on the element's bytes alone.
  const Case cases[] = {
      {"<c:barDir val=\"col\"/>", "col"},
      {"<c:barDir val=\"col\">  \n</c:barDir>", "col"},
      {"<c:barDir val=\"col\"><!--x--></c:barDir>", "col"},
      {"<c:barDir val=\"col\"><c:x/></c:barDir>",
       "ChartML chart authoring has invalid value: chart type scalar has non-scalar content"},
      {"<c:barDir val=\"col\">t</c:barDir>",
       "ChartML chart authoring has invalid value: chart type scalar has non-scalar content"},
      {"<c:barDir/>", "ChartML chart authoring has invalid value: chart type scalar requires val"},
  };
  for (const auto& c : cases) {
    auto r = read_chart_type_scalar(c.element, 0, c.element.size());
    EXPECT_EQ(r ? *r : to_string(r.error()), c.expected) << c.element;
  }
  // Two children with the same name serve both calls below; what decides between the two errors is
  // the budget.
  const std::string ser = "<c:ser " + kC + "><c:marker/><c:marker/></c:ser>";
  auto events = preflight_chart_xml(ser);
  ASSERT_TRUE(events);
  auto children = build_children_index(*events);
  uint64_t budget = 100;
  // A duplicate is reported as an error; the lookup does not settle for the first match.
  EXPECT_EQ(outcome(find_unique_child_bounded(*events, children, 0, "marker", budget)),
            "ChartML contains duplicate c:marker");
  // With a budget of 1 the lookup runs out before it can establish the duplicate, so the same
  // input now reports the work limit.
  budget = 1;
  EXPECT_EQ(outcome(find_unique_child_bounded(*events, children, 0, "marker", budget)),
            "ChartML chart authoring has invalid value: chart metadata work limit");
}

// Builds one family element with a single series: options go before the series, series_extra
// inside it after c:order, and the axis references last. Pass axes as false for pie and doughnut,
// which have no axes.
std::string with_series(std::string_view family, std::string_view options,
                        std::string_view series_extra = "", bool axes = true) {
  std::string s = "<c:" + std::string(family) + ">" + std::string(options) +
                  "<c:ser><c:idx val=\"0\"/><c:order val=\"0\"/>" + std::string(series_extra) +
                  "</c:ser>";
  if (axes) s += testing::axis_refs();
  return s + "</c:" + std::string(family) + ">";
}

TEST(Detection, ChartTypeTable) {
  const std::string col = "<c:barDir val=\"col\"/>", bar = "<c:barDir val=\"bar\"/>";
  auto g = [](std::string_view v) { return "<c:grouping val=\"" + std::string(v) + "\"/>"; };
  const std::string none_marker = "<c:marker><c:symbol val=\"none\"/></c:marker>";
  struct Case {
    std::string name;
    std::string plot_area;
    std::string expected;
  };
  // "None" is a successful answer for a valid chart without a matching type, while the longer
  // texts are errors. A missing grouping gives "None" for a column but plain area, "1", for an
  // area chart. An explosion counts by its presence, so val 0 still gives the exploded pie, "69";
  // "+3" is accepted and "-1" is not. The last row shows that markers are validated even on a bar
  // chart, whose type does not depend on them.
  const Case cases[] = {
      {"clustered column", with_series("barChart", col + g("clustered")), "51"},
      {"stacked column", with_series("barChart", col + g("stacked")), "52"},
      {"percent column", with_series("barChart", col + g("percentStacked")), "53"},
      {"standard column", with_series("barChart", col + g("standard")), "None"},
      {"column without grouping", with_series("barChart", col), "None"},
      {"clustered bar", with_series("barChart", bar + g("clustered")), "57"},
      {"stacked bar", with_series("barChart", bar + g("stacked")), "58"},
      {"percent bar", with_series("barChart", bar + g("percentStacked")), "59"},
      {"bar without direction", with_series("barChart", g("clustered")), "ChartML requires c:barDir"},
      {"bad direction", with_series("barChart", "<c:barDir val=\"Col\"/>"),
       "ChartML chart authoring has invalid value: invalid bar direction"},
      {"bad bar grouping", with_series("barChart", col + g("x")),
       "ChartML chart authoring has invalid value: invalid bar grouping"},
      {"line with markers", with_series("lineChart", g("standard")), "65"},
      {"line without markers", with_series("lineChart", g("standard"), none_marker), "4"},
      {"stacked line", with_series("lineChart", g("stacked")), "66"},
      {"stacked line no markers", with_series("lineChart", g("stacked"), none_marker), "63"},
      {"percent line", with_series("lineChart", g("percentStacked")), "67"},
      {"percent line no markers", with_series("lineChart", g("percentStacked"), none_marker), "64"},
      {"bad line grouping", with_series("lineChart", g("clustered")),
       "ChartML chart authoring has invalid value: invalid chart grouping"},
      {"pie", with_series("pieChart", "", "", false), "5"},
      {"exploded pie", with_series("pieChart", "", "<c:explosion val=\"0\"/>", false), "69"},
      {"bad explosion", with_series("pieChart", "", "<c:explosion val=\"-1\"/>", false),
       "ChartML chart authoring has invalid value: invalid series explosion"},
      {"doughnut", with_series("doughnutChart", "", "", false), "-4120"},
      {"exploded doughnut", with_series("doughnutChart", "", "<c:explosion val=\"+3\"/>", false), "80"},
      {"area", with_series("areaChart", ""), "1"},
      {"stacked area", with_series("areaChart", g("stacked")), "76"},
      {"percent area", with_series("areaChart", g("percentStacked")), "77"},
      {"radar standard", with_series("radarChart", "<c:radarStyle val=\"standard\"/>"), "81"},
      {"radar marker", with_series("radarChart", "<c:radarStyle val=\"marker\"/>"), "81"},
      {"radar marker without markers",
       with_series("radarChart", "<c:radarStyle val=\"marker\"/>", none_marker), "None"},
      {"radar standard without markers",
       with_series("radarChart", "<c:radarStyle val=\"standard\"/>", none_marker), "None"},
      {"radar filled", with_series("radarChart", "<c:radarStyle val=\"filled\"/>"), "None"},
      {"radar without style", with_series("radarChart", ""), "ChartML requires c:radarStyle"},
      {"bad radar style", with_series("radarChart", "<c:radarStyle val=\"x\"/>"),
       "ChartML chart authoring has invalid value: invalid radar style"},
      {"scatter lineMarker", with_series("scatterChart", "<c:scatterStyle val=\"lineMarker\"/>"), "74"},
      {"scatter lineMarker no markers",
       with_series("scatterChart", "<c:scatterStyle val=\"lineMarker\"/>", none_marker), "None"},
      {"scatter marker", with_series("scatterChart", "<c:scatterStyle val=\"marker\"/>"), "None"},
      {"scatter without style", with_series("scatterChart", ""), "ChartML requires c:scatterStyle"},
      {"bad scatter style", with_series("scatterChart", "<c:scatterStyle val=\"x\"/>"),
       "ChartML chart authoring has invalid value: invalid scatter style"},
      {"bubble", with_series("bubbleChart", ""), "None"},
      {"combination", with_series("barChart", col + g("clustered")) + with_series("lineChart", ""), "None"},
      {"no family", "<c:layout/>", "None"},
      {"bad marker on a bar", with_series("barChart", col + g("clustered"),
                                          "<c:marker><c:symbol val=\"arrow\"/></c:marker>"),
       "ChartML chart authoring has invalid value: invalid marker symbol"},
  };
  for (const auto& c : cases) {
    auto r = detect_chart_type(chart_part(c.plot_area));
    // Keeps the three outcomes apart in one string: a number, "None" for no matching type, or the
    // error text.
    const std::string got = r ? (*r ? std::to_string(**r) : "None") : to_string(r.error());
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(Detection, RootRules) {
  // The chart must be a single c:chart directly under the root, so a bare c:plotArea and a second
  // c:chart give the same error. The last row has no chart family and still gives "ok", because
  // finding no type is a success.
  const struct {
    std::string input;
    std::string expected;
  } cases[] = {
      {"<c:chartSpace " + kC + "><c:plotArea/></c:chartSpace>",
       "ChartML chart authoring has invalid value: chart data requires one owned chart"},
      {"<c:chartSpace " + kC + "><c:chart><c:plotArea/></c:chart><c:chart/></c:chartSpace>",
       "ChartML chart authoring has invalid value: chart data requires one owned chart"},
      {"<c:other " + kC + "/>", "ChartML chart authoring has invalid value: owned chartSpace required"},
      {"<c:chartSpace " + kC + "><c:chart><c:plotArea/></c:chart></c:chartSpace><!--x-->", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(detect_chart_type(c.input)), c.expected) << c.input;
  auto bad = detect_chart_type("<c:chartSpace " + kC + "><p:x/></c:chartSpace>");
  ASSERT_FALSE(bad);
  // Only the start is compared, which shows that the error came from the XML check without tying
  // this test to the wording of that check.
  EXPECT_TRUE(to_string(bad.error()).starts_with("ChartML chart authoring has invalid value: invalid chart XML: "))
      << to_string(bad.error());
}

}  // namespace
}  // namespace quarn::chart
