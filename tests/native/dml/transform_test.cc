/*
 * Runs small transform fragments through read_transform2d and checks either what is written back
 * or the exact error text. Accepted input is read, written and read again, so the table fixes the
 * normalised form and the comparison shows that the second model equals the first. Children
 * outside the model come back as the markup they were.
 */
#include "dml/transform.hh"

#include <gtest/gtest.h>

namespace quarn::dml {
namespace {

struct TransformRoundTripCase {
  const char* name;
  const char* in;
  const char* out;  // nullptr: same as in
};

class TransformRoundTrip : public ::testing::TestWithParam<TransformRoundTripCase> {};

// The second read uses the written text, not the input, because the two may differ: p:xfrm comes
// back as a:xfrm, and a flag given as "true" as "1".
TEST_P(TransformRoundTrip, WritesBack) {
  auto t = read_transform2d(GetParam().in);
  ASSERT_TRUE(t) << fmt_transform_error(t.error());
  auto out = transform_to_xml(*t);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, GetParam().out ? GetParam().out : GetParam().in);
  auto again = read_transform2d(*out);
  ASSERT_TRUE(again);
  EXPECT_TRUE(transform2d_equal(*again, *t));
}

// Zero rotation and false flags are dropped. Modelled children are put in schema order, so ext
// before off is swapped, while an unknown child keeps its place among them. A second off, or an
// ext with a child element, stays as raw markup; whitespace alone inside ext is discarded. Offsets
// cover the whole signed 64-bit range.
INSTANTIATE_TEST_SUITE_P(
    Transform, TransformRoundTrip,
    ::testing::Values(
        TransformRoundTripCase{"empty", "<a:xfrm/>", nullptr},
        TransformRoundTripCase{"defaultsNotWritten", "<a:xfrm rot=\"0\" flipH=\"false\" flipV=\"0\"/>",
                  "<a:xfrm/>"},
        TransformRoundTripCase{"flagsAsOne", "<a:xfrm rot=\"-5400000\" flipH=\"true\"/>",
                  "<a:xfrm rot=\"-5400000\" flipH=\"1\"/>"},
        TransformRoundTripCase{"graphicFrame",
                  "<p:xfrm><a:off x=\"1\" y=\"-2\"/><a:ext cx=\"0\" cy=\"4\"/></p:xfrm>",
                  "<a:xfrm><a:off x=\"1\" y=\"-2\"/><a:ext cx=\"0\" cy=\"4\"/></a:xfrm>"},
        TransformRoundTripCase{"secondOffIsAToken",
                  "<a:xfrm><a:off x=\"1\" y=\"2\"/><a:off x=\"3\" y=\"4\"/></a:xfrm>", nullptr},
        TransformRoundTripCase{"extWithWhitespace", "<a:xfrm><a:ext cx=\"1\" cy=\"2\">\n </a:ext></a:xfrm>",
                  "<a:xfrm><a:ext cx=\"1\" cy=\"2\"/></a:xfrm>"},
        TransformRoundTripCase{"extWithChildIsAToken",
                  "<a:xfrm><a:ext cx=\"1\" cy=\"2\"><a:extLst/></a:ext></a:xfrm>", nullptr},
        TransformRoundTripCase{"schemaOrder",
                  "<a:xfrm><a:ext cx=\"1\" cy=\"2\"/><a:off x=\"3\" y=\"4\"/><a:k/></a:xfrm>",
                  "<a:xfrm><a:off x=\"3\" y=\"4\"/><a:ext cx=\"1\" cy=\"2\"/><a:k/></a:xfrm>"},
        TransformRoundTripCase{"tokensBetween",
                  "<a:xfrm><a:t0/><a:off x=\"0\" y=\"0\"/><a:t1/><a:ext cx=\"0\" cy=\"0\"/>"
                  "<a:chOff x=\"0\" y=\"0\"/><a:t3/><a:chExt cx=\"9\" cy=\"9\"/><a:t4/></a:xfrm>",
                  nullptr},
        // Unmodelled attributes of the transform stay.
        TransformRoundTripCase{"keepsAttributes", "<a:xfrm foo=\"1\" rot=\"60000\" x:y=\"&lt;\" xmlns:x=\"u\"/>",
                  "<a:xfrm rot=\"60000\" foo=\"1\" x:y=\"&lt;\" xmlns:x=\"u\"/>"},
        TransformRoundTripCase{"hugeOffsets",
                  "<a:xfrm><a:off x=\"-9223372036854775808\" y=\"9223372036854775807\"/></a:xfrm>",
                  nullptr}),
    [](const auto& p) { return std::string(p.param.name); });

struct TransformErrorCase {
  const char* in;
  const char* text;
};

class TransformErrors : public ::testing::TestWithParam<TransformErrorCase> {};

TEST_P(TransformErrors, Text) {
  auto t = read_transform2d(GetParam().in);
  ASSERT_FALSE(t);
  EXPECT_EQ(fmt_transform_error(t.error()), GetParam().text);
}

// Rotation must fit a signed 32-bit integer, so 2147483648, one above the largest, is refused. A
// leading space is refused too and shows as a second space in the message. For an extent of "-007"
// the message has -7: the number was converted first and then refused, as negative extents are,
// whereas "12.5" is quoted as written. These cases have no names, so gtest numbers them by
// position.
INSTANTIATE_TEST_SUITE_P(
    Transform, TransformErrors,
    ::testing::Values(
        TransformErrorCase{"<!-- -->text", "missing required element: a:xfrm"},
        TransformErrorCase{"<p:sp/>", "unexpected DrawingML transform element: p:sp"},
        TransformErrorCase{"<a:xfrm>", "missing required element: closing a:xfrm"},
        TransformErrorCase{"<a:xfrm rot=\"12.5\"/>", "DrawingML xfrm has invalid @rot: 12.5"},
        TransformErrorCase{"<a:xfrm rot=\"2147483648\"/>", "DrawingML xfrm has invalid @rot: 2147483648"},
        TransformErrorCase{"<a:xfrm rot=\" 1\"/>", "DrawingML xfrm has invalid @rot:  1"},
        TransformErrorCase{"<a:xfrm flipV=\"yes\"/>", "DrawingML xfrm has invalid @flipV: yes"},
        TransformErrorCase{"<a:xfrm><a:off x=\"1\"/></a:xfrm>", "DrawingML off requires @y"},
        TransformErrorCase{"<a:xfrm><a:chExt cy=\"1\"/></a:xfrm>", "DrawingML chExt requires @cx"},
        TransformErrorCase{"<a:xfrm><a:ext cx=\"-007\" cy=\"1\"/></a:xfrm>",
                  "DrawingML ext has invalid @cx: -7"}));

// The caller's name replaces only the outer element; the off child keeps its a: prefix inside
// p:xfrm.
TEST(Transform, NamedWriterKeepsChildPrefix) {
  auto t = read_transform2d("<a:xfrm><a:off x=\"1\" y=\"2\"/></a:xfrm>");
  ASSERT_TRUE(t);
  std::string out;
  // The writer fills out directly, and the text is compared without a closing call on the writer.
  xml::Writer w(out);
  ASSERT_TRUE(write_transform2d(w, *t, "p:xfrm"));
  EXPECT_EQ(out, "<p:xfrm><a:off x=\"1\" y=\"2\"/></p:xfrm>");
}

}  // namespace
}  // namespace quarn::dml
