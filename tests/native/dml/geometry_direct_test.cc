// Geometry read the direct way (plain guides, rectangles, paths, arcs and
// points from their tags' bytes, commands built in place) against the same
// geometry read stepwise: the same records, the same bytes written, the
// same fault, and the reader left at the same place, on fixtures with every
// form these may take and every fault they may hold, and on every corpus
// geometry, whole and damaged.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "corpus_elements.hh"
#include "dml/geometry_reader.hh"
#include "dml/geometry_writer.hh"
#include "xml/tokenizer.hh"

namespace quarn::dml {
namespace {

// What one read gives: the fault or the written geometry, and where the
// reader stood after it with the event it returns next.
struct Outcome {
  // Kept beside the text so that the records can be compared with ==, which could show a
  // difference that the written form hides.
  GeometryResult<CustomGeometry> geometry;
  // Holds the written geometry or the fault, then the reader's offset and its next event. One
  // string comparison thus covers both the result and the reader's place.
  std::string described;
};

// Skips the start of p:spPr and hands the next event to the geometry reader. With a whole
// geometry, the event left to be read afterwards is the a:ln behind it. With a damaged one, the
// reader may run on into the wrapper's own tags, and both roads have to do so alike.
Outcome read_in(std::string_view text) {
  // Read on from a reader over a larger input, as shape properties do.
  const std::string around = "<p:spPr>" + std::string(text) + "<a:ln/></p:spPr>";
  xml::Reader reader(around);
  (void)reader.next();
  auto start = reader.next();
  // Damage near the front can make the first event itself fail. The fault goes into the result,
  // and the fixed word stands in for a description, as there is nothing to write and no geometry
  // was begun.
  if (!start) return {std::unexpected(GeometryError::xml(xml::to_string(start.error()))), "start"};
  // Dropping the first byte, for example, turns the opening tag into plain text, so the event is
  // no element. The geometry reader is not called then.
  if (!start->is_element()) {
    return {std::unexpected(GeometryError::unexpected_element("none")), "no element"};
  }
  // The description starts empty and is filled below, once the result is known.
  Outcome out{read_custom_geometry_in(reader, *start), {}};
  if (out.geometry) {
    // A geometry may read and still be refused by the writer. That is no failure here: the
    // writer's fault becomes part of the description, so both roads must be refused alike.
    auto written = write_custom_geometry(*out.geometry);
    out.described = written ? *written : "(unwritable) " + fmt_geometry_error(written.error());
  } else {
    out.described = "fault " + fmt_geometry_error(out.geometry.error());
  }
  // Taken before the next event is asked for, since that call moves the reader on.
  out.described += "\n|at " + std::to_string(reader.offset());
  auto after = reader.next();
  // The next event is described by its raw bytes, copied into the string because the reader and
  // its input end with this function. If the reader fails instead, its fault is the description.
  out.described += after ? " next " + std::string(after->raw) : " then " + xml::to_string(after.error());
  return out;
}

// The assertion leaves this helper alone, not the test that called it, so later comparisons in the
// caller still run.
void expect_same(const GeometryResult<CustomGeometry>& a, const GeometryResult<CustomGeometry>& b) {
  ASSERT_EQ(a.has_value(), b.has_value());
  // When both failed there are no records to compare, just the faults, and dereferencing either
  // result would be undefined.
  if (!a) {
    EXPECT_EQ(a.error(), b.error());
    return;
  }
  EXPECT_TRUE(*a == *b);
  // Compares two write results, so a geometry that cannot be written passes if both sides give the
  // same write fault.
  EXPECT_EQ(write_custom_geometry(*a), write_custom_geometry(*b));
}

// Both ways agree, read on from a reader and read alone (as the text of a
// stored geometry is); true when the geometry read.
bool geometry_direct_reads_alike(std::string_view text) {
  // The direct reads have to come first: the object created below them switches reading to the
  // stepwise road for as long as it lives, which is until this function returns. The next call
  // starts on the direct road again.
  Outcome direct = read_in(text);
  auto alone = read_custom_geometry(text);
  ReadGeometryStepwiseWhileAlive old_road;
  Outcome stepwise = read_in(text);
  auto alone_stepwise = read_custom_geometry(text);
  EXPECT_EQ(direct.described, stepwise.described);
  expect_same(direct.geometry, stepwise.geometry);
  // The geometry read alone has no reader to compare, so its records, bytes and fault are all
  // there is to check.
  expect_same(alone, alone_stepwise);
  // Tells whether the geometry read, not whether the roads agreed. Disagreement is recorded by the
  // checks above, so callers that ignore the result still fail.
  return direct.geometry.has_value();
}

// Pieces that many rows replace, such as x="g1", y="5", w="100" and name="g1", stand here once, so
// a substitution changes one known place. Adding a second copy would make those rows unclear. The
// second path covers a path without attributes and a point with a blank before its slash.
constexpr std::string_view kGeometry =
    "<a:custGeom><a:avLst/><a:gdLst><a:gd name=\"g1\" fmla=\"*/ w 1 2\"/></a:gdLst>"
    "<a:rect l=\"0\" t=\"0\" r=\"r\" b=\"b\"/><a:pathLst><a:path w=\"100\" h=\"200\"><a:moveTo><a:pt x=\"0\" y=\"-0\"/></a:moveTo>"
    "<a:lnTo><a:pt x=\"g1\" y=\"5\"/></a:lnTo><a:lnTo><a:pt x=\"+7\" y=\"-12\"/></a:lnTo>"
    "<a:cubicBezTo><a:pt x=\"1\" y=\"1\"/><a:pt x=\"2.5\" y=\"2\"/><a:pt x=\"3\" y=\"3\"/>"
    "</a:cubicBezTo><a:arcTo wR=\"1\" hR=\"2\" stAng=\"0\" swAng=\"5400000\"/>"
    "<a:quadBezTo><a:pt x=\"1\" y=\"1\"/><a:pt x=\"2\" y=\"2\"/></a:quadBezTo>"
    "<a:close/></a:path><a:path><a:moveTo><a:pt x=\"1\" y=\"2\" /></a:moveTo></a:path>"
    "</a:pathLst></a:custGeom>";

// The last value of a row says whether the geometry reads at all; that both roads agree is checked
// in every row. A coordinate need not be a number: 1.2.3, a lone sign and 12ab read, whereas an
// empty value, nan, inf and 1e999 are refused. Attributes and points go by local name, so a:y and
// b:pt read although b is bound nowhere. Surplus points read too, but too few are a fault.
TEST(GeometryDirect, EveryFormOfPointAndCommandReadsAlike) {
  const SubstitutionCase cases[] = {
      {"plain", {}, true},
      // Values the short integer read leaves to the general one.
      {"long integer", {{"y=\"5\"", "y=\"1234567890123456789\""}}, true},
      {"exponent", {{"y=\"5\"", "y=\"5e3\""}}, true},
      {"not a number", {{"y=\"5\"", "y=\"1.2.3\""}}, true},
      {"sign alone", {{"y=\"5\"", "y=\"-\""}}, true},
      {"non-finite", {{"y=\"5\"", "y=\"1e999\""}}, false},
      {"nan", {{"y=\"5\"", "y=\"nan\""}}, false},
      {"empty value", {{"y=\"5\"", "y=\"\""}}, false},
      {"empty x", {{"x=\"g1\"", "x=\"\""}}, false},
      {"x and y both bad", {{"x=\"g1\" y=\"5\"", "x=\"inf\" y=\"\""}}, false},
      // Forms the direct road leaves to the attribute walk.
      {"character reference", {{"y=\"5\"", "y=\"&#53;\""}}, true},
      {"entity", {{"y=\"5\"", "y=\"a&amp;b\""}}, true},
      {"unknown entity", {{"y=\"5\"", "y=\"&bogus;\""}}, false},
      {"tab in a value", {{"y=\"5\"", "y=\"5\t\""}}, true},
      {"line end in a value", {{"y=\"5\"", "y=\"\n5\""}}, true},
      {"not ASCII", {{"y=\"5\"", "y=\"\xC3\xA9\""}}, true},
      {"not UTF-8", {{"y=\"5\"", "y=\"\xC3\""}}, false},
      {"prefixed attribute", {{"y=\"5\"", "a:y=\"5\""}}, true},
      {"prefixed attribute first", {{"x=\"g1\" y=\"5\"", "b:x=\"9\" x=\"g1\" y=\"5\""}}, true},
      {"foreign attribute after", {{"y=\"5\"", "y=\"5\" z=\"1\""}}, true},
      {"foreign attribute before", {{"x=\"g1\"", "z=\"1\" x=\"g1\""}}, true},
      {"y before x", {{"x=\"g1\" y=\"5\"", "y=\"5\" x=\"g1\""}}, true},
      {"x twice", {{"x=\"g1\"", "x=\"g1\" x=\"7\""}}, true},
      {"y missing", {{" y=\"5\"", ""}}, false},
      {"x missing", {{"x=\"g1\" ", ""}}, false},
      {"no attributes", {{"<a:pt x=\"g1\" y=\"5\"/>", "<a:pt/>"}}, false},
      {"single quotes", {{"y=\"5\"", "y='5'"}}, true},
      {"mixed quotes", {{"y=\"5\"", "y='\"5'"}}, true},
      {"two spaces", {{"x=\"g1\" y=\"5\"", "x=\"g1\"  y=\"5\""}}, true},
      {"tab between", {{"x=\"g1\" y=\"5\"", "x=\"g1\"\ty=\"5\""}}, true},
      {"space around =", {{"y=\"5\"", "y = \"5\""}}, true},
      {"no space between", {{"x=\"g1\" y=\"5\"", "x=\"g1\"y=\"5\""}}, false},
      {"malformed after", {{"y=\"5\"", "y=\"5\" junk"}}, true},
      {"unquoted", {{"y=\"5\"", "y=5"}}, false},
      {"name only", {{"<a:pt x=\"g1\" y=\"5\"/>", "<a:pt x/>"}}, false},
      {"point under another prefix", {{"<a:pt x=\"g1\" y=\"5\"/>", "<b:pt x=\"g1\" y=\"5\"/>"}}, true},
      {"point without prefix", {{"<a:pt x=\"g1\" y=\"5\"/>", "<pt x=\"g1\" y=\"5\"/>"}}, true},
      {"other element named like a point", {{"<a:pt x=\"g1\" y=\"5\"/>", "<a:ptX x=\"g1\" y=\"5\"/>"}}, false},
      // Children and their count.
      {"child inside a point", {{"<a:pt x=\"g1\" y=\"5\"/>", "<a:pt x=\"g1\" y=\"5\"><a:extLst/></a:pt>"}}, true},
      {"text inside a point", {{"<a:pt x=\"g1\" y=\"5\"/>", "<a:pt x=\"g1\" y=\"5\">t</a:pt>"}}, true},
      {"unclosed child inside a point", {{"<a:pt x=\"g1\" y=\"5\"/>", "<a:pt x=\"g1\" y=\"5\"><a:b>"}}, false},
      {"too many points", {{"<a:pt x=\"g1\" y=\"5\"/>", "<a:pt x=\"g1\" y=\"5\"/><a:pt x=\"1\" y=\"1\"/>"}}, true},
      {"too few points", {{"<a:pt x=\"2.5\" y=\"2\"/>", ""}}, false},
      {"no point", {{"<a:pt x=\"g1\" y=\"5\"/>", ""}}, false},
      {"empty command", {{"<a:lnTo><a:pt x=\"g1\" y=\"5\"/></a:lnTo>", "<a:lnTo/>"}}, false},
      {"kept child before a point", {{"<a:pt x=\"g1\" y=\"5\"/>", "<a:extLst/><a:pt x=\"g1\" y=\"5\"/>"}}, true},
      {"kept child after the points", {{"<a:pt x=\"3\" y=\"3\"/>", "<a:pt x=\"3\" y=\"3\"/><a:foo>k</a:foo>"}}, true},
      {"text, comment and PI in a command", {{"<a:pt x=\"g1\" y=\"5\"/>", " <!--c--><?p?><a:pt x=\"g1\" y=\"5\"/>\n"}}, true},
      {"command under another prefix", {{"<a:lnTo><a:pt x=\"g1\" y=\"5\"/></a:lnTo>", "<b:lnTo><a:pt x=\"g1\" y=\"5\"/></b:lnTo>"}}, true},
      {"unknown command", {{"<a:lnTo><a:pt x=\"g1\" y=\"5\"/></a:lnTo>", "<a:lnToo><a:pt x=\"g1\" y=\"5\"/></a:lnToo>"}}, true},
      {"long guide name in a point", {{"x=\"g1\"", "x=\"aVeryLongGuideName\""}}, true},
      // Coordinates at the edges of the short integer read from the tag.
      {"fifteen digits", {{"y=\"5\"", "y=\"123456789012345\""}}, true},
      {"sixteen digits", {{"y=\"5\"", "y=\"1234567890123456\""}}, true},
      {"twenty digits", {{"y=\"5\"", "y=\"98765432109876543210\""}}, true},
      {"signed fifteen digits", {{"y=\"5\"", "y=\"-999999999999999\""}}, true},
      {"plus and sixteen digits", {{"y=\"5\"", "y=\"+1000000000000000\""}}, true},
      {"leading zeros", {{"y=\"5\"", "y=\"-007\""}}, true},
      {"plus zero", {{"y=\"5\"", "y=\"+0\""}}, true},
      {"digits then a letter", {{"y=\"5\"", "y=\"12ab\""}}, true},
      {"digits then a point", {{"y=\"5\"", "y=\"12.\""}}, true},
      {"digits then a space", {{"y=\"5\"", "y=\"5 \""}}, true},
      {"space then digits", {{"y=\"5\"", "y=\" 5\""}}, true},
      {"two signs", {{"y=\"5\"", "y=\"--5\""}}, true},
      {"plus then minus", {{"y=\"5\"", "y=\"+-5\""}}, true},
      {"plus alone", {{"y=\"5\"", "y=\"+\""}}, true},
      {"bad x, integer y", {{"x=\"g1\"", "x=\"1e999\""}}, false},
      {"integer x, bad y", {{"x=\"g1\" y=\"5\"", "x=\"12\" y=\"-inf\""}}, false},
      {"single-quoted integers", {{"x=\"g1\" y=\"5\"", "x='-12' y='+5'"}}, true},
      {"integer, then a quote of the other kind", {{"y=\"5\"", "y=\"5'\""}}, true},
      {"attribute named like x", {{"x=\"g1\"", "xx=\"3\" x=\"g1\""}}, true},
      {"attribute named like y", {{"y=\"5\"", "yy=\"3\" y=\"5\""}}, true},
      {"x as an attribute name's end", {{"x=\"g1\"", "a:x=\"g1\""}}, true},
      {"integer cut before its quote", {{"y=\"5\"/></a:lnTo>", "y=\"512"}}, false},
      // Command and point names the exact "a:" match misses.
      {"point without its last letter", {{"<a:pt x=\"g1\" y=\"5\"/>", "<a:p x=\"g1\" y=\"5\"/>"}}, false},
      {"point under a longer prefix", {{"<a:pt x=\"g1\" y=\"5\"/>", "<ab:pt x=\"g1\" y=\"5\"/>"}}, true},
      {"point named like its prefix", {{"<a:pt x=\"g1\" y=\"5\"/>", "<a:a:pt x=\"g1\" y=\"5\"/>"}}, false},
      {"point in capitals", {{"<a:pt x=\"g1\" y=\"5\"/>", "<a:PT x=\"g1\" y=\"5\"/>"}}, false},
      {"move under another prefix", {{"<a:moveTo><a:pt x=\"0\" y=\"-0\"/></a:moveTo>", "<m:moveTo><a:pt x=\"0\" y=\"-0\"/></m:moveTo>"}}, true},
      {"move without prefix", {{"<a:moveTo><a:pt x=\"0\" y=\"-0\"/></a:moveTo>", "<moveTo><a:pt x=\"0\" y=\"-0\"/></moveTo>"}}, true},
      {"curve under another prefix", {{"<a:cubicBezTo>", "<c:cubicBezTo>"}, {"</a:cubicBezTo>", "</c:cubicBezTo>"}}, true},
      {"curve named in part", {{"<a:cubicBezTo>", "<a:cubicBez>"}, {"</a:cubicBezTo>", "</a:cubicBez>"}}, true},
      {"line named like a move", {{"<a:lnTo><a:pt x=\"g1\" y=\"5\"/></a:lnTo>", "<a:lnTo2><a:pt x=\"g1\" y=\"5\"/></a:lnTo2>"}}, true},
      {"empty move", {{"<a:moveTo><a:pt x=\"0\" y=\"-0\"/></a:moveTo>", "<a:moveTo/>"}}, false},
      {"empty curve", {{"<a:cubicBezTo><a:pt x=\"1\" y=\"1\"/><a:pt x=\"2.5\" y=\"2\"/><a:pt x=\"3\" y=\"3\"/></a:cubicBezTo>", "<a:cubicBezTo/>"}}, false},
      // Guides, plain and not.
      {"adjust guide", {{"<a:avLst/>", "<a:avLst><a:gd name=\"adj\" fmla=\"val 50000\"/></a:avLst>"}}, true},
      {"long names", {{"name=\"g1\" fmla=\"*/ w 1 2\"", "name=\"aVeryLongGuideName\" fmla=\"*/ anotherLongName 1 2\""}}, true},
      {"spaces in a formula", {{"fmla=\"*/ w 1 2\"", "fmla=\"  */  w 1   2 \""}}, true},
      {"tab in a formula", {{"fmla=\"*/ w 1 2\"", "fmla=\"*/\tw 1 2\""}}, true},
      {"line end in a formula", {{"fmla=\"*/ w 1 2\"", "fmla=\"*/ w\r\n1 2\""}}, true},
      {"empty formula", {{"fmla=\"*/ w 1 2\"", "fmla=\"\""}}, false},
      {"blank formula", {{"fmla=\"*/ w 1 2\"", "fmla=\"   \""}}, false},
      {"unknown operation", {{"fmla=\"*/ w 1 2\"", "fmla=\"nope w\""}}, false},
      {"too few operands", {{"fmla=\"*/ w 1 2\"", "fmla=\"*/ w 1\""}}, false},
      {"too many operands", {{"fmla=\"*/ w 1 2\"", "fmla=\"*/ w 1 2 3\""}}, false},
      {"bad operand and too few", {{"fmla=\"*/ w 1 2\"", "fmla=\"*/ w 1e999\""}}, false},
      {"entity in a guide name", {{"name=\"g1\"", "name=\"g&#49;\""}}, true},
      {"entity in a formula", {{"fmla=\"*/ w 1 2\"", "fmla=\"*/ w 1 &#50;\""}}, true},
      {"guide attributes swapped", {{"name=\"g1\" fmla=\"*/ w 1 2\"", "fmla=\"*/ w 1 2\" name=\"g1\""}}, true},
      {"guide name missing", {{"name=\"g1\" ", ""}}, false},
      {"guide formula missing", {{" fmla=\"*/ w 1 2\"", ""}}, false},
      {"prefixed guide attribute", {{"name=\"g1\"", "a:name=\"g1\""}}, true},
      {"foreign guide attribute", {{"fmla=\"*/ w 1 2\"", "fmla=\"*/ w 1 2\" z=\"1\""}}, true},
      {"child inside a guide", {{"fmla=\"*/ w 1 2\"/>", "fmla=\"*/ w 1 2\"><a:extLst/></a:gd>"}}, true},
      {"unclosed guide", {{"fmla=\"*/ w 1 2\"/>", "fmla=\"*/ w 1 2\">"}}, false},
      // Rectangle, arc and path attributes, plain and not.
      {"every path attribute", {{"w=\"100\" h=\"200\"", "w=\"100\" h=\"200\" fill=\"none\" stroke=\"0\" extrusionOk=\"true\""}}, true},
      {"negative zero width", {{"w=\"100\"", "w=\"-0\""}}, true},
      {"negative width", {{"w=\"100\"", "w=\"-1\""}}, false},
      {"width not a number", {{"w=\"100\"", "w=\"wide\""}}, false},
      {"infinite height", {{"h=\"200\"", "h=\"inf\""}}, false},
      {"bad stroke", {{"h=\"200\"", "h=\"200\" stroke=\"yes\""}}, false},
      {"bad width and bad stroke", {{"w=\"100\" h=\"200\"", "stroke=\"yes\" w=\"-1\""}}, false},
      {"prefixed path attribute", {{"w=\"100\"", "a:w=\"100\""}}, true},
      {"path attribute twice", {{"w=\"100\"", "w=\"100\" w=\"-1\""}}, true},
      {"entity in a path attribute", {{"h=\"200\"", "h=\"200\" fill=\"n&#111;ne\""}}, true},
      {"foreign path attribute", {{"h=\"200\"", "h=\"200\" z=\"1\""}}, true},
      {"attribute name not ASCII", {{"h=\"200\"", "h=\"200\" \xC3\xA9=\"1\""}}, true},
      {"many path attributes", {{"h=\"200\"", "h=\"200\" a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\" f=\"6\" stroke=\"false\""}}, true},
      {"tab between path attributes", {{"w=\"100\" h=\"200\"", "w=\"100\"\th=\"200\""}}, true},
      {"malformed path attribute", {{"w=\"100\" h=\"200\"", "w=\"100\" junk h=\"200\""}}, true},
      {"rectangle edge missing", {{" b=\"b\"", ""}}, false},
      {"rectangle edge not finite", {{"b=\"b\"", "b=\"1e999\""}}, false},
      {"rectangle edge prefixed", {{"l=\"0\"", "a:l=\"0\""}}, true},
      {"rectangle edge with entity", {{"r=\"r\"", "r=\"&#114;\""}}, true},
      {"rectangle with a child", {{"b=\"b\"/>", "b=\"b\"><a:extLst/></a:rect>"}}, true},
      {"rectangle unclosed", {{"b=\"b\"/>", "b=\"b\">"}}, false},
      {"arc angle missing", {{" swAng=\"5400000\"", ""}}, false},
      {"arc radius empty", {{"wR=\"1\"", "wR=\"\""}}, false},
      {"arc attributes reordered", {{"wR=\"1\" hR=\"2\"", "hR=\"2\" wR=\"1\""}}, true},
      {"arc attribute prefixed", {{"stAng=\"0\"", "a:stAng=\"0\""}}, true},
      {"arc with a child", {{"swAng=\"5400000\"/>", "swAng=\"5400000\"><a:extLst/></a:arcTo>"}}, true},
      {"bad point, then malformed", {{"y=\"5\"", "y=\"\""}, {"</a:cubicBezTo>", "</a:cubicBezToX>"}}, false},
      // Malformed and cut input.
      {"unclosed command", {{"</a:lnTo>", ""}}, false},
      {"wrong end tag", {{"</a:lnTo>", "</a:lnTox>"}}, false},
      {"end tag inside a command", {{"</a:lnTo>", "</a:path>"}}, false},
      {"cut inside a point", {{"y=\"5\"/></a:lnTo>", "y=\"5"}}, false},
      {"cut after a point", {{"y=\"5\"/></a:lnTo>", "y=\"5\"/>"}}, false},
      {"bad reference in a command", {{"<a:pt x=\"g1\" y=\"5\"/>", "&bogus<a:pt x=\"g1\" y=\"5\"/>"}}, false},
  };
  for (const auto& c : cases) {
    // Puts the row's name into any failure below, including those recorded inside the helpers,
    // which would otherwise show just the helper's own place.
    SCOPED_TRACE(c.name);
    const std::string text = replaced(std::string(kGeometry), c.subs);
    // Stops the test if the substituted text holds "(no ", and prints that text. The base geometry
    // does not contain these characters, so they can come only from the substitution.
    ASSERT_EQ(text.find("(no "), std::string::npos) << text;
    EXPECT_EQ(geometry_direct_reads_alike(text), c.reads);
  }
}

// A preset's adjust guides read alike both ways.
TEST(GeometryDirect, PresetAdjustGuidesReadAlike) {
  // A sound guide, one without its operand, one with an entity in the formula, and a list closed
  // by the wrong tag. The rows do not say which of them read; they ask just that both roads agree.
  const char* cases[] = {
      "<a:prstGeom prst=\"roundRect\"><a:avLst><a:gd name=\"adj\" fmla=\"val 16667\"/></a:avLst></a:prstGeom>",
      "<a:prstGeom prst=\"roundRect\"><a:avLst><a:gd name=\"adj\" fmla=\"val\"/></a:avLst></a:prstGeom>",
      "<a:prstGeom prst=\"roundRect\"><a:avLst><a:gd name=\"adj\" fmla=\"val &amp;\"/></a:avLst></a:prstGeom>",
      "<a:prstGeom prst=\"roundRect\"><a:avLst><a:gd name=\"adj\" fmla=\"val 1\"/></a:avList></a:prstGeom>",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    auto direct = read_preset_geometry(text);
    // Lives until the end of this pass of the loop, so the first read of the next row is direct
    // again. Moving it above the direct read would compare the stepwise road with itself.
    ReadGeometryStepwiseWhileAlive old_road;
    auto stepwise = read_preset_geometry(text);
    // An assertion, because the branch below dereferences both results on the strength of one of
    // them.
    ASSERT_EQ(direct.has_value(), stepwise.has_value());
    if (direct) {
      EXPECT_TRUE(*direct == *stepwise);
      EXPECT_EQ(write_preset_geometry(*direct), write_preset_geometry(*stepwise));
    } else {
      EXPECT_EQ(direct.error(), stepwise.error());
    }
  }
}

// Every prefix of the geometry, and the geometry with any one byte dropped:
// the records or the first fault agree wherever the damage falls.
TEST(GeometryDirect, EveryCutAndDroppedByteReadsAlike) {
  const std::string text(kGeometry);
  int faults = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Damages the text at this place by a cut and by a dropped byte, and counts the readings that
    // are refused. Disagreement between the roads is recorded inside the call, whether or not the
    // damaged text reads.
    check_damaged_at(text, i, [&](std::string_view damaged) {
      if (!geometry_direct_reads_alike(damaged)) ++faults;
    });
  }
  // Shows that the damage really led to faults. With one cut and one dropped byte for each place,
  // more refusals than bytes means that over half of the damaged texts failed, which the cuts
  // alone could not reach.
  EXPECT_GT(faults, static_cast<int>(text.size()));
}

// A path of coordinates in the forms the read from the tag tells apart
// (signs, about fifteen digits, both quotes, other prefixes, kept children),
// cut short at every byte and with each byte dropped.
TEST(GeometryDirect, EveryCutAndDroppedByteOfCoordinatesReadsAlike) {
  // The values sit on both sides of the fifteen-digit edge: 123456789012345 has fifteen digits and
  // -1234567890123456 has sixteen after its sign. The others add -0, leading zeros, a trailing
  // blank, a decimal and a name, under both kinds of quote.
  constexpr std::string_view kCoordinates =
      "<a:custGeom><a:pathLst><a:path><a:moveTo><a:pt x=\"-0\" y='+12'/></a:moveTo>"
      "<a:lnTo><a:pt x=\"123456789012345\" y=\"-1234567890123456\"/></a:lnTo>"
      "<b:lnTo><b:pt x=\"007\" y=\"g\" /></b:lnTo><a:lnTo><a:pt x=\"5 \" y=\"1.5\"/><a:extLst/></a:lnTo>"
      "<a:cubicBezTo><a:pt x=\"1\" y=\"2\"/><a:pt x=\"+3\" y=\"4\"/><a:pt x=\"-5\" y=\"6\"/></a:cubicBezTo>"
      "<a:close/></a:path></a:pathLst></a:custGeom>";
  // The undamaged text has to read first; if it did not, the count of refusals below would say
  // nothing about the damage.
  ASSERT_TRUE(geometry_direct_reads_alike(kCoordinates));
  const int refused = refusals_over_every_cut_and_drop(kCoordinates, geometry_direct_reads_alike);
  EXPECT_GT(refused, static_cast<int>(kCoordinates.size()));
}

// The direct road gathers a path's commands in room the thread keeps: a
// path read after a longer one, after one that failed midway, or after one
// too long for the room to be kept, holds only its own commands.
TEST(GeometryDirect, EachPathHoldsOnlyItsOwnCommands) {
  std::string lines;
  // The x values run from 0 to 39, so a command that is lost, repeated or out of order shows up in
  // the comparison and not just in the count.
  for (int i = 0; i < 40; ++i) {
    lines += "<a:lnTo><a:pt x=\"" + std::to_string(i) + "\" y=\"1\"/></a:lnTo>";
  }
  const std::string open = "<a:custGeom><a:pathLst><a:path>";
  // The second path holds a single a:close right after one with 40 lines, so commands left over
  // between two paths of the same geometry would be seen as well.
  const std::string many = open + lines + "</a:path><a:path><a:close/></a:path></a:pathLst></a:custGeom>";
  // The last point has no y, so the read fails when 40 commands have already been gathered and not
  // yet handed over.
  const std::string failing = open + lines + "<a:lnTo><a:pt x=\"1\"/></a:lnTo></a:path></a:pathLst></a:custGeom>";
  const std::string one = open + "<a:moveTo><a:pt x=\"1\" y=\"2\"/></a:moveTo></a:path></a:pathLst></a:custGeom>";
  // More commands than the room is kept for.
  std::string more;
  // Each y differs, so the order of the 5000 commands is compared too.
  for (int i = 0; i < 5000; ++i) more += "<a:lnTo><a:pt x=\"1\" y=\"" + std::to_string(i) + "\"/></a:lnTo>";
  const std::string huge = open + more + "</a:path></a:pathLst></a:custGeom>";
  // The short path comes after a long one, after a failed one and after the huge one, which are
  // the three states the kept room can be left in. The order of this list is the test; sorting it
  // or removing repeats would lose cases.
  const std::string sequence[] = {many, one, failing, one, many, failing, huge, one, many};
  std::vector<GeometryResult<CustomGeometry>> stepwise;
  {
    // The inner block ends this object's life before the direct reads at the bottom; without the
    // block they would run stepwise too and prove nothing.
    ReadGeometryStepwiseWhileAlive old_road;
    for (const auto& text : sequence) stepwise.push_back(read_custom_geometry(text));
  }
  // The stepwise results are pinned to fixed counts first. Otherwise two roads that were wrong in
  // the same way would pass the comparison.
  ASSERT_TRUE(stepwise[0] && stepwise[1]);
  ASSERT_EQ(stepwise[0]->path_list.paths.size(), 2u);
  EXPECT_EQ(stepwise[0]->path_list.paths[0].commands.size(), 40u);
  EXPECT_EQ(stepwise[0]->path_list.paths[1].commands.size(), 1u);
  EXPECT_EQ(stepwise[1]->path_list.paths[0].commands.size(), 1u);
  // Index 2 is the failing text and index 6 the huge one, so these checks depend on the order of
  // the sequence above.
  EXPECT_FALSE(stepwise[2]);
  ASSERT_TRUE(stepwise[6]);
  EXPECT_EQ(stepwise[6]->path_list.paths[0].commands.size(), 5000u);
  // Reads directly in the same order and on the same thread, so that each read meets whatever the
  // one before it left behind.
  for (std::size_t i = 0; i < std::size(sequence); ++i) {
    SCOPED_TRACE(i);
    expect_same(read_custom_geometry(sequence[i]), stepwise[i]);
  }
}

// Commands in their plainest form are read from their bytes, the reader
// stepping over them; every near form is read from its events. Both read
// alike with the stepwise road, and the reader stands at the same place.
TEST(GeometryDirect, PlainCommandsSteppedOverReadAlike) {
  const std::string open = "<a:custGeom><a:pathLst><a:path>";
  const std::string close = "<a:close/></a:path></a:pathLst></a:custGeom>";
  const std::string pt = "<a:pt x=\"1\" y=\"2\"/>";
  struct Case {
    std::string_view name;
    std::string command;
    // Whether the command is taken from its bytes in one step. A false value does not mean that
    // the read fails: a blank inside the command reads from events, while a wrong end tag is a
    // fault.
    bool stepped;
  };
  // A command counts as plain only with its own number of points, one for lnTo and moveTo and
  // three for cubicBezTo, so two points make both a line and a curve leave the short road. A value
  // that would be refused, such as 1e999 or an empty one, must not be stepped over either, so that
  // its fault comes from the general road.
  const Case cases[] = {
      {"line", "<a:lnTo>" + pt + "</a:lnTo>", true},
      {"move", "<a:moveTo><a:pt x=\"-1\" y=\"+2\"/></a:moveTo>", true},
      {"curve", "<a:cubicBezTo>" + pt + "<a:pt x=\"3\" y=\"4\"/><a:pt x=\"5\" y=\"6\"/></a:cubicBezTo>", true},
      {"guide names and decimals", "<a:lnTo><a:pt x=\"w\" y=\"2.5\"/></a:lnTo>", true},
      {"blank before the slash", "<a:lnTo><a:pt x=\"1\" y=\"2\" /></a:lnTo>", true},
      {"single quotes", "<a:lnTo><a:pt x='1' y='2'/></a:lnTo>", true},
      {"blank inside the command", "<a:lnTo> " + pt + "</a:lnTo>", false},
      {"attribute on the command", "<a:lnTo n=\"1\">" + pt + "</a:lnTo>", false},
      {"other prefix", "<b:lnTo><b:pt x=\"1\" y=\"2\"/></b:lnTo>", false},
      {"point with an end tag", "<a:lnTo><a:pt x=\"1\" y=\"2\"></a:pt></a:lnTo>", false},
      {"point with a child", "<a:lnTo><a:pt x=\"1\" y=\"2\"><a:extLst/></a:pt></a:lnTo>", false},
      {"third attribute", "<a:lnTo><a:pt x=\"1\" y=\"2\" z=\"3\"/></a:lnTo>", false},
      {"y before x", "<a:lnTo><a:pt y=\"2\" x=\"1\"/></a:lnTo>", false},
      {"kept child after the point", "<a:lnTo>" + pt + "<a:extLst/></a:lnTo>", false},
      {"comment inside", "<a:lnTo><!--c-->" + pt + "</a:lnTo>", false},
      {"reference in a value", "<a:lnTo><a:pt x=\"&#49;\" y=\"2\"/></a:lnTo>", false},
      {"blank in the end tag", "<a:lnTo>" + pt + "</a:lnTo >", false},
      {"two points in a line", "<a:lnTo>" + pt + pt + "</a:lnTo>", false},
      {"two points in a curve", "<a:cubicBezTo>" + pt + pt + "</a:cubicBezTo>", false},
      {"no point", "<a:lnTo></a:lnTo>", false},
      {"wrong end tag", "<a:lnTo>" + pt + "</a:moveTo>", false},
      {"non-finite value", "<a:lnTo><a:pt x=\"1e999\" y=\"2\"/></a:lnTo>", false},
      {"empty value", "<a:lnTo><a:pt x=\"\" y=\"2\"/></a:lnTo>", false},
      // Plain to both roads: the reader finds a tag's end outside its quotes.
      {"markup bytes in a value", "<a:lnTo><a:pt x=\"1>\" y=\"<\"/></a:lnTo>", true},
      {"a quote in a value", "<a:lnTo><a:pt x=\"1'\" y=\"2\"/></a:lnTo>", false},
      {"a tab before the slash", "<a:lnTo><a:pt x=\"1\" y=\"2\"\t/></a:lnTo>", false},
      {"another element after the command", "<a:lnTo>" + pt + "</a:lnTo><a:arcTo wR=\"1\" hR=\"2\" stAng=\"0\" swAng=\"5\"/>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Twice in a row, and once more after a command read from its events.
    const std::string text = open + c.command + c.command + "<a:close/>" + c.command + close;
    // Done before the counter is read, because this call reads the text several times and would
    // add to the count.
    const bool read = geometry_direct_reads_alike(text);
    // The counter runs on through the thread's life, so it is the difference around a single
    // direct read that means something.
    const std::size_t before = detail::plain_commands_stepped_on_thread();
    (void)read_custom_geometry(text);
    const std::size_t stepped = detail::plain_commands_stepped_on_thread() - before;
    if (c.stepped) {
      EXPECT_TRUE(read);
      // The command stands three times in the text. The a:close elements, and the a:arcTo of the
      // last row, do not count.
      EXPECT_EQ(stepped, 3u);
    } else {
      // Checked for rows that fail as well: a command that turns out not to be plain must not have
      // been counted before it was given up.
      EXPECT_EQ(stepped, 0u);
    }
    // Cut short and with a byte dropped inside the commands, alike too.
    for (std::size_t at = open.size(); at < open.size() + c.command.size() + 2; ++at) {
      check_damaged_at(text, at, [](std::string_view damaged) { geometry_direct_reads_alike(damaged); });
    }
  }
}

// A connection-site list in its plainest form is kept from its bytes, the
// reader stepping over its sites; every near form is kept from its events.
// Both keep the same bytes at the same place, and the reader stands alike.
TEST(GeometryDirect, PlainConnectionListsSteppedOverReadAlike) {
  // The plain form of a site: one ang, then a self-closed a:pos with x before y and no blank
  // before its slash. Unlike a point in a path command, a:pos with such a blank is read from
  // events.
  const std::string site = "<a:cxn ang=\"0\"><a:pos x=\"91\" y=\"5\"/></a:cxn>";
  struct Case {
    std::string_view name;
    std::string list;
    // Whether the sites are stepped over. For true rows the test also demands that the geometry
    // reads and that the list is kept byte for byte.
    bool stepped;
  };
  // A list with an end tag and no sites is plain, but a self-closed one is not, as it has no
  // content to step over. White space between sites is enough to leave the short road, so an
  // indented list goes through events.
  const Case cases[] = {
      {"sites", "<a:cxnLst>" + site + site + "</a:cxnLst>", true},
      {"no site", "<a:cxnLst></a:cxnLst>", true},
      {"guide names and single quotes", "<a:cxnLst><a:cxn ang='3cd4'><a:pos x='r' y=\"b\"/></a:cxn></a:cxnLst>", true},
      {"markup bytes in a value", "<a:cxnLst><a:cxn ang=\">\"><a:pos x=\"<\" y=\"/>\"/></a:cxn></a:cxnLst>", true},
      {"empty list", "<a:cxnLst/>", false},
      {"white space between sites", "<a:cxnLst>\n  " + site + "\n</a:cxnLst>", false},
      {"other prefix", "<b:cxnLst>" + site + "</b:cxnLst>", false},
      {"other child", "<a:cxnLst>" + site + "<a:extLst/></a:cxnLst>", false},
      {"blank in the list's end tag", "<a:cxnLst>" + site + "</a:cxnLst >", false},
      // The list's own tag is kept as written, whatever it holds.
      {"attribute on the list", "<a:cxnLst n=\"1\">" + site + "</a:cxnLst>", true},
      {"second attribute on a site", "<a:cxnLst><a:cxn ang=\"0\" z=\"1\"><a:pos x=\"1\" y=\"2\"/></a:cxn></a:cxnLst>", false},
      {"y before x", "<a:cxnLst><a:cxn ang=\"0\"><a:pos y=\"2\" x=\"1\"/></a:cxn></a:cxnLst>", false},
      {"blank before the slash", "<a:cxnLst><a:cxn ang=\"0\"><a:pos x=\"1\" y=\"2\" /></a:cxn></a:cxnLst>", false},
      {"reference in a value", "<a:cxnLst><a:cxn ang=\"&#48;\"><a:pos x=\"1\" y=\"2\"/></a:cxn></a:cxnLst>", false},
      {"a quote in a value", "<a:cxnLst><a:cxn ang=\"0'\"><a:pos x=\"1\" y=\"2\"/></a:cxn></a:cxnLst>", false},
      {"comment inside", "<a:cxnLst><!--c-->" + site + "</a:cxnLst>", false},
      {"wrong end tag", "<a:cxnLst>" + site + "</a:cxnList>", false},
      {"site not closed", "<a:cxnLst><a:cxn ang=\"0\"><a:pos x=\"1\" y=\"2\"/></a:cxnLst>", false},
  };
  const std::string open = "<a:custGeom><a:avLst/><a:gdLst/><a:ahLst/>";
  const std::string rest =
      "<a:rect l=\"0\" t=\"0\" r=\"r\" b=\"b\"/><a:pathLst><a:path w=\"1\" h=\"1\"><a:close/></a:path>"
      "</a:pathLst></a:custGeom>";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = open + c.list + rest;
    // The result is not used, since some rows, such as the wrong end tag, are not meant to read.
    // What matters is that both roads agree, which is checked inside.
    geometry_direct_reads_alike(text);
    const std::size_t before = detail::plain_connection_lists_stepped_on_thread();
    auto geometry = read_custom_geometry(text);
    // Counts lists and not sites: the first row has two sites and adds one, and the list without a
    // site adds one as well.
    EXPECT_EQ(detail::plain_connection_lists_stepped_on_thread() - before, c.stepped ? 1u : 0u);
    if (c.stepped) {
      ASSERT_TRUE(geometry);
      // The list is the second kept child, because the text in front of it already leaves one. The
      // size is asserted before indexing.
      ASSERT_EQ(geometry->preserved.size(), 2u);
      // The kept text is compared with the input itself, so single quotes and the extra attribute
      // on the list's tag must come through unchanged.
      EXPECT_EQ(geometry->preserved[1].xml, c.list);
    }
    // Cut short and with a byte dropped anywhere in the list, alike too.
    for (std::size_t at = open.size(); at <= open.size() + c.list.size(); ++at) {
      check_damaged_at(text, at, [](std::string_view damaged) { geometry_direct_reads_alike(damaged); });
    }
  }
}

// A run the reader may not step into past its depth limit fails with the
// reader's own fault, as read from its events; one level more reads.
TEST(GeometryDirect, SteppedRunsAtTheDepthLimitReadAlike) {
  struct Case {
    std::string_view name;
    std::string text;
    // The counter to watch, given as a function pointer so that one loop serves both kinds of run.
    std::size_t (*stepped_on_thread)();
    // The smallest limit that lets the text read. The loop also tries one less, which has to fail,
    // so the number is pinned from both sides.
    std::uint32_t depth_that_reads;
    // Whether the reader stands alike after the fault as well.
    bool stands_alike_on_fault;
  };
  // The limits follow from the nesting. Counting p:spPr as 1, a:lnTo is at 5 and a:cxn at 4, and
  // these limits are enough although the self-closed a:pt or a:pos lies one deeper. Wrapping
  // either text in another element would raise its number by one.
  const Case cases[] = {
      {"path commands",
       "<p:spPr><a:custGeom><a:pathLst><a:path><a:lnTo><a:pt x=\"1\" y=\"2\"/></a:lnTo>"
       "</a:path></a:pathLst></a:custGeom></p:spPr>",
       detail::plain_commands_stepped_on_thread, 5, false},
      {"connection sites",
       "<p:spPr><a:custGeom><a:cxnLst><a:cxn ang=\"0\"><a:pos x=\"1\" y=\"2\"/></a:cxn></a:cxnLst>"
       "<a:pathLst/></a:custGeom></p:spPr>",
       detail::plain_connection_lists_stepped_on_thread, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Builds a new reader for each call, so no depth or place carries over, and enters the
    // geometry from p:spPr as the outer element. The offset is taken after the read and returned
    // with the result, as the reader ends here.
    const auto read_with = [&](std::uint32_t depth) {
      xml::Reader reader(c.text, xml::ReaderOptions{.max_depth = depth});
      (void)reader.next();
      auto start = reader.next();
      auto geometry = read_custom_geometry_in(reader, *start);
      return std::pair(std::move(geometry), reader.offset());
    };
    // For the path commands this tries 4, then 5; for the sites 3, then 4.
    for (std::uint32_t depth : {c.depth_that_reads - 1, c.depth_that_reads}) {
      SCOPED_TRACE(depth);
      const std::size_t before = c.stepped_on_thread();
      auto direct = read_with(depth);
      // Computed before the stepwise read, so that the difference covers the direct read alone.
      const std::size_t stepped = c.stepped_on_thread() - before;
      // Created after the direct read and gone at the end of this pass, so the next depth starts
      // direct again.
      ReadGeometryStepwiseWhileAlive old_road;
      auto stepwise = read_with(depth);
      expect_same(direct.first, stepwise.first);
      // After a fault, the offset is compared just for the row that promises it; for path commands
      // the fault has to be the same, but not the place where the reader stops.
      if (direct.first || c.stands_alike_on_fault) {
        EXPECT_EQ(direct.second, stepwise.second);
      }
      EXPECT_EQ(direct.first.has_value(), depth == c.depth_that_reads);
      // Below the limit nothing may be counted as stepped over: the run has to be turned down
      // before the count goes up, leaving the fault to the reader. At the limit the text's one run
      // is stepped over.
      EXPECT_EQ(stepped, depth == c.depth_that_reads ? 1u : 0u);
    }
  }
}

// Every corpus custom geometry reads alike both ways, whole, and cut short
// or with a byte dropped at a spread of places.
TEST(GeometryDirect, CorpusGeometriesReadAlike) {
  // Skipping returns from the test at once, so a checkout without the corpus does not fail on the
  // minimum counts at the end.
  if (!std::filesystem::exists(QUARN_CORPUS_DIR)) GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
  int read = 0, seen = 0;
  // Other tests on this thread may already have raised both counters, so the starting values are
  // kept and subtracted at the end.
  const std::size_t stepped = detail::plain_commands_stepped_on_thread();
  const std::size_t lists = detail::plain_connection_lists_stepped_on_thread();
  for_each_corpus_element(
      [](std::string_view local) { return local == "custGeom"; },
      [&](std::string_view, std::string_view geometry, const auto&) {
        ++seen;
        // Counts the whole geometries that read; results from the damaged copies below are not
        // added.
        if (geometry_direct_reads_alike(geometry)) ++read;
        // Cut at a third and two thirds, and inside the first point's value.
        std::size_t places[] = {geometry.size() / 3, geometry.size() * 2 / 3, 0};
        const auto point = geometry.find("pt x=\"");
        // The searched text is six characters long, so adding 6 lands on the first byte of the x
        // value. If there is no such point, the entry stays 0.
        if (point != std::string_view::npos) places[2] = point + 6;
        for (std::size_t at : places) {
          // Zero marks a place that was not found, and is also what the divisions give for a text
          // of under two or three bytes. Damage there would leave nothing of interest to read.
          if (at == 0) continue;
          check_damaged_at(geometry, at, [&](std::string_view text) { geometry_direct_reads_alike(text); });
        }
      });
  EXPECT_GT(seen, 100);
  // Guards against a corpus in which most geometries are refused and the roads agree merely on
  // faults. The division rounds down: with 105 seen, 945 / 10 is 94, so at least 95 have to read.
  EXPECT_GT(read, seen * 9 / 10);
  // Most corpus paths are runs of plain commands, which are stepped over.
  EXPECT_GT(detail::plain_commands_stepped_on_thread() - stepped, 10000u);
  // And most connection-site lists are plain.
  EXPECT_GT(detail::plain_connection_lists_stepped_on_thread() - lists, 1000u);
}

}  // namespace
}  // namespace quarn::dml
