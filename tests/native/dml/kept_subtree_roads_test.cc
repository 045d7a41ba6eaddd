// Every element of the corpus decks captured by scanning its bytes against
// the same capture read event by event, whole and damaged: the roads keep
// the same bytes or fail alike, and most real kept elements are scanned.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "corpus_elements.hh"
#include "xml/opaque.hh"
#include "xml/subtree_capture_roads.hh"

namespace quarn::dml {
namespace {

// The capture of the root of `text` and where the reader stands after it.
std::string capture_root(std::string_view text) {
  xml::Reader reader(text);
  auto start = reader.next();
  if (!start || !start->is_element()) return "no root";
  auto sub = xml::capture_subtree(reader, *start);
  std::string out = sub ? std::string(sub->xml) : "fault " + xml::to_string(sub.error());
  auto after = reader.next();
  return out + " |at " + std::to_string(reader.offset()) +
         (after ? " next " + std::string(after->raw) : " then " + xml::to_string(after.error()));
}

// Both roads agree on `text`; true when the scan was taken.
bool captures_alike(std::string_view text) {
  const std::size_t before = xml::detail::subtrees_stepped_on_thread();
  const std::string scanned = capture_root(text);
  const bool stepped = xml::detail::subtrees_stepped_on_thread() != before;
  xml::CaptureSubtreesStepwiseWhileAlive old_road;
  EXPECT_EQ(scanned, capture_root(text));
  return stepped;
}

TEST(KeptSubtreeRoads, CorpusElementsCaptureAlike) {
  if (!std::filesystem::exists(QUARN_CORPUS_DIR)) GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
  int seen = 0, stepped = 0;
  for_each_corpus_element(
      [](std::string_view local) {
        return local == "cxnLst" || local == "ahLst" || local == "extLst" || local == "txBody" ||
               local == "spPr" || local == "style";
      },
      [&](std::string_view, std::string_view element, const auto&) {
        ++seen;
        stepped += captures_alike(element);
        for (std::size_t at : {element.size() / 4, element.size() / 2, element.size() - 2}) {
          check_damaged_at(element, at, [](std::string_view text) { (void)captures_alike(text); });
        }
      });
  EXPECT_GT(seen, 1000);
  // Nearly every real element is plain enough to be scanned.
  EXPECT_GT(stepped, seen * 9 / 10);
}

}  // namespace
}  // namespace quarn::dml
