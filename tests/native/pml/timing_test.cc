/*
 * Pins down what read_timing makes of a p:timing element: the node tree, the build entries, the
 * condition trigger index, the kept source bytes and the wording of errors. Helpers wrap short
 * fragments into a whole timing or a lone node list and read them in a scope that binds the usual
 * prefixes. Two outcomes are kept apart: markup that makes the whole read fail with a message, and
 * content the model cannot hold, which stays as an opaque node over its own bytes. One test
 * repeats its cases on the stepwise road, through a switch that works for as long as it lives.
 */
#include <gtest/gtest.h>

#include <optional>

#include "pml/timing.hh"
#include "pml/timing_one_pass.hh"
#include "pml/timing_readers.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::bytes;
using testing::printed;
using testing::root_scope;

// Wraps a `p:tnLst` body into a whole `p:timing` as a part root declares it.
std::string timing_of(std::string_view tn_list_body, std::string_view rest = {}) {
  // The extra markup goes after p:tnLst, where p:bldLst and p:extLst are in schema order. No
  // prefix is declared here, so the text reads only in a scope that binds p.
  return "<p:timing><p:tnLst>" + std::string(tn_list_body) + "</p:tnLst>" +
         std::string(rest) + "</p:timing>";
}

// Supplies the outer bindings that timing_of leaves out. Tests that need the source buffer or
// another scope call read_timing themselves.
Result<Timing> timing_read(std::string_view text) { return read_timing(bytes(text), root_scope()); }

// N nested `p:par` nodes with ids 1..N.
std::string nested_pars(int depth) {
  std::string open, close;
  for (int i = 1; i <= depth; ++i) {
    open += "<p:par><p:cTn id=\"" + std::to_string(i) + "\"><p:childTnLst>";
    // The closing tags are the same at each level, so they can be gathered in one string while the
    // opening tags carry the ids. Depth 2 gives par 1 around par 2, with an empty child list in
    // the innermost node.
    close = "</p:childTnLst></p:cTn></p:par>" + close;
  }
  return open + close;
}

// Returns a reference into the tree, so the Timing that owns the node has to outlive it. It steps
// through common(), so it is for modelled nodes that have children.
const TimeNode& only_child(const TimeNode& node) {
  EXPECT_EQ(node.common()->children.size(), 1u);
  return node.common()->children.front();
}

TEST(ReadTiming, RootAndListErrors) {
  struct Case { std::string text; std::string result; };
  // A repeated list is reported as a duplicate even when it is also out of order, as in tnLst,
  // bldLst, tnLst; the order message is for a first tnLst that follows bldLst. An empty text and
  // one with just a comment give the same missing-root error, and an element with the right local
  // name in another namespace is refused.
  const Case cases[] = {
      {"<p:timing/>", "ok"},
      {"", "missing required element: p:timing"},
      {"<!-- c -->", "missing required element: p:timing"},
      {R"(<a:timing xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"/>)",
       "unexpected element: a:timing"},
      {"<p:timing><p:tnLst/>", "missing required element: closing p:timing"},
      {"<p:timing><p:bldLst/><p:tnLst/></p:timing>",
       "invalid value: p:tnLst is out of schema order"},
      {"<p:timing><p:tnLst/><p:tnLst/></p:timing>", "invalid value: duplicate p:tnLst"},
      {"<p:timing><p:tnLst/><p:bldLst/><p:tnLst/></p:timing>",
       "invalid value: duplicate p:tnLst"},
      {"<p:timing><p:bldLst/><p:bldLst/></p:timing>", "invalid value: duplicate p:bldLst"},
      {"<p:timing><p:tnLst><p:par><p:cTn id=\"1\"></p:par></p:tnLst></p:timing>",
       "XML error: "},  // mismatched end tag: the tokenizer's own text follows
      {timing_of(nested_pars(32)), "ok"},
      {timing_of(nested_pars(33)),
       "invalid value: time node nesting exceeds limit 32, offending depth 33"},
  };
  for (const auto& c : cases) {
    const std::string shown = printed(timing_read(c.text));
    // The rest of this message is the tokenizer's wording, so just the prefix is compared; the
    // other cases must match in full.
    if (c.result == "XML error: ") {
      EXPECT_TRUE(shown.starts_with(c.result)) << shown;
    } else {
      EXPECT_EQ(shown, c.result) << c.text.substr(0, 120);
    }
  }
}

TEST(ReadTiming, DefaultNamespaceAndRebuiltScope) {
  const std::string text =
      R"(<timing xmlns="http://schemas.openxmlformats.org/presentationml/2006/main"><tnLst>)"
      R"(<par><cTn id="1" nodeType="tmRoot"/></par></tnLst></timing>)";
  // With an empty scope the binding can come only from the default declaration on the element
  // itself, so the reader has to go by namespace and not by the p prefix.
  auto timing = read_timing(bytes(text), NamespaceScope{});
  ASSERT_TRUE(timing) << printed(timing);
  ASSERT_EQ(timing->time_nodes.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ParNode>(timing->time_nodes[0].value));

  // A prefix bound on the part root: read again from the kept bindings.
  auto first = timing_read(timing_of(R"(<p:par><p:cTn id="4"/></p:par>)"));
  ASSERT_TRUE(first) << printed(first);
  // The kept source has no declaration of p, so it cannot be read on its own. The namespaces
  // stored with the timing must be enough to rebuild a scope in which the same bytes read again.
  auto again = read_timing(first->source, new_namespace_scope(first->namespaces));
  ASSERT_TRUE(again) << printed(again);
  EXPECT_EQ(again->time_nodes.size(), 1u);
  EXPECT_EQ(again->time_nodes[0].common()->id, 4u);

  auto minimal = read_timing(
      bytes(R"(<p:timing xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:tnLst/></p:timing>)"),
      NamespaceScope{});
  ASSERT_TRUE(minimal);
  // The prefix is declared on p:timing itself and the scope given is empty, so there is no outer
  // binding to keep and namespaces stays empty.
  EXPECT_TRUE(minimal->time_nodes.empty() && minimal->build_entries.empty() &&
              minimal->condition_triggers.empty() && minimal->namespaces.empty());
}

TEST(ReadTiming, SourceIsTheBytesGivenAndUnmodelledContentStays) {
  const std::string text = timing_of(
      R"(<p:par><p:cTn id="1"/></p:par>)",
      R"(<!-- note --><p:extLst><p:ext uri="{X}"><x:y xmlns:x="urn:x"/></p:ext></p:extLst>)");
  const SharedBytes source = bytes(text);
  auto timing = read_timing(source, root_scope());
  ASSERT_TRUE(timing) << printed(timing);
  // The comment and the extension list have no place in the model; they survive because the source
  // is the text as given and not something written out from the nodes.
  EXPECT_EQ(timing->source.view(), text);
  // Shared, not copied.
  EXPECT_EQ(timing->source.buffer(), source.buffer());
}

// A chain of ids to follow in the test: 1 is the root par, 2 the main sequence, 3 the click group,
// 4 the effect's par, and 5 and 6 the set and the fade inside it.
constexpr std::string_view kMainSequence =
    R"(<p:par><p:cTn id="1" dur="indefinite" restart="never" nodeType="tmRoot"><p:childTnLst>)"
    R"(<p:seq concurrent="1" nextAc="seek"><p:cTn id="2" dur="indefinite" nodeType="mainSeq"><p:childTnLst>)"
    R"(<p:par><p:cTn id="3" fill="hold"><p:stCondLst><p:cond delay="indefinite"/>)"
    R"(<p:cond evt="onBegin" delay="0"><p:tn val="2"/></p:cond></p:stCondLst><p:childTnLst>)"
    R"(<p:par><p:cTn id="4" presetID="10" presetClass="entr" presetSubtype="0" grpId="0" nodeType="clickEffect" fill="hold"><p:childTnLst>)"
    R"(<p:set><p:cBhvr><p:cTn id="5" dur="1" fill="hold"><p:stCondLst><p:cond delay="0"/></p:stCondLst></p:cTn>)"
    R"(<p:tgtEl><p:spTgt spid="4"/></p:tgtEl><p:attrNameLst><p:attrName> style.visibility </p:attrName></p:attrNameLst>)"
    R"(</p:cBhvr><p:to><p:strVal val="visible"/></p:to></p:set>)"
    R"(<p:animEffect transition="in" filter="fade"><p:cBhvr><p:cTn id="6" dur="500"/><p:tgtEl><p:spTgt spid="4"/></p:tgtEl></p:cBhvr></p:animEffect>)"
    R"(</p:childTnLst></p:cTn></p:par></p:childTnLst></p:cTn></p:par>)"
    R"(</p:childTnLst></p:cTn><p:prevCondLst><p:cond evt="onPrev" delay="0"><p:tgtEl><p:sldTgt/></p:tgtEl></p:cond></p:prevCondLst>)"
    R"(<p:nextCondLst><p:cond evt="onNext" delay="0"><p:tgtEl><p:sldTgt/></p:tgtEl></p:cond></p:nextCondLst></p:seq>)"
    R"(</p:childTnLst></p:cTn></p:par>)";

TEST(ReadTiming, MainSequenceTree) {
  auto timing = timing_read(timing_of(kMainSequence, R"(<p:bldLst><p:bldP spid="4" grpId="0"/></p:bldLst>)"));
  ASSERT_TRUE(timing) << printed(timing);
  ASSERT_EQ(timing->time_nodes.size(), 1u);
  const TimeNode& root = timing->time_nodes[0];
  // The enumerator is what gets compared: a known attribute text is turned into a kind, while
  // unknown text would be kept as text.
  EXPECT_EQ(root.common()->node_type->kind, TimeNodeTypeKind::TmRoot);
  EXPECT_EQ(root.common()->restart->kind, TimeNodeRestartKind::Never);
  EXPECT_TRUE(root.common()->duration.indefinite);

  const TimeNode& seq_node = only_child(root);
  const auto& seq = std::get<SeqNode>(seq_node.value);
  // Comparing the optional with true also fails when the attribute was not read, so no separate
  // check for presence is needed.
  EXPECT_EQ(seq.concurrent, true);
  EXPECT_EQ(seq.next_action, "seek");
  ASSERT_EQ(seq.prev_conditions.size(), 1u);
  EXPECT_EQ(seq.prev_conditions[0].event->kind, TriggerEventKind::OnPrev);
  // The slide target comes from p:sldTgt, which has no id; conditions that name a node or a shape
  // carry one.
  EXPECT_EQ(seq.prev_conditions[0].target, TimeTarget::slide());
  EXPECT_EQ(seq.next_conditions.size(), 1u);

  const TimeNode& group = only_child(seq_node);
  ASSERT_EQ(group.common()->start_conditions.size(), 2u);
  // The first condition states delay="indefinite" and nothing else, so its event must be absent
  // and not some default kind.
  EXPECT_TRUE(group.common()->start_conditions[0].delay.indefinite);
  EXPECT_FALSE(group.common()->start_conditions[0].event);
  EXPECT_EQ(group.common()->start_conditions[1].target, TimeTarget::node(2));
  // An explicit delay of 0 has to come out as zero milliseconds, apart from the indefinite value
  // of the condition before it.
  EXPECT_EQ(group.common()->start_conditions[1].delay, TimeValue::ms(0));

  const TimeNode& effect = only_child(group);
  const CommonTimeNode& c = *effect.common();
  EXPECT_EQ(c.id, 4u);
  EXPECT_EQ(c.preset_id, 10u);
  EXPECT_EQ(c.preset_class, "entr");
  // Zero is a real value here: the optional has to hold 0, which an absent attribute would not
  // give.
  EXPECT_EQ(c.preset_subtype, 0u);
  EXPECT_EQ(c.group_id, 0u);
  EXPECT_EQ(c.node_type->kind, TimeNodeTypeKind::ClickEffect);
  ASSERT_EQ(c.children.size(), 2u);
  const auto& set = std::get<SetNode>(c.children[0].value);
  EXPECT_EQ(set.behaviour.common.id, 5u);
  EXPECT_EQ(set.behaviour.target, TimeTarget::shape(4));
  // The markup has a space on both sides of the name; the reader trims it.
  EXPECT_EQ(set.behaviour.attribute_name, "style.visibility");
  EXPECT_EQ(set.to, "visible");
  const auto& fade = std::get<AnimEffectNode>(c.children[1].value);
  EXPECT_EQ(fade.common.duration, TimeValue::ms(500));
  EXPECT_EQ(fade.transition, "in");
  EXPECT_EQ(fade.filter, "fade");

  ASSERT_EQ(timing->build_entries.size(), 1u);
  EXPECT_EQ(timing->build_entries[0].kind, "bldP");
  EXPECT_EQ(timing->build_entries[0].shape_id, 4u);

  // Trigger index: node 3's start list has a plain condition, then one
  // naming node 2; node 5's single condition names nothing.
  const auto& triggers = timing->condition_triggers;
  // A key is the node id, whether the end list is meant, and the zero-based position in that list.
  // The value says whether that condition names a target.
  EXPECT_EQ(triggers.at({3, false, 0}), false);
  EXPECT_EQ(triggers.at({3, false, 1}), true);
  EXPECT_EQ(triggers.at({5, false, 0}), false);
  EXPECT_EQ(triggers.count({2, false, 0}), 0u);  // prev/next lists are not cTn lists
}

TEST(TimeNodeList, OpaqueNodesKeepTheirWholeTextAsRawSlices) {
  // An exclusive container, an element of another namespace and a command
  // we cannot model: each kept whole, nested nodes included, with spans into
  // the part's own bytes (odd spacing in end tags is kept exactly).
  const std::string body =
      R"(<p:excl><p:cTn id="7"><p:childTnLst><p:par><p:cTn id="8"/></p:par></p:childTnLst></p:cTn></p:excl  >)"
      R"(<x:par xmlns:x="urn:x"><p:cTn id="9"/></x:par>)"
      R"(<p:par><p:cTn id="10"><p:childTnLst>)"
      R"(<p:cmd cmd="play"><x:cBhvr xmlns:x="urn:x"><p:cTn id="11"><p:childTnLst><p:par><p:cTn id="12"/></p:par></p:childTnLst></p:cTn></x:cBhvr></p:cmd >)"
      R"(</p:childTnLst></p:cTn></p:par>)";
  const std::string text = timing_of(body);
  const SharedBytes source = bytes(text);
  auto timing = read_timing(source, root_scope());
  ASSERT_TRUE(timing) << printed(timing);
  // Nodes nested in opaque ones are not lifted out: the par with id 8 stays inside the text of
  // p:excl, which leaves three nodes at the top.
  ASSERT_EQ(timing->time_nodes.size(), 3u);
  const auto& excl = std::get<OpaqueNode>(timing->time_nodes[0].value);
  EXPECT_EQ(excl.local_name, "excl");
  // The expected text is cut from the body, up to where the second node starts, so the two spaces
  // in the closing tag must be part of the span.
  EXPECT_EQ(excl.text(), body.substr(0, body.find("<x:par")));
  // The same buffer means the opaque node is a view into the part's bytes and makes no copy of its
  // own.
  EXPECT_EQ(excl.source.buffer(), source.buffer());
  const auto& other = std::get<OpaqueNode>(timing->time_nodes[1].value);
  EXPECT_EQ(other.local_name, "par");
  EXPECT_EQ(other.text(), R"(<x:par xmlns:x="urn:x"><p:cTn id="9"/></x:par>)");
  // The command's behaviour sits in another namespace, so it does not count as p:cBhvr. The
  // command turns opaque while the par around it stays modelled.
  const TimeNode& cmd = only_child(timing->time_nodes[2]);
  const auto& opaque_cmd = std::get<OpaqueNode>(cmd.value);
  EXPECT_EQ(opaque_cmd.local_name, "cmd");
  EXPECT_TRUE(opaque_cmd.text().starts_with("<p:cmd cmd=\"play\">"));
  EXPECT_TRUE(opaque_cmd.text().ends_with("</p:cmd >"));
  // The opaque text has to reach down to the innermost nested node, since the tree holds nothing
  // else about it.
  EXPECT_NE(opaque_cmd.text().find("id=\"12\""), std::string_view::npos);
}

TEST(TimeNodeList, NodesWhoseShapeTargetDoesNotReadAreKeptWhole) {
  // LibreOffice names a shape it cannot map (a SmartArt animated as one
  // object) "-1". The node holding such a target is kept whole, as written,
  // with the target's fault; its siblings and its parent stay modelled.
  struct Case {
    const char* name;
    std::string node;
    std::string fault;
  };
  // The fault tells a missing spid from one that does not read; 4294967296 is one more than 32
  // bits can hold. In the last case the bad target sits in a start condition, so the whole par
  // turns opaque, together with its sound child 10.
  const Case cases[] = {
      {"set, as LibreOffice writes it",
       R"(<p:set><p:cBhvr><p:cTn id="6" dur="1" fill="hold"><p:stCondLst><p:cond delay="0"/></p:stCondLst></p:cTn>)"
       R"(<p:tgtEl><p:spTgt spid="-1"></p:spTgt></p:tgtEl><p:attrNameLst><p:attrName>style.visibility</p:attrName>)"
       R"(</p:attrNameLst></p:cBhvr><p:to><p:strVal val="visible"/></p:to></p:set>)",
       "invalid value: invalid @spid value -1"},
      {"animEffect",
       R"(<p:animEffect filter="fade" transition="in"><p:cBhvr additive="repl"><p:cTn id="7" dur="500"></p:cTn>)"
       R"(<p:tgtEl><p:spTgt spid="-1"></p:spTgt></p:tgtEl></p:cBhvr></p:animEffect>)",
       "invalid value: invalid @spid value -1"},
      {"media node without a spid",
       R"(<p:video><p:cMediaNode><p:cTn id="8"/><p:tgtEl><p:spTgt/></p:tgtEl></p:cMediaNode></p:video>)",
       "missing required element: @spid"},
      {"condition target, nested nodes inside",
       R"(<p:par><p:cTn id="9"><p:stCondLst><p:cond evt="onClick"><p:tgtEl><p:spTgt spid="4294967296"/></p:tgtEl>)"
       R"(</p:cond></p:stCondLst><p:childTnLst><p:par><p:cTn id="10"/></p:par></p:childTnLst></p:cTn></p:par>)",
       "invalid value: invalid @spid value 4294967296"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = R"(<p:par><p:cTn id="2"/></p:par>)";
    const std::string body = R"(<p:par><p:cTn id="1"><p:childTnLst>)" + before + c.node +
                             R"(</p:childTnLst></p:cTn></p:par>)";
    for (bool stepwise : {false, true}) {
      // The optional lets the switch exist in one of the two rounds. It is declared in the loop
      // body so that it outlives the read below and is gone before the next round or case.
      std::optional<ReadTimingStepwiseWhileAlive> switch_on;
      if (stepwise) switch_on.emplace();
      auto timing = timing_read(timing_of(body));
      ASSERT_TRUE(timing) << printed(timing);
      ASSERT_EQ(timing->time_nodes.size(), 1u);
      const auto& children = timing->time_nodes[0].common()->children;
      ASSERT_EQ(children.size(), 2u);
      EXPECT_EQ(children[0].common()->id, 2u);
      const auto* kept = std::get_if<OpaqueNode>(&children[1].value);
      // Stops the test before the pointer is used when the node was modelled after all.
      ASSERT_NE(kept, nullptr);
      // Equality with the case's own markup means that not a byte is lost, including the empty
      // p:spTgt written with separate start and end tags.
      EXPECT_EQ(kept->text(), c.node);
      EXPECT_EQ(kept->unread_target, c.fault);
    }
  }
}

TEST(TimeNodeList, SubListsAreValidatedButNotKept) {
  const std::string ok = timing_of(
      R"(<p:par><p:cTn id="1"><p:childTnLst><p:par><p:cTn id="2"/></p:par></p:childTnLst>)"
      R"(<p:subTnLst><p:par><p:cTn id="3"/></p:par></p:subTnLst></p:cTn></p:par>)");
  auto timing = timing_read(ok);
  ASSERT_TRUE(timing) << printed(timing);
  // Just the child from p:childTnLst is kept: node 3 from p:subTnLst must not be added to the
  // list.
  ASSERT_EQ(timing->time_nodes[0].common()->children.size(), 1u);
  EXPECT_EQ(timing->time_nodes[0].common()->children[0].common()->id, 2u);

  // The same kind of sub-list with an id that is no number fails the whole read, which shows that
  // its nodes do go through the reader before being dropped.
  auto bad = timing_read(timing_of(
      R"(<p:par><p:cTn id="1"><p:subTnLst><p:par><p:cTn id="x"/></p:par></p:subTnLst></p:cTn></p:par>)"));
  EXPECT_EQ(printed(bad), "invalid value: invalid p:cTn/@id");
}

TEST(TimeNodeList, MediaAndBehaviourLevels) {
  const std::string body =
      R"(<p:par><p:cTn id="1"><p:childTnLst>)"
      R"(<p:video fullScrn="1"><p:cMediaNode vol="80000" showWhenStopped="0"><p:cTn id="2" repeatCount="indefinite" display="1">)"
      R"(<p:childTnLst><p:par><p:cTn id="3"/></p:par></p:childTnLst></p:cTn>)"
      R"(<p:tgtEl><p:spTgt spid="5"/></p:tgtEl></p:cMediaNode></p:video>)"
      R"(<p:anim from="0" by=""><p:cBhvr><p:cTn id="4"><p:childTnLst><p:seq><p:cTn id="6"/></p:seq></p:childTnLst></p:cTn>)"
      R"(<p:tgtEl><p:spTgt spid="5"/></p:tgtEl></p:cBhvr></p:anim>)"
      R"x(<p:cmd type="call" cmd="playFrom(0.5)"><p:cBhvr><p:cTn id="7"/><p:tgtEl><p:spTgt spid="5"/></p:tgtEl></p:cBhvr></p:cmd>)x"
      R"(<p:animMotion origin="layout" path="M 0 0 L 1 1"><p:cBhvr><p:cTn id="8"/><p:tgtEl><p:spTgt spid="5"/></p:tgtEl></p:cBhvr></p:animMotion>)"
      R"(</p:childTnLst></p:cTn></p:par>)";
  auto timing = timing_read(timing_of(body));
  ASSERT_TRUE(timing) << printed(timing);
  const auto& children = timing->time_nodes[0].common()->children;
  ASSERT_EQ(children.size(), 4u);
  // The video's own attributes come from three levels: fullScrn from p:video, volume and
  // showWhenStopped from p:cMediaNode, and the repeat flag from repeatCount="indefinite" on its
  // p:cTn.
  const auto& video = std::get<VideoNode>(children[0].value).media;
  EXPECT_EQ(video.target, TimeTarget::shape(5));
  EXPECT_EQ(video.volume, 80000u);
  EXPECT_TRUE(video.repeats_indefinitely);
  EXPECT_EQ(video.shown_when_stopped, false);
  EXPECT_EQ(video.full_screen, true);
  // Media and behaviour nodes can hold child nodes too, because their p:cTn goes through the same
  // reading as that of a par; here par 3 sits in the video and seq 6 in the anim.
  ASSERT_EQ(video.common.children.size(), 1u);
  EXPECT_EQ(video.common.children[0].common()->id, 3u);
  const auto& anim = std::get<AnimNode>(children[1].value);
  EXPECT_EQ(anim.from, "0");
  // An attribute written as by="" is present with an empty value, whereas to is not written and
  // stays absent.
  EXPECT_EQ(anim.by, "");
  EXPECT_FALSE(anim.to);
  ASSERT_EQ(anim.behaviour.common.children.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<SeqNode>(anim.behaviour.common.children[0].value));
  const auto& cmd = std::get<CmdNode>(children[2].value);
  EXPECT_EQ(cmd.command.kind, MediaCommand::Kind::Play);
  // The command gives seconds and the model holds milliseconds: playFrom(0.5) becomes 500.
  EXPECT_EQ(cmd.command.offset_ms, 500u);
  EXPECT_EQ(cmd.target, TimeTarget::shape(5));
  const auto& motion = std::get<AnimMotionNode>(children[3].value);
  EXPECT_EQ(motion.origin, "layout");
  EXPECT_EQ(motion.path, "M 0 0 L 1 1");
}

// One time node, read alone through the list reader.
Result<std::vector<TimeNode>> timing_list_of(std::string_view nodes) {
  // Goes straight to the list reader, so errors of the root element and of the build list cannot
  // get in the way. The name passed along matches the wrapping element.
  return read_time_node_list(bytes("<p:tnLst>" + std::string(nodes) + "</p:tnLst>"),
                             root_scope(), "tnLst");
}

TEST(TimeNode, ReaderErrorTexts) {
  struct Case { std::string node; std::string result; };
  // Several cases fix which rule wins. A bad id is reported before a bad grpId, and a bad duration
  // before an unreadable shape target. An unknown p element before p:cTn breaks the order in p:par
  // but not in p:seq, and a foreign one does not count. In p:cMediaNode a p:cTn after the target
  // is refused when it has start and end tags but accepted as an empty element. A volume of 100001
  // fails the range check, while -1 already fails as a number.
  const Case cases[] = {
      {R"(<p:par/>)", "missing required element: p:cTn"},
      {R"(<p:par><p:cTn id="1"/><p:cTn id="2"/></p:par>)", "invalid value: duplicate p:cTn"},
      {R"(<p:par><p:foo/><p:cTn id="1"/></p:par>)", "invalid value: p:cTn is out of schema order"},
      {R"(<p:par><a:foo xmlns:a="urn:a"/><p:cTn id="1"/></p:par>)", "ok"},
      {R"(<p:seq concurrent="TRUE"><p:cTn id="1"/></p:seq>)",
       "invalid value: invalid @concurrent value TRUE"},
      {R"(<p:seq><p:cTn id="1"/><p:nextCondLst/><p:prevCondLst/></p:seq>)",
       "invalid value: p:prevCondLst is out of schema order"},
      {R"(<p:seq><p:cTn id="1"/><p:prevCondLst/><p:prevCondLst/></p:seq>)",
       "invalid value: duplicate p:prevCondLst"},
      {R"(<p:seq><p:foo/><p:cTn id="1"/></p:seq>)", "ok"},
      {R"(<p:par><p:cTn/></p:par>)", "ok"},
      {R"(<p:par><p:cTn id="-7" grpId="x"/></p:par>)", "invalid value: invalid p:cTn/@id"},
      {R"(<p:par><p:cTn id="4294967296"/></p:par>)", "invalid value: invalid p:cTn/@id"},
      {R"(<p:par><p:cTn id="1" dur="0.5s"/></p:par>)",
       "invalid value: invalid timing duration 0.5s"},
      {R"(<p:par><p:cTn id="1" presetID="x1"/></p:par>)",
       "invalid value: invalid @presetID value x1"},
      {R"(<p:par><p:cTn id="1"><p:childTnLst/><p:stCondLst/></p:cTn></p:par>)",
       "invalid value: p:stCondLst is out of schema order"},
      {R"(<p:par><p:cTn id="1"><p:stCondLst/><p:stCondLst/></p:cTn></p:par>)",
       "invalid value: duplicate p:stCondLst"},
      {R"(<p:par><p:cTn id="1"><p:childTnLst/><p:iterate/></p:cTn></p:par>)",
       "invalid value: p:iterate is out of schema order"},
      {R"(<p:par><p:cTn id="1"><p:stCondLst><p:cond><p:tn val="1"/><p:tgtEl/></p:cond></p:stCondLst></p:cTn></p:par>)",
       "invalid value: duplicate p:condition target"},
      {R"(<p:par><p:cTn id="1"><p:stCondLst><p:cond><p:tgtEl/><p:tn val="1"/></p:cond></p:stCondLst></p:cTn></p:par>)",
       "invalid value: duplicate p:condition target"},
      {R"(<p:par><p:cTn id="1"><p:stCondLst><p:cond><p:rtn/><p:rtn/></p:cond></p:stCondLst></p:cTn></p:par>)",
       "invalid value: duplicate p:condition target"},
      {R"(<p:par><p:cTn id="1"><p:stCondLst><p:cond><p:tgtEl><p:sndTgt/><p:spTgt spid="1"/></p:tgtEl></p:cond></p:stCondLst></p:cTn></p:par>)",
       "invalid value: duplicate p:tgtEl target"},
      // A shape target that does not read keeps its node whole (see
      // NodesWhoseShapeTargetDoesNotReadAreKeptWhole), unless the node
      // fails before it.
      {R"(<p:par><p:cTn id="1"><p:stCondLst><p:cond><p:tgtEl><p:spTgt spid="4a"/></p:tgtEl></p:cond></p:stCondLst></p:cTn></p:par>)",
       "ok"},
      {R"(<p:par><p:cTn id="1"><p:stCondLst><p:cond><p:tgtEl><p:spTgt/></p:tgtEl></p:cond></p:stCondLst></p:cTn></p:par>)",
       "ok"},
      {R"(<p:par><p:cTn id="1" dur="x"><p:stCondLst><p:cond><p:tgtEl><p:spTgt spid="-1"/></p:tgtEl></p:cond></p:stCondLst></p:cTn></p:par>)",
       "invalid value: invalid timing duration x"},
      {R"(<p:set><p:cBhvr><p:cTn id="1"/><p:tgtEl><p:sldTgt/><p:sndTgt/><p:spTgt spid="-1"/></p:tgtEl></p:cBhvr></p:set>)",
       "invalid value: duplicate p:tgtEl target"},
      {R"(<p:par><p:cTn id="1"><p:stCondLst><p:cond><p:tn/></p:cond></p:stCondLst></p:cTn></p:par>)",
       "missing required element: @val"},
      {R"(<p:par><p:cTn id="1"><p:stCondLst><p:cond delay="soon"/></p:stCondLst></p:cTn></p:par>)",
       "invalid value: invalid timing duration soon"},
      {R"(<p:set><p:cBhvr/></p:set>)", "missing required element: p:cTn"},
      {R"(<p:set/>)", "missing required element: p:cBhvr"},
      {R"(<p:set><p:to/></p:set>)", "missing required element: p:cBhvr"},
      {R"(<p:set><p:to/><p:cBhvr><p:cTn id="1"/></p:cBhvr></p:set>)",
       "invalid value: p:cBhvr is out of schema order"},
      {R"(<p:set><p:cBhvr><p:cTn id="1"/></p:cBhvr><p:cBhvr><p:cTn id="2"/></p:cBhvr></p:set>)",
       "invalid value: duplicate p:cBhvr"},
      {R"(<p:set><p:cBhvr><p:tgtEl/><p:cTn id="1"/></p:cBhvr></p:set>)",
       "invalid value: p:cTn is out of schema order"},
      {R"(<p:set><p:cBhvr><p:cTn id="1"/><p:tgtEl/><p:tgtEl/></p:cBhvr></p:set>)",
       "invalid value: duplicate p:tgtEl"},
      {R"(<p:set><p:cBhvr><p:cTn id="1"/><p:attrNameLst/><p:attrNameLst/></p:cBhvr></p:set>)",
       "invalid value: duplicate p:attrNameLst"},
      {R"(<p:set><p:cBhvr><p:cTn id="1"/></p:cBhvr><p:to/><p:to/></p:set>)",
       "invalid value: duplicate p:to"},
      {R"(<p:set><p:cBhvr><p:cTn id="1"/></p:cBhvr><p:to><p:strVal val="a"/><p:intVal val="1"/></p:to></p:set>)",
       "invalid value: duplicate p:animation variant"},
      {R"(<p:audio/>)", "missing required element: p:cMediaNode"},
      {R"(<p:video><p:cMediaNode/></p:video>)", "missing required element: p:cTn"},
      {R"(<p:audio fullScrn="yes"><p:cMediaNode><p:cTn id="1"/></p:cMediaNode></p:audio>)",
       "invalid value: invalid @fullScrn value yes"},
      {R"(<p:audio><p:cMediaNode vol="100001"><p:cTn id="1"/></p:cMediaNode></p:audio>)",
       "invalid value: media volume must be between 0 and 100000"},
      {R"(<p:audio><p:cMediaNode vol="-1"><p:cTn id="1"/></p:cMediaNode></p:audio>)",
       "invalid value: invalid @vol value -1"},
      {R"(<p:audio><p:cMediaNode vol="100000"><p:cTn id="1"/></p:cMediaNode></p:audio>)", "ok"},
      {R"(<p:audio><p:cMediaNode><p:cTn id="1"/></p:cMediaNode><p:cMediaNode><p:cTn id="2"/></p:cMediaNode></p:audio>)",
       "invalid value: duplicate p:cMediaNode"},
      {R"(<p:audio><p:cMediaNode><p:tgtEl><p:sldTgt/></p:tgtEl><p:cTn id="1"></p:cTn></p:cMediaNode></p:audio>)",
       "invalid value: p:cTn is out of schema order"},
      {R"(<p:audio><p:cMediaNode><p:tgtEl/><p:cTn id="1"/></p:cMediaNode></p:audio>)", "ok"},
      {R"(<p:audio><p:cMediaNode><p:cTn id="1"/><p:tgtEl/><p:tgtEl/></p:cMediaNode></p:audio>)",
       "invalid value: duplicate p:tgtEl"},
      // A command we cannot model stays opaque instead of failing.
      {R"(<p:cmd cmd="play"/>)", "ok"},
      {R"(<p:cmd><p:cBhvr><p:cTn/></p:cBhvr></p:cmd>)", "ok"},
      {R"(<p:cmd><p:cBhvr><p:cTn id="1" dur="x"/></p:cBhvr></p:cmd>)",
       "invalid value: invalid timing duration x"},
  };
  for (const auto& c : cases) {
    // On a mismatch the node's markup is printed, as the cases have no names.
    EXPECT_EQ(printed(timing_list_of(c.node)), c.result) << c.node;
  }
}

TEST(TimeNode, ValuesKeptAsRead) {
  auto nodes = timing_list_of(
      R"(<p:par><p:cTn id="+7" fill="Hold" nodeType="mainseq" restart="whenNotActive">)"
      R"(<p:stCondLst><p:cond evt="OnClick"/><p:cond evt="onStopAudio" delay="indefinite"/>)"
      R"(<p:foo/><p:cond><p:tgtEl><p:inkTgt spid="1"/></p:tgtEl></p:cond></p:stCondLst></p:cTn></p:par>)"
      R"(<p:set><p:cBhvr><p:cTn id="2"/><p:attrNameLst><p:attrName>  a&amp;b&#10; </p:attrName></p:attrNameLst></p:cBhvr>)"
      R"(<p:to><p:clrVal><a:srgbClr xmlns:a="urn:a" val="FF0000"/></p:clrVal></p:to></p:set>)"
      R"(<p:set><p:cBhvr><p:cTn id="3"/><p:attrNameLst><p:attrName>   </p:attrName></p:attrNameLst></p:cBhvr></p:set>)");
  ASSERT_TRUE(nodes) << printed(nodes);
  const CommonTimeNode& c = *(*nodes)[0].common();
  // A leading plus sign is accepted in an id, so +7 reads as 7.
  EXPECT_EQ(c.id, 7u);
  // Matching is case-sensitive: Hold is not the known hold, so it is kept as text and no error is
  // raised. The same goes for mainseq and OnClick below, while whenNotActive is spelled as
  // expected and becomes a kind.
  EXPECT_TRUE(c.fill->is_text);
  EXPECT_EQ(c.fill->text, "Hold");
  EXPECT_EQ(c.node_type->text, "mainseq");
  EXPECT_EQ(c.restart->kind, TimeNodeRestartKind::WhenNotActive);
  // The p:foo between the conditions is stepped over, so three conditions remain and the last has
  // position 2.
  ASSERT_EQ(c.start_conditions.size(), 3u);
  EXPECT_TRUE(c.start_conditions[0].event->is_text);
  EXPECT_EQ(c.start_conditions[0].event->text, "OnClick");
  // This condition has no delay attribute, and a missing delay reads as indefinite, not as zero.
  EXPECT_TRUE(c.start_conditions[0].delay.indefinite);
  EXPECT_EQ(c.start_conditions[1].event->kind, TriggerEventKind::OnStopAudio);
  // p:inkTgt has a spid but is not modelled as a shape; the condition still counts as having a
  // target.
  EXPECT_EQ(c.start_conditions[2].target, TimeTarget::other());
  const auto& set = std::get<SetNode>((*nodes)[1].value);
  // The references are decoded before trimming: &#10; turns into a line break and is then cut off
  // with the spaces around it, which leaves a&b.
  EXPECT_EQ(set.behaviour.attribute_name, "a&b");
  // The p:to element holds a colour, which has no plain text value, so to stays absent and the
  // node is still modelled.
  EXPECT_FALSE(set.to);
  // A name of nothing but spaces is empty after trimming and counts as no name.
  EXPECT_FALSE(std::get<SetNode>((*nodes)[2].value).behaviour.attribute_name);
}

TEST(TimeNode, SeveralAttributeNamesKeepTheFirst) {
  // What motion paths carry; a second name is no error.
  auto nodes = timing_list_of(
      R"(<p:anim><p:cBhvr><p:cTn id="1"/><p:attrNameLst><p:attrName>ppt_x</p:attrName>)"
      R"(<p:attrName>ppt_y</p:attrName></p:attrNameLst></p:cBhvr></p:anim>)"
      R"(<p:anim><p:cBhvr><p:cTn id="2"/><p:attrNameLst><p:attrName/><p:attrName>r</p:attrName>)"
      R"(</p:attrNameLst></p:cBhvr></p:anim>)");
  ASSERT_TRUE(nodes) << printed(nodes);
  EXPECT_EQ(std::get<AnimNode>((*nodes)[0].value).behaviour.attribute_name, "ppt_x");
  // The first name decides even when it is empty: the reader does not go on to r, so the node has
  // no attribute name.
  EXPECT_FALSE(std::get<AnimNode>((*nodes)[1].value).behaviour.attribute_name);
}

TEST(BuildList, EntriesAndErrors) {
  // Puts the entries behind an empty p:tnLst, so what the read returns, model or error, is down to
  // the build list.
  auto run = [](std::string_view entries) {
    return timing_read(timing_of("", "<p:bldLst>" + std::string(entries) + "</p:bldLst>"));
  };
  auto timing = run(R"(<p:bldP spid="4" grpId="0" build="p"/><x:y xmlns:x="urn:x"/>)"
                    R"(<p:bldGraphic spid="+7" rev="1" advAuto="indefinite" animBg="0" uiExpand="true">)"
                    R"(<p:bldAsOne/></p:bldGraphic><p:unknown advAuto="500"/>)");
  ASSERT_TRUE(timing) << printed(timing);
  const auto& entries = timing->build_entries;
  // The element from another namespace is skipped, but an unknown one in the p namespace becomes
  // an entry under its own local name. The p:bldAsOne inside p:bldGraphic is no entry of its own.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].kind, "bldP");
  EXPECT_EQ(entries[0].build, "p");
  // The entry has no rev attribute, so the optional must be empty; the second entry, with rev="1",
  // holds true.
  EXPECT_FALSE(entries[0].reverse);
  EXPECT_EQ(entries[1].kind, "bldGraphic");
  EXPECT_EQ(entries[1].shape_id, 7u);
  EXPECT_EQ(entries[1].reverse, true);
  EXPECT_TRUE(entries[1].advance_after->indefinite);
  EXPECT_EQ(entries[1].animate_background, false);
  EXPECT_EQ(entries[1].ui_expand, true);
  EXPECT_EQ(entries[2].kind, "unknown");
  EXPECT_EQ(entries[2].advance_after, TimeValue::ms(500));

  // A spid no shape can have leaves the entry without a shape, as written.
  auto unread = run(R"(<p:bldP spid="-1" grpId="0" build="p"/><p:bldP spid="4x"/><p:bldP spid="3"/>)");
  ASSERT_TRUE(unread) << printed(unread);
  ASSERT_EQ(unread->build_entries.size(), 3u);
  // Unlike other bad attributes, an unreadable spid does not fail the read. The entry loses its
  // shape id, keeps its other values such as the group, and records the fault as text.
  EXPECT_FALSE(unread->build_entries[0].shape_id);
  EXPECT_EQ(unread->build_entries[0].group_id, 0u);
  EXPECT_EQ(unread->build_entries[0].unread_shape_id, "invalid value: invalid @spid value -1");
  EXPECT_EQ(unread->build_entries[1].unread_shape_id, "invalid value: invalid @spid value 4x");
  EXPECT_EQ(unread->build_entries[2].shape_id, 3u);
  EXPECT_EQ(unread->build_entries[2].unread_shape_id, "");

  // In the first case the spid is unreadable too, yet the error is about rev, so a bad spid does
  // not hide a later fault. The message for an empty advAuto ends in a space because the offending
  // value is empty.
  const std::pair<const char*, const char*> errors[] = {
      {R"(<p:bldP spid="-7" rev="maybe"/>)", "invalid value: invalid @rev value maybe"},
      {R"(<p:bldP animBg="TRUE"/>)", "invalid value: invalid @animBg value TRUE"},
      {R"(<p:bldP advAuto=""/>)", "invalid value: invalid timing duration "},
      {R"(<p:bldP bldLvl="4294967296"/>)", "invalid value: invalid @bldLvl value 4294967296"},
  };
  for (const auto& [xml, message] : errors) EXPECT_EQ(printed(run(xml)), message) << xml;
}

TEST(ConditionTriggers, IndexesEveryIdentifiedNode) {
  const std::string body =
      R"(<p:par><p:cTn id="3"><p:stCondLst><p:cond><p:tgtEl><p:sldTgt/></p:tgtEl></p:cond><!-- c -->)"
      R"(<x:cond xmlns:x="urn:x"/><p:cond/></p:stCondLst><p:endCondLst><p:cond><p:tn val="7"/></p:cond>)"
      R"(</p:endCondLst><p:childTnLst>)"
      R"(<p:cmd><p:cBhvr><p:cTn><p:stCondLst><p:cond><p:rtn val="first"/></p:cond></p:stCondLst></p:cTn></p:cBhvr></p:cmd>)"
      R"(<p:excl><p:cTn id="9"><p:stCondLst><p:cond><p:tn val="1"/></p:cond></p:stCondLst></p:cTn></p:excl>)"
      R"(<p:cmd cmd="x"><p:cBhvr><p:cTn id="11"><p:stCondLst><p:cond><p:rtn/></p:cond></p:stCondLst></p:cTn></p:cBhvr></p:cmd>)"
      R"(<p:par><p:cTn id="3"><p:stCondLst><p:cond/></p:stCondLst></p:cTn></p:par>)"
      R"(</p:childTnLst></p:cTn></p:par>)";
  // The first start condition of the outer node 3 names the slide, so its key holds true at first;
  // the inner node with the same id has a plain condition in that position and turns it to false.
  auto timing = timing_read(timing_of(body));
  ASSERT_TRUE(timing) << printed(timing);
  const auto& map = timing->condition_triggers;
  // The later node with id 3 replaces the flag of the key it shares.
  EXPECT_EQ(map.at({3, false, 0}), false);
  // The x:cond in between takes up no position, so the plain p:cond after it is number 1 and not
  // 2.
  EXPECT_EQ(map.at({3, false, 1}), false);
  EXPECT_EQ(map.at({3, true, 0}), true);
  // The second command has an id, so its p:rtn is indexed. The first one's condition names a
  // target as well, but its p:cTn has no id and so there is no key to store it under.
  EXPECT_EQ(map.at({11, false, 0}), true);
  EXPECT_EQ(map.count({9, false, 0}), 0u);  // under p:excl: no structural step
  // The count rules out stray keys: two start conditions and one end condition for id 3, and one
  // start condition for id 11.
  EXPECT_EQ(map.size(), 4u);

  // A p:tn without val fails the whole read, even inside a command kept
  // opaque by the tree.
  auto bad = timing_read(timing_of(
      R"(<p:cmd><p:cBhvr><p:cTn id="1"><p:stCondLst><p:cond><p:tn/></p:cond></p:stCondLst></p:cTn></p:cBhvr></p:cmd>)"));
  EXPECT_EQ(printed(bad), "missing required element: @val");
}

}  // namespace
}  // namespace quarn::pml
