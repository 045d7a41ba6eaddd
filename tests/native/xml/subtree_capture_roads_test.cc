// capture_subtree finding an element's end by scanning its bytes against
// the same capture read event by event: the same bytes or fault, the reader
// left at the same place, on every form the scan takes or leaves, and
// wherever the input is cut short or loses a byte.
#include "xml/subtree_capture_roads.hh"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "xml/opaque.hh"

namespace quarn::xml {
namespace {

// One capture of the first element named `name` in `text`: the bytes or
// the fault, then where the reader stands and what it reads next.
struct Capture {
  std::string described;
  bool read = false;
  bool stepped = false;
};

Capture capture_first(std::string_view text, std::string_view name, ReaderOptions options) {
  Reader reader(text, options);
  for (;;) {
    auto ev = reader.next();
    if (!ev) return {"no start: " + to_string(ev.error())};
    if (ev->kind == EventKind::kEof) return {"no start"};
    if (!ev->is_element() || ev->name() != name) continue;
    const std::size_t before = detail::subtrees_stepped_on_thread();
    auto sub = capture_subtree(reader, *ev);
    Capture out;
    out.stepped = detail::subtrees_stepped_on_thread() != before;
    out.read = sub.has_value();
    if (sub) {
      out.described = std::string(sub->xml) + " [" + std::to_string(sub->span.start) + "," +
                      std::to_string(sub->span.end) + ")";
    } else {
      out.described = "fault " + to_string(sub.error());
    }
    out.described += " |at " + std::to_string(reader.offset()) + " depth " +
                     std::to_string(reader.depth());
    auto after = reader.next();
    out.described += after ? " next " + std::string(after->raw) : " then " + to_string(after.error());
    return out;
  }
}

// Both roads agree on the capture of the first `name`; gives the scan's.
Capture captures_alike(std::string_view text, std::string_view name = "k",
                       ReaderOptions options = {}) {
  Capture scanned = capture_first(text, name, options);
  CaptureSubtreesStepwiseWhileAlive old_road;
  Capture stepwise = capture_first(text, name, options);
  EXPECT_EQ(scanned.described, stepwise.described);
  EXPECT_FALSE(stepwise.stepped);
  return scanned;
}

// <k> holding `levels` elements, each inside the one before.
std::string nested(int levels) {
  std::string s = "<k>";
  for (int i = 0; i < levels; ++i) s += "<a>";
  for (int i = 0; i < levels; ++i) s += "</a>";
  return s + "</k>";
}

TEST(SubtreeCaptureRoads, EveryFormCapturesAlike) {
  struct Case {
    const char* name;
    std::string element;  // the <k> element, inside <r>...</r><z/>
    bool stepped;
    bool read;
  };
  const Case cases[] = {
      {"nested plain elements", "<k><a:cxn ang=\"0\"><a:pos x=\"1\" y=\"2\"/></a:cxn><b/></k>", true, true},
      {"no content", "<k></k>", true, true},
      {"attributes on the element", "<k a=\"1\" b='2'><c/></k>", true, true},
      {"text and white space", "<k>\n  <a>text</a>\n</k>", true, true},
      {"markup bytes in quoted values", "<k><a x=\"<>\" y='/>'/><b z=\"'\"></b></k>", true, true},
      {"blank before the slash", "<k><a x=\"1\" /></k>", true, true},
      {"slash then blank: a start tag", "<k><a / ></a></k>", true, true},
      {"names not ASCII", "<k><\xC3\xA9l\xC3\xA9ment/></k>", true, true},
      {"same name nested", "<k><k><k/></k></k>", true, true},
      {"fifteen levels below", nested(15), true, true},
      // Left to the events.
      {"sixteen levels below", nested(16), false, true},
      {"comment", "<k><!--c--><a/></k>", false, true},
      {"processing instruction", "<k><?p x?></k>", false, true},
      {"CDATA", "<k><![CDATA[<a>]]></k>", false, true},
      {"reference", "<k>&amp;</k>", false, true},
      {"character reference in a child", "<k><a>&#65;</a></k>", false, true},
      {"bad reference", "<k>&bogus</k>", false, false},
      {"blank in an end tag", "<k><a></a ></k>", false, true},
      {"blank in the element's end tag", "<k><a/></k >", false, true},
      {"mismatched end tag", "<k><a></b></k>", false, false},
      {"end tag closing the parent", "<k><a></k>", false, false},
      {"end tag of a longer name", "<k><a></ab></k>", false, false},
      {"end tag of a shorter name", "<k><ab></a></k>", false, false},
      {"tag without a name", "<k>< a/></k>", false, false},
      {"end tag without a name", "<k><a></></k>", false, false},
      {"bang markup", "<k><!x></k>", false, false},
      {"unclosed quote", "<k><a x=\"1/></k>", false, false},
      {"less-than in a tag", "<k><a <b/></k>", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = "<r>" + c.element + "</r><z/>";
    const Capture scanned = captures_alike(text);
    EXPECT_EQ(scanned.stepped, c.stepped);
    EXPECT_EQ(scanned.read, c.read);
  }
}

// The depth limit stays the reader's: a subtree one level too deep fails
// with the reader's own fault at the tag that passes it.
TEST(SubtreeCaptureRoads, DepthLimitAndReaderPlacement) {
  const std::string text = "<r><k><a><b/></a></k><z/></r>";
  for (std::uint32_t depth : {2u, 3u, 4u}) {
    SCOPED_TRACE(depth);
    const Capture scanned = captures_alike(text, "k", ReaderOptions{.max_depth = depth});
    EXPECT_EQ(scanned.read, depth >= 3);
    EXPECT_EQ(scanned.stepped, depth >= 3);
  }
  // A reader over a slice reports source offsets either way.
  const std::string_view source = "<p><r><k><a/>t</k></r></p>";
  const Capture sliced =
      captures_alike(source.substr(3, 19), "k", ReaderOptions{.base_offset = 3});
  EXPECT_TRUE(sliced.stepped);
  EXPECT_NE(sliced.described.find("[6,18)"), std::string::npos) << sliced.described;
}

// A start event the reader did not just return is never scanned from.
TEST(SubtreeCaptureRoads, OnlyTheStartJustReadIsScanned) {
  const std::string text = "<r><k><a/></k><k><b/></k></r>";
  Reader reader(text);
  (void)reader.next();
  auto first = reader.next();
  ASSERT_TRUE(first && first->name() == "k");
  (void)reader.next();  // <a/>, the reader now past the first <k>
  const std::size_t before = detail::subtrees_stepped_on_thread();
  auto sub = capture_subtree(reader, *first);
  EXPECT_EQ(detail::subtrees_stepped_on_thread(), before);
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->xml, "<k><a/></k>");
}

// Wherever the input is cut short or loses a byte, both roads agree.
TEST(SubtreeCaptureRoads, EveryCutAndDroppedByteCapturesAlike) {
  const std::string in =
      "<r><k x=\"1\"><a:cxn ang=\"0\"><a:pos x=\"91\" y='5'/></a:cxn>\n<b>t</b><c/></k><z/></r>";
  int stepped = 0, faults = 0;
  for (std::size_t at = 0; at <= in.size(); ++at) {
    for (bool drop : {false, true}) {
      if (drop && at == in.size()) continue;
      const std::string text = drop ? std::string(in).erase(at, 1) : in.substr(0, at);
      SCOPED_TRACE(text);
      const Capture scanned = captures_alike(text);
      stepped += scanned.stepped;
      faults += !scanned.read;
    }
  }
  EXPECT_GT(stepped, static_cast<int>(in.size()) / 2);
  EXPECT_GT(faults, 10);
}

}  // namespace
}  // namespace quarn::xml
