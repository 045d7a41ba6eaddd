// Shared text spliced over and over reads as the same cuts applied to a
// plain string: the whole bytes, every view, every line feed search, while
// it copies only the short runs next to its cuts and keeps its pieces few.
#include "opc/shared_text.hh"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace quarn::opc {
namespace {

std::string numbered_lines(size_t count) {
  std::string text = "<?xml?>\n<list>";
  for (size_t i = 0; i < count; ++i) text += "\n  <item n=\"" + std::to_string(i) + "\"/>";
  return text + "\n</list>";
}

std::string cut_plainly(const std::string& text, const std::vector<SharedText::Cut>& cuts) {
  std::string out;
  size_t at = 0;
  for (const SharedText::Cut& cut : cuts) {
    out += text.substr(at, cut.from - at);
    out += cut.text;
    at = cut.to;
  }
  return out + text.substr(at);
}

// Every view and line feed search of `text` against the plain `expected`,
// at places around each piece's edges and at a spread of others.
void expect_reads_as(const SharedText& text, const std::string& expected, const std::string& where) {
  ASSERT_EQ(text.size(), expected.size()) << where;
  EXPECT_EQ(*text, expected) << where;
  std::vector<size_t> places = {0, expected.size()};
  for (size_t i = 0; i < text.piece_count(); ++i) {
    const size_t start = text.piece_start(i);
    EXPECT_EQ(text.piece(i), std::string_view(expected).substr(start, text.piece(i).size())) << where;
    EXPECT_EQ(text.piece_at(start), i) << where;
    for (size_t near : {start, start + 1}) {
      if (near >= 1) places.push_back(near - 1);
      places.push_back(near);
    }
  }
  for (size_t at = 0; at < expected.size(); at += 997) places.push_back(at);
  // Every line feed by its number, which reads each piece's count of them,
  // and one past the last.
  size_t k = 0;
  for (size_t at = expected.find('\n'); at != std::string::npos; at = expected.find('\n', at + 1), ++k) {
    ASSERT_EQ(text.line_feed(k), std::optional<size_t>(at)) << where << " feed " << k;
  }
  EXPECT_EQ(text.line_feed(k), std::nullopt) << where;
  std::string scratch;
  for (size_t from : places) {
    for (size_t to : places) {
      if (from > expected.size() || to > expected.size() || from > to || to - from > 8192) continue;
      EXPECT_EQ(text.view(from, to, scratch), std::string_view(expected).substr(from, to - from)) << where;
      const size_t next = expected.find('\n', from);
      EXPECT_EQ(text.next_line_feed(from, to), next < to ? next : to) << where << " " << from << " " << to;
      const size_t last = to == 0 ? std::string::npos : expected.rfind('\n', to - 1);
      EXPECT_EQ(text.last_line_feed(from, to), last != std::string::npos && last >= from ? last : to)
          << where << " " << from << " " << to;
    }
  }
}

TEST(SharedText, SplicesReadAsTheSameCutsOfAPlainString) {
  std::string plain = numbered_lines(8000);
  SharedText text = std::make_shared<const std::string>(plain);
  expect_reads_as(text, plain, "as read");
  std::mt19937 random(7);
  const SharedTextWork at_start = shared_text_work();
  for (int step = 0; step < 300; ++step) {
    // One to three cuts at line feeds, each putting a line in, taking one
    // out or replacing one; now and then a cut that joins two lines' bytes.
    std::vector<size_t> feeds;
    for (size_t at = plain.find('\n'); at != std::string::npos; at = plain.find('\n', at + 1)) feeds.push_back(at);
    std::vector<size_t> chosen;
    const size_t count = 1 + random() % 3;
    for (size_t k = 0; k < count; ++k) chosen.push_back(feeds[1 + random() % (feeds.size() - 2)]);
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    std::vector<std::string> texts;
    texts.reserve(chosen.size());
    std::vector<SharedText::Cut> cuts;
    size_t after_last = 0;
    for (size_t from : chosen) {
      if (from < after_last) continue;
      const size_t line_end = plain.find('\n', from + 1);
      const int kind = int(random() % 4);
      texts.push_back(kind == 1 ? std::string() : "\n  <item step=\"" + std::to_string(step) + "\"/>");
      const size_t to = kind == 0 ? from : kind == 3 ? from + 3 : line_end;
      cuts.push_back({from, to, texts.back()});
      after_last = to;
    }
    const std::string expected = cut_plainly(plain, cuts);
    const SharedText before = text;
    text = text.spliced(cuts);
    EXPECT_EQ(*before, plain) << "the text spliced from changed";
    plain = expected;
    EXPECT_LE(text.piece_count(), 64u);
    if (step % 50 == 0 || step == 299) expect_reads_as(text, plain, "step " + std::to_string(step));
  }
  EXPECT_EQ(*text, plain);
  // Kept bytes are copied only in runs next to the cuts and when pieces are
  // joined to keep them few: far less than a copy of the text per splice.
  const SharedTextWork work = shared_text_work();
  EXPECT_LT(work.kept_bytes_copied - at_start.kept_bytes_copied, 300 * plain.size() / 8);
}

TEST(SharedText, SplicesOfOneBufferAndEmptyText) {
  const std::string plain = numbered_lines(3);
  const SharedText text = std::make_shared<const std::string>(plain);
  // No cut, and a cut replacing everything, give one buffer again.
  const SharedText same = text.spliced({});
  EXPECT_EQ(*same, plain);
  EXPECT_EQ(same.piece_count(), 1u);
  const SharedText::Cut all{0, plain.size(), "whole"};
  const SharedText replaced = text.spliced(std::span(&all, 1));
  EXPECT_EQ(*replaced, "whole");
  EXPECT_EQ(replaced.piece_count(), 1u);
  const SharedText::Cut none{0, plain.size(), ""};
  const SharedText emptied = text.spliced(std::span(&none, 1));
  EXPECT_TRUE(emptied);
  EXPECT_EQ(emptied.size(), 0u);
  EXPECT_EQ(*emptied, "");
  // Copies are the same bytes; equal bytes made apart are not.
  EXPECT_TRUE(text == SharedText(text));
  EXPECT_FALSE(text == SharedText(std::make_shared<const std::string>(plain)));
  EXPECT_FALSE(SharedText());
  EXPECT_EQ(*SharedText(), "");
}

}  // namespace
}  // namespace quarn::opc
