// Writing chart parts back from the model: every readable corpus chart and a
// crafted part with preserved content at every slot go round, and the
// series, cache, data-label and plot-area rules hold byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "chart/chart_space.hh"
#include "chart/chart_writer.hh"
#include "chart/detection.hh"
#include "chart/legend.hh"
#include "chart/new_chart.hh"
#include "chart/projection.hh"
#include "chart/series_writer.hh"
#include "chart_fixtures.hh"
#include "opc/package.hh"
#include "opc/package_reader.hh"

namespace quarn::chart {
namespace {

using testing::outcome;

// Each token is printed with its position as well as its bytes, so a node that survives but moves
// to another slot changes the text.
std::string writer_tokens_of(const OpaqueTokens& tokens) {
  std::string s;
  for (const auto& t : tokens) s += std::to_string(t.position) + ":" + t.xml + ";";
  return s;
}

// Everything the model keeps by slot, level by level, with the typed data.
std::string dump(const ChartSpace& space) {
  // Models are compared through this text, so a field that is not printed here can differ without
  // the comparison noticing. When a preserved slot or typed value is added to the model, add it
  // here as well for the round trip to cover it.
  std::string s = "space " + writer_tokens_of(space.preserved.tokens) + "\nchart " +
                  writer_tokens_of(space.chart.preserved.tokens) + "\n";
  const PlotArea& area = space.chart.plot_area;
  s += "plot " + writer_tokens_of(area.preserved.tokens) + "\n";
  if (space.chart.legend) s += "legend " + writer_tokens_of(space.chart.legend->payload.tokens) + "\n";
  // A plot area without typed families ends the dump here, before the lines for families, series
  // and axes.
  if (!area.families) return s;
  // The payload that a plot family preserves is held in a list on the plot area, apart from the
  // typed families, so the two lists are printed in separate loops.
  for (const PlotFamilyPayload& p : area.family_payloads) s += "family " + writer_tokens_of(p.preserved.tokens) + "\n";
  for (const PlotFamily& f : *area.families) {
    if (f.data_labels) s += "family labels " + writer_tokens_of(f.data_labels->preserved_children) + "\n";
    for (const ChartSeriesRecord& r : f.series_records) {
      s += "ser " + std::to_string(r.idx) + "/" + std::to_string(r.order) + " " +
           writer_tokens_of(r.preserved_children) + "\n  val " + r.value_source.formula + " " +
           r.value_source.format_code + " " + writer_tokens_of(r.value_source.source.cache.tokens) +
           writer_tokens_of(r.value_source.source.reference_tokens);
      for (double v : r.value_source.values) s += " " + format_chart_double(v);
      // Title, labels and legend are optional and add text only when present. A title that is lost
      // or invented by a round trip therefore changes the dump.
      if (r.name_source) s += "\n  tx " + r.name_source->formula + " " + writer_tokens_of(r.name_source->source.cache.tokens);
      if (r.data_labels) s += "\n  labels " + writer_tokens_of(r.data_labels->preserved_children);
      s += "\n";
    }
  }
  for (const ChartAxis& a : area.axes)
    s += "axis " + std::to_string(a.ax_id) + " " + writer_tokens_of(a.children) + " scaling " +
         writer_tokens_of(a.scaling.preserved.tokens) + "\n";
  return s;
}

std::string projection_summary(std::string_view bytes) {
  std::string s;
  // Chart type, data and legend are read from the bytes by their own functions, not through the
  // ChartSpace model that dump prints. Errors are written into the summary, so a source that
  // cannot be projected has to fail with the same text after it was written back.
  auto type = detect_chart_type(bytes);
  s += type ? (*type ? std::to_string(**type) : "None") : to_string(type.error());
  auto data = project_chart_data(bytes);
  s += " | ";
  if (data) {
    for (const auto& c : data->data.categories) s += c + ",";
    for (const auto& ser : data->data.series) {
      s += " | " + ser.name + ":";
      for (double v : ser.values) s += " " + format_chart_double(v);
    }
  } else {
    s += to_string(data.error());
  }
  auto legend = read_chart_legend(bytes);
  s += legend ? " | legend " + std::to_string(int{legend->present}) + std::string(legend_position_token(legend->position)) +
                    std::to_string(int{legend->overlay})
              : " | " + to_string(legend.error());
  return s;
}

// Read, write, read, write: equal models, byte-identical second write, the
// same data and legend as the source.
void expect_round_trip(std::string_view source) {
  // A failed ASSERT leaves this helper and not the test that called it, so callers carry on after
  // a failure here.
  auto first = read_chart_space(source);
  ASSERT_TRUE(first) << to_string(first.error());
  auto written = write_chart_space(*first);
  ASSERT_TRUE(written) << to_string(written.error());
  auto second = read_chart_space(*written);
  ASSERT_TRUE(second) << to_string(second.error()) << "\n" << *written;
  EXPECT_EQ(dump(*second), dump(*first));
  auto rewritten = write_chart_space(*second);
  ASSERT_TRUE(rewritten) << to_string(rewritten.error());
  // The second write is compared with the first, not with the source. Writing may normalise the
  // source, such as the order of children, but one pass must reach a form that no longer changes.
  // Only the projected type, data and legend are held against the source.
  EXPECT_EQ(*rewritten, *written);
  EXPECT_EQ(projection_summary(*written), projection_summary(source));
}

TEST(RoundTrip, EveryReadableCorpusChart) {
  const std::filesystem::path dir(QUARN_CORPUS_DIR);
  // The probe looks for one particular deck instead of the folder, so a folder that exists without
  // the corpus skips the test as well.
  if (!std::filesystem::exists(dir / "stress021.pptx")) GTEST_SKIP() << "no corpus at " << dir;
  size_t charts = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const auto ext = entry.path().extension().string();
    if (ext != ".pptx" && ext != ".pptm" && ext != ".potx") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string deck((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto package = opc::read_package_from_bytes(deck);
    if (!package) continue;
    for (const auto& [name, bytes] : package->parts) {
      if (!name.starts_with("/ppt/charts/chart") || !name.ends_with(".xml")) continue;
      auto part = opc::part_bytes(*package, name);
      // Decks and charts that cannot be read are passed over silently, which would let the test
      // pass with nothing checked. The counter and the lower bound after the loops prevent that.
      if (!part || !read_chart_space(*part)) continue;
      // expect_round_trip does not know where its bytes came from; the trace adds the deck and
      // part name to failures reported inside it.
      SCOPED_TRACE(entry.path().filename().string() + name);
      ++charts;
      expect_round_trip(*part);
    }
  }
  EXPECT_GE(charts, 14u);
}

// A comment, a foreign element and an extension list at every slot.
TEST(RoundTrip, CraftedPartWithContentAtEverySlot) {
  int k = 0;
  // Each call yields a comment and a foreign element carrying a fresh number, and the element
  // declares its own prefix so that it can stand anywhere. C++ does not fix the order in which the
  // operands of one long + expression are evaluated, so the numbers identify nodes and say nothing
  // about their order in the text.
  auto x = [&] {
    const std::string n = std::to_string(k++);
    return "<!--" + n + "--><f:x xmlns:f=\"urn:f\" n=\"" + n + "\"/>";
  };
  auto pt = [&](int i, std::string_view v) {
    return "<c:pt idx=\"" + std::to_string(i) + "\">" + x() + "<c:v>" + std::string(v) + "</c:v>" + x() + "</c:pt>";
  };
  // This text is built once and inserted twice, in c:tx and in c:cat, so its markers occur twice
  // in the part. The labels text below is likewise used in the series and again in the bar chart.
  const std::string str_ref = "<c:strRef>" + x() + "<c:f>Sheet1!$A$2:$A$3</c:f>" + x() + "<c:strCache>" + x() +
                              "<c:ptCount val=\"2\"/>" + x() + pt(0, "a") + x() + pt(1, "b") + x() +
                              "</c:strCache>" + x() + "</c:strRef>";
  const std::string num_ref = "<c:numRef>" + x() + "<c:f>Sheet1!$B$2:$B$3</c:f>" + x() + "<c:numCache>" + x() +
                              "<c:formatCode>0.0</c:formatCode>" + x() + "<c:ptCount val=\"2\"/>" + x() +
                              pt(0, "1.5") + x() + pt(1, "2") + x() + "</c:numCache>" + x() + "</c:numRef>";
  const std::string labels = "<c:dLbls>" + x() + "<c:numFmt formatCode=\"0\" sourceLinked=\"0\"/>" + x() +
                             "<c:dLblPos val=\"ctr\"/>" + x() + "<c:showLegendKey val=\"0\"/>" + x() +
                             "<c:showVal val=\"1\"/>" + x() + "<c:showCatName val=\"0\"/>" + x() +
                             "<c:showSerName val=\"0\"/>" + x() + "<c:showPercent val=\"0\"/>" + x() +
                             "<c:showBubbleSize val=\"0\"/>" + x() + "<c:separator>; </c:separator>" + x() +
                             "</c:dLbls>";
  const std::string ser = "<c:ser>" + x() + "<c:idx val=\"0\"/>" + x() + "<c:order val=\"0\"/>" + x() +
                          "<c:tx>" + x() + str_ref + x() + "</c:tx>" + x() + "<c:invertIfNegative val=\"0\"/>" +
                          x() + labels + x() + "<c:cat>" + x() + str_ref + x() + "</c:cat>" + x() + "<c:val>" +
                          num_ref + "</c:val>" + x() + "<c:extLst/>" + x() + "</c:ser>";
  const std::string axis_body = x() + "<c:scaling>" + x() + "<c:logBase val=\"10\"/>" + x() +
                                "<c:orientation val=\"maxMin\"/>" + x() + "<c:max val=\"0.5\"/>" + x() +
                                "<c:min val=\"-2\"/>" + x() + "</c:scaling>" + x() + "<c:delete val=\"0\"/>" + x();
  // The category axis is declared with the id "007" while the value axis crosses "7". They are the
  // same axis by number and differ in spelling, so references have to match by value while the
  // written text is kept.
  const std::string axes =
      "<c:catAx>" + x() + "<c:axId val=\"007\"/>" + axis_body + "<c:axPos val=\"b\"/>" + x() +
      "<c:majorGridlines/>" + x() + "<c:minorGridlines>" + x() + "</c:minorGridlines>" + x() +
      "<c:title><c:overlay val=\"0\"/></c:title>" + x() + "<c:numFmt formatCode=\"General\" sourceLinked=\"1\"/>" +
      x() + "<c:majorTickMark val=\"out\"/>" + x() + "<c:minorTickMark val=\"none\"/>" + x() +
      "<c:tickLblPos val=\"nextTo\"/>" + x() + "<c:crossAx val=\"2\"/>" + x() + "<c:crosses val=\"autoZero\"/>" +
      "</c:catAx>" + x() + "<c:valAx>" + x() + "<c:axId val=\"2\"/>" + x() + "<c:scaling/>" + x() +
      "<c:axPos val=\"l\"/>" + x() + "<c:crossAx val=\"7\"/>" + x() + "</c:valAx>" + x();
  const std::string plot = "<c:plotArea>" + x() + "<c:layout/>" + x() + "<c:barChart>" + x() +
                           "<c:barDir val=\"bar\"/>" + x() + "<c:grouping val=\"stacked\"/>" + x() +
                           "<c:varyColors val=\"0\"/>" + x() + ser + x() + labels + x() +
                           "<c:gapWidth val=\"150\"/>" + x() + "<c:overlap val=\"100\"/>" + x() +
                           "<c:axId val=\"007\"/>" + x() + "<c:axId val=\"2\"/>" + x() + "</c:barChart>" + x() +
                           axes + "</c:plotArea>";
  const std::string chart = "<c:chart>" + x() + "<c:title><c:overlay val=\"0\"/></c:title>" + x() +
                            "<c:autoTitleDeleted val=\"0\"/>" + x() + "<c:view3D/>" + x() + plot + x() +
                            "<c:legend><c:legendPos val=\"b\"/>" + x() + "</c:legend>" + x() +
                            "<c:plotVisOnly val=\"1\"/>" + x() + "<c:dispBlanksAs val=\"gap\"/>" + x() +
                            "<c:extLst/>" + x() + "</c:chart>";
  // The root carries a foreign attribute together with the declaration of its prefix o. Both have
  // to be written back, because o:a without xmlns:o would not be well-formed under XML namespaces.
  const std::string part = "<c:chartSpace" + std::string(testing::kNs) + " xmlns:o=\"urn:o\" o:a=\"1\">" + x() +
                           "<c:date1904 val=\"0\"/>" + x() + "<c:roundedCorners val=\"0\"/>" + x() + chart + x() +
                           "<c:externalData r:id=\"rId1\"><c:autoUpdate val=\"0\"/></c:externalData>" + x() +
                           "</c:chartSpace>";
  expect_round_trip(part);
  // The helper keeps its results to itself, so the part is read and written once more for the
  // checks on the bytes below.
  auto written = write_chart_space(*read_chart_space(part));
  ASSERT_TRUE(written);
  // Every preserved node comes back exactly once, and the named ones at
  // their schema place.
  for (int i = 0; i < k; ++i)
    EXPECT_EQ(written->find("<!--" + std::to_string(i) + "-->") != std::string::npos, true) << i;
  // The id keeps its source spelling with the leading zeros, although the model also knows it as
  // the number 7.
  EXPECT_NE(written->find(R"(<c:axId val="007"/>)"), std::string::npos);
  EXPECT_NE(written->find(R"(<c:gapWidth val="150"/>)"), std::string::npos);
  // The search text ends in a comment opening, so it finds a labels element whose first content is
  // a marker. The first such element is the one inside the series, which must come after
  // c:invertIfNegative.
  EXPECT_LT(written->find("<c:invertIfNegative"), written->find("<c:dLbls><!--"));
  EXPECT_LT(written->find("</c:val>"), written->find("<c:extLst/><!--"));
}

// A failed read is recorded and an empty record returned, so the calling test runs on and reports
// its other checks too.
ChartSeriesRecord read_series(std::string_view fragment) {
  auto r = read_series_element(fragment, default_chart_namespaces());
  EXPECT_TRUE(r) << to_string(r.error());
  return r ? std::move(*r) : ChartSeriesRecord{};
}

// On success the start tag up to the first ">" and the closing tag are cut off, leaving the
// children of c:ser. On failure the error text is returned, so a table can hold expected XML and
// expected refusals in one column. This relies on the start tag having no ">" in an attribute
// value.
std::string body_of(const Result<std::string>& written) {
  if (!written) return to_string(written.error());
  const size_t open = written->find('>');
  return written->substr(open + 1, written->size() - open - 1 - std::string("</c:ser>").size());
}

TEST(SeriesWriter, CachesNumbersAndEscaping) {
  // The cache declares five points and holds three, at 0, 2 and 4, with a comment after each. That
  // makes visible both whether gaps in the indices survive an edit and where preserved nodes go
  // when points are added or dropped.
  const std::string sparse =
      R"(<c:ser><c:idx val="0"/><c:order val="0"/><c:val><c:numRef><c:f>S!$B$1:$B$5</c:f><c:numCache>)"
      R"(<c:ptCount val="5"/><c:pt idx="0"><c:v>1</c:v></c:pt><!--g1--><c:pt idx="2"><c:v>2</c:v></c:pt>)"
      R"(<!--g2--><c:pt idx="4"><c:v>3</c:v></c:pt><!--end--></c:numCache></c:numRef></c:val></c:ser>)";
  const std::string head = R"(<c:idx val="0"/><c:order val="0"/><c:val><c:numRef><c:f>S!$B$1:$B$5</c:f><c:numCache>)";
  struct Case {
    std::string label;
    std::vector<double> values;
    std::string expected;
  };
  // Three values match the three cached points, so the indices 0, 2, 4 and the count of 5 stay.
  // Four values do not, so the points are renumbered 0 to 3 and the count becomes 4. With one
  // value or none the surplus points go, but all three comments remain, in order. Negative zero
  // keeps its sign.
  const std::vector<Case> cases = {
      {"same size keeps the sparse indices", {1, 2, 3},
       head + R"(<c:ptCount val="5"/><c:pt idx="0"><c:v>1</c:v></c:pt><!--g1--><c:pt idx="2"><c:v>2</c:v></c:pt><!--g2--><c:pt idx="4"><c:v>3</c:v></c:pt><!--end--></c:numCache></c:numRef></c:val>)"},
      {"a fourth value renumbers", {1, 2, 3, 4},
       head + R"(<c:ptCount val="4"/><c:pt idx="0"><c:v>1</c:v></c:pt><!--g1--><c:pt idx="1"><c:v>2</c:v></c:pt><!--g2--><c:pt idx="2"><c:v>3</c:v></c:pt><c:pt idx="3"><c:v>4</c:v></c:pt><!--end--></c:numCache></c:numRef></c:val>)"},
      {"shrinking keeps the dropped gaps after the last point", {1e-7},
       head + R"(<c:ptCount val="1"/><c:pt idx="0"><c:v>0.0000001</c:v></c:pt><!--g1--><!--g2--><!--end--></c:numCache></c:numRef></c:val>)"},
      {"negative zero and large integers", {-0.0, 1e21, 0.1},
       head + R"(<c:ptCount val="5"/><c:pt idx="0"><c:v>-0</c:v></c:pt><!--g1--><c:pt idx="2"><c:v>1000000000000000000000</c:v></c:pt><!--g2--><c:pt idx="4"><c:v>0.1</c:v></c:pt><!--end--></c:numCache></c:numRef></c:val>)"},
      {"no values", {},
       head + R"(<c:ptCount val="0"/><!--g1--><!--g2--><!--end--></c:numCache></c:numRef></c:val>)"},
      {"NaN is refused", {1, NAN, 2}, "ChartML c:v has invalid value: NaN"},
      {"infinity is refused", {-INFINITY}, "ChartML c:v has invalid value: -inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ChartSeriesRecord s = read_series(sparse);
    // Nothing but the values is replaced. The cache layout that was read stays in the record, and
    // the writer needs it to place the comments and to decide whether the old indices still fit.
    s.value_source.values = c.values;
    EXPECT_EQ(body_of(write_chart_series(s, false)), c.expected);
  }
  // Texts escape five characters and CR, so a CR reads back as CR.
  ChartSeriesRecord s = read_series(testing::series(0, "x", {"a"}, {"1"}));
  // An XML parser turns a raw CR LF into a single LF, so the CR has to be written as a character
  // reference to survive. The LF can stay raw, as the expected "&#13;" followed by a plain newline
  // shows.
  s.name_source->values = {"A&B<C>'D\"\r\n"};
  auto written = write_chart_series(s, false);
  ASSERT_TRUE(written);
  EXPECT_NE(written->find("<c:v>A&amp;B&lt;C&gt;&apos;D&quot;&#13;\n</c:v>"), std::string::npos);
  const ChartSeriesRecord back = read_series(*written);
  EXPECT_EQ(back.name_source->values.at(0), "A&B<C>'D\"\r\n");
  // An implicit General is left out; a new reference writes it.
  EXPECT_EQ(written->find("c:formatCode"), std::string::npos);
  // The format code is the same General, but here it belongs to a reference made from scratch,
  // with no source that left it out. The record's value source is replaced whole, so no trace of
  // the old cache decides the outcome.
  auto fresh = new_num_ref("S!$B$2", "General", {1});
  ASSERT_TRUE(fresh);
  s.value_source = *fresh;
  EXPECT_NE(write_chart_series(s, false)->find("<c:formatCode>General</c:formatCode>"), std::string::npos);
}

TEST(SeriesWriter, ChecksAndSlots) {
  // A marker that followed the data labels goes back before them; unknown
  // children stay behind their predecessor.
  ChartSeriesRecord s = read_series(
      R"(<c:ser><c:idx val="1"/><c:order val="2"/><c:dLbls><c:showVal val="1"/><c:showLegendKey val="0"/></c:dLbls>)"
      R"(<c:marker><c:symbol val="none"/></c:marker><c:val><c:numRef><c:f>S!$B$1</c:f><c:numCache><c:ptCount val="1"/>)"
      R"(<c:pt idx="0"><c:v>1</c:v></c:pt></c:numCache></c:numRef></c:val><c:smooth val="0"/><o:u xmlns:o="urn:o"/></c:ser>)");
  // The labels are put in order as well: the source has c:showVal before c:showLegendKey and the
  // output reverses them. The foreign o:u stays behind c:smooth, the child it followed.
  EXPECT_EQ(body_of(write_chart_series(s, false)),
            R"(<c:idx val="1"/><c:order val="2"/><c:marker><c:symbol val="none"/></c:marker><c:dLbls>)"
            R"(<c:showLegendKey val="0"/><c:showVal val="1"/></c:dLbls><c:val><c:numRef><c:f>S!$B$1</c:f>)"
            R"(<c:numCache><c:ptCount val="1"/><c:pt idx="0"><c:v>1</c:v></c:pt></c:numCache></c:numRef></c:val>)"
            R"(<c:smooth val="0"/><o:u xmlns:o="urn:o"/>)");
  // A flag that is clear and absent from the source is not written.
  s.data_labels->show_legend_key.reset();
  // The two flags are cleared in different ways. Resetting the optional removes the element
  // altogether, while setting its value to false keeps the element, which is then written with
  // val="0".
  s.data_labels->show_value->value = false;
  EXPECT_NE(write_chart_series(s, false)->find(R"(<c:dLbls><c:showVal val="0"/></c:dLbls>)"), std::string::npos);

  struct Case {
    std::string label;
    std::function<void(ChartSeriesRecord&)> edit;
    bool xy;
    std::string expected;
  };
  // The third column selects x/y writing, where the categories are written as c:xVal and must
  // exist and be numeric. Clearing wrappers_as_read has the x values written as new, and the text
  // category "a" is then refused. The last two rows start from empty labels, so the refusal can
  // come from nothing but the field they set.
  const std::vector<Case> cases = {
      {"typed title beside its preserved twin", [](auto& r) { r.name_kept_whole = true; }, false,
       "ChartML contains duplicate c:tx"},
      {"x/y without x values", [](auto& r) { r.category_source.reset(); }, true, "ChartML requires c:xVal"},
      {"new text x values", [](auto& r) { r.wrappers_as_read = false; }, true,
       "ChartML c:xVal has invalid value: scatter x values must use a numeric cache"},
      {"blank formula", [](auto& r) { r.value_source.formula = " \t"; }, false,
       "ChartML c:numRef/c:f has invalid value:  \t"},
      {"empty format code", [](auto& r) { r.value_source.format_code.clear(); }, false,
       "ChartML c:formatCode has invalid value: "},
      {"title text XML cannot carry", [](auto& r) { r.name_source->values = {"a\x02"}; }, false,
       "ChartML c:strCache/c:pt/c:v has invalid value: a\x02"},
      {"empty label format", [](auto& r) { r.data_labels.emplace().number_format.emplace(); }, false,
       "ChartML c:numFmt/@formatCode has invalid value: "},
      {"label separator", [](auto& r) { r.data_labels.emplace().separator = "\x01"; }, false,
       "ChartML c:separator has invalid value: \x01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The series is read anew for each row, so the edit of one row cannot reach the next.
    ChartSeriesRecord r = read_series(testing::series(0, "x", {"a"}, {"1"}));
    c.edit(r);
    EXPECT_EQ(outcome(write_chart_series(r, c.xy)), c.expected);
  }
}

TEST(PlotAreaWriter, SeriesRegionsAxisIdsAndPayloads) {
  // A named comment stands ahead of the first series and one after each of the three. The names
  // tell which gap a comment came from once series have been removed or added.
  const std::string part = testing::chart_part(
      "<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/><!--before-->" +
      testing::series(0, "a", {"x"}, {"1"}) + "<!--after0-->" + testing::series(1, "b", {"x"}, {"2"}) +
      "<!--after1-->" + testing::series(2, "c", {"x"}, {"3"}) + "<!--after2-->" + testing::axis_refs() +
      "</c:barChart>" + testing::two_axes());
  auto space = read_chart_space(part);
  ASSERT_TRUE(space) << to_string(space.error());
  // All comments are collected first and all series indices after them, so the result shows the
  // order within each group but not how the two interleave. The position checks cover that. 4 and
  // 12 are the lengths of the two search texts, and one character is taken for the index, which
  // limits it to a single digit.
  auto marks = [](const std::string& xml) {
    std::string s;
    for (size_t at = xml.find("<!--"); at != std::string::npos; at = xml.find("<!--", at + 1))
      s += xml.substr(at + 4, xml.find("-->", at) - at - 4) + " ";
    for (size_t at = xml.find("<c:idx val=\""); at != std::string::npos; at = xml.find("<c:idx val=\"", at + 1))
      s += "#" + xml.substr(at + 12, 1);
    return s;
  };
  // This refers into the model as read. The edits below work on copies of that model, so the first
  // series is still there when the growing case copies it.
  auto& series = space->chart.plot_area.families->at(0).series_records;
  // Removing the first series keeps what stood between it and the second
  // before the new first series.
  ChartSpace removed = *space;
  auto& rs = removed.chart.plot_area.families->at(0).series_records;
  rs.erase(rs.begin());
  auto w = write_chart_space(removed);
  ASSERT_TRUE(w) << to_string(w.error());
  // The text is cut at the bar chart, so the positions compared below are measured within the plot
  // family and cannot match anything ahead of it.
  const std::string plot = w->substr(w->find("<c:barChart>"));
  EXPECT_LT(plot.find("<!--before-->"), plot.find("<!--after0-->"));
  EXPECT_LT(plot.find("<!--after0-->"), plot.find("<c:ser"));
  EXPECT_LT(plot.find("<!--after1-->"), plot.find("<c:idx val=\"2\"/>"));
  EXPECT_GT(plot.find("<!--after2-->"), plot.rfind("</c:ser>"));
  EXPECT_EQ(marks(plot), "before after0 after1 after2 #1#2");
  // Two new series after the last keep the trailing comment after them.
  ChartSpace grown = *space;
  auto& gs = grown.chart.plot_area.families->at(0).series_records;
  for (uint32_t i = 3; i < 5; ++i) {
    ChartSeriesRecord r = series[0];
    // A copied series still carries the idx and order of its source, so both are replaced to keep
    // them distinct from the three already present.
    r.idx = r.order = i;
    gs.push_back(r);
  }
  auto g = write_chart_space(grown);
  ASSERT_TRUE(g);
  EXPECT_GT(g->find("<!--after2-->"), g->rfind("</c:ser>"));
  // Axis ids: the source text while unchanged, range-checked otherwise.
  ChartSpace ids = *space;
  // The accepted range joins signed and unsigned 32-bit numbers, from -2147483648 to 4294967295,
  // which is why the id is held in 64 bits. The values one step outside either end are refused.
  // The null pointer means that there is no source element whose text could be reused.
  for (const auto& [id, expected] : std::vector<std::pair<int64_t, std::string>>{
           {4294967295LL, "ok"}, {-2147483648LL, "ok"},
           {4294967296LL, "ChartML c:axId has invalid value: 4294967296"},
           {-2147483649LL, "ChartML c:axId has invalid value: -2147483649"}}) {
    std::string out;
    EXPECT_EQ(outcome(write_axis_id_element("c:crossAx", id, nullptr, out)), expected) << id;
  }
  // The element stores the source text "007" beside its number 7. Writing 7 matches the number and
  // reuses the text; writing 8 does not and prints plain digits. Both calls append to the same
  // string, so the output holds the two elements in turn.
  AxisIdElement seven{{}, "007", 7};
  std::string out;
  ASSERT_TRUE(write_axis_id_element("c:axId", 7, &seven, out));
  ASSERT_TRUE(write_axis_id_element("c:axId", 8, &seven, out));
  EXPECT_EQ(out, R"(<c:axId val="007"/><c:axId val="8"/>)");
  // A pie family cannot take the payload of a doughnut family.
  auto doughnut = read_chart_space(testing::chart_part(
      "<c:doughnutChart>" + testing::series(0, "a", {"x"}, {"1"}) + "</c:doughnutChart>"));
  ASSERT_TRUE(doughnut) << to_string(doughnut.error());
  // Only the kind is changed. The payload read for the doughnut family is still attached to the
  // plot area, and writing it out under another kind of chart is refused.
  doughnut->chart.plot_area.families->at(0).kind = FamilyKind::Pie;
  EXPECT_EQ(outcome(write_chart_space(*doughnut)),
            "ChartML c:plotArea has invalid value: a parsed plot family cannot be replaced while preserved "
            "payload remains");
  // Defaults read from elements are written again; absent ones are not.
  EXPECT_EQ(write_chart_space(*space)->find("c:gapWidth"), std::string::npos);
  ChartSpace overlap = *space;
  // The source has no c:overlap, so the element appears solely because the value was set. The
  // untouched model, by contrast, writes no c:gapWidth.
  overlap.chart.plot_area.families->at(0).overlap = -100;
  EXPECT_NE(write_chart_space(overlap)->find(R"(<c:overlap val="-100"/>)"), std::string::npos);
}

}  // namespace
}  // namespace quarn::chart
