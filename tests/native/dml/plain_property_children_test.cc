// Plain a:xfrm, a:ln and fills read straight from their bytes, against the general
// readers: a plain read is either refused or gives the very record the
// general reader gives; shape properties read with plain children give the
// same records, bytes written and first fault as with every child copied
// out and read again. On fixtures of each form taken and each refused, on
// every cut and dropped byte of small ones, and on the corpus.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "corpus_elements.hh"
#include "shape_properties_twins.hh"
#include "dml/plain_property_children.hh"
#include "dml/shape_properties.hh"
#include "dml/shape_properties_equality.hh"
#include "dml/shape_properties_reading.hh"

namespace quarn::dml {
namespace {

// Compares two results of the same read. Each side is turned into a string, "ok" for a record and
// the formatted error otherwise, so one comparison catches both a read that succeeds on one side
// only and two reads that fail for different reasons. The bytes are added to each message because
// the corpus and damage loops pass in texts that appear nowhere in this source.
template <class T, class E, class Format>
void expect_alike(const std::expected<T, E>& fast, const std::expected<T, E>& general,
                  Format format, std::string_view bytes) {
  // A read that succeeds against one that fails shows here as "ok" beside the error text, so the
  // mismatch already names the fault. EXPECT lets the calling loop go on to its next text.
  EXPECT_EQ(fast ? std::string("ok") : format(fast.error()),
            general ? std::string("ok") : format(general.error()))
      << bytes;
  // Both must hold a record before either is dereferenced, since dereferencing an expected that
  // holds an error is undefined. A mixed pair has already failed the string comparison above.
  if (fast && general) {
    EXPECT_TRUE(*fast == *general) << bytes;
  }
}

// read_transform2d with its plain road and without it agree; true when the
// plain road took the bytes.
bool transform_twins(std::string_view bytes) {
  const auto fast = read_transform2d(bytes, kSlideBindings);
  // Default construction gives an empty record, not an error, which lets the variable be declared
  // outside the block and filled inside it. The comparison below then runs after the guard is
  // gone.
  std::expected<Transform2D, TransformError> general;
  {
    // The guard works for as long as it lives, so it must be a named local and the read must stand
    // in the same block. A temporary would be destroyed at the end of its own statement, and the
    // second read would then take the same road as the first, comparing it with itself.
    const CopyPropertyChildrenWhileAlive general_road;
    general = read_transform2d(bytes, kSlideBindings);
  }
  expect_alike(fast, general, fmt_transform_error, bytes);
  // The two reads above agree whether or not the plain road was used, so their results cannot tell
  // which road ran. This direct call answers that; its record is thrown away, as only the answer
  // is returned.
  Transform2D plain;
  return read_plain_transform2d(bytes, plain);
}

// The same for read_line_properties under `bindings` (those around the
// line); true when the plain road would take the bytes under them.
bool line_twins(std::string_view bytes, const NamespaceBindings& bindings) {
  // Both reads get the same bindings, so the guard is the only thing that differs between them.
  // The choice of road under those bindings happens inside this call.
  const auto fast = read_line_properties(bytes, bindings);
  std::expected<LineProperties, LineError> general;
  {
    const CopyPropertyChildrenWhileAlive general_road;
    general = read_line_properties(bytes, bindings);
  }
  expect_alike(fast, general, fmt_line_error, bytes);
  LineProperties plain;
  // The direct call is given the bytes alone, so the answer depends on the form of the line and
  // not on `bindings`. A line written in plain form gives true even under bindings that send
  // read_line_properties to the general reader.
  return read_plain_line_properties(bytes, plain);
}

// The same for read_fill, which is given no bindings: the fill's own prefix is all it has to go
// by. True when the plain road takes the bytes.
bool fill_twins(std::string_view bytes) {
  const auto fast = read_fill(bytes);
  std::expected<Fill, FillError> general;
  {
    const CopyPropertyChildrenWhileAlive general_road;
    general = read_fill(bytes);
  }
  expect_alike(fast, general, fmt_fill_error, bytes);
  Fill plain;
  return read_plain_fill(bytes, plain);
}

// One fixture for the tables below. The flag tells only which road takes the bytes: false does not
// mean that the read fails, since the general reader may well accept what the plain road refuses.
struct PlainCase {
  const char* bytes;
  bool plain;  // taken by the plain road
};

// Runs each fixture through transform_twins, which checks two things at once: the roads agree on
// the outcome, and the plain road takes exactly the forms flagged true. The second check matters
// because a plain road that refused everything would still agree everywhere.
TEST(PlainPropertyChildren, TransformFormsTakenAndRefused) {
  // Attributes may come in any order, as cy before cx shows, but children may not: ext before off
  // is refused, though leaving some out is fine. Numbers may carry a sign or leading zeros, so
  // "+1" and "0002" are taken. Out of range is refused: 3000000000 is beyond the 32-bit signed
  // limit of 2147483647, and the twenty nines are beyond 64 bits. Tags must be tight, so a second
  // space, a space before the closing slash or single quotes each send the bytes to the general
  // reader.
  const PlainCase cases[] = {
      {"<a:xfrm><a:off x=\"1\" y=\"-2\"/><a:ext cx=\"3\" cy=\"4\"/></a:xfrm>", true},
      {"<a:xfrm rot=\"-5400000\" flipH=\"1\" flipV=\"false\"><a:off x=\"1\" y=\"2\"/>"
       "<a:ext cx=\"3\" cy=\"4\"/><a:chOff x=\"5\" y=\"6\"/><a:chExt cx=\"7\" cy=\"8\"/></a:xfrm>",
       true},
      {"<a:xfrm flipV=\"true\" flipH=\"0\">\n  <a:ext cy=\"4\" cx=\"3\"/>\r\n\t<a:chExt cx=\"0\" cy=\"0\"/></a:xfrm>",
       true},
      {"<xfrm><off x=\"1\" y=\"2\"/></xfrm>", true},
      {"<a:xfrm/>", true},
      {"<a:xfrm rot=\"9\"/>", true},
      {"<a:xfrm></a:xfrm>", true},
      {"<p:xfrm><p:off x=\"+1\" y=\"0002\"/></p:xfrm>", true},
      // Refused: the general reader decides, whatever it makes of them.
      {"<a:xfrm><a:off x=\"1\" y=\"2\"/><a:off x=\"3\" y=\"4\"/></a:xfrm>", false},
      {"<a:xfrm><a:ext cx=\"3\" cy=\"4\"/><a:off x=\"1\" y=\"2\"/></a:xfrm>", false},
      {"<a:xfrm><a:off x=\"1\"/></a:xfrm>", false},
      {"<a:xfrm><a:off x=\"1\" y=\"2\" z=\"3\"/></a:xfrm>", false},
      {"<a:xfrm><a:off x=\"1\" x=\"2\"/></a:xfrm>", false},
      {"<a:xfrm><a:off x=\"1\" y=\"2\"></a:off></a:xfrm>", false},
      {"<a:xfrm><a:off x=\"1\" y=\"2\" /></a:xfrm>", false},
      {"<a:xfrm><a:off  x=\"1\" y=\"2\"/></a:xfrm>", false},
      {"<a:xfrm><a:off x='1' y='2'/></a:xfrm>", false},
      {"<a:xfrm><a:off x=\"&#49;\" y=\"2\"/></a:xfrm>", false},
      {"<a:xfrm><a:off x=\" 1\" y=\"2\"/></a:xfrm>", false},
      {"<a:xfrm><a:off x=\"1\" y=\"99999999999999999999\"/></a:xfrm>", false},
      {"<a:xfrm><a:ext cx=\"-3\" cy=\"4\"/></a:xfrm>", false},
      {"<a:xfrm><a:ext cx=\"3\" cy=\"x\"/></a:xfrm>", false},
      {"<a:xfrm><b:off x=\"1\" y=\"2\"/></a:xfrm>", false},
      {"<a:xfrm><a:offset x=\"1\" y=\"2\"/></a:xfrm>", false},
      {"<a:xfrm><a:extLst/></a:xfrm>", false},
      {"<a:xfrm><!-- c --><a:off x=\"1\" y=\"2\"/></a:xfrm>", false},
      {"<a:xfrm>text<a:off x=\"1\" y=\"2\"/></a:xfrm>", false},
      {"<a:xfrm rot=\"1.5\"/>", false},
      {"<a:xfrm rot=\"3000000000\"/>", false},
      {"<a:xfrm flipH=\"yes\"/>", false},
      {"<a:xfrm rot=\"1\" rot=\"2\"/>", false},
      {"<a:xfrm foo=\"1\"/>", false},
      {"<a:xfrm a:rot=\"1\"/>", false},
      {"<a:xfrm xmlns:a=\"urn:x\"/>", false},
      {"<a:xfrm><a:off x=\"1\" y=\"2\"/>", false},
      {"<a:xfrm><a:off x=\"1\" y=\"2\"/></a:xfrm><a:ext/>", false},
      {"<a:xfrm><a:off x=\"1\" y=\"2\"/></a:xfrmX>", false},
      {"<a:xfrm><a:off x=\"1\" y=\"2\"/></b:xfrm>", false},
      {"<a:xfrm ><a:off x=\"1\" y=\"2\"/></a:xfrm>", false},
      {"<a:xfrmX/>", false},
      {"<a:b:xfrm/>", false},
  };
  for (const auto& c : cases) {
    // The flag comparison below prints only two booleans, so the trace is what tells which fixture
    // failed.
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(transform_twins(c.bytes), c.plain);
  }
}

// The same two checks for lines, all under the slide's bindings; other bindings have a test of
// their own below.
TEST(PlainPropertyChildren, LineFormsTakenAndRefused) {
  // Go by each entry's flag. Unlike a transform, a line may repeat or reorder its children: miter
  // followed by round, solidFill followed by noFill, and tailEnd before headEnd are all taken. The
  // width is tested at both ends of its range: 0 and 20116800 are taken, while -1 and 20116801 are
  // refused. An attribute with a foreign prefix such as r:id is let through, but a namespace
  // declaration is not, since it could change what the prefixes mean.
  const PlainCase cases[] = {
      {"<a:ln w=\"9525\"><a:noFill/><a:round/><a:headEnd/><a:tailEnd/></a:ln>", true},
      {"<a:ln w=\"0\" algn=\"ctr\"><a:noFill/><a:miter lim=\"800000\"/><a:headEnd/><a:tailEnd/></a:ln>",
       true},
      {"<a:ln w=\"20116800\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\">\n<a:noFill/><a:prstDash val=\"sysDash\"/>"
       "<a:bevel/><a:headEnd type=\"arrow\" w=\"lg\" len=\"sm\"/><a:tailEnd len=\"med\" type=\"none\"/></a:ln>",
       true},
      {"<a:ln cap=\"rnd\"><a:miter/><a:round/><a:tailEnd/><a:headEnd w=\"med\"/></a:ln>", true},
      {"<a:ln cap=\"sq\" r:id=\"x\"/>", true},
      {"<a:ln/>", true},
      {"<a:ln><a:noFill/></a:ln>", true},
      {"<a:ln></a:ln>", true},
      // Refused: the general reader decides, whatever it makes of them.
      {"<a:ln w=\"1\" cmpd=\"sng\"><a:solidFill><a:schemeClr val=\"accent1\"><a:shade val=\"95000\"/>"
       "<a:satMod val=\"105000\"/></a:schemeClr></a:solidFill><a:prstDash val=\"solid\"/></a:ln>",
       true},
      {"<a:ln><a:solidFill/><a:noFill/></a:ln>", true},
      {"<a:ln><a:solidFill><a:srgbClr val=\"FF0000\"/><a:extLst/></a:solidFill></a:ln>", false},
      {"<a:ln><a:solidFill><a:srgbClr val=\"FF000\"/></a:solidFill></a:ln>", false},
      {"<a:ln><a:solidFill><b:srgbClr val=\"FF0000\"/></a:solidFill></a:ln>", false},
      {"<a:ln><a:gradFill/></a:ln>", false},
      {"<a:ln><a:noFill></a:noFill></a:ln>", false},
      {"<a:ln><a:noFill x=\"1\"/></a:ln>", false},
      {"<a:ln><a:custDash><a:ds d=\"1\" sp=\"2\"/></a:custDash></a:ln>", false},
      {"<a:ln><a:prstDash/></a:ln>", false},
      {"<a:ln><a:prstDash val=\"dotted\"/></a:ln>", false},
      {"<a:ln><a:prstDash val=\"dot\" x=\"1\"/></a:ln>", false},
      {"<a:ln><a:miter lim=\"0\"/></a:ln>", false},
      {"<a:ln><a:miter lim=\"-1\"/></a:ln>", false},
      {"<a:ln><a:miter lim=\"x\"/></a:ln>", false},
      {"<a:ln><a:miter foo=\"1\"/></a:ln>", false},
      {"<a:ln><a:round foo=\"1\"/></a:ln>", false},
      {"<a:ln><a:headEnd type=\"big\"/></a:ln>", false},
      {"<a:ln><a:headEnd w=\"huge\"/></a:ln>", false},
      {"<a:ln><a:headEnd type=\"none\" type=\"oval\"/></a:ln>", false},
      {"<a:ln><a:headEnd foo=\"1\"/></a:ln>", false},
      {"<a:ln><a:headEnd><a:extLst/></a:headEnd></a:ln>", false},
      {"<a:ln><a:extLst/></a:ln>", false},
      {"<a:ln><b:noFill/></a:ln>", false},
      {"<a:ln><a:foo/></a:ln>", false},
      {"<a:ln><!-- c --></a:ln>", false},
      {"<a:ln w=\"20116801\"/>", false},
      {"<a:ln w=\"-1\"/>", false},
      {"<a:ln w=\"1\" w=\"2\"/>", false},
      {"<a:ln cmpd=\"sng\" cmpd=\"dbl\"/>", false},
      {"<a:ln cap=\"round\"/>", false},
      {"<a:ln algn=\"a&amp;b\"/>", false},
      {"<a:ln algn=\"a\tb\"/>", false},
      {"<a:ln xmlns:a=\"urn:x\"/>", false},
      {"<a:ln xmlns=\"urn:x\"/>", false},
      {"<a:ln><a:noFill/>", false},
      {"<a:ln><a:noFill/></a:ln>x", false},
      {"<a:ln><a:noFill/></a:lnX>", false},
      {"<a:lnX/>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(line_twins(c.bytes, kSlideBindings), c.plain);
  }
}

// The plain road is taken only under bindings in which the line's prefix is
// DrawingML's and a is nothing else (or with none at all): elsewhere its
// children are foreign or the fixed prefix check fails.
TEST(PlainPropertyChildren, LineBindingsDecideTheRoad) {
  const std::string dml(kDrawingMlNamespace);
  const struct {
    const char* name;
    NamespaceBindings bindings;
    const char* bytes;
  } cases[] = {
      {"none", {}, "<b:ln w=\"1\"><b:noFill/></b:ln>"},
      {"default DrawingML", {{"", dml}}, "<ln w=\"1\"><noFill/><round/></ln>"},
      {"default foreign", {{"", "urn:x"}, {"a", dml}}, "<ln w=\"1\"><noFill/><round/></ln>"},
      {"a foreign", {{"a", "urn:x"}}, "<a:ln><a:noFill/></a:ln>"},
      {"a foreign, line under b", {{"a", "urn:x"}, {"b", dml}}, "<b:ln><b:noFill/></b:ln>"},
      {"b and a DrawingML", {{"a", dml}, {"b", dml}}, "<b:ln><b:noFill/><b:tailEnd/></b:ln>"},
      {"prefix unbound", {{"a", dml}}, "<b:ln><b:noFill/></b:ln>"},
      {"prefix foreign", {{"a", dml}, {"b", "urn:x"}}, "<b:ln><b:noFill/><b:bevel/></b:ln>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // True speaks of the form of the bytes only. The agreement of the two roads is the real check
    // of this test, and it has been made by the time the call returns.
    EXPECT_TRUE(line_twins(c.bytes, c.bindings));
  }
}

// Fills add two things to the checks above: the colour inside and the list of colour transforms
// inside that.
TEST(PlainPropertyChildren, FillFormsTakenAndRefused) {
  // Hex colours need exactly six digits in either case: "00aAfF" is taken, while "FF00000" with
  // seven and "red" are refused. A scheme colour's val may be any plain text. lastClr is optional,
  // but belongs to sysClr alone and must be hex itself. Of the colour transforms, comp, inv and
  // gray take no val, and the others shown need a signed integer. A self-closed solidFill is
  // taken, whereas an open and close pair with nothing between is refused.
  const PlainCase cases[] = {
      {"<a:noFill/>", true},
      {"<a:solidFill/>", true},
      {"<a:solidFill><a:srgbClr val=\"00aAfF\"/></a:solidFill>", true},
      {"<a:solidFill>\n  <a:schemeClr val=\"accent1\"/>\n</a:solidFill>", true},
      {"<b:solidFill><b:schemeClr val=\"anything at all\"/></b:solidFill>", true},
      {"<solidFill><srgbClr val=\"000000\"/></solidFill>", true},
      {"<a:solidFill><a:prstClr val=\"black\"/></a:solidFill>", true},
      {"<a:solidFill><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:solidFill>", true},
      {"<a:solidFill><a:sysClr lastClr=\"ffffff\" val=\"window\"/></a:solidFill>", true},
      {"<a:solidFill><a:sysClr val=\"window\"/></a:solidFill>", true},
      {"<a:solidFill><a:srgbClr val=\"FF0000\"><a:alpha val=\"5\"/></a:srgbClr></a:solidFill>", true},
      {"<a:solidFill><a:schemeClr val=\"tx1\">\n<a:lumMod val=\"-75000\"/> <a:lumOff val=\"+25\"/>"
       "<a:comp/><a:inv/><a:gray/><a:alpha val=\"1\"/></a:schemeClr></a:solidFill>",
       true},
      {"<a:solidFill><a:schemeClr val=\"tx1\"></a:schemeClr></a:solidFill>", true},
      // Refused: the general reader decides, whatever it makes of them.
      {"<a:noFill></a:noFill>", false},
      {"<a:noFill x=\"1\"/>", false},
      {"<a:solidFill x=\"1\"/>", false},
      {"<a:solidFill></a:solidFill>", false},
      {"<a:solidFill><a:srgbClr val=\"red\"/></a:solidFill>", false},
      {"<a:solidFill><a:srgbClr val=\"FF00000\"/></a:solidFill>", false},
      {"<a:solidFill><a:srgbClr/></a:solidFill>", false},
      {"<a:solidFill><a:srgbClr val=\"FF0000\" x=\"1\"/></a:solidFill>", false},
      {"<a:solidFill><a:srgbClr val=\"FF0000\"><a:alpha val=\"x\"/></a:srgbClr></a:solidFill>", false},
      {"<a:solidFill><a:srgbClr val=\"FF0000\"><a:alpha/></a:srgbClr></a:solidFill>", false},
      {"<a:solidFill><a:srgbClr val=\"FF0000\"><a:alpha val=\"1\" x=\"2\"/></a:srgbClr></a:solidFill>", false},
      {"<a:solidFill><a:srgbClr val=\"FF0000\"><a:comp val=\"1\"/></a:srgbClr></a:solidFill>", false},
      {"<a:solidFill><a:srgbClr val=\"FF0000\"><a:alpha val=\"1\"></a:alpha></a:srgbClr></a:solidFill>", false},
      {"<a:solidFill><a:srgbClr val=\"FF0000\"><a:glow/></a:srgbClr></a:solidFill>", false},
      {"<a:solidFill><a:srgbClr val=\"FF0000\"><b:alpha val=\"1\"/></a:srgbClr></a:solidFill>", false},
      {"<a:solidFill><a:srgbClr val=\"FF0000\"><!-- c --></a:srgbClr></a:solidFill>", false},
      {"<a:solidFill><a:srgbClr val=\"FF0000\"><a:alpha val=\"1\"/></a:solidFill>", false},
      {"<a:solidFill><a:sysClr val=\"window\" lastClr=\"white\"/></a:solidFill>", false},
      {"<a:solidFill><a:sysClr val=\"window\" lastClr=\"FFFFFF\" lastClr=\"000000\"/></a:solidFill>", false},
      {"<a:solidFill><a:schemeClr val=\"tx1\" lastClr=\"FFFFFF\"/></a:solidFill>", false},
      {"<a:solidFill><a:sysClr lastClr=\"FFFFFF\"/></a:solidFill>", false},
      {"<a:solidFill><a:hslClr hue=\"0\" sat=\"0\" lum=\"0\"/></a:solidFill>", false},
      {"<a:solidFill><a:schemeClr val=\"a&amp;b\"/></a:solidFill>", false},
      {"<a:solidFill><a:srgbClr val=\"FF0000\"/><a:extLst/></a:solidFill>", false},
      {"<a:solidFill><a:srgbClr val=\"FF0000\"/><a:srgbClr val=\"00FF00\"/></a:solidFill>", false},
      {"<a:solidFill><b:srgbClr val=\"FF0000\"/></a:solidFill>", false},
      {"<a:solidFill><!-- c --><a:srgbClr val=\"FF0000\"/></a:solidFill>", false},
      {"<a:solidFill><a:srgbClr val=\"FF0000\"/>", false},
      {"<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFillX>", false},
      {"<a:solidFill xmlns:a=\"urn:x\"/>", false},
      {"<a:gradFill/>", false},
      {"<a:blipFill/>", false},
      {"<a:noFill/><a:noFill/>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(fill_twins(c.bytes), c.plain);
  }
}

// Read alone and read on from a shape's reader, with plain children and
// with every child copied out: both ways agree. True when it read.
bool plain_property_children_reads_alike(std::string_view sppr, const NamespaceBindings& bindings) {
  // The guard is passed as a type, leaving the shared helper to hold one around the copied read.
  // The callback gets the records of both ways and compares the two children this test is about,
  // each in its own expectation, so a failure tells whether the transform or the line differs.
  return shape_properties_read_alike<CopyPropertyChildrenWhileAlive>(
      sppr, bindings, [](const ShapeProperties& plain, const ShapeProperties& copied) {
        EXPECT_TRUE(plain.xfrm == copied.xfrm);
        EXPECT_TRUE(plain.line == copied.line);
      });
}

// The sound properties that the tests below cut up and edit. They hold noFill twice, once for the
// shape and once for the line, so a substitution has to include the tag that follows to pick one
// of them. The later search for "<a:xfrm", "<a:prstGeom", "<a:ln " and "</p:spPr>" also counts on
// these children standing in this order with nothing between the line and the closing tag.
constexpr std::string_view kPlainPropertyChildrenSpPr =
    "<p:spPr><a:xfrm rot=\"60000\"><a:off x=\"1\" y=\"2\"/><a:ext cx=\"3\" cy=\"4\"/></a:xfrm>"
    "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/>"
    "<a:ln w=\"9525\" algn=\"ctr\"><a:noFill/><a:miter lim=\"800000\"/><a:headEnd/>"
    "<a:tailEnd type=\"arrow\"/></a:ln></p:spPr>";

// Each case edits the sound text and checks that both ways give the same outcome, then that the
// outcome is the expected one. Without the second check, two ways failing alike on a case meant to
// read would pass.
TEST(PlainPropertyChildren, EveryFallbackAndFaultReadsAlike) {
  // Here the flag tells whether the whole properties read, not which road was taken. Spaced tags,
  // comments and extra children are refused by the plain road yet still read through the general
  // one. Rebinding a on a b:xfrm or b:ln fails, because the element stays DrawingML while its a:
  // children become foreign; rebinding it on a:xfrm itself makes the whole element foreign, and
  // that reads. Cases with two faults, such as a bad flip followed by a wrong closing tag, check
  // that both ways report the same one first.
  const SubstitutionCase cases[] = {
      {"sound", {}, true},
      {"empty transform", {{"<a:xfrm rot=\"60000\">", "<a:xfrm rot=\"60000\"/><a:xfrmX>"}, {"</a:xfrm>", "</a:xfrmX>"}}, true},
      {"empty line", {{"<a:ln w=\"9525\" algn=\"ctr\">", "<a:ln w=\"9525\"/><a:lnX>"}, {"</a:ln>", "</a:lnX>"}}, true},
      {"two transforms", {{"</a:xfrm>", "</a:xfrm><a:xfrm><a:off x=\"5\" y=\"6\"/></a:xfrm>"}}, true},
      {"two lines", {{"</a:ln>", "</a:ln><a:ln w=\"1\"/>"}}, true},
      {"transform kept children", {{"<a:ext", "<a:extLst/><a:ext"}}, true},
      {"transform comment", {{"<a:ext", "<!-- c --><a:ext"}}, true},
      {"transform under another prefix",
       {{"<a:xfrm rot", "<b:xfrm xmlns:b=\"http://schemas.openxmlformats.org/drawingml/2006/main\" rot"},
        {"</a:xfrm>", "</b:xfrm>"}},
       true},
      {"line under another prefix",
       {{"<a:ln w", "<b:ln xmlns:b=\"http://schemas.openxmlformats.org/drawingml/2006/main\" w"},
        {"</a:ln>", "</b:ln>"}},
       true},
      {"foreign transform", {{"<a:xfrm rot=\"60000\">", "<a:xfrm xmlns:a=\"urn:x\" rot=\"60000\">"}}, true},
      {"foreign line", {{"<a:ln w=\"9525\"", "<a:ln xmlns:a=\"urn:x\" w=\"9525\""}}, true},
      {"transform rebinds a",
       {{"<a:xfrm rot", "<b:xfrm xmlns:b=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:a=\"urn:x\" rot"},
        {"</a:xfrm>", "</b:xfrm>"}},
       false},
      {"transform rebinds a, then malformed inside",
       {{"<a:xfrm rot", "<b:xfrm xmlns:b=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:a=\"urn:x\" rot"},
        {"</a:xfrm>", "</b:xfrm>"}, {"<a:ext cx", "<a:ext <cx"}},
       false},
      {"line rebinds a",
       {{"<a:ln w", "<b:ln xmlns:b=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:a=\"urn:x\" w"},
        {"</a:ln>", "</b:ln>"}},
       false},
      {"line child rebinds a, kept as foreign", {{"<a:headEnd/>", "<a:headEnd xmlns:a=\"urn:x\"/>"}}, true},
      {"solid fill", {{"<a:noFill/><a:ln", "<a:solidFill><a:srgbClr val=\"0000FF\"/></a:solidFill><a:ln"}}, true},
      {"scheme fill with a transform",
       {{"<a:noFill/><a:ln", "<a:solidFill><a:schemeClr val=\"tx1\"><a:lumMod val=\"5\"/></a:schemeClr></a:solidFill><a:ln"}},
       true},
      {"two fills", {{"<a:noFill/><a:ln", "<a:noFill/><a:solidFill><a:srgbClr val=\"0000FF\"/></a:solidFill><a:ln"}}, true},
      {"bad fill colour", {{"<a:noFill/><a:ln", "<a:solidFill><a:srgbClr val=\"blue\"/></a:solidFill><a:ln"}}, false},
      {"fill rebinds a", {{"<a:noFill/><a:ln", "<a:noFill xmlns:a=\"urn:x\"/><a:ln"}}, true},
      {"fill unclosed", {{"<a:noFill/><a:ln", "<a:solidFill><a:srgbClr val=\"0000FF\"/><a:ln"}}, false},
      {"line solid fill", {{"<a:noFill/><a:miter", "<a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill><a:miter"}}, true},
      {"line bad colour", {{"<a:noFill/><a:miter", "<a:solidFill><a:srgbClr val=\"red\"/></a:solidFill><a:miter"}}, false},
      {"negative extent", {{"cx=\"3\"", "cx=\"-3\""}}, false},
      {"missing coordinate", {{" y=\"2\"", ""}}, false},
      {"bad rotation", {{"rot=\"60000\"", "rot=\"x\""}}, false},
      {"bad flip", {{"rot=\"60000\"", "flipH=\"2\""}}, false},
      {"bad flip, then malformed after", {{"rot=\"60000\"", "flipH=\"2\""}, {"</a:ln>", "</a:lnX>"}}, false},
      {"referenced coordinate", {{"x=\"1\"", "x=\"&#49;\""}}, false},
      {"bogus reference in transform", {{"rot=\"60000\"", "rot=\"&bogus;\""}}, false},
      {"wide line", {{"w=\"9525\"", "w=\"20116801\""}}, false},
      {"bad cap", {{"algn=\"ctr\"", "cap=\"x\""}}, false},
      {"bogus reference in line", {{"algn=\"ctr\"", "algn=\"&bogus;\""}}, false},
      {"repeated line attribute", {{"algn=\"ctr\"", "algn=\"ctr\" algn=\"in\""}}, false},
      {"bad miter", {{"lim=\"800000\"", "lim=\"0\""}}, false},
      {"bad line end", {{"type=\"arrow\"", "type=\"arrowhead\""}}, false},
      {"bad miter, then malformed inside", {{"lim=\"800000\"", "lim=\"0\""}, {"<a:headEnd/>", "<a:headEnd>"}}, false},
      {"line end with children", {{"<a:headEnd/>", "<a:headEnd><a:extLst/></a:headEnd>"}}, true},
      {"line unclosed", {{"</a:ln>", ""}}, false},
      {"transform unclosed", {{"</a:xfrm>", ""}}, false},
      {"malformed inside transform", {{"</a:xfrm>", "</a:xfrmX>"}}, false},
      {"malformed inside line", {{"<a:headEnd/>", "<a:headEnd x/>"}}, false},
      {"spaced tags", {{"<a:off x=\"1\"", "<a:off  x = \"1\""}, {"<a:noFill/><a:miter", "<a:noFill /><a:miter"}}, true},
      {"cut in the middle", {{"<a:tailEnd", "<!--<a:tailEnd"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string sppr = replaced(std::string(kPlainPropertyChildrenSpPr), c.subs);
    // Neither the sound text nor any replacement contains "(no ", so finding it means that a
    // substitution did not go as intended. The test stops there, since a case left unedited could
    // agree for the wrong reason. This is what catches an edit to the fixture that forgets the
    // table.
    ASSERT_EQ(sppr.find("(no "), std::string::npos) << sppr;
    EXPECT_EQ(plain_property_children_reads_alike(sppr, kSlideBindings), c.reads);
  }
}

// Every prefix of the properties, and the properties with any one byte
// dropped: the first fault (or the records) agree wherever the damage
// falls, and so do the plain and general reads of the children alone.
TEST(PlainPropertyChildren, EveryCutAndDroppedByteFailsAlike) {
  const std::string sppr(kPlainPropertyChildrenSpPr);
  // The callback returns whether the text read, and the helper counts those that did not.
  const int faults = refusals_over_every_cut_and_drop(
      sppr, [&](std::string_view text) { return plain_property_children_reads_alike(text, kSlideBindings); });
  // With one cut and one drop for each byte there are about twice as many damaged texts as bytes,
  // so more than half must fail. All of them cannot be asked to: dropping a zero from rot="60000"
  // leaves 6000, which still reads. The bound shows that the damage does reach the reader.
  EXPECT_GT(faults, static_cast<int>(sppr.size()));
  // line_twins takes two arguments, but the table below stores plain function pointers taking one.
  // This lambda converts to such a pointer only because it captures nothing, so the bindings must
  // stay a constant that can be named without a capture.
  const auto line_twins_in_slide = [](std::string_view text) { return line_twins(text, kSlideBindings); };
  // The two substr entries lift the transform and the line out of the sound properties, and the
  // rest add forms which that text lacks: child offsets, a solid fill in a line, and colours with
  // and without transforms. The text is held as a string because those entries are temporaries
  // that a view would outlive.
  const struct {
    std::string text;
    bool (*twins)(std::string_view);
  } children[] = {
      {sppr.substr(sppr.find("<a:xfrm"), sppr.find("<a:prstGeom") - sppr.find("<a:xfrm")), transform_twins},
      {"<a:xfrm flipH=\"1\"><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"1\" cy=\"1\"/></a:xfrm>", transform_twins},
      {sppr.substr(sppr.find("<a:ln "), sppr.find("</p:spPr>") - sppr.find("<a:ln ")), line_twins_in_slide},
      {"<a:ln w=\"1\" cap=\"sq\"><a:solidFill><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:solidFill>"
       "<a:prstDash val=\"dash\"/><a:bevel/></a:ln>",
       line_twins_in_slide},
      {"<a:solidFill><a:srgbClr val=\"0000FF\"/></a:solidFill>", fill_twins},
      {"<a:solidFill><a:schemeClr val=\"tx1\"><a:lumMod val=\"75000\"/><a:comp/></a:schemeClr></a:solidFill>",
       fill_twins},
  };
  for (const auto& child : children) {
    SCOPED_TRACE(child.text);
    // The twins return whether the plain road took the text, so the count here is of plain
    // refusals, not of failed reads. The agreement of both roads is checked inside each call, for
    // the damaged texts that are taken as well as for those refused.
    EXPECT_GT(refusals_over_every_cut_and_drop(child.text, child.twins),
              static_cast<int>(child.text.size()));
  }
}

// Every corpus a:xfrm, a:ln, solidFill and noFill, whole and damaged at a spread of places:
// what the plain road takes, the general one reads alike. Most whole ones
// are plain.
TEST(PlainPropertyChildren, CorpusChildrenReadAlike) {
  // Without a corpus the test is skipped, not failed. Once the directory exists, the minimum
  // counts at the end apply, so an empty or very small corpus fails.
  if (!std::filesystem::exists(QUARN_CORPUS_DIR)) GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
  int transforms = 0, plain_transforms = 0;
  // The match is on the local name, so a transform counts under whatever prefix it carries. This
  // pass reads whole transforms only, which keeps the share of plain ones below free of damaged
  // texts.
  for_each_corpus_element(
      [](std::string_view local) { return local == "xfrm"; },
      [&](std::string_view, std::string_view text, const NamespaceBindings&) {
        ++transforms;
        if (transform_twins(text)) ++plain_transforms;
      });
  // Lines are read under the bindings of the place they were found in, because
  // read_line_properties depends on them. Transforms are read under the slide's bindings
  // throughout, and fills take none.
  const int lines_read = corpus_elements_read(
      "ln", "<", 12, [](std::string_view text, const NamespaceBindings& outside) {
        return line_twins(text, outside);
      });
  (void)corpus_elements_read("xfrm", "<", 12, [](std::string_view text, const NamespaceBindings&) {
    // A second pass over the transforms, this time for the damaged texts. Its count is dropped, as
    // the whole transforms were already counted above.
    return transform_twins(text);
  });
  int fills = 0;
  // One total serves both kinds of fill, so the minimum below applies to their sum and not to
  // each.
  for (std::string_view local : {"solidFill", "noFill"}) {
    fills += corpus_elements_read(local, "<", 8, [](std::string_view text, const NamespaceBindings&) {
      return fill_twins(text);
    });
  }
  // These minimums keep the test from passing because the walk found nothing to compare.
  EXPECT_GT(transforms, 1000);
  // More than nine in ten, in whole numbers to avoid a division. Of 2000 transforms, 1801 plain
  // ones pass, as 18010 is more than 18000, while 1800 do not. A plain road that grew too strict
  // would keep every result alike and show only here.
  EXPECT_GT(plain_transforms * 10, transforms * 9);
  EXPECT_GT(fills, 1000);
  EXPECT_GT(lines_read, 1000);
}

// Every corpus shape's properties read alike both ways, and so do those
// with a transform, a line or a solid fill cut short or with a byte dropped at a spread
// of places.
TEST(PlainPropertyChildren, CorpusShapePropertiesReadAlike) {
  if (!std::filesystem::exists(QUARN_CORPUS_DIR)) GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
  int read = 0, damaged = 0;
  for_each_corpus_element(
      [](std::string_view local) { return local == "spPr"; },
      [&](std::string_view, std::string_view sppr, const NamespaceBindings& outside) {
        // The undamaged properties come first, under the bindings from outside the shape. Those
        // that do not read are not counted, but both ways must still agree on them.
        if (plain_property_children_reads_alike(sppr, outside)) ++read;
        for (std::string_view child : {"xfrm", "ln", "solidFill"}) {
          const std::string open = ":" + std::string(child);
          // The character after the name keeps ":ln" from matching a longer name such as a path's
          // lnTo. The form with attributes is looked for first through the whole text, then the
          // bare one. A shape with neither is passed over for this child.
          auto from = sppr.find(open + " ");
          if (from == std::string_view::npos) from = sppr.find(open + ">");
          if (from == std::string_view::npos) continue;
          auto end = sppr.find("/" + std::string(child) + ">", from);
          if (end == std::string_view::npos) end = sppr.find("/>", from);
          if (end == std::string_view::npos) end = sppr.size();
          // Counts children found, not damaged texts: a shape adds at most three, and each of them
          // is then damaged at four places.
          ++damaged;
          for (int k = 1; k < 5; ++k) {
            // Places the damage at one to four fifths of the way from `from` to `end`: for a
            // stretch of 100 bytes, at 20, 40, 60 and 80. The callback's answer is ignored,
            // because damaged properties may read or fail, as long as both ways do the same.
            check_damaged_at(sppr, from + (end - from) * k / 5,
                             [&](std::string_view text) { plain_property_children_reads_alike(text, outside); });
          }
        }
      });
  // As above, the minimums show that the walk did its work: enough shapes that read, and enough
  // children found to damage.
  EXPECT_GT(read, 1000);
  EXPECT_GT(damaged, 1000);
}

}  // namespace
}  // namespace quarn::dml
