// Which pairs of a part as read and as our writer writes it read alike
// without being read: the root's start tag and what precedes the root may
// differ only where reading takes no notice.
#include <gtest/gtest.h>

#include <string>

#include "core/written_model.hh"
#include "pml/part_eq.hh"
#include "pml/slide_reader.hh"
#include "pml/slide_writer.hh"

namespace quarn::core {
namespace {

// These strings are built from one another at start-up, in the order they are written, so each
// must stay below the ones it uses.
const std::string kWrittenModelP = R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")";
const std::string kWrittenModelA = R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")";
const std::string kWrittenModelR =
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
// No r prefix is used in here. A root that does not declare r therefore still reads, and the cases
// without it differ in their bindings alone.
const std::string kBody =
    R"(<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>)"
    R"(<p:grpSpPr/><p:sp><p:nvSpPr><p:cNvPr id="2" name="T"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>)"
    R"(<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>x</a:t></a:r></a:p></p:txBody></p:sp>)"
    R"(</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>)";
// The transition is there because a slide's model keeps it as a slice of the source along with its
// namespaces, which the first test compares. Plain kBody serves as the shorter body.
const std::string kSlideBody = kBody + R"(<p:transition><p:push dir="u"/></p:transition>)";

// The arguments are pasted in as they are, so a case can put anything before the root, inside its
// start tag or after its end tag.
std::string written_model_slide(const std::string& prolog, const std::string& attributes, const std::string& body,
                  const std::string& after = "") {
  return prolog + "<p:sld " + attributes + ">" + body + "</p:sld>" + after;
}
std::string written_model_notes(const std::string& attributes) {
  return "<p:notes " + attributes + ">" + kBody + "</p:notes>";
}

// The same three declarations in two orders. A pair made from them differs in bytes but binds the
// same prefixes to the same namespaces.
const std::string kOurs = kWrittenModelP + " " + kWrittenModelA + " " + kWrittenModelR;
const std::string kTheirs = kWrittenModelA + " " + kWrittenModelR + " " + kWrittenModelP;

TEST(WrittenModel, ReadsAsSourceOnlyWhereReadingTakesNoNotice) {
  struct Case {
    const char* what;
    std::string source;
    std::string written;
    SlidePartRoot root;
    bool alike;
  };
  const std::string decl = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
  const std::string ours = written_model_slide("", kOurs, kSlideBody);
  // A pair is alike when the declarations are the same set in whatever order, an XML 1.0
  // declaration or white space surrounds the root, or show has the same value in another spelling
  // or place ("true" and "1"). It is not alike when a prefix is added or lost, even an unused one,
  // when other attributes change their order, when show is present on one side only, or when a
  // comment or document type stands outside the root. The body has to match byte for byte. On a
  // notes root the master-shapes flag may not move, unlike show on a slide.
  const std::vector<Case> cases = {
      {"the same bytes", ours, ours, SlidePartRoot::kSlide, true},
      {"declarations in another order", written_model_slide("", kTheirs, kSlideBody), ours, SlidePartRoot::kSlide, true},
      {"an XML declaration and a line end first", written_model_slide(decl + "\r\n", kTheirs, kSlideBody), ours,
       SlidePartRoot::kSlide, true},
      {"white space after the root", written_model_slide("", kTheirs, kSlideBody, "\r\n "), ours,
       SlidePartRoot::kSlide, true},
      {"a comment first", written_model_slide("<!-- c -->", kOurs, kSlideBody), ours, SlidePartRoot::kSlide, false},
      {"a document type first", written_model_slide("<!DOCTYPE p:sld>", kOurs, kSlideBody), ours,
       SlidePartRoot::kSlide, false},
      {"an XML 1.1 declaration", written_model_slide(R"(<?xml version="1.1"?>)", kOurs, kSlideBody), ours,
       SlidePartRoot::kSlide, false},
      {"a comment after the root", written_model_slide("", kOurs, kSlideBody, "<!-- c -->"), ours,
       SlidePartRoot::kSlide, false},
      {"r not declared", written_model_slide("", kWrittenModelP + " " + kWrittenModelA, kSlideBody), ours, SlidePartRoot::kSlide, false},
      {"another prefix declared",
       written_model_slide("", kTheirs + R"( xmlns:x="urn:x")", kSlideBody), ours, SlidePartRoot::kSlide, false},
      {"one byte of the body differs", written_model_slide("", kTheirs, kSlideBody), written_model_slide("", kOurs, kSlideBody + " "),
       SlidePartRoot::kSlide, false},
      {"a shorter body", written_model_slide("", kTheirs, kSlideBody), written_model_slide("", kOurs, kBody),
       SlidePartRoot::kSlide, false},
      {"show spelt otherwise and placed last",
       written_model_slide("", kTheirs + R"( foo="1" show="true")", kSlideBody),
       written_model_slide("", kOurs + R"( show="1" foo="1")", kSlideBody), SlidePartRoot::kSlide, true},
      {"show of another value", written_model_slide("", kTheirs + R"( show="true")", kSlideBody),
       written_model_slide("", kOurs + R"( show="0")", kSlideBody), SlidePartRoot::kSlide, false},
      {"show dropped", written_model_slide("", kTheirs + R"( show="1")", kSlideBody), ours, SlidePartRoot::kSlide,
       false},
      {"other attributes reordered", written_model_slide("", kTheirs + R"( b="1" c="2")", kSlideBody),
       written_model_slide("", kOurs + R"( c="2" b="1")", kSlideBody), SlidePartRoot::kSlide, false},
      {"notes: declarations in another order", written_model_notes(kTheirs), written_model_notes(kOurs), SlidePartRoot::kNotes,
       true},
      // A notes slide keeps its master-shapes flag among its attributes.
      {"notes: the flag moved", written_model_notes(kTheirs + R"( a1="x" showMasterSp="0")"),
       written_model_notes(kOurs + R"( showMasterSp="0" a1="x")"), SlidePartRoot::kNotes, false},
      {"a notes root read as a slide", written_model_notes(kTheirs), written_model_notes(kOurs), SlidePartRoot::kSlide, false},
      {"a source that does not read", "<p:sld " + kTheirs + ">", ours, SlidePartRoot::kSlide, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The false cases matter as much as the true ones: an answer of false costs only a reading,
    // while a wrong true would keep a model that does not match the bytes.
    EXPECT_EQ(written_reads_as_source(c.source, c.written, c.root), c.alike);
    // Pairs that are not alike promise nothing about their models, and notes roots cannot go
    // through the slide reader used below.
    if (!c.alike || c.root != SlidePartRoot::kSlide) continue;
    // Where the two count as alike, they read to equal models, under the
    // same bindings, with kept slices holding the same text.
    auto a = pml::parse_slide_part(pml::SharedBytes(c.source));
    auto b = pml::parse_slide_part(pml::SharedBytes(c.written));
    ASSERT_TRUE(a && b);
    // This ties the quick answer to the real reader: whatever is declared alike without reading
    // has to give equal models when it is read.
    EXPECT_TRUE(*a == *b);
    EXPECT_EQ(a->common.shape_tree.bindings(), b->common.shape_tree.bindings());
    // Holds because each slide case marked alike uses kSlideBody; one built on kBody would stop
    // here for want of a transition.
    ASSERT_TRUE(a->transition && b->transition);
    EXPECT_EQ(a->transition->namespaces, b->transition->namespaces);
    EXPECT_EQ(a->transition->source.view(), b->transition->source.view());
  }
}

// One check over many parts remembers the opening of a pair found alike;
// what follows it is still compared, and a pair opening otherwise is looked
// at whole, whatever came before.
TEST(WrittenModel, CheckOverManyPartsComparesWhatFollowsARememberedOpening) {
  const std::string ours = written_model_slide("", kOurs, kSlideBody);
  const std::string theirs = written_model_slide("", kTheirs, kSlideBody);
  struct Step {
    const char* what;
    std::string source;
    std::string written;
    SlidePartRoot root;
    bool alike;
  };
  // The order of the steps matters. The first one gives the check an opening to remember, and the
  // next two reuse it with bodies that differ and bodies that agree. The step without r has the
  // remembered written side but another source side, so both have to be compared. The notes pair
  // is found alike and then asked about as a slide, so the kind of root counts too. The last two
  // return to the first opening and vary only what follows the root.
  const std::vector<Step> steps = {
      {"alike", theirs, ours, SlidePartRoot::kSlide, true},
      {"the same openings, another body in the source",
       written_model_slide("", kTheirs, kBody + "<p:extLst/>"), ours, SlidePartRoot::kSlide, false},
      {"the same openings, the same other body", written_model_slide("", kTheirs, kBody),
       written_model_slide("", kOurs, kBody), SlidePartRoot::kSlide, true},
      {"an opening without r", written_model_slide("", kWrittenModelP + " " + kWrittenModelA, kSlideBody), ours, SlidePartRoot::kSlide,
       false},
      {"the opening of a notes slide", written_model_notes(kTheirs), written_model_notes(kOurs), SlidePartRoot::kNotes, true},
      {"the notes opening read as a slide", written_model_notes(kTheirs), written_model_notes(kOurs), SlidePartRoot::kSlide,
       false},
      {"alike still", theirs + "\n", ours, SlidePartRoot::kSlide, true},
      {"white space and more after the root", theirs + "\n<!---->", ours, SlidePartRoot::kSlide,
       false},
  };
  // Declared outside the loop so that one object sees all the steps; a new one for each step would
  // have nothing to remember.
  WrittenFormCheck check;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(check(step.source, step.written, step.root), step.alike);
    // The plain function keeps nothing between calls, so agreeing with it at each step shows that
    // what the check remembers does not change an answer.
    EXPECT_EQ(written_reads_as_source(step.source, step.written, step.root), step.alike);
  }
}

// The writer's own output for a model read from another program's part
// counts as alike, so the commit may keep the model for it.
TEST(WrittenModel, WriterOutputOfAnotherFormReadsAsItsSource) {
  const std::string decl = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)" "\r\n";
  // The first source differs from the writer's form by its XML declaration, line end and order of
  // declarations, the second by that order and by a show value spelt as a word.
  for (const std::string& source :
       {written_model_slide(decl, kTheirs, kSlideBody), written_model_slide("", kTheirs + R"( show="false")", kSlideBody)}) {
    auto model = pml::parse_slide_part(pml::SharedBytes(source));
    ASSERT_TRUE(model);
    auto written = pml::write_parsed_slide(*model);
    ASSERT_TRUE(written);
    // Makes sure the writer really produced other bytes; with identical ones the next check would
    // hold trivially.
    EXPECT_NE(*written, source);
    EXPECT_TRUE(written_reads_as_source(source, *written, SlidePartRoot::kSlide)) << *written;
  }
}

}  // namespace
}  // namespace quarn::core
