// The one-pass timing road held to the stepwise one: same model, same error,
// on hand-made timings and on every `p:timing` of the corpus, whole and
// damaged.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "../dml/corpus_elements.hh"
#include "pml/timing.hh"
#include "pml/timing_one_pass.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::bytes;
using testing::root_scope;

// The quotes keep a present but empty string apart from a missing one: an empty value prints as ''
// and an absent one as -, so the two roads cannot differ in that and still dump alike.
std::string opt(const std::optional<std::string>& v) { return v ? "'" + *v + "'" : "-"; }
// Also serves optional flags: std::to_string has no bool overload, so true and false are promoted
// to int and print as 1 and 0. An absent value prints as -, which keeps a missing attribute apart
// from a zero.
template <class T>
std::string num(const std::optional<T>& v) {
  return v ? std::to_string(*v) : "-";
}
// The number is left out when the indefinite flag is set, so two indefinite values compare equal
// whatever milliseconds they hold.
std::string time_text(const TimeValue& t) {
  return t.indefinite ? "inf" : std::to_string(t.milliseconds);
}
// A value outside the known kinds prints its text behind a question mark, a known one the number
// of its enumerator. A fill kept as the text Hold gives ?Hold, which cannot be mistaken for a
// kind.
template <class E>
std::string open_enum(const std::optional<OpenEnum<E>>& v) {
  if (!v) return "-";
  return v->is_text ? "?" + v->text : std::to_string(static_cast<int>(v->kind));
}
// The kind goes in front of the id because the id alone is ambiguous: shape 2 and time node 2
// carry the same number.
std::string target_text(const TimeTarget& t) {
  return std::to_string(static_cast<int>(t.kind)) + "/" + std::to_string(t.id);
}
// List order is kept, since a condition's position is part of its trigger key. The brackets make
// an empty list show up as [] instead of vanishing from the dump.
std::string conditions_text(const std::vector<TimeCondition>& list) {
  std::string out = "[";
  for (const auto& c : list) {
    out += time_text(c.delay) + " " + open_enum(c.event) + " " + target_text(c.target) + ";";
  }
  return out + "]";
}

// Declared ahead because dump_common calls it for the children while its own body calls
// dump_common back; the two recurse into each other, one level of the time tree per round.
void dump_node(const TimeNode& node, std::string& out);

// Appends the fields the modelled nodes share, then the children depth first, to one string passed
// down by reference. The roads are compared through this text alone, so a field added to
// CommonTimeNode has to be printed here too, or a difference in it goes unnoticed.
void dump_common(const CommonTimeNode& c, std::string& out) {
  out += "{id=" + num(c.id) + " grp=" + num(c.group_id) +
         " preset=" + num(c.preset_id) + "/" + opt(c.preset_class) + "/" +
         num(c.preset_subtype) + " type=" + open_enum(c.node_type) +
         " fill=" + open_enum(c.fill) + " restart=" + open_enum(c.restart) +
         " dur=" + time_text(c.duration) + " st=" + conditions_text(c.start_conditions) +
         " end=" + conditions_text(c.end_conditions) + " children=(";
  // The parentheses around the children record the nesting: a node that one road attached as a
  // sibling instead of a child changes the text even though its own fields are equal.
  for (const auto& child : c.children) dump_node(child, out);
  out += ")}";
}

// Set and anim nodes print through here. Effect, motion and command nodes hold their target and
// common part directly, so dump_node writes those itself.
void dump_behaviour(const CommonBehaviour& b, std::string& out) {
  out += "attr=" + opt(b.attribute_name) + " tgt=" + target_text(b.target);
  dump_common(b.common, out);
}

// Audio and video nodes share this body. The repeat flag is a plain bool and prints 0 or 1, while
// the volume and the other two flags are optional and may print as -.
void dump_media(const MediaNode& m, std::string& out) {
  out += "tgt=" + target_text(m.target) + " vol=" + num(m.volume) +
         " loop=" + std::to_string(m.repeats_indefinitely) +
         " shown=" + num(m.shown_when_stopped) + " full=" + num(m.full_screen);
  dump_common(m.common, out);
}

void dump_node(const TimeNode& node, std::string& out) {
  // The variant index comes first because audio and video nodes take the same branch below;
  // without it a video read as an audio node would dump the same.
  out += "<" + std::to_string(node.value.index()) + " ";
  // The lambda is instantiated once per alternative, and if constexpr discards the branches that
  // do not match; a plain if would not compile, as members such as prev_conditions are missing
  // from other alternatives. A new alternative without a branch falls into the last one, which
  // needs the members of an opaque node.
  std::visit(
      [&](const auto& n) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, ParNode>) {
          dump_common(n.common, out);
        } else if constexpr (std::is_same_v<T, SeqNode>) {
          out += "prev=" + conditions_text(n.prev_conditions) +
                 " next=" + conditions_text(n.next_conditions) + " ac=" + opt(n.next_action) +
                 " conc=" + num(n.concurrent);
          dump_common(n.common, out);
        } else if constexpr (std::is_same_v<T, SetNode>) {
          out += "to=" + opt(n.to) + " ";
          dump_behaviour(n.behaviour, out);
        } else if constexpr (std::is_same_v<T, AnimNode>) {
          // The three values stand side by side without labels and stay readable through opt:
          // from="0", no to and by="" give '0'-''.
          out += opt(n.from) + opt(n.to) + opt(n.by) + " ";
          dump_behaviour(n.behaviour, out);
        } else if constexpr (std::is_same_v<T, AnimEffectNode>) {
          out += opt(n.transition) + opt(n.filter) + " tgt=" + target_text(n.target);
          dump_common(n.common, out);
        } else if constexpr (std::is_same_v<T, AnimMotionNode>) {
          out += opt(n.path) + opt(n.origin) + " tgt=" + target_text(n.target);
          dump_common(n.common, out);
        } else if constexpr (std::is_same_v<T, AudioNode> || std::is_same_v<T, VideoNode>) {
          dump_media(n.media, out);
        } else if constexpr (std::is_same_v<T, CmdNode>) {
          // The parsed kind and offset are printed next to the command's text, so a parsing
          // difference shows even when the text agrees: playFrom(1.5) has to give an offset of
          // 1500 on both roads.
          out += "cmd=" + std::to_string(static_cast<int>(n.command.kind)) + "/" +
                 num(n.command.offset_ms) + "/" + n.command.text + " tgt=" + target_text(n.target);
          dump_common(n.common, out);
        } else {
          // The span and the bytes it is a span of: both are part of the model.
          out += n.local_name + " " + std::to_string(n.source.offset()) + "+" +
                 std::to_string(n.source.size()) + " [" + std::to_string(n.span_start) + "," +
                 std::to_string(n.span_end) + ") " + std::string(n.text()) + " unread=" +
                 n.unread_target;
        }
      },
      node.value);
  out += ">";
}

// The whole model, or the error's text.
std::string dump(const Result<Timing>& read) {
  // A failed read becomes text as well, so two failures are compared by message with the same
  // string test as two models. A model's dump starts with < or a line break, so the error prefix,
  // which read_both_ways looks for, cannot be met by a successful read.
  if (!read) return "error: " + xml::to_string(read.error());
  const Timing& t = *read;
  std::string out;
  for (const auto& node : t.time_nodes) dump_node(node, out);
  out += "\nbuilds:";
  for (const auto& b : t.build_entries) {
    out += " " + b.kind + "/" + num(b.shape_id) + "/" + num(b.group_id) + "/" + opt(b.build) +
           "/" + num(b.build_level) + "/" + num(b.reverse) + "/" +
           (b.advance_after ? time_text(*b.advance_after) : "-") + "/" +
           num(b.animate_background) + "/" + num(b.auto_update_animated_background) + "/" +
           num(b.ui_expand) + "/" + b.unread_shape_id;
  }
  // The entries are collected and sorted so that the order in which the map yields its keys has no
  // influence. The sort is by text, which puts 10e0=1 before 3s1=1; any fixed order will do for a
  // comparison.
  std::vector<std::string> triggers;
  for (const auto& [key, value] : t.condition_triggers) {
    // Node id, s or e for the start or end list, the zero-based position, then the flag: 3s1=1 is
    // the second start condition of node 3, and it names a target.
    triggers.push_back(std::to_string(key.node_id) + (key.end_list ? "e" : "s") +
                       std::to_string(key.ordinal) + "=" + std::to_string(value));
  }
  std::sort(triggers.begin(), triggers.end());
  out += "\ntriggers:";
  for (const auto& trigger : triggers) out += " " + trigger;
  // Position and length stand in for the bytes: both roads are given the same slice, so equal
  // numbers mean equal content, and a source that begins elsewhere in the buffer shows up.
  out += "\nsource: " + std::to_string(t.source.offset()) + "+" + std::to_string(t.source.size());
  out += "\nnamespaces:";
  for (const auto& [prefix, uri] : t.namespaces) out += " " + prefix + "=" + uri;
  return out;
}

// Says how a text fared, not whether the roads agreed; agreement is checked inside read_both_ways.
// Both flags start false, so one_pass stays false when the one-pass road declines.
struct TimingOnePassTwin {
  bool reads = false;     // the stepwise road reads it
  bool one_pass = false;  // the one-pass road answered
};

// Reads `text` (as a slice inside a larger buffer, as a part's timing is)
// both ways; the one-pass answer, when there is one, and read_timing's
// result must equal the stepwise road's.
TimingOnePassTwin read_both_ways(std::string_view text, const NamespaceScope& scope) {
  // The wrapper puts the timing at offset 3 with foreign bytes on both sides. A text of 100 bytes
  // becomes the range 3 to 103 of a 107-byte buffer, so a reader that counts from the buffer's
  // start, or runs past the slice's end, gives a different result.
  const SharedBytes part = bytes("<x>" + std::string(text) + "</x>");
  const SharedBytes slice = part.slice(3, 3 + text.size());
  std::string stepwise;
  {
    // The switch holds for this block and ends with its closing brace. The next read_timing call
    // has to stay outside, or the stepwise road would be compared with itself.
    ReadTimingStepwiseWhileAlive switch_on;
    stepwise = dump(read_timing(slice, scope));
  }
  EXPECT_EQ(dump(read_timing(slice, scope)), stepwise) << text;
  TimingOnePassTwin twin;
  twin.reads = !stepwise.starts_with("error: ");
  // An empty answer means the one-pass road leaves the text to the stepwise one, which is no
  // failure here. An answer for a text that the stepwise road refuses does fail, because a model's
  // dump cannot equal an error's.
  if (auto fast = read_timing_in_one_pass(slice, scope)) {
    twin.one_pass = true;
    EXPECT_EQ(dump(Result<Timing>(std::move(*fast))), stepwise) << text;
  }
  return twin;
}

// Every node kind, condition and target form, opaque nodes at both list
// levels, a dropped sub-list, prefixes bound inside the timing, and markup
// the readers step over.
const std::string kFixture =
    R"(<p:timing><!-- note --><p:tnLst><p:par><p:cTn id="1" dur="indefinite" restart="never" nodeType="tmRoot">)"
    R"(<p:childTnLst><p:seq concurrent="1" nextAc="seek"><p:cTn id="2" dur="indefinite" nodeType="mainSeq">)"
    R"(<p:childTnLst><p:par><p:cTn id="3" fill="hold"><p:stCondLst><p:cond delay="indefinite"/>)"
    R"(<p:cond evt="onBegin" delay="0"><p:tn val="2"/></p:cond></p:stCondLst>)"
    R"(<p:childTnLst><p:par><p:cTn id="4" presetID="10" presetClass="entr" presetSubtype="0" grpId="0" nodeType="clickEffect">)"
    R"(<p:stCondLst><p:cond delay="0"/></p:stCondLst><p:childTnLst>)"
    R"(<p:set><p:cBhvr><p:cTn id="5" dur="1" fill="hold"><p:stCondLst><p:cond delay="0"/></p:stCondLst></p:cTn>)"
    R"(<p:tgtEl><p:spTgt spid="4"><p:txEl><p:pRg st="0" end="0"/></p:txEl></p:spTgt></p:tgtEl>)"
    R"(<p:attrNameLst><p:attrName> style.visibility  </p:attrName></p:attrNameLst></p:cBhvr>)"
    R"(<p:to><p:strVal val="visible"/></p:to></p:set>)"
    R"(<p:animEffect transition="in" filter="fade"><p:cBhvr><p:cTn id="6" dur="500"/><p:tgtEl><p:spTgt spid="4"/></p:tgtEl></p:cBhvr></p:animEffect>)"
    R"(<p:anim calcmode="lin" valueType="num" from="0" by=""><p:cBhvr additive="base"><p:cTn id="7" dur="500" fill="hold"/>)"
    R"(<p:tgtEl><p:spTgt spid="4"/></p:tgtEl><p:attrNameLst><p:attrName>ppt&#95;x</p:attrName><p:attrName>ppt_y</p:attrName></p:attrNameLst></p:cBhvr>)"
    R"(<p:tavLst><p:tav tm="0"><p:val><p:strVal val="0-#ppt_w/2"/></p:val></p:tav></p:tavLst></p:anim>)"
    R"(<p:animMotion origin="layout" path="M 0 0 L 1 1"><p:cBhvr><p:cTn id="8" dur="2000"/><p:tgtEl><p:sldTgt/></p:tgtEl></p:cBhvr></p:animMotion>)"
    R"(<p:animClr clrSpc="rgb"><p:cBhvr><p:cTn id="9"/><p:tgtEl><p:spTgt spid="4"/></p:tgtEl></p:cBhvr><p:to><a:srgbClr xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" val="FF0000"/></p:to></p:animClr>)"
    R"x(<p:cmd type="call" cmd="playFrom(1.5)"><p:cBhvr><p:cTn id="10" dur="1"><p:endCondLst><p:cond evt="onNext"><p:rtn val="first"/></p:cond></p:endCondLst></p:cTn><p:tgtEl><p:sndTgt r:embed="rId2" xmlns:r="urn:r"/></p:tgtEl></p:cBhvr></p:cmd>)x"
    R"(</p:childTnLst></p:cTn></p:par></p:childTnLst></p:cTn></p:par>)"
    R"(<q:par xmlns:q="http://schemas.openxmlformats.org/presentationml/2006/main"><q:cTn id="11"><q:childTnLst>)"
    R"(<par xmlns="http://schemas.openxmlformats.org/presentationml/2006/main"><cTn id="12"><endSync evt="end"/><iterate type="wd"><tmPct val="10000"/></iterate>)"
    R"(<subTnLst><p:excl><p:cTn id="20"/></p:excl><p:par><p:cTn id="21"><p:stCondLst><p:cond><p:tgtEl/></p:cond></p:stCondLst></p:cTn></p:par></subTnLst></cTn></par>)"
    R"(<p:par xmlns:p="urn:not-pml"><p:cTn id="13"/></p:par>)"
    R"(</q:childTnLst></q:cTn></q:par></p:childTnLst></p:cTn>)"
    R"(<p:prevCondLst><p:cond evt="onPrev" delay="0"><p:tgtEl><p:sldTgt/></p:tgtEl></p:cond></p:prevCondLst>)"
    R"(<p:nextCondLst><p:cond evt="onNext" delay="0"><p:tgtEl><p:sldTgt/></p:tgtEl></p:cond></p:nextCondLst></p:seq>)"
    R"(<p:video fullScrn="0"><p:cMediaNode vol="80000" showWhenStopped="0"><p:cTn id="14" repeatCount="indefinite" display="1" fill="hold">)"
    R"(<p:stCondLst><p:cond delay="indefinite"/><p:cond evt="onClick"><p:tgtEl><p:spTgt spid="7"/></p:tgtEl></p:cond></p:stCondLst></p:cTn>)"
    R"(<p:tgtEl><p:spTgt spid="7"/></p:tgtEl></p:cMediaNode></p:video>)"
    R"(<p:audio><p:cMediaNode><p:cTn id="15"/><p:tgtEl><p:inkTgt spid="8"/></p:tgtEl></p:cMediaNode></p:audio>)"
    R"(</p:childTnLst></p:cTn></p:par><p:excl><p:cTn id="30"/></p:excl></p:tnLst>)"
    R"(<p:bldLst><p:bldP spid="4" grpId="0" animBg="1"/><p:bldGraphic spid="5" grpId="0"><p:bldAsOne/></p:bldGraphic></p:bldLst>)"
    R"(<p:extLst><p:ext uri="{X}"><p14:x xmlns:p14="urn:p14"/></p:ext></p:extLst></p:timing>)";

TEST(TimingOnePass, AnswersForEveryKindAndMatchesTheStepwiseRoad) {
  const TimingOnePassTwin twin = read_both_ways(kFixture, root_scope());
  EXPECT_TRUE(twin.reads);
  EXPECT_TRUE(twin.one_pass);
  // The fixture reaches what the dump shows: kinds, opaque nodes, triggers.
  ReadTimingStepwiseWhileAlive switch_on;
  // This model comes from the stepwise road; the comparison above has already tied the one-pass
  // answer to it, so the parts found here hold for both.
  const std::string model = dump(read_timing(bytes(kFixture), root_scope()));
  // 10e0=1 comes from the p:rtn in the command's end list. 21s0=1 shows that the index covers a
  // node in a dropped p:subTnLst and that an empty p:tgtEl counts as a target. 'ppt_x' needs its
  // character reference decoded, and 'style.visibility' needs its spaces trimmed.
  for (const char* part : {"animClr", "excl", "3s1=1", "10e0=1", "14s1=1", "21s0=1", "bldGraphic",
                           "'style.visibility'", "'visible'", "'ppt_x'"}) {
    EXPECT_NE(model.find(part), std::string::npos) << part;
  }
}

TEST(TimingOnePass, EveryCutAndDroppedByteOfTheFixture) {
  int one_pass = 0;
  // The lambda's return value is what the helper counts: a text the stepwise road does not read is
  // a refusal. The comparison itself happens in read_both_ways.
  const int refused = dml::refusals_over_every_cut_and_drop(kFixture, [&](std::string_view text) {
    const TimingOnePassTwin twin = read_both_ways(text, root_scope());
    one_pass += twin.one_pass;
    return twin.reads;
  });
  // These two bounds keep the test from passing idly: some damage has to be refused, and the
  // one-pass road has to answer for some damaged texts.
  EXPECT_GT(refused, 0);
  EXPECT_GT(one_pass, 0);
}

// Damage that keeps the markup well formed: what the stepwise readers refuse,
// or read in a way the one-pass road leaves to them.
TEST(TimingOnePass, WellFormedDamageMatchesTheStepwiseRoad) {
  // A case holds its name, the replacements made in the fixture and whether the result still
  // reads. In "duplicate node ids", for instance, node 21 becomes a second node 3, so its targeted
  // condition overwrites the flag stored for node 3's plain first start condition, and both roads
  // must do so alike.
  const dml::SubstitutionCase cases[] = {
      {"empty par", {{R"(<p:par><p:cTn id="4")", R"(<p:par/><p:par><p:cTn id="4")"}}, false},
      {"empty cmd kept opaque", {{R"(<p:cmd type="call")", R"(<p:cmd/><p:cmd type="call")"}}, true},
      {"cmd without id kept opaque", {{R"(<p:cTn id="10" dur="1">)", R"(<p:cTn dur="1">)"}}, true},
      {"cmd without cTn", {{R"(<p:cTn id="10" dur="1">)", R"(<p:cTn0 dur="1">)"}, {R"(</p:endCondLst></p:cTn>)", R"(</p:endCondLst></p:cTn0>)"}}, true},
      {"duplicate cTn", {{R"(<p:cTn id="6" dur="500"/>)", R"(<p:cTn id="6" dur="500"/><p:cTn id="66"/>)"}}, false},
      {"cTn out of order", {{R"(<p:cTn id="8" dur="2000"/><p:tgtEl><p:sldTgt/></p:tgtEl>)", R"(<p:tgtEl><p:sldTgt/></p:tgtEl><p:cTn id="8" dur="2000"/>)"}}, false},
      {"other before cTn", {{R"(<p:par><p:cTn id="3")", R"(<p:par><p:x/><p:cTn id="3")"}}, false},
      {"foreign before cTn", {{R"(<p:par><p:cTn id="3")", R"(<p:par><y:x xmlns:y="urn:y"/><p:cTn id="3")"}}, true},
      {"bad id", {{R"(id="5")", R"(id="5x")"}}, false},
      {"bad duration", {{R"(dur="500")", R"(dur="0.5")"}}, false},
      {"bad delay", {{R"(delay="indefinite")", R"(delay="never")"}}, false},
      {"tn without val", {{R"(<p:tn val="2"/>)", R"(<p:tn/>)"}}, false},
      {"two targets", {{R"(<p:tn val="2"/>)", R"(<p:tn val="2"/><p:rtn/>)"}}, false},
      {"spTgt without spid kept opaque", {{R"(<p:spTgt spid="7"/></p:tgtEl></p:cMediaNode>)", R"(<p:spTgt/></p:tgtEl></p:cMediaNode>)"}}, true},
      {"spid -1 kept opaque", {{R"(<p:spTgt spid="7"/></p:tgtEl></p:cMediaNode>)", R"(<p:spTgt spid="-1"/></p:tgtEl></p:cMediaNode>)"}}, true},
      {"duplicate to", {{R"(</p:to></p:set>)", R"(</p:to><p:to/></p:set>)"}}, false},
      {"two variants", {{R"(<p:strVal val="visible"/>)", R"(<p:strVal val="visible"/><p:intVal val="1"/>)"}}, false},
      {"bad concurrent", {{R"(concurrent="1")", R"(concurrent="yes")"}}, false},
      {"seq lists out of order", {{R"(<p:prevCondLst>)", R"(<p:nextCondLst/><p:prevCondLst>)"}}, false},
      {"volume over the bound", {{R"(vol="80000")", R"(vol="100001")"}}, false},
      {"bad fullScrn", {{R"(fullScrn="0")", R"(fullScrn="no")"}}, false},
      {"bad display", {{R"(display="1")", R"(display="2")"}}, false},
      {"empty cMediaNode", {{R"(<p:audio><p:cMediaNode>)", R"(<p:audio><p:cMediaNode/><p:cMediaNode>)"}}, false},
      {"empty cBhvr", {{R"(<p:set><p:cBhvr>)", R"(<p:set><p:cBhvr/><p:cBhvr>)"}}, false},
      {"duplicate childTnLst", {{R"(</q:childTnLst>)", R"(</q:childTnLst><q:childTnLst/>)"}}, false},
      {"duplicate tnLst", {{R"(</p:tnLst>)", R"(</p:tnLst><p:tnLst/>)"}}, false},
      {"tnLst after bldLst", {{R"(<p:tnLst>)", R"(<p:bldLst/><p:tnLst>)"}}, false},
      {"bad build entry", {{R"(animBg="1")", R"(animBg="x")"}}, false},
      {"unbound prefix kept opaque", {{R"(<p:excl><p:cTn id="30"/></p:excl>)", R"(<z:excl/>)"}}, true},
      {"pml rebound away", {{R"(<p:video fullScrn="0">)", R"(<p:video fullScrn="0" xmlns:p="urn:other">)"}}, true},
      {"declaration first", {{R"(<p:timing>)", R"(<?xml version="1.0"?><p:timing>)"}}, true},
      {"empty timing", {{R"(<p:timing>)", R"(<p:timing/><p:timing>)"}}, true},
      {"text after the root", {{R"(</p:extLst></p:timing>)", R"(</p:extLst></p:timing> )"}}, true},
      {"element after the root", {{R"(</p:extLst></p:timing>)", R"(</p:extLst></p:timing><a/>)"}}, true},
      {"empty list node", {{R"(<p:excl><p:cTn id="30"/></p:excl>)", R"(<p:seq/>)"}}, false},
      {"duplicate node ids", {{R"(<p:cTn id="21">)", R"(<p:cTn id="3">)"}}, true},
      {"two targets in one tgtEl", {{R"(<p:spTgt spid="4"/></p:tgtEl></p:cBhvr></p:animEffect>)", R"(<p:spTgt spid="4"/><p:sldTgt/></p:tgtEl></p:cBhvr></p:animEffect>)"}}, false},
      {"two targets in a condition's tgtEl", {{R"(<p:tgtEl><p:sldTgt/></p:tgtEl></p:cond></p:prevCondLst>)", R"(<p:tgtEl><p:sldTgt/><p:sndTgt/></p:tgtEl></p:cond></p:prevCondLst>)"}}, false},
      {"blank attribute name", {{R"(<p:attrName> style.visibility  </p:attrName>)", R"(<p:attrName> <!-- x --> </p:attrName>)"}}, true},
      {"attribute name in CDATA", {{R"(<p:attrName> style.visibility  </p:attrName>)", R"(<p:attrName><![CDATA[style]]>.vis<b/>ibility</p:attrName>)"}}, true},
      {"media target before its cTn",
       {{R"(</p:cTn><p:tgtEl><p:spTgt spid="7"/></p:tgtEl></p:cMediaNode></p:video>)", R"(</p:cTn></p:cMediaNode></p:video>)"},
        {R"(<p:cMediaNode vol="80000" showWhenStopped="0">)", R"(<p:cMediaNode vol="80000" showWhenStopped="0"><p:tgtEl><p:spTgt spid="7"/></p:tgtEl>)"}},
       false},
      {"attribute name not UTF-8", {{R"(<p:attrName> style.visibility  </p:attrName>)", "<p:attrName>style\xff</p:attrName>"}}, false},
      {"empty media cTn after its target", {{R"(<p:cMediaNode><p:cTn id="15"/><p:tgtEl><p:inkTgt spid="8"/></p:tgtEl>)", R"(<p:cMediaNode><p:tgtEl><p:inkTgt spid="8"/></p:tgtEl><p:cTn id="15"/>)"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = dml::replaced(kFixture, c.subs);
    // A result starting with "(no " signals a replacement whose pattern was not found. Without
    // this stop, an edit to the fixture could turn a case into a run over other text than its name
    // promises.
    ASSERT_FALSE(text.starts_with("(no ")) << text;
    // Only readability is fixed per case. Whether the one-pass road answered is left open, since
    // it may decline a text that the stepwise road reads.
    EXPECT_EQ(read_both_ways(text, root_scope()).reads, c.reads);
  }
}

TEST(TimingOnePass, NestingAtTheBound) {
  // One below, at and one above the nesting limit of 32, so a bound that is off by one on either
  // road is caught.
  for (int depth : {31, 32, 33}) {
    SCOPED_TRACE(depth);
    std::string open, close;
    for (int i = 1; i <= depth; ++i) {
      open += "<p:par><p:cTn id=\"" + std::to_string(i) + "\"><p:childTnLst>";
      close = "</p:childTnLst></p:cTn></p:par>" + close;
    }
    const TimingOnePassTwin twin = read_both_ways("<p:timing><p:tnLst>" + open + close + "</p:tnLst></p:timing>",
                                     root_scope());
    EXPECT_EQ(twin.reads, depth <= 32);
    // At depth 33 the one-pass road must give no answer at all rather than a model; the error then
    // comes from the stepwise road.
    EXPECT_EQ(twin.one_pass, depth <= 32);
  }
}

// Every `p:timing` of the corpus reads the same both ways, whole and cut
// or with a byte dropped at spots over its bytes; the one-pass road answers
// for every whole one that reads.
TEST(TimingOnePass, CorpusTimingsBothWaysWholeAndDamaged) {
  if (!std::filesystem::exists(QUARN_CORPUS_DIR)) GTEST_SKIP() << "no corpus";
  int whole = 0;
  int whole_read = 0;
  int answered = 0;
  dml::for_each_corpus_element(
      [](std::string_view local) { return local == "timing"; },
      [&](std::string_view, std::string_view text, const auto& outside) {
        // A timing cut out of its part lacks the prefixes bound further out, so the scope is
        // rebuilt from the declarations the helper collected around the element.
        const NamespaceScope scope = new_namespace_scope(outside);
        ++whole;
        const TimingOnePassTwin twin = read_both_ways(text, scope);
        whole_read += twin.reads;
        answered += twin.one_pass;
        // Stricter than the hand-made damage cases: on undamaged corpus text the one-pass road
        // must answer exactly when the stepwise road reads.
        EXPECT_EQ(twin.one_pass, twin.reads);
        constexpr int kSpots = 64;
        // Starting at 1 and stopping before 64 gives 63 spots inside the text. Multiplying before
        // dividing spreads them evenly: a text of 1000 bytes is damaged at 15, 31 and so on up to
        // 984.
        for (int k = 1; k < kSpots; ++k) {
          dml::check_damaged_at(text, text.size() * k / kSpots,
                                [&](std::string_view damaged) { read_both_ways(damaged, scope); });
        }
      });
  // Fails when the corpus is there but yields no timing, in which case the checks in the callback
  // would not have run.
  EXPECT_GT(whole, 0);
  EXPECT_EQ(answered, whole_read);
}

}  // namespace
}  // namespace quarn::pml
