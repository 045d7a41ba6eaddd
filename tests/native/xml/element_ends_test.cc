/*
 * Checks the index that one pass over a buffer builds from start tags to the ends of their
 * elements. The tests build it with a limit on elements, then ask it either through a Reader
 * standing at a start tag or by the tag's address. They cover when it must decline to answer, how
 * it counts, and that scopes set and restore the active index. Its answers are pointers into the
 * indexed buffer, so each test keeps that buffer alive and unchanged.
 */
#include "xml/element_ends.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarn::xml {
namespace {

TEST(ElementEnds, RefusesReadersThatWouldReadDifferently) {
  const std::string bytes = "<r><a><b><c>x</c></b></a><d/></r>";
  const ElementEnds ends = ElementEnds::build(bytes, 100);
  const std::string_view all(bytes);
  // The reader, and how many start tags it reads before asking about its
  // last one.
  struct Case {
    std::string name;
    std::string_view input;
    int starts;
    bool known;
  };
  // The fragments are views into the same buffer, so their tags keep the addresses the index
  // knows. An input cut before </b> must get no answer for a, since the end found by the pass lies
  // outside it; one cut right behind </a> still contains that end.
  const Case cases[] = {
      {"whole part, a", all, 2, true},
      {"fragment from a, a", all.substr(3), 1, true},
      {"fragment from b, c", all.substr(6), 2, true},
      {"input ends inside a", all.substr(0, bytes.find("</b>")), 2, false},
      {"input ends just after a", all.substr(0, bytes.find("<d/>")), 2, true},
  };
  for (const Case& c : cases) {
    Reader reader(c.input);
    const char* found = nullptr;
    for (int n = 0; n < c.starts;) {
      auto ev = reader.next();
      // Also keeps the loop finite: at the end of input n would no longer grow.
      ASSERT_TRUE(ev && ev->kind != EventKind::kEof) << c.name;
      // The question is put while the reader still stands at that start tag, and just for the last
      // one counted.
      if (ev->kind == EventKind::kStart && ++n == c.starts) found = ends.find(reader, *ev);
    }
    EXPECT_EQ(found != nullptr, c.known) << c.name;
  }
  // A reader that stands deeper in the tree than the pass did: the index
  // covers only the middle of a larger part.
  const std::string outer = "<w><w>" + bytes + "</w></w>";
  // Skips the 6 bytes of the two w tags, so the pass met <r> at the top level, while the reader
  // below meets it inside two open elements.
  const ElementEnds inner = ElementEnds::build(std::string_view(outer).substr(6, bytes.size()), 100);
  Reader deeper(outer);
  for (int n = 0; n < 3;) {
    auto ev = deeper.next();
    ASSERT_TRUE(ev && ev->kind == EventKind::kStart);
    if (++n == 3) {
      EXPECT_EQ(inner.find(deeper, *ev), nullptr);
    }
  }
  // Starting at <r> itself puts the reader on the level of the pass. Its input runs on past the
  // indexed bytes, which does not prevent an answer.
  Reader level(std::string_view(outer).substr(6));
  auto ev = level.next();
  ASSERT_TRUE(ev && ev->kind == EventKind::kStart);
  EXPECT_NE(inner.find(level, *ev), nullptr);
}

TEST(ElementEnds, IndexesOnlyElementsReadCleanly) {
  struct Case {
    std::string bytes;
    std::string element;  // the start tag looked up
    bool known;
  };
  // An element is known once its own end tag was read with no fault up to there. With "&x" in b, a
  // sibling closed earlier is still known, but b and the elements around it are not. An XML
  // declaration spoils the elements it sits in, yet not those that follow it at the start of the
  // document.
  const Case cases[] = {
      {"<r><a><b/></a></r>", "<a>", true},
      {"<r><a><b/></a></r>", "<r>", true},
      {"<r><a><b>&x</b></a><c>1</c></r>", "<a>", false},
      {"<r><a><b>&x</b></a><c>1</c></r>", "<b>", false},
      {"<r><a>1</a><b>&x</b></r>", "<a>", true},
      {"<r><a>1</a><b>&x</b></r>", "<r>", false},
      {"<r><a><?xml version=\"1.0\"?></a><b>2</b></r>", "<a>", false},
      {"<r><a><?xml version=\"1.0\"?></a><b>2</b></r>", "<r>", false},
      {"<?xml version=\"1.0\"?><r><a>1</a></r>", "<a>", true},
      {"<r><a>1</r>", "<a>", false},
      {"<r><a>1</a>", "<a>", true},
      {"<r><a>1</a>", "<r>", false},
  };
  for (const Case& c : cases) {
    const ElementEnds ends = ElementEnds::build(c.bytes, 1000);
    Reader reader(c.bytes);
    const char* found = nullptr;
    bool seen = false;
    for (;;) {
      auto ev = reader.next();
      if (!ev || ev->kind == EventKind::kEof) break;
      if (ev->kind == EventKind::kStart && ev->raw == c.element) {
        found = ends.find(reader, *ev);
        seen = true;
        break;
      }
    }
    // Without this, a tag never reached would pass for one the index does not know.
    ASSERT_TRUE(seen) << c.bytes;
    EXPECT_EQ(found != nullptr, c.known) << c.bytes << " " << c.element;
    if (found) {
      // The end is just past the element's own end tag.
      const std::string_view tail(c.bytes.data(), static_cast<size_t>(found - c.bytes.data()));
      EXPECT_TRUE(tail.ends_with("</" + c.element.substr(1))) << c.bytes;
    }
  }
}

TEST(ElementEnds, CountsElementsAndStopsPastTheLimit) {
  struct Case {
    std::string bytes;
    uint64_t limit;
    uint64_t elements;
    bool exceeded;
  };
  // Empty elements count too, so the first text has three. Past the limit, the count stops at the
  // element that broke it: limit 2 gives 3, limit 0 gives 1.
  const Case cases[] = {
      {"<r><a/><b>1</b></r>", 3, 3, false},
      {"<r><a/><b>1</b></r>", 2, 3, true},
      {"<r><a/><b>1</b></r>", 0, 1, true},
      // Counting stops at the first failure, as reading would.
      {"<r><a/></x><b/><c/></r>", 2, 2, false},
      {"", 0, 0, false},
  };
  for (const Case& c : cases) {
    const ElementEnds ends = ElementEnds::build(c.bytes, c.limit);
    EXPECT_EQ(ends.elements(), c.elements) << c.bytes;
    EXPECT_EQ(ends.exceeded(), c.exceeded) << c.bytes;
  }
}

TEST(ElementEnds, LookupsInAnyOrderFindTheirElement) {
  const std::string bytes = "<r><a><b>1</b><c/><d>2</d></a><e>3</e></r>";
  const ElementEnds ends = ElementEnds::build(bytes, 100);
  // The element whose start tag is at `tag`, with its end as the pass read it.
  auto expected_end = [&](std::string_view tag) {
    const size_t at = bytes.find(tag);
    const std::string close = "</" + std::string(tag.substr(1, 1)) + ">";
    // For <b> at byte 6 the search finds </b> at 10 and gives 14. This works because each name in
    // the text is one letter and used once.
    return bytes.data() + bytes.find(close, at) + close.size();
  };
  // Walk orders: the same element twice, then its child, a sibling,
  // backwards, and a tag of no element or of an empty one.
  const std::vector<std::vector<std::string_view>> orders = {
      {"<r>", "<r>", "<a>", "<a>", "<b>", "<b>", "<d>", "<e>"},
      {"<e>", "<a>", "<r>", "<d>", "<b>"},
      {"<d>", "<d>", "<r>", "<e>", "<e>"},
  };
  for (const auto& order : orders) {
    // Each order gets an index that has not been asked before, so earlier look-ups cannot help or
    // hinder it.
    const ElementEnds fresh = ElementEnds::build(bytes, 100);
    for (std::string_view tag : order)
      EXPECT_EQ(fresh.end_of(bytes.data() + bytes.find(tag)), expected_end(tag)) << tag;
    EXPECT_EQ(fresh.end_of(bytes.data() + bytes.find("<c/>")), nullptr);
    EXPECT_EQ(fresh.end_of(bytes.data() + bytes.find("1")), nullptr);
    // Asked again after two misses, which must not upset later look-ups.
    EXPECT_EQ(fresh.end_of(bytes.data() + bytes.find("<b>")), expected_end("<b>"));
  }
  EXPECT_EQ(ends.end_of("<r>"), nullptr);  // another buffer
}

TEST(ElementEnds, ScopesNestAndRestore) {
  const std::string one = "<a>1</a>", two = "<b>2</b>";
  // The active index is handed out as a pointer to the object itself, so both are declared ahead
  // of the scopes and outlive them.
  const ElementEnds first = ElementEnds::build(one, 10), second = ElementEnds::build(two, 10);
  EXPECT_EQ(active_element_ends(), nullptr);
  {
    const ScopedElementEnds outer(first);
    EXPECT_EQ(active_element_ends(), &first);
    {
      const ScopedElementEnds inner(second);
      EXPECT_EQ(active_element_ends(), &second);
    }
    // Leaving the inner scope brings back the outer index, not null.
    EXPECT_EQ(active_element_ends(), &first);
  }
  EXPECT_EQ(active_element_ends(), nullptr);
}

}  // namespace
}  // namespace quarn::xml
