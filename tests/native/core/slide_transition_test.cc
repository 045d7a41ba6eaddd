// Authoring slide transitions: the exact bytes of new transitions, the
// refusals, and a change committed only when something changed.
#include "core/slide_transition.hh"

#include <gtest/gtest.h>

#include <vector>

#include "slide_structure_fixture.hh"

namespace quarn::core {
namespace {

using namespace testing;
using SlideTransitionC = TransitionKindCode;
using D = TransitionDirection;

constexpr std::string_view kSlideTransitionP = "http://schemas.openxmlformats.org/presentationml/2006/main";
constexpr std::string_view kP14 = "http://schemas.microsoft.com/office/powerpoint/2010/main";

// The leading space lets the result go straight after an element name or another attribute, and
// calls can be chained, as the fade case does with p and a second prefix.
std::string ns(std::string_view prefix, std::string_view uri) {
  return " xmlns:" + std::string(prefix) + "=\"" + std::string(uri) + "\"";
}

// The fields of a request, kept trivially copyable for the tables.
struct Fields {
  std::optional<SlideTransitionC> kind;
  std::optional<D> direction;
  std::optional<uint64_t> duration;
  std::optional<bool> click;
  std::optional<uint64_t> after;
};

// An empty optional in `f` stays unset in the request. `other` reaches the request only together
// with a kind, so rows without a kind drop it.
TransitionRequest request_of(const Fields& f, std::string other = "") {
  TransitionRequest r;
  if (f.kind) r.kind = TransitionKind{*f.kind, std::move(other)};
  r.direction = f.direction;
  r.duration = f.duration;
  r.advance_on_click = f.click;
  r.advance_after = f.after;
  return r;
}

TEST(SlideTransition, NewTransitionsByteForByte) {
  const std::string p = ns("p", kSlideTransitionP);
  struct Case {
    Fields fields;
    std::optional<std::string> source;  // nothing: no transition
  };
  // Each row pins one translation. Uncover is written as p:pull, left-up as dir="lu", and
  // vertical-out splits into orient="vert" and dir="out". A duration of 1500 becomes a dur
  // attribute under its own prefix, which has to be declared on p:transition itself. An unset
  // click writes no advClick, while false writes advClick="0".
  const std::vector<Case> cases = {
      {{SlideTransitionC::kUncover, {}, {}, {}, {}}, "<p:transition" + p + "><p:pull" + p + "/></p:transition>"},
      {{SlideTransitionC::kFade, {}, 1500, true, {}},
       "<p:transition" + p + ns("fx208dur0", kP14) + " fx208dur0:dur=\"1500\" advClick=\"1\"><p:fade" + p +
           "/></p:transition>"},
      {{SlideTransitionC::kSplit, D::kVerticalOut, {}, {}, {}},
       "<p:transition" + p + "><p:split" + p + " orient=\"vert\" dir=\"out\"/></p:transition>"},
      {{SlideTransitionC::kCover, D::kLeftUp, {}, {}, {}}, "<p:transition" + p + "><p:cover" + p + " dir=\"lu\"/></p:transition>"},
      {{{}, {}, {}, false, 2000}, "<p:transition" + p + " advClick=\"0\" advTm=\"2000\"></p:transition>"},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto built = build_slide_transition(request_of(c.fields), std::nullopt);
    ASSERT_TRUE(built) << built.error().message();
    // A request with nothing in it succeeds with an empty optional, which is not an error.
    // Stopping here on a mismatch guards the double dereference below.
    ASSERT_EQ(built->has_value(), c.source.has_value());
    if (c.source) {
      EXPECT_EQ((*built)->source.view(), *c.source);
    }
  }
}

TEST(SlideTransition, Refusals) {
  const std::string kinds = "fade, push, wipe, split, cover, uncover, cut, zoom";
  struct Case {
    Fields fields;
    std::string message;
  };
  // Directions are checked per effect: in is a valid value for split but not for uncover, and left
  // the reverse. A duration of 500 without an effect is refused, although click and advance time
  // without an effect are accepted in the test above.
  const std::vector<Case> cases = {
      {{SlideTransitionC::kFade, D::kLeft, {}, {}, {}}, "fade takes no direction"},
      {{SlideTransitionC::kCut, D::kIn, {}, {}, {}}, "cut takes no direction"},
      {{{}, D::kLeft, {}, {}, {}}, "no effect takes no direction"},
      {{SlideTransitionC::kUncover, D::kIn, {}, {}, {}},
       "uncover does not take direction in, use one of left, up, right, down, left-up, right-up, left-down, "
       "right-down"},
      {{SlideTransitionC::kSplit, D::kLeft, {}, {}, {}},
       "split does not take direction left, use one of horizontal-out, horizontal-in, vertical-out, vertical-in"},
      {{{}, {}, 500, {}, {}}, "a duration needs an effect, set a transition type first"},
      {{SlideTransitionC::kOther, {}, {}, {}, {}}, "transition morph cannot be authored, use one of " + kinds},
  };
  for (const Case& c : cases) {
    // Every row passes "morph", but only the kOther row quotes it. The other kinds are named by
    // their own code in the message.
    auto built = build_slide_transition(request_of(c.fields, "morph"), std::nullopt);
    ASSERT_FALSE(built) << c.message;
    EXPECT_EQ(built.error().message(), "set a slide transition failed: " + c.message);
  }
}

TEST(SlideTransition, CommitsOnlyAChange) {
  // Two slides give the indexes 0 and 1, so index 2 further down is the first one out of range.
  Presentation p = open_deck(deck_package(2));
  const TransitionRequest fade = request_of({SlideTransitionC::kFade, {}, {}, {}, {}});
  auto changed = set_slide_transition(p, 1, fade);
  ASSERT_TRUE(changed) << changed.error().message();
  EXPECT_TRUE(*changed);
  ASSERT_TRUE(p.slides[1].slide.get().transition);
  EXPECT_EQ(p.slides[1].slide.get().transition->effect->kind, pml::TransitionEffectKind::Fade);
  // Taken after the first real change, so the repeated request can be shown to leave the committed
  // state equal to this.
  const auto committed = p.committed;
  auto again = set_slide_transition(p, 1, fade);
  // Two results are nested here: the outer one says the call worked, the inner bool whether
  // anything changed. Repeating the same fade works and reports false.
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  EXPECT_EQ(p.committed, committed);
  // Push left, then up: the direction changes in place.
  ASSERT_TRUE(set_slide_transition(p, 1, request_of({SlideTransitionC::kPush, D::kLeft, {}, {}, {}})).value_or(false)) ;
  // value_or(false) turns an error into false, so this one assertion demands both success and a
  // change.
  ASSERT_TRUE(set_slide_transition(p, 1, request_of({SlideTransitionC::kPush, D::kUp, {}, {}, {}})).value_or(false));
  // The searched text runs from the element name to "/>" with dir="u" as its one attribute after
  // the namespace, so a left-over dir="l" would make it fail.
  EXPECT_NE(p.slides[1].slide.get().transition->source.view().find("<p:push" + ns("p", kSlideTransitionP) + " dir=\"u\"/>"),
            std::string_view::npos)
      << p.slides[1].slide.get().transition->source.view();
  // Nothing requested: the transition goes.
  ASSERT_TRUE(set_slide_transition(p, 1, {}).value_or(false));
  EXPECT_FALSE(p.slides[1].slide.get().transition);
  // Index 2 is refused with an error, not reported as an unchanged slide.
  auto bad = set_slide_transition(p, 2, fade);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "set a slide transition failed: slide index out of range");
}

}  // namespace
}  // namespace quarn::core
