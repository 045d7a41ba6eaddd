// When a property model read from source text is written, the source comes
// back byte for byte while the model still writes as it did when read; a
// model that writes differently is written afresh.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dml/text_list_style.hh"
#include "dml/text_paragraph_properties.hh"
#include "dml/text_run_properties.hh"

namespace quarn::dml {
namespace {

// Owned strings here, because the binding lists below store a namespace beside each prefix and the
// constants are converted explicitly.
const std::string kTextSourceWriteA(kDrawingMlMainUri);
const std::string kTextSourceWriteP(kPresentationMlMainUri);
// Serves as both the place the models are read from and the place they are written to. x is bound
// as well so that rows can claim it meant urn:two and see the output change.
const BindingList kTextSourceWriteSlide{{"a", kTextSourceWriteA}, {"p", kTextSourceWriteP}, {"x", "urn:one"}};

std::string text_source_write_text_of(const DrawingTextError& e) { return "error: " + to_string(e); }

// Each model type read and written in the slide's bindings, under its own name.
struct RunKind {
  using Model = TextCharacterProperties;
  static TextResult<Model> read(std::string_view xml) {
    return read_default_run_properties(xml, scope_from_bindings(kTextSourceWriteSlide));
  }
  static std::string write(const Model& m) {
    std::string out;
    xml::Writer w(out);
    auto ok = write_character_properties(m, w, "a:rPr", kTextSourceWriteSlide);
    // A failed write comes back as its error text, which cannot equal the source, so it shows up
    // in the comparison together with its reason.
    return ok ? out : text_source_write_text_of(ok.error());
  }
};

struct ParagraphKind {
  using Model = TextParagraphProperties;
  static TextResult<Model> read(std::string_view xml) {
    return read_paragraph_properties(xml, scope_from_bindings(kTextSourceWriteSlide));
  }
  static std::string write(const Model& m) {
    std::string out;
    xml::Writer w(out);
    auto ok = write_paragraph_properties(m, w, "a:pPr", kTextSourceWriteSlide);
    return ok ? out : text_source_write_text_of(ok.error());
  }
};

struct ListKind {
  using Model = TextListStyle;
  // Unlike the other two kinds, list styles take the bindings themselves and are written to a
  // plain string; hiding that here lets check_edits stay one template.
  static TextResult<Model> read(std::string_view xml) {
    return read_list_style_from_source(xml, kTextSourceWriteSlide);
  }
  static std::string write(const Model& m) {
    std::string out;
    auto ok = write_list_style(m, out, "a:lstStyle", kTextSourceWriteSlide);
    return ok ? out : text_source_write_text_of(ok.error());
  }
};

template <class Model>
struct EditRow {
  const char* label;
  std::function<void(Model&)> edit;
  bool keeps_source;  // else written as the rules write the edited model
};

// Every source is written in a form the rules do not produce (spacing,
// quotes), so a source put back and a model written afresh differ visibly.
template <class Kind>
void check_edits(std::string_view xml, const std::vector<EditRow<typename Kind::Model>>& rows) {
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // Reading again for each row keeps one row's edit out of the next.
    auto model = Kind::read(xml);
    ASSERT_TRUE(model) << text_source_write_text_of(model.error());
    row.edit(*model);
    // The comparison text comes from a copy taken after the edit, with only the outermost source
    // dropped. Nested models keep theirs, so a nested part left alone still appears in the fresh
    // text exactly as it was read.
    auto fresh_model = *model;
    fresh_model.source_xml.reset();
    const std::string fresh = Kind::write(fresh_model);
    // If the two forms were equal, the check below would pass whichever one the writer chose.
    ASSERT_NE(fresh, xml) << "the source must differ from what the rules write";
    EXPECT_EQ(Kind::write(*model), row.keeps_source ? std::string(xml) : fresh);
  }
}

// The rows that edit and edit back pin down how the choice is made: by what the model would write
// now, not by whether a field was ever assigned. A flag set on assignment would fail them.
TEST(TextSource, RunPropertiesWriteBackTheirSourceWhileTheOutputIsTheSame) {
  using M = TextCharacterProperties;
  check_edits<RunKind>(
      "<a:rPr  lang='en-US' sz='1800' cap='all' ><!-- kept --><a:latin typeface='Arial' /></a:rPr>",
      {
          {"unchanged", [](M&) {}, true},
          {"edited and edited back", [](M& m) { m.sz = 2400; m.sz = 1800; }, true},
          {"font edited and edited back",
           [](M& m) {
             m.latin->typeface = "Calibri";
             m.latin->typeface = "Arial";
           },
           true},
          // With all caps set, whether cap was taken over changes nothing written.
          {"field the output ignores", [](M& m) { m.cap_read = !m.cap_read; }, true},
          {"size changed", [](M& m) { m.sz = 2400; }, false},
          {"bold added", [](M& m) { m.b = true; }, false},
          {"declarations changed",
           [](M& m) { m.needed_declarations.push_back({"x", "urn:two"}); }, false},
      });
}

// Nested run properties carry a source of their own, so the output can change at either level.
// Dropping only the nested source is enough to lose the outer one: defRPr would then be written
// with double quotes and no space before its end, which differs from what the model wrote when
// read.
TEST(TextSource, ParagraphPropertiesWriteBackTheirSourceWhileTheOutputIsTheSame) {
  using M = TextParagraphProperties;
  check_edits<ParagraphKind>(
      "<a:pPr  marL='5' x:foo='1' ><a:lnSpc><a:spcPct val=\"90000\"/></a:lnSpc>"
      "<a:defRPr sz='1800' /></a:pPr>",
      {
          {"unchanged", [](M&) {}, true},
          {"edited and edited back",
           [](M& m) {
             // The source has no algn, so a reset, not another value, restores the state at
             // reading.
             m.algn = TextAlignment::kRight;
             m.algn.reset();
           },
           true},
          {"nested run properties edited and edited back",
           [](M& m) {
             m.defRPr->sz = 2000;
             m.defRPr->sz = 1800;
           },
           true},
          // The spacing child written afresh reads as it was written.
          {"field the output ignores", [](M& m) { m.lnSpc_source.reset(); }, true},
          {"margin changed", [](M& m) { m.marL = 10; }, false},
          {"nested run properties changed", [](M& m) { m.defRPr->sz = 2000; }, false},
          {"nested source dropped", [](M& m) { m.defRPr->source_xml.reset(); }, false},
          {"bindings changed",
           [](M& m) {
             // Only x moves, from urn:one to urn:two, and x:foo uses it. The model then says the
             // attribute was read in urn:two while it is written where x means urn:one, so the old
             // characters would name another attribute.
             BindingList changed = m.bindings;
             for (auto& b : changed) {
               if (b.prefix == "x") b.uri = "urn:two";
             }
             m.bindings = std::move(changed);
           },
           false},
      });
}

// levels counts from zero: levels[0] holds lvl1pPr, levels[1] holds lvl2pPr, and levels[5] is a
// slot this source leaves empty.
TEST(TextSource, ListStylesWriteBackTheirSourceWhileTheOutputIsTheSame) {
  using M = TextListStyle;
  check_edits<ListKind>(
      "<a:lstStyle ><a:lvl1pPr  marL='5' ><a:defRPr sz='1800' /></a:lvl1pPr>"
      "<!-- between --><a:lvl2pPr algn='ctr' /></a:lstStyle>",
      {
          {"unchanged", [](M&) {}, true},
          {"level edited and edited back",
           [](M& m) {
             m.levels[0]->marL = 6;
             m.levels[0]->marL = 5;
           },
           true},
          {"level added and removed",
           [](M& m) {
             m.levels[5].emplace();
             m.levels[5].reset();
           },
           true},
          // Without a cap attribute, whether cap was taken over changes nothing written.
          {"nested field the output ignores",
           [](M& m) { m.levels[0]->defRPr->cap_read = !m.levels[0]->defRPr->cap_read; }, true},
          {"level changed", [](M& m) { m.levels[1]->algn = TextAlignment::kRight; }, false},
          {"nested run properties changed", [](M& m) { m.levels[0]->defRPr->sz = 2000; }, false},
          {"level source dropped", [](M& m) { m.levels[1]->source_xml.reset(); }, false},
          {"bindings changed",
           [](M& m) {
             // The elements of the source are all named through a, so once a is said to have meant
             // another namespace at reading, the old text no longer names the same elements.
             BindingList changed = m.root_bindings;
             for (auto& b : changed) {
               if (b.prefix == "a") b.uri = "urn:not-drawingml";
             }
             m.root_bindings = std::move(changed);
           },
           false},
      });
}

}  // namespace
}  // namespace quarn::dml
