// The text layout report takes the render's own lines at width factor 1;
// laying every frame out again must give the same report.
#include "core/text_layout_report.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/open.hh"
#include "corpus_fixture.hh"
#include "deck_fixture.hh"
#include "opc/package_reader.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kTextLayoutReportNs =
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

// Builds one text box. The attributes go inside the a:xfrm tag, and the body properties come
// before a:lstStyle and the paragraphs, as the schema orders them. At 914400 EMU to the inch the
// box is 3 by 1.5 inches, placed 1 inch from the left and the top. Boxes on one slide share that
// place, so only the id and name tell them apart.
std::string text_layout_report_text_box(int id, std::string_view xfrm_attributes, std::string_view body, std::string_view paragraphs) {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"T" + std::to_string(id) +
         "\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm " + std::string(xfrm_attributes) +
         "><a:off x=\"914400\" y=\"914400\"/><a:ext cx=\"2743200\" cy=\"1371600\"/></a:xfrm>"
         "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr><p:txBody>" + std::string(body) +
         "<a:lstStyle/>" + std::string(paragraphs) + "</p:txBody></p:sp>";
}

// The size is in hundredths of a point, so 1800 is 18 pt. The text is inserted as it stands and
// must already be escaped for XML.
std::string text_layout_report_run(std::string_view text, int size = 1800) {
  return "<a:r><a:rPr lang=\"en-US\" sz=\"" + std::to_string(size) + "\"/><a:t>" + std::string(text) + "</a:t></a:r>";
}

const std::string kWords =
    "<a:p>" + text_layout_report_run("a line of words long enough to wrap in the box more than once or twice") + "</a:p>";
// The field's stored text is the marker <#>, not a number. A report that copied it would read
// "page <#>", so the tests can tell whether the field was really resolved.
const std::string kNumber =
    "<a:p>" + text_layout_report_run("page ") + "<a:fld id=\"{5C1F0C7A-3D2B-4E8F-9A61-0B7E2C4D5F13}\" type=\"slidenum\">"
    "<a:rPr lang=\"en-US\"/><a:t>&lt;#&gt;</a:t></a:fld></a:p>";

std::string text_layout_report_slide(std::string_view shapes) {
  return "<p:sld " + std::string(kTextLayoutReportNs) +
         "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/>"
         "</p:nvGrpSpPr><p:grpSpPr/>" + std::string(shapes) +
         "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
}

// Builds a deck with one slide per string, each string holding the shapes of that slide. An empty
// first_number leaves the presentation part alone, so slide numbering keeps its default.
Presentation deck_of(const std::vector<std::string>& slides, std::string_view first_number = "") {
  opc::OpcPackage package = testing::deck_package(int(slides.size()));
  for (size_t i = 0; i < slides.size(); ++i) {
    opc::set_part_bytes(package, "/ppt/slides/slide" + std::to_string(i + 1) + ".xml", text_layout_report_slide(slides[i]));
  }
  if (!first_number.empty()) {
    std::string xml(*opc::part_bytes(package, "/ppt/presentation.xml"));
    // 16 is the length of "<p:presentation " with its trailing space, so the new attribute lands
    // in front of the existing ones. The space written after its value keeps it apart from the
    // next attribute.
    const size_t at = xml.find("<p:presentation ") + 16;
    xml.insert(at, "firstSlideNum=\"" + std::string(first_number) + "\" ");
    opc::set_part_bytes(package, "/ppt/presentation.xml", xml);
  }
  // The package is written out and opened from bytes, so the edited parts pass through the same
  // reading as a real file.
  auto p = open_presentation_bytes(*write_package_stored(package));
  EXPECT_TRUE(p.has_value()) << (p ? "" : p.error().message());
  return p ? std::move(*p) : Presentation{};
}

// Lays the deck out twice, the last argument choosing between reusing the render's lines and
// laying out afresh, and compares the results frame by frame. The ASSERTs here end this helper
// only; the calling test goes on to its next deck.
void expect_same_report(const Presentation& p, const std::string& what) {
  SCOPED_TRACE(what);
  auto reused = deck_text_layout(p, 1.0, std::vector<text::FontInput>{}, true);
  auto again = deck_text_layout(p, 1.0, std::vector<text::FontInput>{}, false);
  ASSERT_EQ(reused.has_value(), again.has_value());
  // Two failures count as agreement if their messages match, so a deck that cannot be laid out
  // still passes when both ways refuse it alike.
  if (!reused) {
    EXPECT_EQ(reused.error().message(), again.error().message());
    return;
  }
  ASSERT_EQ(reused->size(), again->size());
  for (size_t i = 0; i < reused->size(); ++i) EXPECT_EQ((*reused)[i], (*again)[i]) << "frame " << i;
}

TEST(TextLayoutReport, RenderLinesEqualASecondLayout) {
  // Five frames on three slides, each with something that could make reused lines differ: a
  // quarter turn (5400000 is 90 degrees in 60000ths), vertical text, a flip with wrapping off, and
  // a box with four long paragraphs and a page number that has to shrink to fit.
  const std::vector<std::string> slides = {
      text_layout_report_text_box(2, "", "<a:bodyPr/>", kWords) + text_layout_report_text_box(3, "rot=\"5400000\"", "<a:bodyPr/>", kWords),
      text_layout_report_text_box(2, "", "<a:bodyPr vert=\"vert\"/>", kWords) +
          text_layout_report_text_box(3, "flipH=\"1\"", "<a:bodyPr wrap=\"none\"><a:normAutofit/></a:bodyPr>", kWords),
      text_layout_report_text_box(2, "", "<a:bodyPr><a:normAutofit/></a:bodyPr>", kWords + kWords + kWords + kWords + kNumber),
  };
  expect_same_report(deck_of(slides), "built deck");
  for (const char* name : {"SampleShow.pptx", "56812.pptx", "minimal-gradient-fill-issue.pptx",
                           "chart-texture-bg.pptx", "with_japanese.pptx", "table_test2.pptx"}) {
    // A name for which open_corpus yields nothing is passed over without a failure, so this loop
    // may compare fewer decks than it lists.
    if (auto p = testing::open_corpus(name)) expect_same_report(*p, name);
  }
}

// Numbered from 3, the render's slide-number fields read 3 and 4 while the
// report numbers its pages from 1: the report lays those frames out itself.
TEST(TextLayoutReport, PageNumbersFollowTheSlideIndex) {
  const std::vector<std::string> slides = {text_layout_report_text_box(2, "", "<a:bodyPr/>", kNumber),
                                           text_layout_report_text_box(2, "", "<a:bodyPr/>", kNumber)};
  // The empty string keeps the default numbering and "3" starts the slides at 3. The expected text
  // is the same for both, which shows that the report does not follow firstSlideNum.
  for (const char* first : {"", "3"}) {
    const Presentation p = deck_of(slides, first);
    auto frames = deck_text_layout(p, 1.0, std::vector<text::FontInput>{}, true);
    ASSERT_TRUE(frames.has_value()) << frames.error().message();
    ASSERT_EQ(frames->size(), 2u);
    EXPECT_EQ((*frames)[0].lines.at(0).text, "page 1") << first;
    EXPECT_EQ((*frames)[1].lines.at(0).text, "page 2") << first;
    expect_same_report(p, first);
  }
}

// Each frame carries the font notes of its own layout: a second frame in
// Aptos has its own approximation note, a frame in another face has none.
TEST(TextLayoutReport, FramesCarryTheirOwnFontNotes) {
  const auto aptos = [](std::string_view text) {
    return "<a:r><a:rPr lang=\"en-US\" sz=\"1800\"><a:latin typeface=\"Aptos\"/></a:rPr><a:t>" +
           std::string(text) + "</a:t></a:r>";
  };
  // The bullet is a private-use code in Wingdings, chosen because it brings a note of its own. The
  // negative indent equals the margin, so the bullet hangs at the text edge and the words start
  // 0.375 inch in.
  const std::string bulleted = "<a:p><a:pPr marL=\"342900\" indent=\"-342900\"><a:buFont typeface=\"Wingdings\"/>"
                               "<a:buChar char=\"&#xF0E0;\"/></a:pPr>" + aptos("first") + "</a:p>";
  const std::string slides[] = {text_layout_report_text_box(2, "", "<a:bodyPr/>", bulleted) +
                                text_layout_report_text_box(3, "", "<a:bodyPr/>", "<a:p>" + aptos("second") + "</a:p>") +
                                text_layout_report_text_box(4, "", "<a:bodyPr/>", kWords)};
  const Presentation p = deck_of({slides[0]});
  // The notes are spelled out for both ways of laying out, since comparing the two with each other
  // would also pass if both lost the same note.
  for (bool reuse : {true, false}) {
    auto frames = deck_text_layout(p, 1.0, std::vector<text::FontInput>{}, reuse);
    ASSERT_TRUE(frames.has_value()) << frames.error().message();
    ASSERT_EQ(frames->size(), 3u);
    const std::string note = "Font 'Aptos' is approximate: selected 'Carlito' for contributing text";
    // The order is part of the check: the bullet's note comes before the font's.
    EXPECT_EQ((*frames)[0].diagnostics,
              (std::vector<std::string>{"Unknown Wingdings symbol U+F0E0: original code retained", note}))
        << reuse;
    EXPECT_EQ((*frames)[1].diagnostics, (std::vector<std::string>{note})) << reuse;
    // The third box names no typeface, so a note here would have leaked from the frames before it.
    EXPECT_TRUE((*frames)[2].diagnostics.empty()) << reuse;
  }
  expect_same_report(p, "font notes");
}

}  // namespace
}  // namespace quarn::core
