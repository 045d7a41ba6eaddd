// What a footer placeholder shows: slide number, plain text or a date
// field, left alone when it already shows it.
#include <gtest/gtest.h>

#include "core/footer_placeholders.hh"
#include "dml/text_ops.hh"
#include "pml/shape_tree.hh"
#include "slide_structure_fixture.hh"

namespace quarn::core {
namespace {

using namespace testing;

// Each case starts here: the paragraphs are parsed as the text of a footer placeholder, so the
// body under test has the form the shape reader gives. A failed parse is reported and gives an
// empty body, and the caller still runs and fails on its own checks.
dml::TextBody body_of(const std::string& paragraphs) {
  const pml::NamespaceBindings bindings = {
      {"a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
      {"p", "http://schemas.openxmlformats.org/presentationml/2006/main"}};
  auto sp = pml::read_sp_element(ph_sp(2, "type=\"ftr\"", "", paragraphs), bindings);
  EXPECT_TRUE(sp) << xml::to_string(sp.error());
  return sp && sp->text_body ? **sp->text_body : dml::TextBody{};
}

// "text" for a run, "[type:text]" for a field, paragraphs joined by "|".
std::string footer_text_shown(const dml::TextBody& body) {
  std::string out;
  for (const auto& paragraph : body.paragraphs) {
    // The bar is added only once something has been shown, so an empty first paragraph leaves no
    // trace in the string. That is why the cases also check the paragraph count.
    if (!out.empty()) out += "|";
    for (const auto& element : paragraph.run_elements) {
      if (const auto* run = std::get_if<dml::TextRun>(&element)) out += run->text.text;
      if (const auto* field = std::get_if<dml::BoxedField>(&element)) {
        // A missing cached text shows as "-", so "[datetime3:-]" can be told from a field holding
        // an empty text, "[datetime3:]".
        out += "[" + (*field)->field_type.value_or("") + ":" + ((*field)->text ? (*field)->text->text : "-") + "]";
      }
    }
  }
  return out;
}

TEST(FooterText, ShowsTheContent) {
  const std::string run = "<a:p><a:r><a:rPr b=\"1\"/><a:t>Footer</a:t></a:r></a:p>";
  const std::string dt1 = "<a:p><a:fld id=\"{AAAAAAAA-0000-0000-0000-000000000001}\" type=\"datetime1\"><a:t>1/1</a:t>"
                          "</a:fld></a:p>";
  const std::string page = "<a:p><a:fld id=\"{AAAAAAAA-0000-0000-0000-000000000002}\" type=\"slidenum\"><a:t>3</a:t>"
                           "</a:fld></a:p>";
  struct Case {
    std::string name;
    std::string body;
    FooterContent content;
    bool unchanged;
    std::string result;
  };
  // In the third case the visible text already matches, but it sits in a field, so a plain run
  // must replace it and the body counts as changed. A date without cached text accepts the one
  // present: "1/1" stays for nullopt and gives way to "2/2".
  const std::vector<Case> cases = {
      {"same text", run, std::string("Footer"), true, "Footer"},
      {"other text", run, std::string("New\nline"), false, "New|line"},
      {"same text in a field", "<a:p><a:fld id=\"{AAAAAAAA-0000-0000-0000-000000000003}\" type=\"x\"><a:t>Footer</a:t>"
                               "</a:fld></a:p>",
       std::string("Footer"), false, "Footer"},
      {"slide number kept", page, FooterSlideNumber{}, true, "[slidenum:3]"},
      {"slide number made", run, FooterSlideNumber{}, false, "[slidenum:\xE2\x80\xB9#\xE2\x80\xBA]"},
      {"datetime counts as datetime1", dt1, FooterDateField{"datetime", std::nullopt}, true, "[datetime1:1/1]"},
      {"other cached text", dt1, FooterDateField{"datetime1", "2/2"}, false, "[datetime1:2/2]"},
      {"date over text", run, FooterDateField{"datetime3", std::nullopt}, false, "[datetime3:-]"},
  };
  for (const Case& c : cases) {
    dml::TextBody body = body_of(c.body);
    // The whole body is compared with this copy, so a rewrite that only lost formatting or changed
    // a field id would also count as a change.
    const dml::TextBody before = body;
    FieldIds ids;
    auto done = footer_field_text(body, c.content, ids);
    ASSERT_TRUE(done) << c.name << ": " << done.error().message();
    EXPECT_EQ(body == before, c.unchanged) << c.name;
    EXPECT_EQ(footer_text_shown(body), c.result) << c.name;
    ASSERT_EQ(body.paragraphs.size(), c.result.find('|') == std::string::npos ? 1u : 2u) << c.name;
  }
  // A rebuilt field takes the first run's formatting.
  dml::TextBody body = body_of(run);
  // A new FieldIds makes the rebuilt field the first one numbered, hence id 1 below.
  FieldIds ids;
  ASSERT_TRUE(footer_field_text(body, FooterSlideNumber{}, ids));
  const auto* field = std::get_if<dml::BoxedField>(&body.paragraphs[0].run_elements[0]);
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE((*field)->properties);
  EXPECT_EQ((*field)->id, format_field_id(1));
  // The call above edited the body in place, so the expected formatting comes from a second parse
  // of the same run.
  const dml::TextBody original = body_of(run);
  EXPECT_EQ((*field)->properties, std::get<dml::TextRun>(original.paragraphs[0].run_elements[0]).properties);
}

}  // namespace
}  // namespace quarn::core
