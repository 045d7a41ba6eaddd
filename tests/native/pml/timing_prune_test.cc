// Cutting media playback out of a timing for a removed shape, and the test
// for any remaining reference to a shape.

#include "pml/timing_prune.hh"

#include <gtest/gtest.h>

#include "pml/media_timing.hh"
#include "pml/timing.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::bytes;
using testing::kP;
using testing::root_scope;

std::string timing_prune_target(std::uint32_t shape) {
  return "<p:tgtEl><p:spTgt spid=\"" + std::to_string(shape) + "\"/></p:tgtEl>";
}
// The p:cTn goes before the target because the reader expects that order in a media node. The
// shape and the node id are separate arguments, so a case can aim several nodes at one shape and
// keep their ids distinct.
std::string video(std::uint32_t shape, int id) {
  return "<p:video><p:cMediaNode vol=\"80000\"><p:cTn id=\"" + std::to_string(id) +
         "\" fill=\"hold\"/>" + timing_prune_target(shape) + "</p:cMediaNode></p:video>";
}
std::string cmd(std::uint32_t shape, int id) {
  return "<p:cmd type=\"call\" cmd=\"playFrom(0.0)\"><p:cBhvr><p:cTn id=\"" + std::to_string(id) +
         "\" dur=\"1\"/>" + timing_prune_target(shape) + "</p:cBhvr></p:cmd>";
}
// An effect rather than playback: it names the shape through the same target markup as video and
// cmd, yet pruning has to leave it alone.
std::string set(std::uint32_t shape, int id) {
  return "<p:set><p:cBhvr><p:cTn id=\"" + std::to_string(id) + "\" dur=\"1\"/>" + timing_prune_target(shape) +
         "<p:attrNameLst><p:attrName>style.visibility</p:attrName></p:attrNameLst></p:cBhvr>"
         "<p:to><p:strVal val=\"visible\"/></p:to></p:set>";
}
std::string timing_prune_par(int id, std::string_view inner) {
  return "<p:par><p:cTn id=\"" + std::to_string(id) + "\"><p:childTnLst>" + std::string(inner) +
         "</p:childTnLst></p:cTn></p:par>";
}
std::string timing(std::string_view list, std::string_view build = "") {
  return "<p:timing xmlns:p=\"" + std::string(kP) + "\"><p:tnLst>" + std::string(list) + "</p:tnLst>" +
         std::string(build) + "</p:timing>";
}

// Both texts are whole timings. Where they are equal, the case states that pruning must change
// nothing.
struct PruneCase {
  const char* name;
  std::string before;
  std::string after;       // the text expected once shape 5 is pruned
  bool still_targeted;     // timing_targets_shape_id(after, 5)
};

TEST(TimingPrune, CutsOnlyMediaPlaybackAimedAtTheShape) {
  // Cutting the last child leaves an empty p:childTnLst behind, and its p:par stays. References
  // from effects, build entries and elements under p:excl survive, which is why those cases still
  // report shape 5 as targeted.
  const PruneCase cases[] = {
      {"top-level media pair", timing(timing_prune_par(1, video(5, 2) + cmd(5, 3)) + video(6, 4)),
       timing(timing_prune_par(1, "") + video(6, 4)), false},
      {"nested command, parent list stays", timing(timing_prune_par(1, timing_prune_par(2, cmd(5, 3) + cmd(6, 4)))),
       timing(timing_prune_par(1, timing_prune_par(2, cmd(6, 4)))), false},
      {"effects stay", timing(timing_prune_par(1, set(5, 2))), timing(timing_prune_par(1, set(5, 2))), true},
      {"build entries stay", timing(timing_prune_par(1, ""), "<p:bldLst><p:bldP spid=\"5\" grpId=\"0\"/></p:bldLst>"),
       timing(timing_prune_par(1, ""), "<p:bldLst><p:bldP spid=\"5\" grpId=\"0\"/></p:bldLst>"), true},
      {"unmodelled elements are not entered", timing("<p:excl><p:cTn id=\"1\"><p:childTnLst>" + video(5, 2) +
                                                     "</p:childTnLst></p:cTn></p:excl>"),
       timing("<p:excl><p:cTn id=\"1\"><p:childTnLst>" + video(5, 2) + "</p:childTnLst></p:cTn></p:excl>"), true},
      {"nothing aimed at it", timing(timing_prune_par(1, cmd(6, 2))), timing(timing_prune_par(1, cmd(6, 2))), false},
  };
  for (const PruneCase& c : cases) {
    auto t = read_timing(bytes(c.before), root_scope());
    ASSERT_TRUE(t) << c.name;
    auto done = prune_timing_for_shape(*t, 5);
    ASSERT_TRUE(done) << c.name << ": " << xml::to_string(done.error());
    // The comparison is on the source bytes, so everything outside the cut must come through
    // unchanged, not merely read back as an equal model.
    EXPECT_EQ(t->source.view(), c.after) << c.name;
    EXPECT_EQ(timing_targets_shape_id(t->source.view(), 5), c.still_targeted) << c.name;
  }
}

TEST(TimingPrune, TheClickSequenceOfNewMediaComesOutWhole) {
  auto t = read_timing(bytes(timing(timing_prune_par(1, ""))), root_scope());
  ASSERT_TRUE(t);
  const std::string original(t->source.view());
  ASSERT_TRUE(insert_media_timing(*t, MediaTimingRequest{true, 5, 100000, false, false, PlaybackTrigger::OnClick}));
  // Shows that the inserted media does refer to shape 5; without this the final check would also
  // pass if nothing had been inserted.
  ASSERT_TRUE(timing_targets_shape_id(t->source.view(), 5));
  ASSERT_TRUE(prune_timing_for_shape(*t, 5));
  EXPECT_FALSE(timing_targets_shape_id(t->source.view(), 5));
}

TEST(TimingPrune, AMalformedNodeStopsThePruningAndKeepsTheTiming) {
  // Read from sound markup first, because a timing with the bad id would not read and there would
  // be nothing to prune.
  auto t = read_timing(bytes(timing(timing_prune_par(1, cmd(5, 2)))), root_scope());
  ASSERT_TRUE(t);
  // Swap in a source whose command carries an id that does not read.
  std::string broken = timing(timing_prune_par(1, "<p:cmd type=\"call\" cmd=\"x\"><p:cBhvr><p:cTn id=\"x\"/>" + timing_prune_target(6) +
                                         "</p:cBhvr></p:cmd>" + cmd(5, 3)));
  t->source = bytes(broken);
  EXPECT_FALSE(prune_timing_for_shape(*t, 5));
  EXPECT_EQ(t->source.view(), broken);
}

TEST(TimingPrune, SpidValuesAreReadStrictly) {
  struct Case {
    std::string attribute;
    bool names_five;
  };
  // Surrounding spaces, a plus sign and leading zeros are accepted, and the attribute's prefix is
  // ignored. A value beyond 32 bits names no shape, and spids shows that the name must match in
  // full.
  const Case cases[] = {
      {"spid=\" 5 \"", true},  {"spid=\"+5\"", true},  {"spid=\"05\"", true},
      {"p14:spid=\"5\"", true}, {"spid=\"-5\"", false}, {"spid=\"5a\"", false},
      {"spid=\"+\"", false},    {"spid=\"\"", false},   {"spid=\"99999999999\"", false},
      {"spids=\"5\"", false},
  };
  for (const Case& c : cases) {
    const std::string text = "<p:timing xmlns:p=\"" + std::string(kP) +
                             "\" xmlns:p14=\"urn:x\"><p:spTgt " + c.attribute + "/></p:timing>";
    EXPECT_EQ(timing_targets_shape_id(text, 5), c.names_five) << c.attribute;
  }
  // Markup that does not parse counts as still naming the shape: the mismatched tags here hold no
  // spid, yet the answer is true.
  EXPECT_TRUE(timing_targets_shape_id("<p:a><p:b></p:a>", 5));
  EXPECT_FALSE(timing_targets_shape_id("<p:timing/>", 5));
}

}  // namespace
}  // namespace quarn::pml
