/*
 * Checks how picture fills are read into BlipFill values and written back, and which error text a
 * refused input gives. Two tables drive most of it: one reads, writes and reads again, the other
 * expects a failure with an exact message. The tests after them build or inspect values directly,
 * for limits, prefix conflicts and the general fill reader. Expected output is compared character
 * by character, so attribute order and namespace declarations matter.
 */
#include <gtest/gtest.h>

#include "dml/fill.hh"

namespace quarn::dml {
namespace {

// Fixtures write $R where this declaration belongs. The expected texts need it because the writer
// adds it to a blip whose ids would otherwise use an undeclared r prefix.
constexpr const char* kR =
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

std::string with_r(std::string_view text) {
  std::string out(text);
  // Replaces every marker, searching from the start each time. The loop ends because the inserted
  // text does not itself contain the marker.
  for (std::size_t at; (at = out.find("$R")) != std::string::npos;) out.replace(at, 2, kR);
  return out;
}

// A failed write is recorded here but does not stop the caller, which then compares whatever text
// was produced.
std::string write_named(const BlipFill& f, std::string_view name) {
  std::string out;
  xml::Writer w(out);
  auto ok = write_blip_fill(w, name, f);
  EXPECT_TRUE(ok) << fmt_fill_error(ok.error());
  return out;
}

// The name becomes the suffix of the generated test name, so it must be unique in the table and
// hold only letters, digits or underscores.
struct BlipFillRoundTrip {
  const char* name;
  const char* in;
  const char* out;
};

class BlipRoundTrip : public ::testing::TestWithParam<BlipFillRoundTrip> {};

TEST_P(BlipRoundTrip, WritesBack) {
  auto f = read_picture_blip_fill(with_r(GetParam().in));
  ASSERT_TRUE(f) << fmt_fill_error(f.error());
  // The writer is told the element name by its caller, so the test picks it from the prefix of the
  // input: a fixture starting with <p: is written as p:blipFill, any other as a:blipFill.
  const std::string name = std::string(GetParam().in).starts_with("<p:") ? "p:blipFill"
                                                                         : "a:blipFill";
  const std::string out = write_named(*f, name);
  EXPECT_EQ(out, with_r(GetParam().out));
  // The output may differ from the input, as when amt +7 is written as 7, but reading it again
  // must give an equal value. This shows that the rewriting loses nothing the value holds.
  auto again = read_picture_blip_fill(out);
  ASSERT_TRUE(again) << fmt_fill_error(again.error());
  EXPECT_EQ(*again, *f);
}

// Output is normalised in several ways: rotWithShape true becomes 1, an alphaModFix without amt
// gets 100000, and a blip and srcRect given in the wrong order are put right. Ids are recognised
// by local name, so q:embed comes back as r:embed even though q is bound to another URI. When both
// tile and stretch occur the later one stays. Only the first alphaModFix becomes a typed value; a
// second one, or one without a prefix, is kept as it stood.
INSTANTIATE_TEST_SUITE_P(
    Blip, BlipRoundTrip,
    ::testing::Values(
        BlipFillRoundTrip{"stretch", "<a:blipFill><a:blip r:embed=\"rId2\"/><a:stretch><a:fillRect/>"
                             "</a:stretch></a:blipFill>",
                  "<a:blipFill><a:blip $R r:embed=\"rId2\"/><a:stretch><a:fillRect/>"
                  "</a:stretch></a:blipFill>"},
        BlipFillRoundTrip{"pictureName", "<p:blipFill rotWithShape=\"1\"><a:blip r:embed=\"rId1\"/>"
                                 "</p:blipFill>",
                  "<p:blipFill rotWithShape=\"1\"><a:blip $R r:embed=\"rId1\"/></p:blipFill>"},
        // Other attributes of a:blip, namespace declarations included, stay.
        BlipFillRoundTrip{"blipKeepsAttributes",
                  "<a:blipFill><a:blip $R r:embed=\"rId3\" cstate=\"print\" "
                  "xmlns:x=\"urn:x\"><a:extLst><x:e/></a:extLst></a:blip></a:blipFill>",
                  "<a:blipFill><a:blip $R r:embed=\"rId3\" cstate=\"print\" "
                  "xmlns:x=\"urn:x\"><a:extLst><x:e/></a:extLst></a:blip></a:blipFill>"},
        BlipFillRoundTrip{"blipWithoutIds", "<a:blipFill><a:blip/></a:blipFill>", "<a:blipFill><a:blip/></a:blipFill>"},
        BlipFillRoundTrip{"otherPrefixForIds",
                  "<a:blipFill><a:blip xmlns:q=\"urn:rel\" q:embed=\"\" q:link=\"L\"/></a:blipFill>",
                  "<a:blipFill><a:blip $R r:embed=\"\" r:link=\"L\" xmlns:q=\"urn:rel\"/>"
                  "</a:blipFill>"},
        BlipFillRoundTrip{"alphaModFixSlots",
                  "<a:blipFill><a:blip><a:grayscl/><a:alphaModFix amt=\"40000\"/><a:extLst/>"
                  "<a:alphaModFix/></a:blip></a:blipFill>",
                  "<a:blipFill><a:blip><a:grayscl/><a:alphaModFix amt=\"40000\"/><a:extLst/>"
                  "<a:alphaModFix/></a:blip></a:blipFill>"},
        BlipFillRoundTrip{"alphaModFixDefault", "<a:blipFill><a:blip><a:alphaModFix> </a:alphaModFix>"
                                        "</a:blip></a:blipFill>",
                  "<a:blipFill><a:blip><a:alphaModFix amt=\"100000\"/></a:blip></a:blipFill>"},
        BlipFillRoundTrip{"unprefixedAlphaIsAToken",
                  "<a:blipFill><a:blip><alphaModFix amt=\"1\"/></a:blip></a:blipFill>",
                  "<a:blipFill><a:blip><alphaModFix amt=\"1\"/></a:blip></a:blipFill>"},
        BlipFillRoundTrip{"declaredOtherPrefixAlpha",
                  "<a:blipFill><a:blip><x:alphaModFix "
                  "xmlns:x=\"http://schemas.openxmlformats.org/drawingml/2006/main\" amt=\"+7\"/>"
                  "</a:blip></a:blipFill>",
                  "<a:blipFill><a:blip><a:alphaModFix amt=\"7\" "
                  "xmlns:x=\"http://schemas.openxmlformats.org/drawingml/2006/main\"/></a:blip>"
                  "</a:blipFill>"},
        BlipFillRoundTrip{"tile",
                  "<a:blipFill><a:tile tx=\"-12700\" ty=\"0\" sx=\"50000\" sy=\"50000\" "
                  "flip=\"xy\" algn=\"ctr\"/></a:blipFill>",
                  "<a:blipFill><a:tile tx=\"-12700\" ty=\"0\" sx=\"50000\" sy=\"50000\" "
                  "flip=\"xy\" algn=\"ctr\"/></a:blipFill>"},
        BlipFillRoundTrip{"laterModeWins", "<a:blipFill><a:tile/><a:stretch/></a:blipFill>",
                  "<a:blipFill><a:stretch/></a:blipFill>"},
        BlipFillRoundTrip{"schemaOrder",
                  "<a:blipFill><a:srcRect l=\"10000\" b=\"-5000\"></a:srcRect><a:k/><a:blip/>"
                  "</a:blipFill>",
                  "<a:blipFill><a:blip/><a:srcRect l=\"10000\" b=\"-5000\"/><a:k/></a:blipFill>"},
        BlipFillRoundTrip{"emptyWithAttributes",
                  "<a:blipFill dpi=\"0\" rotWithShape=\"true\" o:x=\"a&lt;b\" xmlns:o=\"urn:o\"/>",
                  "<a:blipFill dpi=\"0\" rotWithShape=\"1\" o:x=\"a&lt;b\" xmlns:o=\"urn:o\"/>"},
        BlipFillRoundTrip{"onlySlot3Token", "<a:blipFill><a:stretch/><a:ext/></a:blipFill>",
                  "<a:blipFill><a:stretch/><a:ext/></a:blipFill>"}),
    [](const auto& p) { return std::string(p.param.name); });

// in is passed to the reader exactly as written, without expanding $R, and text must match the
// whole message.
struct BlipFillErrorCase {
  const char* in;
  const char* text;
};

class BlipErrors : public ::testing::TestWithParam<BlipFillErrorCase> {};

TEST_P(BlipErrors, Text) {
  auto f = read_picture_blip_fill(GetParam().in);
  ASSERT_FALSE(f);
  EXPECT_EQ(fmt_fill_error(f.error()), GetParam().text);
}

// An unclosed inner element is named before the outer one, while empty input and an unclosed
// p:blipFill both report the closing a:blipFill. The amt limits are 0 to 100000, so -1 and 100001
// are refused, as is the percent form 50%. Messages quote the value as it was written.
INSTANTIATE_TEST_SUITE_P(
    Blip, BlipErrors,
    ::testing::Values(
        BlipFillErrorCase{"<p:spPr/>", "unexpected DrawingML fill element: p:spPr"},
        BlipFillErrorCase{"<!-- c --> <p:blipFill><a:blip>",
                  "missing required element: closing a:blip"},
        BlipFillErrorCase{"<p:blipFill>", "missing required element: closing a:blipFill"},
        BlipFillErrorCase{"", "missing required element: closing a:blipFill"},
        BlipFillErrorCase{"<a:blipFill dpi=\"-1\"/>", "DrawingML blipFill has invalid @dpi: -1"},
        BlipFillErrorCase{"<a:blipFill><a:blip><a:alphaModFix amt=\"100001\"/></a:blip></a:blipFill>",
                  "DrawingML alphaModFix has invalid @amt: 100001"},
        BlipFillErrorCase{"<a:blipFill><a:blip><a:alphaModFix amt=\"-1\"/></a:blip></a:blipFill>",
                  "DrawingML alphaModFix has invalid @amt: -1"},
        BlipFillErrorCase{"<a:blipFill><a:blip><a:alphaModFix amt=\"50%\"/></a:blip></a:blipFill>",
                  "DrawingML alphaModFix has invalid @amt: 50%"},
        BlipFillErrorCase{"<a:blipFill><a:blip><a:alphaModFix>x</a:alphaModFix></a:blip></a:blipFill>",
                  "invalid value: a:alphaModFix must not contain content"},
        BlipFillErrorCase{"<a:blipFill><a:blip><a:alphaModFix><a:c/></a:alphaModFix></a:blip>"
                  "</a:blipFill>",
                  "unexpected DrawingML fill element: a:c"},
        BlipFillErrorCase{"<a:blipFill><a:blip><a:alphaModFix xmlns:a=\"urn:x\"/></a:blip></a:blipFill>",
                  "invalid value: xmlns:a conflicts with the fixed DrawingML writer namespace"},
        BlipFillErrorCase{"<a:blipFill><a:tile algn=\"TL\"/></a:blipFill>",
                  "DrawingML tile has invalid @algn: TL"},
        BlipFillErrorCase{"<a:blipFill><a:tile flip=\"both\"/></a:blipFill>",
                  "DrawingML tile has invalid @flip: both"},
        BlipFillErrorCase{"<a:blipFill><a:tile tx=\"1.5\"/></a:blipFill>",
                  "DrawingML tile has invalid @tx: 1.5"},
        BlipFillErrorCase{"<a:blipFill><a:stretch><a:fillRect r=\"x\"/></a:stretch></a:blipFill>",
                  "DrawingML fillRect has invalid @r: x"}));

TEST(Blip, LargestTileOffsetAndWriterRange) {
  // This is 2^63 - 1, the largest value a signed 64-bit offset can hold, and it must arrive
  // without loss.
  auto f = read_picture_blip_fill("<a:blipFill><a:tile tx=\"9223372036854775807\"/></a:blipFill>");
  ASSERT_TRUE(f);
  EXPECT_EQ(std::get<TileMode>(*f->mode).tx, INT64_MAX);

  // A value built in code never passed the reader's check, so the writer has to test the range
  // itself: 150000 is above 100000 and is refused with the reader's wording.
  BlipFill bad;
  bad.blip = Blip{};
  bad.blip->alpha_mod_fix = 150000;
  std::string out;
  xml::Writer w(out);
  auto r = write_blip_fill(w, "a:blipFill", bad);
  ASSERT_FALSE(r);
  EXPECT_EQ(fmt_fill_error(r.error()), "DrawingML alphaModFix has invalid @amt: 150000");
}

TEST(Blip, ConflictingRBindingGetsAFreshPrefix) {
  Blip blip;
  blip.embed = "rId1";
  // r is already taken by another URI on this element. Declaring it a second time would make the
  // XML malformed, and dropping it would lose the caller's attribute, so the writer uses r1 for
  // the ids and leaves r alone.
  blip.attributes = {{"xmlns:r", "urn:not-rels"}};
  BlipFill f;
  f.blip = blip;
  EXPECT_EQ(write_named(f, "a:blipFill"),
            "<a:blipFill><a:blip xmlns:r1=\"http://schemas.openxmlformats.org/officeDocument/"
            "2006/relationships\" r1:embed=\"rId1\" xmlns:r=\"urn:not-rels\"/></a:blipFill>");
}

TEST(Blip, ReadThroughReadFill) {
  // Here r is declared on the fill and not on the blip, so the declaration must end up among the
  // attributes of the fill and the blip must keep none of its own.
  auto f = read_fill(with_r("<a:blipFill $R><a:blip r:embed=\"rId&amp;1\"/></a:blipFill>"));
  ASSERT_TRUE(f);
  const auto& b = std::get<BlipFill>(*f);
  EXPECT_EQ(b.blip->embed, "rId&1") << "ids are stored decoded";
  ASSERT_EQ(b.attributes.size(), 1u);
  EXPECT_EQ(b.attributes[0].name, "xmlns:r");
  EXPECT_TRUE(b.blip->attributes.empty());
}

}  // namespace
}  // namespace quarn::dml
