// Media playback nodes spliced into timing bytes, and the searches that find
// them again. Expected texts are spelled out here from the node layout, not
// taken from the code under test.

#include <gtest/gtest.h>

#include <filesystem>

#include "opc/package_reader.hh"
#include "pml/media_timing.hh"
#include "pml/timing.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::bytes;
using testing::kP;
using testing::printed;
using testing::root_scope;

// Inserts playback nodes into timing XML, compares the resulting bytes with text composed by the
// helpers here, and looks the nodes up again by shape id. An Expected value drives both sides:
// request_of turns it into the request, and fragment spells the video or audio node and the
// command node that should appear. The Timing is edited in place, so the searches run on the tree
// as it stands after the insertion. The remaining tests cover the byte-level helpers, trees laid
// out in other ways, and timings cut from real decks.
const std::string kDeclP = " xmlns:p=\"" + std::string(kP) + "\"";

std::string media_timing_target(std::uint32_t shape) {
  return "<p:tgtEl><p:spTgt spid=\"" + std::to_string(shape) + "\"/></p:tgtEl>";
}

// The defaults describe a video for shape 2 going into a timing with no ids yet, so the new nodes
// get ids 1 and 2. A test overrides just the fields its case changes.
struct Expected {
  bool video = true;
  std::uint32_t shape = 2, volume = 100000, media_id = 1, command_id = 2;
  bool looped = false, shown = false;
  PlaybackTrigger trigger = PlaybackTrigger::OnClick;
};

// Both siblings declare the p prefix themselves, even where an ancestor already binds it. That is
// why the same text can be expected inside a list that uses another prefix, such as x:tnLst.
std::string fragment(const Expected& e) {
  const std::string kind = e.video ? "video" : "audio";
  std::string out = "<p:" + kind + kDeclP + "><p:cMediaNode vol=\"" + std::to_string(e.volume) +
                    "\" showWhenStopped=\"" + (e.shown ? "1" : "0") + "\"><p:cTn id=\"" +
                    std::to_string(e.media_id) + "\" dur=\"indefinite\"" +
                    (e.looped ? " repeatCount=\"indefinite\"" : "") + "/>" + media_timing_target(e.shape) +
                    "</p:cMediaNode></p:" + kind + ">";
  // Only OnClick names the shape in its start condition. InClickSequence and Automatic share the
  // bare zero delay and are told apart by nodeType alone: the first has clickEffect, the second
  // has none. Changing either piece of text would break reading the trigger back.
  const std::string condition =
      e.trigger == PlaybackTrigger::OnClick
          ? "<p:cond evt=\"onClick\" delay=\"0\">" + media_timing_target(e.shape) + "</p:cond>"
          : std::string("<p:cond delay=\"0\"/>");
  out += "<p:cmd" + kDeclP + " type=\"call\" cmd=\"playFrom(0.0)\"><p:cBhvr><p:cTn id=\"" +
         std::to_string(e.command_id) + "\" dur=\"1\" fill=\"hold\"" +
         (e.trigger == PlaybackTrigger::Automatic ? "" : " nodeType=\"clickEffect\"") +
         "><p:stCondLst>" + condition + "</p:stCondLst></p:cTn>" + media_timing_target(e.shape) +
         "</p:cBhvr></p:cmd>";
  return out;
}

// A list that has to be created declares the prefix on itself as well, so the declaration appears
// three times in the expected text: on the list, on the media node and on the command.
std::string new_list(const Expected& e) {
  return "<p:tnLst" + kDeclP + ">" + fragment(e) + "</p:tnLst>";
}

// The ids are left out because the caller does not choose them: the insertion derives them from
// the ids already in the timing. The initialiser is positional, so it must follow the field order
// of MediaTimingRequest.
MediaTimingRequest request_of(const Expected& e) {
  return {e.video, e.shape, e.volume, e.looped, e.shown, e.trigger};
}

Result<Timing> media_timing_read(std::string_view text) { return read_timing(bytes(text), root_scope()); }

// With no inner text the cTn is self-closing rather than holding an empty childTnLst, so a leaf
// and a parent have different shapes in the source.
std::string media_timing_par(std::string_view id, std::string_view inner = {}) {
  if (inner.empty()) return "<p:par><p:cTn id=\"" + std::string(id) + "\"/></p:par>";
  return "<p:par><p:cTn id=\"" + std::string(id) + "\"><p:childTnLst>" + std::string(inner) +
         "</p:childTnLst></p:cTn></p:par>";
}

// New ids are the largest readable id anywhere in the node list plus one and plus two, the media
// node taking the lower. A largest id of 7 gives 8 and 9; an empty list gives 1 and 2. The new
// text goes right before the list's end tag, and a missing list is created before bldLst or
// extLst, or at the end of the timing when neither is there.
TEST(MediaTiming, InsertionPlacesAndIds) {
  const Expected first;  // ids 1 and 2
  Expected after7 = first;
  after7.media_id = 8;
  after7.command_id = 9;
  Expected after40 = first;
  after40.media_id = 41;
  after40.command_id = 42;
  Expected high = first;
  // These are the last two values that fit in 32 bits, reached from a largest existing id of
  // 4294967293.
  high.media_id = 4294967294u;
  high.command_id = 4294967295u;
  // A tail that must reach the end tag untouched: odd end tags, a comment
  // and CDATA right before the insertion point.
  const std::string tricky =
      "<p:par ><p:cTn id=\"7\"></p:cTn ></p:par >\n  <!-- </p:tnLst> --><![CDATA[</p:tnLst>]]>\n";
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  // Each row gives the source and the exact bytes expected after inserting the default request.
  // The self-closing rows keep any space before the slash, so "<p:timing  />" opens as "<p:timing
  // >". In the foreign-list row id 50 is ignored and numbering starts at 1, because the list is
  // recognised by its namespace and not by its local name. An excl is opaque to the searches, yet
  // its id 40 still counts here; skipping it could give two nodes the same id.
  const Case cases[] = {
      {"installed empty timing", std::string(empty_media_timing_text()),
       "<p:timing" + kDeclP + "><p:tnLst>" + fragment(first) + "</p:tnLst></p:timing>"},
      {"after the last child and its white space",
       "<p:timing><p:tnLst>" + media_timing_par("3", media_timing_par("7")) + "\n</p:tnLst></p:timing>",
       "<p:timing><p:tnLst>" + media_timing_par("3", media_timing_par("7")) + "\n" + fragment(after7) +
           "</p:tnLst></p:timing>"},
      {"odd end tags, comment and CDATA", "<p:timing><p:tnLst>" + tricky + "</p:tnLst></p:timing>",
       "<p:timing><p:tnLst>" + tricky + fragment(after7) + "</p:tnLst></p:timing>"},
      {"self-closing timing", "<p:timing" + kDeclP + "/>",
       "<p:timing" + kDeclP + ">" + new_list(first) + "</p:timing>"},
      {"self-closing timing with space", "<p:timing  />",
       "<p:timing  >" + new_list(first) + "</p:timing>"},
      {"node list before the build list",
       "<p:timing><p:bldLst><p:bldP spid=\"3\" grpId=\"0\"/></p:bldLst></p:timing>",
       "<p:timing>" + new_list(first) + "<p:bldLst><p:bldP spid=\"3\" grpId=\"0\"/></p:bldLst></p:timing>"},
      {"node list before the extension list", "<p:timing><p:extLst/></p:timing>",
       "<p:timing>" + new_list(first) + "<p:extLst/></p:timing>"},
      {"node list at the end", "<p:timing></p:timing>",
       "<p:timing>" + new_list(first) + "</p:timing>"},
      {"other prefix, self-closing list",
       "<p:timing><x:tnLst xmlns:x=\"" + std::string(kP) + "\"/></p:timing>",
       "<p:timing><x:tnLst xmlns:x=\"" + std::string(kP) + "\">" + fragment(first) +
           "</x:tnLst></p:timing>"},
      {"foreign list neither searched nor filled",
       "<p:timing><q:tnLst xmlns:q=\"urn:other\"><p:par><p:cTn id=\"50\"/></p:par></q:tnLst></p:timing>",
       "<p:timing><q:tnLst xmlns:q=\"urn:other\"><p:par><p:cTn id=\"50\"/></p:par></q:tnLst>" +
           new_list(first) + "</p:timing>"},
      {"id in a sub-list counts",
       "<p:timing><p:tnLst><p:par><p:cTn id=\"3\"><p:subTnLst>" + media_timing_par("40") +
           "</p:subTnLst></p:cTn></p:par></p:tnLst></p:timing>",
       "<p:timing><p:tnLst><p:par><p:cTn id=\"3\"><p:subTnLst>" + media_timing_par("40") +
           "</p:subTnLst></p:cTn></p:par>" + fragment(after40) + "</p:tnLst></p:timing>"},
      {"id inside an opaque excl counts",
       "<p:timing><p:tnLst><p:excl><p:cTn id=\"3\"><p:childTnLst>" + media_timing_par("40") +
           "</p:childTnLst></p:cTn></p:excl></p:tnLst></p:timing>",
       "<p:timing><p:tnLst><p:excl><p:cTn id=\"3\"><p:childTnLst>" + media_timing_par("40") +
           "</p:childTnLst></p:cTn></p:excl>" + fragment(after40) + "</p:tnLst></p:timing>"},
      {"ids in behaviours and media count",
       "<p:timing><p:tnLst><p:set><p:cBhvr><p:cTn id=\"7\"/>" + media_timing_target(1) +
           "<p:attrNameLst><p:attrName>style.visibility</p:attrName></p:attrNameLst></p:cBhvr>"
           "<p:to><p:strVal val=\"visible\"/></p:to></p:set>"
           "<p:audio><p:cMediaNode><p:cTn id=\"5\"/>" + media_timing_target(1) +
           "</p:cMediaNode></p:audio></p:tnLst></p:timing>",
       ""},  // only the ids are checked below
      // The tree reader refuses such ids outside opaque nodes.
      {"ids that do not read are not counted",
       "<p:timing><p:tnLst><p:excl><p:cTn id=\" 7\"><p:childTnLst>" + media_timing_par("7a") + media_timing_par("-3") +
           "</p:childTnLst></p:cTn></p:excl></p:tnLst></p:timing>",
       "<p:timing><p:tnLst><p:excl><p:cTn id=\" 7\"><p:childTnLst>" + media_timing_par("7a") + media_timing_par("-3") +
           "</p:childTnLst></p:cTn></p:excl>" + fragment(first) + "</p:tnLst></p:timing>"},
      {"largest id 4294967293", "<p:timing><p:tnLst>" + media_timing_par("+4294967293") + "</p:tnLst></p:timing>",
       "<p:timing><p:tnLst>" + media_timing_par("+4294967293") + fragment(high) + "</p:tnLst></p:timing>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto timing = media_timing_read(c.before);
    ASSERT_TRUE(timing) << printed(timing);
    // All rows send the same request; only the timing around it varies, so differences in ids or
    // placement come from the source text.
    auto ok = insert_media_timing(*timing, request_of(first));
    ASSERT_TRUE(ok) << printed(ok);
    if (c.after.empty()) {
      // The row with no expected text holds ids 7 in a behaviour and 5 in an audio node. The
      // result 8 shows that the larger one was seen. Its existing nodes target shape 1, so the
      // search for shape 2 can only find the new node.
      const MediaNode* media = find_media_node_for_shape(timing->time_nodes, first.shape);
      ASSERT_NE(media, nullptr);
      EXPECT_EQ(media->common.id, 8u);
      continue;
    }
    EXPECT_EQ(timing->source.view(), c.after);
    // The installed timing declares its own prefix: it is read from an empty scope.
    EXPECT_EQ(timing->namespaces, media_timing_read(c.before)->namespaces);
  }
}

// LibreOffice writes a movie's media node, and may write a command, without
// an id: each is read unnumbered and found by its shape, and a new media
// shape's nodes are numbered past the numbered nodes around them.
TEST(MediaTiming, UnnumberedMediaNodeAsLibreOfficeWritesIt) {
  // Neither cTn has an id attribute. The text is kept in its own variable so that the end of the
  // test can look for it unchanged in the edited source.
  const std::string unnumbered =
      "<p:video><p:cMediaNode><p:cTn><p:stCondLst><p:cond delay=\"indefinite\"/></p:stCondLst></p:cTn>" +
      media_timing_target(40) + "</p:cMediaNode></p:video>" +
      "<p:cmd type=\"call\" cmd=\"togglePause\"><p:cBhvr><p:cTn dur=\"1\"/>" + media_timing_target(40) +
      "</p:cBhvr></p:cmd>";
  const std::string before = "<p:timing><p:tnLst><p:par><p:cTn id=\"1\" dur=\"indefinite\" nodeType=\"tmRoot\">"
                             "<p:childTnLst>" + media_timing_par("6") + unnumbered +
                             "</p:childTnLst></p:cTn></p:par></p:tnLst></p:timing>";
  auto timing = media_timing_read(before);
  ASSERT_TRUE(timing) << printed(timing);
  const MediaNode* media = find_media_node_for_shape(timing->time_nodes, 40);
  ASSERT_NE(media, nullptr);
  // A missing id stays absent instead of reading as 0, so code that uses ids must handle a node
  // without one.
  EXPECT_FALSE(media->common.id);
  EXPECT_TRUE(media->common.start_conditions[0].delay.indefinite);
  const auto commands = collect_command_nodes_for_shape(timing->time_nodes, 40);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_FALSE(commands[0]->common.id);
  EXPECT_EQ(commands[0]->command.kind, MediaCommand::Kind::Pause);

  // The numbered nodes carry 1 and 6, so the new pair must be 7 and 8. The two unnumbered nodes
  // add nothing to the maximum.
  Expected added;
  added.shape = 9;
  added.media_id = 7;
  added.command_id = 8;
  ASSERT_TRUE(insert_media_timing(*timing, request_of(added)));
  const MediaNode* found = find_media_node_for_shape(timing->time_nodes, 9);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->common.id, 7u);
  // Inserting must not give the existing nodes an id or rewrite them in any other way.
  EXPECT_NE(timing->source.view().find(unnumbered), std::string_view::npos);
}

TEST(MediaTiming, RequestsWriteTheirAttributesAndReadBack) {
  struct Case {
    bool video, looped, shown;
    std::uint32_t shape, volume;
    PlaybackTrigger trigger;
  };
  // Each row uses a different trigger, and the values include the edges: volume 0 and the largest
  // 32-bit shape id.
  const Case cases[] = {
      {true, false, false, 12, 100000, PlaybackTrigger::OnClick},
      {false, true, true, 4, 0, PlaybackTrigger::InClickSequence},
      {true, true, false, 4294967295u, 55555, PlaybackTrigger::Automatic},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    Expected e;
    e.video = c.video;
    e.looped = c.looped;
    e.shown = c.shown;
    e.shape = c.shape;
    e.volume = c.volume;
    e.trigger = c.trigger;
    // The empty scope works because the installed text binds the p prefix itself; a fragment
    // relying on an outer declaration would need root_scope instead.
    auto timing = read_timing(bytes(empty_media_timing_text()), NamespaceScope{});
    ASSERT_TRUE(timing) << printed(timing);
    ASSERT_TRUE(insert_media_timing(*timing, request_of(e)));
    EXPECT_EQ(timing->source.view(),
              "<p:timing" + kDeclP + "><p:tnLst>" + fragment(e) + "</p:tnLst></p:timing>");
    // Found again by the searches, with what was written.
    const MediaNode* media = find_media_node_for_shape(timing->time_nodes, c.shape);
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->volume, c.volume);
    EXPECT_EQ(media->repeats_indefinitely, c.looped);
    EXPECT_EQ(media->shown_when_stopped, c.shown);
    EXPECT_EQ(collect_command_nodes_for_shape(timing->time_nodes, c.shape).size(), 1u);
    // The trigger is derived from the command node, not stored. A click condition gives OnClick
    // even though nodeType is also written, clickEffect without such a condition gives
    // InClickSequence, and neither gives Automatic.
    EXPECT_EQ(find_playback_trigger(timing->time_nodes, c.shape), c.trigger);
    // A neighbouring id must find nothing. For the largest shape id the unsigned sum wraps to 0,
    // which is also absent.
    EXPECT_EQ(find_media_node_for_shape(timing->time_nodes, c.shape + 1), nullptr);
  }
}

TEST(MediaTiming, RepeatedInsertionsKeepTheirOrder) {
  auto timing = read_timing(bytes(empty_media_timing_text()), NamespaceScope{});
  ASSERT_TRUE(timing);
  // The first insertion takes ids 1 and 2, so the second must see them in the updated tree and
  // take 3 and 4. This fails if an insertion changes the bytes without refreshing the nodes the
  // next one reads.
  Expected a, b;
  b.video = false;
  b.shape = 3;
  b.media_id = 3;
  b.command_id = 4;
  ASSERT_TRUE(insert_media_timing(*timing, request_of(a)));
  ASSERT_TRUE(insert_media_timing(*timing, request_of(b)));
  EXPECT_EQ(timing->source.view(), "<p:timing" + kDeclP + "><p:tnLst>" + fragment(a) +
                                       fragment(b) + "</p:tnLst></p:timing>");
}

TEST(MediaTiming, FailuresLeaveTheTimingAsItWas) {
  struct Case {
    std::string text;
    std::string error;
  };
  // An insertion needs two free ids. After 4294967294 just one is left and after 4294967295 none,
  // so both are refused rather than wrapping round to small ids already in use.
  const Case cases[] = {
      {"<p:timing><p:tnLst>" + media_timing_par("4294967294") + "</p:tnLst></p:timing>",
       "invalid value: timing ids are exhausted"},
      {"<p:timing><p:tnLst>" + media_timing_par("4294967295") + "</p:tnLst></p:timing>",
       "invalid value: timing ids are exhausted"},
  };
  for (const auto& c : cases) {
    auto timing = media_timing_read(c.text);
    ASSERT_TRUE(timing) << printed(timing);
    // The buffer is taken before the call and compared afterwards, so a failed insertion that had
    // already replaced the source would show.
    const auto buffer = timing->source.buffer();
    EXPECT_EQ(printed(insert_media_timing(*timing, {})), c.error);
    EXPECT_EQ(timing->source.buffer(), buffer);
  }
  // A root that is not the timing element, as a hand-made model might hold.
  Timing foreign;
  // The fields are set by hand, bypassing read_timing, so the insertion has to check the root
  // element itself.
  foreign.source = bytes("<p:bldLst/>");
  foreign.namespaces = {{"p", std::string(kP)}};
  EXPECT_EQ(printed(insert_media_timing(foreign, {})), "unexpected element: p:bldLst");
  EXPECT_EQ(foreign.source.view(), "<p:bldLst/>");
}

TEST(MediaTiming, ByteHelpers) {
  EXPECT_EQ(printed(allocate_node_ids(0)), "ok");
  // The argument is the largest id in use and the result is the pair that follows it; 4294967293
  // is the last value that leaves room for both.
  EXPECT_EQ(allocate_node_ids(4294967293u).value(), std::pair(4294967294u, 4294967295u));
  EXPECT_EQ(printed(allocate_node_ids(4294967294u)), "invalid value: timing ids are exhausted");

  struct ListCase { std::string text; std::string result; };
  // The result is the byte offset where the list's own end tag starts. In the first row
  // "<p:tnLst>" takes 9 bytes, "<a>" 3, "<b/>" 4 and "</a >" 5, which gives 21. Nested elements
  // must be balanced on the way, so the inner end tag is not mistaken for the list's. A list that
  // never closes and an end tag with nothing open give different errors.
  const ListCase lists[] = {
      {"<p:tnLst><a><b/></a ></p:tnLst>", "21"},
      {"<p:tnLst><a>", "missing required element: closing p:tnLst"},
      {"</p:tnLst>", "XML error: closing tag without an open element"},
  };
  for (const auto& c : lists) {
    auto offset = find_list_end_tag(c.text);
    const std::string shown = offset ? std::to_string(*offset) : printed(offset);
    // For XML errors only the start is compared, so any detail after it in the message may vary.
    if (c.result.starts_with("XML")) {
      EXPECT_TRUE(shown.starts_with(c.result)) << c.text << ": " << shown;
    } else {
      EXPECT_EQ(shown, c.result) << c.text;
    }
  }

  // An offset equal to the length is valid and appends; one past it is refused.
  EXPECT_EQ(insert_at_offset("abc", 3, "X").value(), "abcX");
  EXPECT_EQ(printed(insert_at_offset("abc", 4, "X")),
            "invalid value: timing insertion point is outside the source");
  // The range is half-open: byte 1 is the opening bracket and 14 is one past the closing one. Only
  // the slash is dropped, so the space before it survives in the new start tag, and the end tag is
  // built from the name passed in.
  EXPECT_EQ(expand_empty_element("a<x:l k=\"1\" />b", 1, 14, "x:l", "C").value(),
            "a<x:l k=\"1\" >C</x:l>b");
  EXPECT_EQ(printed(expand_empty_element("a<x:l>b", 1, 6, "x:l", "C")),
            "invalid value: empty timing element lacks slash");
}

// A tree of nodes as other programs write them, searched for shape 4.
TEST(MediaTimingLookups, TriggersCommandsAndMediaNodes) {
  // The command's own cTn has neither a condition nor a nodeType, so any trigger other than
  // Automatic in these rows comes from an ancestor.
  auto cmd = [](std::uint32_t shape, std::string_view id, std::string_view text = "playFrom(0.0)") {
    return "<p:cmd type=\"call\" cmd=\"" + std::string(text) + "\"><p:cBhvr><p:cTn id=\"" +
           std::string(id) + "\"/>" + media_timing_target(shape) + "</p:cBhvr></p:cmd>";
  };
  // The volume 123 marks nodes made here, so the loop below can tell that the media node it found
  // was read from this text.
  auto video = [](std::string tgt) {
    return "<p:video><p:cMediaNode vol=\"123\"><p:cTn id=\"90\"/>" + tgt +
           "</p:cMediaNode></p:video>";
  };
  struct Case {
    const char* name;
    std::string list;
    bool media;
    std::vector<std::uint32_t> commands;  // their cTn ids, in order
    std::optional<PlaybackTrigger> trigger;
  };
  // The trigger comes from the first command for the shape in document order, looking at the nodes
  // that enclose it. A click or next start condition outranks clickEffect, while end conditions
  // and onBegin are ignored. With no command the answer is empty, even when a media node exists,
  // as in the last row. Nodes inside an excl are not found at all, and an inkTgt with spid 4 is
  // not a shape target, so it does not match shape 4.
  const Case cases[] = {
      {"empty", "", false, {}, std::nullopt},
      {"under a click effect",
       "<p:par><p:cTn id=\"1\" nodeType=\"clickEffect\"><p:childTnLst>" + media_timing_par("2", cmd(4, "3")) +
           "</p:childTnLst></p:cTn></p:par>",
       false, {3}, PlaybackTrigger::InClickSequence},
      {"interactive sequence on click",
       "<p:seq><p:cTn id=\"1\"><p:stCondLst><p:cond evt=\"onClick\" delay=\"0\">" + media_timing_target(4) +
           "</p:cond></p:stCondLst><p:childTnLst>" + cmd(4, "2") + "</p:childTnLst></p:cTn></p:seq>",
       false, {2}, PlaybackTrigger::OnClick},
      {"on next counts as a click",
       "<p:par><p:cTn id=\"1\" nodeType=\"clickEffect\"><p:stCondLst><p:cond evt=\"onNext\"/>"
       "</p:stCondLst><p:childTnLst>" + cmd(4, "2") + "</p:childTnLst></p:cTn></p:par>",
       false, {2}, PlaybackTrigger::OnClick},
      {"other conditions do not count",
       "<p:par><p:cTn id=\"1\"><p:stCondLst><p:cond evt=\"onBegin\" delay=\"0\"/></p:stCondLst>"
       "<p:endCondLst><p:cond evt=\"onClick\"/></p:endCondLst><p:childTnLst>" + cmd(4, "2") +
           "</p:childTnLst></p:cTn></p:par>",
       false, {2}, PlaybackTrigger::Automatic},
      {"two commands, the first decides",
       cmd(4, "1", "togglePause") +
           "<p:par><p:cTn id=\"2\" nodeType=\"clickEffect\"><p:childTnLst>" + cmd(4, "3") +
           "</p:childTnLst></p:cTn></p:par>",
       false, {1, 3}, PlaybackTrigger::Automatic},
      {"a flag on a sibling does not leak",
       "<p:par><p:cTn id=\"1\" nodeType=\"clickEffect\"/></p:par>" + cmd(4, "2"),
       false, {2}, PlaybackTrigger::Automatic},
      {"inside an opaque node",
       "<p:excl><p:cTn id=\"1\"><p:childTnLst>" + video(media_timing_target(4)) + cmd(4, "2") +
           "</p:childTnLst></p:cTn></p:excl>",
       false, {}, std::nullopt},
      {"other shape and other targets",
       cmd(5, "1") + video(media_timing_target(5)) + video("<p:tgtEl><p:sldTgt/></p:tgtEl>") +
           video("<p:tgtEl><p:inkTgt spid=\"4\"/></p:tgtEl>"),
       false, {}, std::nullopt},
      {"media node nested below the root",
       media_timing_par("1", video(media_timing_target(5)) + media_timing_par("2", video(media_timing_target(4)))), true, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto timing = media_timing_read("<p:timing><p:tnLst>" + c.list + "</p:tnLst></p:timing>");
    ASSERT_TRUE(timing) << printed(timing);
    const MediaNode* media = find_media_node_for_shape(timing->time_nodes, 4);
    EXPECT_EQ(media != nullptr, c.media);
    if (media) {
      EXPECT_EQ(media->volume, 123u);
    }
    std::vector<std::uint32_t> commands;
    for (const CmdNode* node : collect_command_nodes_for_shape(timing->time_nodes, 4)) {
      // A missing id would show as 0, which no row expects, so it would fail the comparison.
      commands.push_back(node->common.id.value_or(0));
    }
    EXPECT_EQ(commands, c.commands);
    EXPECT_EQ(find_playback_trigger(timing->time_nodes, 4), c.trigger);
  }
}

TEST(MediaTimingLookups, CorpusDecks) {
  struct Deck {
    const char* file;
    std::uint32_t shape;
    bool video;
    std::size_t commands;
  };
  const Deck decks[] = {{"EmbeddedVideo.pptx", 2, true, 2}, {"EmbeddedAudio.pptx", 4, false, 1}};
  for (const auto& deck : decks) {
    SCOPED_TRACE(deck.file);
    const auto path = std::filesystem::path(QUARN_CORPUS_DIR) / deck.file;
    // The skip returns from the whole test, so the first absent deck also ends the loop for the
    // decks after it.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
    auto package = opc::read_package_from_path(path);
    ASSERT_TRUE(package);
    const auto& part = package->parts.at("/ppt/slides/slide1.xml");
    const std::string_view xml(*part);
    const auto begin = xml.find("<p:timing>");
    const auto end = xml.find("</p:timing>");
    ASSERT_NE(end, std::string_view::npos);
    // "</p:timing>" is 11 characters long, so the slice runs from the start tag through the whole
    // end tag.
    auto timing = media_timing_read(xml.substr(begin, end + 11 - begin));
    ASSERT_TRUE(timing) << printed(timing);
    const MediaNode* media = find_media_node_for_shape(timing->time_nodes, deck.shape);
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->volume, 80000u);
    EXPECT_EQ(collect_command_nodes_for_shape(timing->time_nodes, deck.shape).size(),
              deck.commands);
    EXPECT_EQ(find_playback_trigger(timing->time_nodes, deck.shape),
              PlaybackTrigger::InClickSequence);

    // A second media shape joins after the nodes already there, ids past 12.
    std::uint32_t max = 0;
    ASSERT_TRUE(insert_media_timing(*timing, {deck.video, 9, 100000, false, false,
                                              PlaybackTrigger::OnClick}));
    const std::string_view edited = timing->source.view();
    // "</p:tnLst>" is 10 characters and sits directly before the timing's end tag in these decks.
    // Everything ahead of it must be byte for byte what the deck held, since the new nodes go in
    // at that point.
    EXPECT_EQ(edited.substr(0, end - begin - 10), xml.substr(begin, end - begin - 10));
    const MediaNode* added = find_media_node_for_shape(timing->time_nodes, 9);
    ASSERT_NE(added, nullptr);
    max = added->common.id.value_or(0);
    // The media node takes the id right after the largest one present: 12 in the video deck and 7
    // in the audio deck.
    EXPECT_EQ(max, deck.video ? 13u : 8u);
  }
}

}  // namespace
}  // namespace quarn::pml
