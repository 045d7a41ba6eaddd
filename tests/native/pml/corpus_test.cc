// Real decks: every root-level transition, compatibility alternative and
// timing of every slide, layout and master reads, in the root order the
// part readers enforce, and what the models keep are slices of the part.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "opc/package_reader.hh"
#include "pml/alternate_content.hh"
#include "pml/namespaces.hh"
#include "pml/timing.hh"
#include "pml/transition.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

// Walks the direct children of a slide, layout or master root and feeds transitions, compatibility
// alternatives and timings to their readers. The slot stands in for a part's model:
// store_slide_transition reaches it through the TransitionSlot interface, while the walk itself
// raises its position for the other ordered children. One set of counts is passed by reference
// through the parts of a deck, so totals build up per deck, and the test compares them with
// minimums and one exact figure.
struct Slot : TransitionSlot {
  std::optional<Transition> transition;
  unsigned position = 0;
  bool has_transition() const override { return transition.has_value(); }
  void set_transition(Transition t) override { transition = std::move(t); }
  unsigned schema_position() const override { return position; }
  void set_schema_position(unsigned p) override { position = p; }
};

// Schema positions of the root children the walk orders, as the part
// readers number them (the transition's own comes from transition_order).
unsigned root_child_position(std::string_view local, SlideRootKind kind) {
  // A master numbers its timing and hf one higher than the other kinds do, which leaves 4 unused
  // here on masters, between sldLayoutIdLst at 3 and timing at 5.
  const bool master = kind == SlideRootKind::Master;
  if (local == "cSld") return 1;
  if (local == "clrMapOvr" || local == "clrMap") return 2;
  if (local == "sldLayoutIdLst") return 3;
  if (local == "timing") return master ? 5 : 4;
  if (local == "hf") return master ? 6 : 5;
  if (local == "txStyles") return 7;
  if (local == "extLst") return 8;
  // Zero means the name takes no part in the ordering; the caller skips such a child and leaves
  // the slot's position alone.
  return 0;
}

struct CorpusCounts {
  int parts = 0, transitions = 0, timings = 0, layout_timings_after_transition = 0;
};

// Returns void because the ASSERT macros need it: a fatal failure leaves this part only, and the
// deck loop goes on to the next one.
void corpus_check_part(const std::string& name, const opc::SharedBytes& buffer, SlideRootKind kind,
                CorpusCounts& counts) {
  SCOPED_TRACE(name);
  const SharedBytes part(buffer, 0, buffer->size());
  EventReader reader(part.view());
  Event root;
  // Passes over whatever precedes the root's start tag. A self-closed root is an Empty event,
  // which does not stop the loop, so such a part runs on to Eof and fails the assertion below.
  do {
    auto event = reader.next();
    ASSERT_TRUE(event) << printed(event);
    root = *event;
  } while (root.kind != EventKind::Start && root.kind != EventKind::Eof);
  ASSERT_EQ(root.kind, EventKind::Start);
  auto scope = child_namespace_scope(NamespaceScope{}, root.tag);
  ASSERT_TRUE(scope);
  ++counts.parts;
  Slot slot;
  for (;;) {
    auto event = reader.next();
    ASSERT_TRUE(event) << printed(event);
    if (event->kind == EventKind::End || event->kind == EventKind::Eof) break;
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
    auto child_scope = child_namespace_scope(*scope, event->tag);
    ASSERT_TRUE(child_scope);
    // For an Empty event the raw text is already the whole element. For a Start it is the tag
    // alone, so the capture must replace it before any length is taken.
    std::string_view captured = event->raw;
    if (event->kind == EventKind::Start) {
      auto whole = reader.capture(*event);
      ASSERT_TRUE(whole);
      captured = *whole;
    }
    // Offsets count from the start of the part: a child beginning at 500 with 120 captured bytes
    // becomes slice(500, 620).
    const SharedBytes slice = part.slice(event->begin, event->begin + captured.size());
    const std::string_view local = local_name(event->tag.qname);
    // The child's own scope decides its name, since the tag may declare the prefix it uses. The
    // readers below get the root's scope instead, along with the whole element.
    const bool in_pml = element_in_namespace(*child_scope, event->tag.qname, kPresentationMlNs);
    std::optional<Transition> transition;
    if (in_pml && local == "transition") {
      auto read = read_transition(captured, slice, *scope, *scope);
      ASSERT_TRUE(read) << printed(read);
      transition = std::move(*read);
    } else if (local == "AlternateContent" &&
               element_in_namespace(*child_scope, event->tag.qname, kMarkupCompatibilityNs)) {
      auto read = read_alternate_transition(slice, *scope);
      ASSERT_TRUE(read) << printed(read);
      // A successful read may still hold no transition; the optional then stays empty and the
      // child is passed over further down.
      if (*read) transition = std::move(**read);
    } else if (in_pml) {
      const unsigned position = root_child_position(local, kind);
      if (position == 0) continue;
      // Equal positions pass, only a step back fails: on a slide, clrMapOvr (2) after timing (4)
      // stops the walk.
      ASSERT_GE(position, slot.position) << "p:" << local << " is out of schema order";
      if (local == "timing") {
        auto timing = read_timing(slice, *scope);
        ASSERT_TRUE(timing) << printed(timing);
        EXPECT_EQ(timing->source.buffer(), buffer);
        ++counts.timings;
        if (kind == SlideRootKind::Layout && slot.has_transition()) {
          ++counts.layout_timings_after_transition;
        }
      }
      // Raised only after the check, so that the next child, or a transition about to be stored,
      // is measured against this one.
      slot.position = position;
      continue;
    }
    if (!transition) continue;
    EXPECT_EQ(transition->source.buffer(), buffer);
    // For a compatibility alternative the captured text is the whole AlternateContent element, so
    // the source must span that and not just the transition inside. Both source checks come before
    // the move below empties the transition.
    EXPECT_EQ(transition->source.view(), captured);
    auto stored = store_slide_transition(slot, std::move(*transition), kind);
    ASSERT_TRUE(stored) << printed(stored);
    ++counts.transitions;
  }
}

// Returns a value, so it cannot use ASSERT; a deck that does not open records a failure and yields
// zero counts.
CorpusCounts check_deck(const std::string& file) {
  CorpusCounts counts;
  const std::filesystem::path path = std::filesystem::path(QUARN_CORPUS_DIR) / file;
  auto package = opc::read_package_from_path(path);
  EXPECT_TRUE(package) << file;
  if (!package) return counts;
  // regex_match must cover the entire name, which keeps out relationship parts such as
  // /ppt/slides/_rels/slide1.xml.rels.
  static const std::regex kSlide("/ppt/slides/slide[0-9]+\\.xml");
  static const std::regex kLayout("/ppt/slideLayouts/slideLayout[0-9]+\\.xml");
  static const std::regex kMaster("/ppt/slideMasters/slideMaster[0-9]+\\.xml");
  for (const auto& [name, bytes] : package->parts) {
    if (std::regex_match(name, kSlide)) corpus_check_part(name, bytes, SlideRootKind::Slide, counts);
    if (std::regex_match(name, kLayout)) corpus_check_part(name, bytes, SlideRootKind::Layout, counts);
    if (std::regex_match(name, kMaster)) corpus_check_part(name, bytes, SlideRootKind::Master, counts);
  }
  return counts;
}

TEST(Corpus, TransitionsAndTimingsRead) {
  if (!std::filesystem::exists(std::filesystem::path(QUARN_CORPUS_DIR) / "keyframes.pptx")) {
    GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
  }
  const CorpusCounts keyframes = check_deck("keyframes.pptx");
  // Seven layouts hold a transition followed by a timing.
  EXPECT_EQ(keyframes.layout_timings_after_transition, 7);
  EXPECT_GE(keyframes.transitions, 30);
  EXPECT_GE(keyframes.timings, 30);
  struct Deck { const char* file; int transitions; int timings; };
  const Deck decks[] = {{"bug68703.pptx", 6, 1},      {"stress022.pptx", 20, 20},
                        {"EmbeddedVideo.pptx", 0, 1}, {"EmbeddedAudio.pptx", 0, 1},
                        {"SampleShow.pptx", 0, 0}};
  for (const auto& deck : decks) {
    SCOPED_TRACE(deck.file);
    const CorpusCounts counts = check_deck(deck.file);
    // Without this a deck with minimums of 0 and 0 would pass even if no part name matched.
    EXPECT_GT(counts.parts, 0);
    EXPECT_GE(counts.transitions, deck.transitions);
    EXPECT_GE(counts.timings, deck.timings);
  }
}

}  // namespace
}  // namespace quarn::pml
