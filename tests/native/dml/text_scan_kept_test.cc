// The declarations a fragment needs, answered from the prefixes kept from an
// earlier scan of the same bytes, against a scan of every fragment: the same
// declarations and faults, whatever was asked before, and the same text
// bodies and list styles read and written on every corpus container.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dml/text_list_style.hh"
#include "dml/text_reader.hh"
#include "dml/text_reader_support.hh"
#include "dml/text_scope.hh"
#include "dml/text_writer.hh"
#include "corpus_elements.hh"
#include "text_twin_reads.hh"

namespace quarn::dml {
namespace {

using TextScanKeptOldRoad = text_reading::ScanEveryFragmentWhileAlive;

const std::string kA(kDrawingMlMainUri);
const std::string kP(kPresentationMlMainUri);
const std::string kR(kOfficeRelationshipsUri);

std::string declarations(const TextResult<BindingList>& r) {
  if (!r) return to_string(r.error());
  std::string out;
  for (const auto& b : *r) out += b.prefix + "=" + b.uri + ";";
  return out;
}

// A body long enough for its scan to be kept, using a, p and (in a link) r.
std::string long_body(std::string_view link, std::string_view tail = "") {
  std::string body = "<p:txBody><a:bodyPr/><a:lstStyle/>";
  for (int i = 0; i < 12; ++i) {
    body += "<a:p><a:r><a:rPr lang=\"en-US\" sz=\"1800\"/><a:t>Paragraph " + std::to_string(i) +
            "</a:t></a:r></a:p>";
  }
  body += "<a:p><a:r><a:rPr lang=\"en-US\">" + std::string(link) + "</a:rPr><a:t>x</a:t></a:r>" +
          std::string(tail) + "</a:p></p:txBody>";
  return body;
}

// Asked in turn, each question answered as a scan of its fragment answers
// it, however the questions before it were answered.
TEST(TextScanKept, DeclarationsAsAFreshScan) {
  const std::string link = long_body("<a:hlinkClick r:id=\"rId1\"/>");
  const std::string other_link = long_body("<a:hlinkClick q:id=\"rId1\"/>");  // same size
  const std::string no_link = long_body("");
  const std::string bad = long_body("<a:hlinkClick r:id=\"rId1\" r:id=\"rId2\"/>");
  const std::string bad_name = long_body("<a:hlinkClick r:\xff=\"rId1\"/>");
  const std::string small = "<a:p><a:r><a:t>x</a:t></a:r></a:p>";
  const BindingList all{{"a", kA}, {"p", kP}, {"r", kR}, {"q", "urn:q"}};
  const BindingList no_r{{"a", kA}, {"p", kP}};
  const BindingList default_ns{{"", kA}, {"p", kP}, {"r", kR}};
  const std::vector<std::pair<const std::string*, const BindingList*>> asks = {
      {&link, &all},     {&link, &all},      {&link, &no_r},       {&other_link, &all},
      {&link, &default_ns}, {&no_link, &all}, {&bad, &all},        {&bad, &all},
      {&bad_name, &all}, {&small, &all},     {&small, &no_r},      {&other_link, &all},
      {&no_link, &all},  {&link, &all},
  };
  int kept_answers = 0;
  for (const auto& [fragment, bindings] : asks) {
    SCOPED_TRACE(*fragment);
    auto kept = needed_namespace_declarations(*fragment, *bindings);
    auto fresh = [&] {
      text_reading::ScanEveryFragmentWhileAlive scan;
      return needed_namespace_declarations(*fragment, *bindings);
    }();
    EXPECT_EQ(declarations(kept), declarations(fresh));
    if (kept) ++kept_answers;
  }
  EXPECT_EQ(kept_answers, static_cast<int>(asks.size()) - 3);
}

// Many distinct long fragments between two asks of the same one: what was
// kept is replaced, never mixed up.
TEST(TextScanKept, ManyFragmentsInTurn) {
  const BindingList all{{"a", kA}, {"p", kP}, {"r", kR}, {"q", "urn:q"}};
  std::vector<std::string> fragments;
  for (int i = 0; i < 40; ++i) {
    const std::string prefix = i % 2 ? "r" : "q";
    fragments.push_back(long_body("<a:hlinkClick " + prefix + ":id=\"rId" + std::to_string(i % 10) +
                                  "\"/>"));
  }
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < fragments.size(); i += (round ? 3 : 1)) {
      SCOPED_TRACE(i);
      auto kept = needed_namespace_declarations(fragments[i], all);
      auto fresh = [&] {
        text_reading::ScanEveryFragmentWhileAlive scan;
        return needed_namespace_declarations(fragments[i], all);
      }();
      EXPECT_EQ(declarations(kept), declarations(fresh));
    }
  }
}

bool text_scan_kept_is_list_style(std::string_view local) {
  return local == "lstStyle" || local == "titleStyle" || local == "bodyStyle" ||
         local == "otherStyle" || local == "defaultTextStyle" || local == "notesStyle";
}

// Every text body and list style of the corpus, in deck order (so repeats
// meet what was kept), each also damaged at a spread of places.
TEST(TextScanKept, CorpusContainersReadAlike) {
  if (!std::filesystem::exists(QUARN_CORPUS_DIR)) GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
  int bodies = 0, styles = 0;
  for_each_corpus_element(
      [](std::string_view local) { return local == "txBody" || text_scan_kept_is_list_style(local); },
      [&](std::string_view local, std::string_view xml, const auto& bindings) {
        BindingList outside;
        for (auto& [prefix, uri] : bindings) outside.push_back({prefix, uri});
        const auto alike = [&](std::string_view text) {
          return local == "txBody" ? body_reads_alike<TextScanKeptOldRoad>(text, outside)
                                   : list_style_reads_alike<TextScanKeptOldRoad>(text, outside);
        };
        if (alike(xml)) ++(local == "txBody" ? bodies : styles);
        if (alike(xml)) ++(local == "txBody" ? bodies : styles);
        check_damaged_at(xml, xml.size() / 2, alike);
      });
  EXPECT_GT(bodies, 2000);
  EXPECT_GT(styles, 2000);
}

}  // namespace
}  // namespace quarn::dml
