// The chart model: caches, references, series, axes, plot families, plot
// area, chart element and chart space.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "chart/chart_space.hh"
#include "chart/data_labels.hh"
#include "chart/data_source.hh"
#include "chart_fixtures.hh"

namespace quarn::chart {
namespace {

using testing::outcome;

// Checks the chart model's readers on small XML fragments, from point caches and references
// through data labels and series to axes. Most tests run a table in which a fragment either reads,
// shown as "ok", or gives an exact error text. Fragments that read are then inspected field by
// field. Nodes the model keeps as raw XML are printed as "position:xml;", which makes both their
// text and their place visible. Some values are also built or changed in memory and handed to the
// validators, which must refuse what the readers would not have produced.
std::string model_tokens_of(const OpaqueTokens& tokens) {
  std::string s;
  for (const auto& t : tokens) s += std::to_string(t.position) + ":" + t.xml + ";";
  return s;
}

// Supplies the binding of the c prefix, which most fragments use without declaring it.
const Bindings kScope = default_chart_namespaces();

// Point indices must rise strictly and stay below ptCount, but gaps are allowed: count 6 with
// points 0, 2 and 5 reads. Too many points are blamed on the count before a repeated index is:
// count 2 with points 0, 1, 1 reports ptCount, while count 3 with points 1, 1 reports the index.
TEST(Caches, PointRules) {
  auto cache = [](std::string_view content, bool numeric = true) {
    const std::string name = numeric ? "numCache" : "strCache";
    return read_source_cache("<c:" + name + ">" + std::string(content) + "</c:" + name + ">", name,
                             numeric, kScope);
  };
  const struct {
    std::string content;
    std::string expected;
  } cases[] = {
      {"<c:ptCount val=\"6\"/><c:pt idx=\"0\"><c:v>a</c:v></c:pt><c:pt idx=\"2\"><c:v>b</c:v></c:pt>"
       "<c:pt idx=\"5\"><c:v>c</c:v></c:pt>",
       "ok"},
      {"<c:ptCount val=\"0\"/>", "ok"},
      {"<c:pt idx=\"0\"><c:v>a</c:v></c:pt>", "ChartML requires c:ptCount"},
      {"<c:ptCount val=\"2\"/><c:pt idx=\"0\"><c:v>1</c:v></c:pt><c:pt idx=\"1\"><c:v>1</c:v></c:pt>"
       "<c:pt idx=\"1\"><c:v>1</c:v></c:pt>",
       "ChartML ptCount has invalid @val: 2"},
      {"<c:ptCount val=\"3\"/><c:pt idx=\"1\"><c:v>1</c:v></c:pt><c:pt idx=\"1\"><c:v>1</c:v></c:pt>",
       "ChartML pt has invalid @idx: 1"},
      {"<c:ptCount val=\"3\"/><c:pt idx=\"2\"><c:v>1</c:v></c:pt><c:pt idx=\"1\"><c:v>1</c:v></c:pt>",
       "ChartML pt has invalid @idx: 1"},
      {"<c:ptCount val=\"6\"/><c:pt idx=\"6\"><c:v>1</c:v></c:pt>", "ChartML pt has invalid @idx: 6"},
      {"<c:ptCount val=\"6\"/><c:pt idx=\"-1\"><c:v>1</c:v></c:pt>", "ChartML pt has invalid @idx: -1"},
      {"<c:ptCount val=\"6\"/><c:pt idx=\"3.0\"><c:v>1</c:v></c:pt>", "ChartML pt has invalid @idx: 3.0"},
      {"<c:ptCount val=\"6\"/><c:pt><c:v>1</c:v></c:pt>", "ChartML pt has invalid @idx: <missing>"},
      {"<c:ptCount val=\"6\"/><c:pt idx=\"0\"/>", "ChartML requires c:v"},
      {"<c:ptCount val=\"6\"/><c:pt idx=\"0\"></c:pt>", "ChartML requires c:v"},
      {"<c:ptCount val=\"6\"/><c:pt idx=\"0\"><c:v>1</c:v><c:v>2</c:v></c:pt>",
       "ChartML contains duplicate c:v"},
      {"<c:ptCount val=\"1\"/><c:ptCount val=\"1\"/>", "ChartML contains duplicate c:ptCount"},
      {"<c:ptCount/>", "ChartML ptCount has invalid @val: <missing>"},
      {"<c:formatCode>0</c:formatCode><c:formatCode>0</c:formatCode><c:ptCount val=\"0\"/>",
       "ChartML contains duplicate c:formatCode"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(cache(c.content)), c.expected) << c.content;
  // Input that breaks off names the innermost element still open: c:pt here, c:numCache in the
  // next check. A self-closed cache is complete, so it fails on its absent ptCount instead.
  EXPECT_EQ(outcome(read_source_cache("<c:numCache><c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>1</c:v>",
                                      "numCache", true, kScope)),
            "missing required element: closing c:pt");
  EXPECT_EQ(outcome(read_source_cache("<c:numCache><c:ptCount val=\"1\"/>", "numCache", true, kScope)),
            "missing required element: closing c:numCache");
  EXPECT_EQ(outcome(read_source_cache("<c:numCache/>", "numCache", true, kScope)),
            "ChartML requires c:ptCount");

  // Positions of the white space of an indented number cache.
  auto indented = cache(
      "\n <c:formatCode>0.00%</c:formatCode>\n <c:ptCount val=\"2\"/>\n <c:pt idx=\"0\"><c:v>1</c:v></c:pt>\n"
      " <c:pt idx=\"+1\"><x:e xmlns:x=\"urn:x\"/><c:v>2</c:v><!--after--></c:pt>\n");
  ASSERT_TRUE(indented) << outcome(indented);
  // A position is the number of modelled children already passed. The four children here (format
  // code, count, two points) leave white space at 0 to 3 before them and at 4 after the last.
  EXPECT_EQ(model_tokens_of(indented->cache.tokens), "0:\n ;1:\n ;2:\n ;3:\n ;4:\n;");
  // The second point is written as idx="+1"; the sign is accepted and the stored index is plain 1.
  EXPECT_EQ(indented->cache.indices, (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(indented->format_code, "0.00%");
  EXPECT_FALSE(indented->format_code_defaulted);
  // Inside a point the positions count from c:v: 0 stands before it and 1 after it. The foreign
  // element is kept and does not disturb the value.
  EXPECT_EQ(model_tokens_of(indented->cache.points[1].tokens),
            "0:<x:e xmlns:x=\"urn:x\"/>;1:<!--after-->;");
  // A string cache keeps a c:formatCode as a token and counts ranks from 1.
  auto strings = cache("<c:formatCode>x</c:formatCode><c:ptCount val=\"1\"/><!--c--><c:pt idx=\"0\"><c:v/></c:pt>",
                       false);
  ASSERT_TRUE(strings) << outcome(strings);
  EXPECT_EQ(model_tokens_of(strings->cache.tokens), "0:<c:formatCode>x</c:formatCode>;1:<!--c-->;");
  EXPECT_FALSE(strings->format_code);
  EXPECT_FALSE(strings->format_code_defaulted);
  // A self-closed c:v is an empty string, not a missing value. A point with no c:v at all is
  // refused, as the table above shows.
  EXPECT_EQ(strings->values, (std::vector<std::string>{""}));
}

// Numbers must be finite and free of surrounding space: "-3e2" gives -300, while " 1", "nan" and
// "1e400", which exceeds the range of a double, are refused. A formula that is absent and one that
// is blank give different errors. An f element from another namespace does not count as the
// formula.
TEST(References, NumbersFormulasAndPositions) {
  const struct {
    std::string xml;
    std::string expected;  // values joined, or the error
  } cases[] = {
      {"<c:numRef><c:f>S!$A$1</c:f><c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\"3\"/>"
       "<c:pt idx=\"0\"><c:v>1</c:v></c:pt><c:pt idx=\"1\"><c:v>2.5</c:v></c:pt><c:pt idx=\"2\"><c:v>-3e2</c:v>"
       "</c:pt></c:numCache></c:numRef>",
       "1 2.5 -300 |General"},
      {"<c:numRef><c:f>S</c:f>" + testing::num_cache({"1"}) + "</c:numRef>", "1 |General"},
      {"<c:numRef><c:f>S</c:f><c:numCache><c:formatCode/><c:ptCount val=\"0\"/></c:numCache></c:numRef>",
       "ChartML c:formatCode has invalid value: "},
      {"<c:numRef><c:f>S</c:f>" + testing::num_cache({" 1"}) + "</c:numRef>", "ChartML c:v has invalid value:  1"},
      {"<c:numRef><c:f>S</c:f>" + testing::num_cache({"nan"}) + "</c:numRef>", "ChartML c:v has invalid value: nan"},
      {"<c:numRef><c:f>S</c:f>" + testing::num_cache({"1e400"}) + "</c:numRef>",
       "ChartML c:v has invalid value: 1e400"},
      {"<c:numRef><c:f>   </c:f>" + testing::num_cache({"1"}) + "</c:numRef>", "ChartML c:f has invalid value:    "},
      {"<c:numRef><c:f/>" + testing::num_cache({"1"}) + "</c:numRef>", "ChartML c:f has invalid value: "},
      {"<c:numRef>" + testing::num_cache({"1"}) + "</c:numRef>", "ChartML requires c:f"},
      {"<c:numRef/>", "ChartML requires c:f"},
      {"<c:numRef><c:f>S</c:f>" + testing::str_cache({"1"}) + "</c:numRef>", "ChartML requires c:numCache"},
      {"<c:numRef><c:f>S</c:f><c:f>S</c:f></c:numRef>", "ChartML contains duplicate c:f"},
      {"<c:numRef><x:f xmlns:x=\"urn:x\">S</x:f>" + testing::num_cache({"1"}) + "</c:numRef>",
       "ChartML requires c:f"},
      {"<c:numRef><c:f>S</c:f>", "missing required element: closing c:numRef"},
  };
  for (const auto& c : cases) {
    auto r = read_numeric_source(c.xml, kScope);
    std::string got;
    if (r) {
      // Each value is followed by a space and the format code by none, which gives "1 2.5 -300
      // |General" for the first case.
      for (double v : r->values) got += format_chart_double(v) + " ";
      got += "|" + r->format_code;
    } else {
      got = to_string(r.error());
    }
    EXPECT_EQ(got, c.expected) << c.xml;
  }
  auto placed = read_numeric_source(
      "<c:numRef xmlns:c=\"" + std::string(kChartNs) + "\" xmlns:q=\"urn:q\" k=\"v\"><!--0--><c:f>S</c:f>"
      "<c:extLst/>" + testing::num_cache({"1"}) + "\n</c:numRef>",
      kScope);
  ASSERT_TRUE(placed) << outcome(placed);
  // The formula and the cache are the two modelled children, so the nodes before, between and
  // after them get 0, 1 and 2.
  EXPECT_EQ(model_tokens_of(placed->source.reference_tokens), "0:<!--0-->;1:<c:extLst/>;2:\n;");
  // Three attributes are written and two are kept. The list starts with xmlns:q, not with the
  // repeated binding of c that stood first.
  ASSERT_EQ(placed->source.reference_attributes.size(), 2u);
  EXPECT_EQ(placed->source.reference_attributes[0].name, "xmlns:q");
  auto strings = read_string_source("<c:strRef><c:f>S</c:f>" + testing::str_cache({"\xEF\xBF\xBE"}) + "</c:strRef>",
                                    kScope);
  // The string reader names the full path to the bad value, where the numeric reader names c:v
  // alone.
  EXPECT_EQ(outcome(strings), "ChartML c:strCache/c:pt/c:v has invalid value: \xEF\xBF\xBE");
  // 4294967295 is the largest count that fits in 32 bits. The ull suffix keeps the next value, one
  // higher, from being cut down before the check sees it.
  EXPECT_EQ(outcome(check_point_count_u32(4294967295ull, "s")), "ok");
  EXPECT_EQ(outcome(check_point_count_u32(4294967296ull, "s")), "ChartML s has invalid value: 4294967296");
  // A reference built in memory has not passed the reader, so the validator must catch a NaN
  // itself.
  NumericReference authored{"S", "General", {1, std::nan("")}, {}};
  EXPECT_EQ(outcome(validate_num_ref(authored)), "ChartML c:v has invalid value: NaN");
  // The NaN is still among the values, yet the formula is what gets reported: it is checked first.
  authored.formula = "";
  EXPECT_EQ(outcome(validate_num_ref(authored)), "ChartML c:numRef/c:f has invalid value: ");
}

// Group settings may come in any order, as c:showVal before c:numFmt shows, but may not repeat.
// Position tokens are case-sensitive, so "outEnd" reads and "OutEnd" does not. A flag may omit its
// val, whereas a position may not.
TEST(DataLabels, SettingsAndOverrides) {
  auto labels = [](std::string_view content) {
    return read_data_labels_element("<c:dLbls>" + std::string(content) + "</c:dLbls>", kScope);
  };
  const struct {
    std::string content;
    std::string expected;
  } cases[] = {
      {"<c:showVal/><c:numFmt formatCode=\"0\" sourceLinked=\"0\"/>", "ok"},
      {"<c:dLblPos val=\"outEnd\"/>", "ok"},
      {"<c:dLblPos val=\"OutEnd\"/>", "ChartML dLblPos has invalid @val: OutEnd"},
      {"<c:dLblPos/>", "ChartML dLblPos has invalid @val: <missing>"},
      {"<c:showVal/><c:showVal/>", "ChartML contains duplicate c:showVal"},
      {"<c:separator>\xEF\xBF\xBE</c:separator>", "ChartML c:separator has invalid value: \xEF\xBF\xBE"},
      {"<c:numFmt formatCode=\"\" sourceLinked=\"0\"/>", "ChartML c:numFmt/@formatCode has invalid value: "},
      {"<c:showVal/>", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(labels(c.content)), c.expected) << c.content;
  EXPECT_EQ(outcome(read_data_labels_element("<c:dLbls><c:showVal/>", kScope)),
            "missing required element: closing c:dLbls");
  auto slots = labels("<c:showVal val=\"0\"/><c:dLbl><c:idx val=\"0\"/></c:dLbl><c:txPr/><c:separator>; "
                      "</c:separator><c:extLst/><c:delete val=\"1\"/><c:dLblPos val=\"t\"/>");
  ASSERT_TRUE(slots) << outcome(slots);
  // The positions are fixed slots, not a running count, and the list is sorted by them. c:delete
  // comes after c:extLst in the input but is listed right after c:dLbl, because both belong to
  // slot 0.
  EXPECT_EQ(model_tokens_of(slots->preserved_children),
            "0:<c:dLbl><c:idx val=\"0\"/></c:dLbl>;0:<c:delete val=\"1\"/>;1:<c:txPr/>;9:<c:extLst/>;");
  EXPECT_EQ(slots->separator, "; ");
  ASSERT_TRUE(slots->label_position);
  EXPECT_EQ(slots->label_position->value, DataLabelPosition::T);
  // The setting is present and holds false, which differs from not being there at all.
  EXPECT_FALSE(slots->show_value->value);

  struct Step {
    std::string child;
    std::string expected;
  };
  // Each inner list feeds one override step by step, so a later result depends on the earlier
  // steps. Unlike the group settings, modelled children here must follow schema order: c:idx after
  // c:showVal is refused. A repeated c:spPr passes while a repeated c:showVal does not, and
  // unknown or foreign elements are let through.
  const std::vector<std::vector<Step>> overrides = {
      {{"<c:showVal/>", "ok"}, {"<c:idx val=\"1\"/>", "ChartML c:dLbl has invalid value: c:idx is out of schema order"}},
      {{"<c:showVal/>", "ok"}, {"<c:numFmt formatCode=\"0\" sourceLinked=\"0\"/>",
                               "ChartML c:dLbl has invalid value: c:numFmt is out of schema order"}},
      {{"<c:spPr/>", "ok"}, {"<c:spPr/>", "ok"}},
      {{"<c:showVal/>", "ok"}, {"<c:showVal/>", "ChartML contains duplicate c:dLbl/c:showVal"}},
      {{"<c:idx val=\"2\"/>", "ok"}, {"<c:delete/>", "ok"}, {"<c:unknown/>", "ok"}, {"<x:showVal xmlns:x=\"u\"/>", "ok"}},
  };
  for (const auto& steps : overrides) {
    // The override and the order counter live through all steps of one list and start fresh for
    // the next. Without that, neither a repeat nor a wrong order could be noticed.
    DataLabelOverride o;
    uint32_t order = 0;
    for (const Step& s : steps) {
      // The override reader wants the element's name next to its raw XML, so the fragment is
      // opened here just for its first tag.
      xml::Reader r(s.child);
      auto ev = r.next();
      ASSERT_TRUE(ev);
      auto name = chart_local_name(ev->tag(), kScope);
      ASSERT_TRUE(name);
      EXPECT_EQ(outcome(read_data_label_override(o, *name, s.child, kScope, order)), s.expected) << s.child;
    }
  }
  DataLabelOverride only;
  uint32_t order = 0;
  ASSERT_TRUE(read_data_label_override(only, "idx", "<c:idx val=\"2\"/>", kScope, order));
  ASSERT_TRUE(read_data_label_override(only, "delete", "<c:delete/>", kScope, order));
  EXPECT_EQ(only.idx, 2u);
  EXPECT_EQ(only.delete_flag, 1);
  // 2 marks a flag that did not occur, which keeps it apart from the 1 that a bare c:delete gives
  // above. The position has its own marker for the same purpose.
  EXPECT_EQ(only.show_value, 2);
  EXPECT_EQ(only.label_position, kNoDataLabelPosition);
}

// A series takes one category wrapper (c:cat or c:xVal) and one value wrapper (c:val or c:yVal).
// Two of a kind count as duplicates even under different names, and a category/value name cannot
// be paired with an x/y name. A literal such as c:numLit does not replace the required reference.
TEST(Series, SlotsWrappersAndRefusals) {
  using testing::num_ref;
  using testing::str_ref;
  // Together with val this is the least a series needs: c:idx, c:order and a value reference.
  // c:idx and c:order may stand in either order, even after the values.
  const std::string ids = "<c:idx val=\"0\"/><c:order val=\"0\"/>";
  const std::string val = "<c:val>" + num_ref({"1"}) + "</c:val>";
  auto ser = [](std::string_view content) {
    return read_series_element("<c:ser>" + std::string(content) + "</c:ser>", kScope);
  };
  const struct {
    std::string content;
    std::string expected;
  } cases[] = {
      {val + "<c:order val=\"0\"/><c:idx val=\"0\"/>", "ok"},
      {ids + "<c:cat>" + str_ref({"a"}) + "</c:cat><c:xVal>" + num_ref({"1"}) + "</c:xVal>" + val,
       "ChartML contains duplicate c:xVal"},
      {ids + "<c:cat>" + str_ref({"a"}) + "</c:cat><c:yVal>" + num_ref({"1"}) + "</c:yVal>",
       "ChartML c:ser has invalid value: category/value and x/y wrappers cannot be combined"},
      {ids + "<c:cat>" + num_ref({"1"}) + str_ref({"a"}) + "</c:cat>" + val,
       "ChartML contains duplicate c:cat reference"},
      {ids + "<c:xVal><c:numLit/></c:xVal>" + val, "ChartML requires c:xVal/c:numRef"},
      {ids + "<c:val><c:numLit/></c:val>", "ChartML requires c:val/c:numRef"},
      {ids + "<c:yVal><c:numLit/></c:yVal>", "ChartML requires c:yVal/c:numRef"},
      {ids + val + val, "ChartML contains duplicate c:val or c:yVal"},
      {ids, "ChartML requires c:val"},
      {"<c:order val=\"0\"/>" + val, "ChartML requires c:idx"},
      {"<c:idx val=\"0\"/>" + val, "ChartML requires c:order"},
      {ids + "<c:tx><c:v>a</c:v></c:tx><c:tx><c:v>b</c:v></c:tx>" + val, "ChartML contains duplicate c:tx"},
      {ids + val + "<c:bubbleSize><c:numLit/></c:bubbleSize><c:bubbleSize/>",
       "ChartML contains duplicate c:bubbleSize"},
      {ids + val + "<c:dLbls/><c:dLbls/>", "ChartML contains duplicate c:dLbls"},
      {ids + val, "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(ser(c.content)), c.expected) << c.content;
  EXPECT_EQ(outcome(read_series_element("<c:ser/>", kScope)), "ChartML requires c:idx");
  EXPECT_EQ(outcome(read_series_element("<c:ser>" + ids, kScope)), "missing required element: closing c:ser");
  // The redefined r binding is reported as an invalid attribute of the series itself.
  EXPECT_EQ(outcome(read_series_element("<c:ser xmlns:r=\"urn:x\">" + ids + val + "</c:ser>", kScope)),
            "ChartML c:ser has invalid @xmlns:r: urn:x");

  auto slotted = ser("<!--0-->" + ids + val + "<c:dPt><c:idx val=\"0\"/></c:dPt><c:marker/><x:e xmlns:x=\"u\"/>"
                     "<c:dPt><c:idx val=\"1\"/></c:dPt><c:tx><c:v>Sales</c:v></c:tx><c:cat><c:multiLvlStrRef/></c:cat>");
  ASSERT_TRUE(slotted) << outcome(slotted);
  // Known children go to their own slots whatever the reading order: c:tx comes late but is listed
  // at 2, and c:cat, read last, at 5. Within slot 4 the reading order stays, so c:marker remains
  // between the two points. The foreign element has no slot of its own and lands at 7, since c:val
  // was already read.
  EXPECT_EQ(model_tokens_of(slotted->preserved_children),
            "0:<!--0-->;2:<c:tx><c:v>Sales</c:v></c:tx>;4:<c:dPt><c:idx val=\"0\"/></c:dPt>;4:<c:marker/>;"
            "4:<c:dPt><c:idx val=\"1\"/></c:dPt>;5:<c:cat><c:multiLvlStrRef/></c:cat>;7:<x:e xmlns:x=\"u\"/>;");
  // Neither the literal name nor the multi-level categories are plain references, so both stay as
  // raw XML among the tokens above, and these flags record it.
  EXPECT_TRUE(slotted->name_kept_whole);
  EXPECT_TRUE(slotted->categories_kept_whole);
  EXPECT_TRUE(slotted->wrappers_as_read);

  auto xy = ser(ids + "<c:xVal><!--w-->" + str_ref({"1st"}) + "<c:extLst/></c:xVal><c:yVal>" + num_ref({"2"}) +
                "</c:yVal>");
  ASSERT_TRUE(xy) << outcome(xy);
  EXPECT_TRUE(xy->uses_xy_wrappers);
  ASSERT_TRUE(xy->category_source);
  ASSERT_EQ(xy->category_source->index(), 0u);  // text X values read as strings
  // Within a wrapper the reference is the only modelled child, so nodes before it get 0 and nodes
  // after it get 1.
  EXPECT_EQ(model_tokens_of(xy->category_wrapper->tokens), "0:<!--w-->;1:<c:extLst/>;");
}

// A log base may run from 2 to 1000, both ends included, and a minimum may equal the maximum but
// not exceed it. Text that is not a finite number is reported against the @val attribute, while a
// finite base out of range is reported against c:logBase.
TEST(Axes, ScalingAndAxisReading) {
  auto scaling = [](std::string_view content) {
    return read_axis_scaling("<c:scaling>" + std::string(content) + "</c:scaling>", kScope);
  };
  const struct {
    std::string content;
    std::string expected;
  } cases[] = {
      {"<c:logBase val=\"2\"/>", "ok"},
      {"<c:logBase val=\"1000\"/>", "ok"},
      {"<c:logBase val=\"1.5\"/>", "ChartML c:logBase has invalid value: 1.5"},
      {"<c:logBase val=\"1000.5\"/>", "ChartML c:logBase has invalid value: 1000.5"},
      {"<c:logBase val=\"inf\"/>", "ChartML logBase has invalid @val: inf"},
      {"<c:max val=\"NaN\"/>", "ChartML max has invalid @val: NaN"},
      {"<c:min val=\"5\"/><c:max val=\"5\"/>", "ok"},
      {"<c:min val=\"6\"/><c:max val=\"5\"/>", "ChartML c:scaling has invalid value: minimum 6 exceeds maximum 5"},
      {"<c:orientation val=\"MinMax\"/>", "ChartML orientation has invalid @val: MinMax"},
      {"<c:orientation/>", "ChartML orientation has invalid @val: <missing>"},
      {"<c:max val=\"1\"/><c:max val=\"2\"/>", "ChartML contains duplicate c:max"},
      {"<c:max val=\"1\"/>", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(scaling(c.content)), c.expected) << c.content;
  auto placed = scaling("<c:orientation val=\"maxMin\"/><!--a--><c:max val=\"2\"/><c:logBase val=\"10\"/><!--b-->");
  ASSERT_TRUE(placed) << outcome(placed);
  // The position is one past the highest slot reached, with logBase at 0, orientation at 1 and max
  // at 2. After the orientation the first comment gets 2; after max the second gets 3, and the
  // late logBase does not lower it.
  EXPECT_EQ(model_tokens_of(placed->preserved.tokens), "2:<!--a-->;3:<!--b-->;");
  EXPECT_EQ(placed->orientation, ScalingOrientation::MaxMin);
  // The lowest 64-bit integer has no positive counterpart in its own type, so printing it by
  // negating first would overflow.
  EXPECT_EQ(i64_to_decimal_string(INT64_MIN), "-9223372036854775808");

  // Exactly the four required children. The cases below leave out one at a time, or add to the
  // full set.
  const std::string core = "<c:axId val=\"1\"/><c:scaling/><c:axPos val=\"b\"/><c:crossAx val=\"2\"/>";
  auto axis = [](std::string_view content) {
    return read_chart_axes("<c:valAx>" + std::string(content) + "</c:valAx>", kScope);
  };
  // Axis ids may be written as signed or unsigned 32-bit numbers: -2147483648 and 4294967295 both
  // read, and one step beyond either end is refused. A lone "+" is not a number.
  const struct {
    std::string content;
    std::string expected;
  } axes[] = {
      {core, "ok"},
      {"<c:scaling/><c:axPos val=\"b\"/><c:crossAx val=\"2\"/>", "ChartML requires c:axId"},
      {"<c:axId val=\"1\"/><c:axPos val=\"b\"/><c:crossAx val=\"2\"/>", "ChartML requires c:scaling"},
      {"<c:axId val=\"1\"/><c:scaling/><c:crossAx val=\"2\"/>", "ChartML requires c:axPos"},
      {"<c:axId val=\"1\"/><c:scaling/><c:axPos val=\"b\"/>", "ChartML requires c:crossAx"},
      {core + "<c:delete/><c:delete/>", "ChartML contains duplicate c:delete"},
      {"<c:axId val=\"1\"/><c:scaling/><c:axPos val=\"B\"/><c:crossAx val=\"2\"/>",
       "ChartML axPos has invalid @val: B"},
      {"<c:axId val=\"4294967296\"/><c:scaling/><c:axPos val=\"b\"/><c:crossAx val=\"2\"/>",
       "ChartML axId has invalid @val: 4294967296"},
      {"<c:axId val=\"-2147483649\"/><c:scaling/><c:axPos val=\"b\"/><c:crossAx val=\"2\"/>",
       "ChartML axId has invalid @val: -2147483649"},
      {"<c:axId val=\"4294967295\"/><c:scaling/><c:axPos val=\"b\"/><c:crossAx val=\"-2147483648\"/>", "ok"},
      {"<c:axId val=\"+\"/><c:scaling/><c:axPos val=\"b\"/><c:crossAx val=\"2\"/>", "ChartML axId has invalid @val: +"},
      {"<x:axId xmlns:x=\"u\" val=\"1\"/><c:scaling/><c:axPos val=\"b\"/><c:crossAx val=\"2\"/>",
       "ChartML requires c:axId"},
      {core + "<c:majorGridlines><c:spPr/><c:spPr/></c:majorGridlines>", "ChartML contains duplicate c:spPr"},
      {core + "<c:numFmt formatCode=\"\" sourceLinked=\"0\"/>", "ChartML c:numFmt/@formatCode has invalid value: "},
      {core, "ok"},
  };
  for (const auto& c : axes) EXPECT_EQ(outcome(axis(c.content)), c.expected) << c.content;
  EXPECT_EQ(outcome(read_chart_axes("<c:valAx/>", kScope)), "ChartML requires c:axId");
  EXPECT_EQ(outcome(read_chart_axes("<c:other/>", kScope)), "unexpected ChartML element: c:other");
  EXPECT_EQ(outcome(read_chart_axes("<c:valAx>" + core, kScope)), "missing required element: closing c:valAx");

  // The tail of core is cut off before c:crossAx, because that element already stands at the front
  // and a second one would be a duplicate.
  auto slotted = axis("<c:foo/><c:crossAx val=\"2\"/>" + core.substr(0, core.find("<c:crossAx")) +
                      "<!--c--><c:majorTickMark val=\"out\"/><c:x/>");
  // crossAx first sets slot 14, which later nodes keep.
  ASSERT_TRUE(slotted) << outcome(slotted);
  EXPECT_EQ(model_tokens_of(slotted->children), "0:<c:foo/>;14:<!--c-->;14:<c:x/>;");
  EXPECT_EQ(slotted->major_tick_mark, TickMark::Out);
  // The fragment sets only the major tick mark; this and the label position show the defaults of
  // absent children.
  EXPECT_EQ(slotted->minor_tick_mark, TickMark::None);
  EXPECT_EQ(slotted->tick_lbl_pos, TickLabelPosition::NextTo);

  auto relabelled = axis(core);
  ASSERT_TRUE(relabelled);
  // The axis remembers the root it was parsed from, so changing the kind alone makes the two
  // disagree and validation fails.
  relabelled->kind = AxisKind::Category;
  EXPECT_EQ(outcome(validate_axis(*relabelled)),
            "ChartML ChartML axis root has invalid value: parsed c:valAx cannot be relabelled c:catAx");
  // Starts from a parsed minimal axis so that only the two ids differ between cases.
  auto make = [&](int64_t id, int64_t cross) {
    ChartAxis a = *axis(core);
    a.ax_id = id;
    a.cross_ax = cross;
    return a;
  };
  // Crossings must be mutual: 10 and 20 may name each other, but 10 naming 20 while 20 names 30 is
  // refused, as are an axis naming itself and one naming an absent id. Repeated ids are reported
  // before crossings: in the third list axis 3 names the absent 4, yet the error is the second 2.
  // An empty list passes.
  const struct {
    std::vector<ChartAxis> list;
    std::string expected;
  } crossings[] = {
      {{make(10, 20), make(20, 10)}, "ok"},
      {{make(10, 20), make(20, 30), make(30, 20)},
       "ChartML c:crossAx has invalid value: axis 10 references 20, which references 30"},
      {{make(1, 2), make(2, 1), make(3, 4), make(2, 3)}, "ChartML contains duplicate c:axId 2"},
      {{make(1, 1)}, "ChartML c:crossAx has invalid value: axis 1 crosses itself"},
      {{make(1, 5)}, "ChartML c:crossAx has invalid value: axis 1 references missing axis 5"},
      {{}, "ok"},
  };
  for (const auto& c : crossings) EXPECT_EQ(outcome(check_unique_axis_ids(c.list)), c.expected);
}

}  // namespace
}  // namespace quarn::chart
