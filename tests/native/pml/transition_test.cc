/*
 * Checks how a p:transition element is read into typed fields, how one is chosen from an
 * mc:AlternateContent block, and how the result is compared and stored on a slide part. Inputs go
 * through a shared root scope that already binds the usual prefixes, so most snippets carry no
 * declarations. Failures are compared as printed text, which makes the error wording part of what
 * is pinned. Besides its typed fields a transition keeps its raw source, and for an alternative
 * that source is the whole block rather than the chosen branch. Storing relies on a position
 * counter in the part that records how far the root children have advanced.
 */
#include <gtest/gtest.h>

#include "pml/alternate_content.hh"
#include "pml/transition.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::bytes;
using testing::printed;
using testing::root_scope;

// The view handed to the reader is taken from the same SharedBytes that is passed along as the
// owner, not from the caller's xml. Prefixes such as p14, p159 and mc resolve through root_scope.
Result<Transition> transition_read(std::string_view xml) {
  const SharedBytes source = bytes(xml);
  return read_transition(source.view(), source, root_scope(), root_scope());
}

// Absent attributes stay unset instead of taking schema defaults, so a caller can tell "not
// written" from a written value.
TEST(ReadTransition, SelfClosingHasNothingButItsSource) {
  auto t = transition_read(R"(<p:transition/>)");
  ASSERT_TRUE(t) << printed(t);
  EXPECT_FALSE(t->speed);
  EXPECT_FALSE(t->duration_ms);
  EXPECT_FALSE(t->advance_on_click);
  EXPECT_FALSE(t->advance_after_ms);
  EXPECT_FALSE(t->effect);
  EXPECT_TRUE(t->effect_attributes.empty());
  EXPECT_EQ(t->morph_option.kind, MorphOption::Kind::NotMorph);
  EXPECT_EQ(t->source.view(), "<p:transition/>");
  // The element declares no prefix itself, so these bindings come from the scope passed in.
  EXPECT_FALSE(t->namespaces.empty());
}

TEST(ReadTransition, TypedAttributes) {
  auto t = transition_read(R"(<p:transition spd="med" p14:dur="+2000" advClick="1" advTm="500"/>)");
  ASSERT_TRUE(t) << printed(t);
  EXPECT_EQ(t->speed->kind, TransitionSpeed::Kind::Medium);
  EXPECT_EQ(t->duration_ms, 2000u);
  // Compared with true on purpose: a bare truth test on the optional would also pass for a stored
  // false.
  EXPECT_EQ(t->advance_on_click, true);
  EXPECT_EQ(t->advance_after_ms, 500u);
}

// Names match by exact case. Anything else is not an error but Kind::Other with the text kept. For
// spd="" that text is empty as well, so the kind alone separates it from a known speed.
TEST(ReadTransition, SpeedsKeepUnknownText) {
  struct Case { const char* value; TransitionSpeed::Kind kind; const char* other; };
  const Case cases[] = {{"slow", TransitionSpeed::Kind::Slow, ""},
                        {"fast", TransitionSpeed::Kind::Fast, ""},
                        {"FAST", TransitionSpeed::Kind::Other, "FAST"},
                        {"", TransitionSpeed::Kind::Other, ""}};
  for (const auto& c : cases) {
    auto t = transition_read(std::string("<p:transition spd=\"") + c.value + "\"/>");
    ASSERT_TRUE(t) << c.value;
    EXPECT_EQ(t->speed->kind, c.kind) << c.value;
    EXPECT_EQ(t->speed->other, c.other);
  }
}

// An attribute without a prefix belongs to no namespace, so plain dur is ignored. In the second
// input x:dur="5" comes first, yet its namespace is urn:x and the value 7 from p14:dur is taken.
TEST(ReadTransition, DurationOnlyFromThe2010Namespace) {
  auto unprefixed = transition_read(R"(<p:transition dur="5"/>)");
  ASSERT_TRUE(unprefixed);
  EXPECT_FALSE(unprefixed->duration_ms);
  auto other = transition_read(R"(<p:transition xmlns:x="urn:x" x:dur="5" p14:dur="7"/>)");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->duration_ms, 7u);
  // The prefix is resolved, never compared as text.
  auto renamed = transition_read(
      R"(<p:transition xmlns:q="http://schemas.microsoft.com/office/powerpoint/2010/main" q:dur="9"/>)");
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->duration_ms, 9u);
}

// The children have a fixed order, effect then p:sndAc then p:extLst, with at most one of each.
// Repeating a child is reported as a duplicate, not as an order error. Input that is empty or
// holds just a comment counts as a missing element, while a:transition fails on its namespace
// although its local name fits.
TEST(ReadTransition, ErrorTexts) {
  struct Case { std::string xml; std::string error; };
  const Case cases[] = {
      {"", "missing required element: p:transition"},
      {"<!-- only -->", "missing required element: p:transition"},
      {"<p:timing/>", "unexpected element: p:timing"},
      {R"(<a:transition xmlns:a="urn:a"/>)", "unexpected element: a:transition"},
      {R"(<p:transition p14:dur="-1"/>)", "invalid value: invalid @dur value -1"},
      {R"(<p:transition p14:dur="1.5"/>)", "invalid value: invalid @dur value 1.5"},
      {R"(<p:transition p14:dur="18446744073709551616"/>)",
       "invalid value: invalid @dur value 18446744073709551616"},
      {R"(<p:transition p14:dur="+"/>)", "invalid value: invalid @dur value +"},
      {R"(<p:transition advTm=" 1"/>)", "invalid value: invalid @advTm value  1"},
      {R"(<p:transition advClick="yes"/>)", "invalid value: invalid @advClick value yes"},
      {R"(<p:transition><p:fade/>)", "missing required element: closing p:transition"},
      {R"(<p:transition><p:fade/><p:fade/></p:transition>)",
       "invalid value: duplicate p:transition effect"},
      {R"(<p:transition><p:sndAc/><p:fade/></p:transition>)",
       "invalid value: p:transition effect is out of schema order"},
      {R"(<p:transition><p:extLst/><p:sndAc/></p:transition>)",
       "invalid value: p:sndAc is out of schema order"},
      {R"(<p:transition><p:sndAc/><p:sndAc/></p:transition>)", "invalid value: duplicate p:sndAc"},
      {R"(<p:transition><p:extLst/><p:extLst/></p:transition>)",
       "invalid value: duplicate p:extLst"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printed(transition_read(c.xml)), c.error) << c.xml;
  }
}

// An effect in the main namespace without a kind of its own is kept as Other with its local name.
TEST(ReadTransition, EffectsAndTheirAttributes) {
  auto push = transition_read(R"(<p:transition><p:push xmlns:z="urn:z" dir="u"/></p:transition>)");
  ASSERT_TRUE(push) << printed(push);
  EXPECT_EQ(push->effect->kind, TransitionEffectKind::Push);
  // The xmlns:z declaration is not counted among the effect's attributes. The size is asserted
  // first because the next check indexes the list.
  ASSERT_EQ(push->effect_attributes.size(), 1u);
  EXPECT_EQ(push->effect_attributes[0], (std::pair<std::string, std::string>{"dir", "u"}));

  auto blinds = transition_read(R"(<p:transition><p:blinds dir="vert"/></p:transition>)");
  ASSERT_TRUE(blinds);
  EXPECT_EQ(blinds->effect->kind, TransitionEffectKind::Other);
  EXPECT_EQ(blinds->effect->other_name, "blinds");
  EXPECT_EQ(blinds->effect_attributes.size(), 1u);

  // A 2010 effect is not ours: skipped, and a later p:fade is the effect.
  auto skipped = transition_read(R"(<p:transition><p14:vortex dir="r"/><p:fade/><p:sndAc>)"
                      R"(<p:stSnd><p:snd r:embed="x" xmlns:r="urn:r"/></p:stSnd></p:sndAc></p:transition>)");
  ASSERT_TRUE(skipped) << printed(skipped);
  EXPECT_EQ(skipped->effect->kind, TransitionEffectKind::Fade);

  auto morph = transition_read(R"(<p:transition><p159:morph option="byWord"/></p:transition>)");
  ASSERT_TRUE(morph);
  EXPECT_EQ(morph->effect->kind, TransitionEffectKind::Morph);
  // The option of a morph goes to morph_option and does not appear in the general attribute list.
  EXPECT_TRUE(morph->effect_attributes.empty());
  EXPECT_EQ(morph->morph_option.kind, MorphOption::Kind::Option);
  EXPECT_EQ(morph->morph_option.value, "byWord");
  auto bare = transition_read(R"(<p:transition><p159:morph/></p:transition>)");
  ASSERT_TRUE(bare);
  // NoOption means a morph without the attribute; NotMorph, seen on the self-closing transition,
  // means there is no morph at all.
  EXPECT_EQ(bare->morph_option.kind, MorphOption::Kind::NoOption);
}

constexpr std::string_view kMorphAlternative =
    R"(<p:transition spd="slow" p14:dur="2000"><mc:AlternateContent>)"
    R"(<mc:Choice Requires="p159"><p159:morph option="byWord"/></mc:Choice>)"
    R"(<mc:Fallback><p:fade/></mc:Fallback></mc:AlternateContent></p:transition>)";

// The effect may sit inside an alternative within the transition. The branch is selected first and
// the effect is then looked up in it, so the p:fade in the fallback does not count as a second
// effect.
TEST(ReadTransition, EffectFromACompatibilityBranch) {
  auto t = transition_read(kMorphAlternative);
  ASSERT_TRUE(t) << printed(t);
  EXPECT_EQ(t->effect->kind, TransitionEffectKind::Morph);
  EXPECT_EQ(t->morph_option.value, "byWord");
  // The unselected fallback is still part of the source, so nothing of the input is lost by
  // choosing a branch.
  EXPECT_EQ(t->source.view(), kMorphAlternative);

  auto dup = transition_read(R"(<p:transition><mc:AlternateContent><mc:Choice Requires="p14">)"
                  R"(<p:fade/><p:push/></mc:Choice></mc:AlternateContent></p:transition>)");
  EXPECT_EQ(printed(dup), "invalid value: duplicate p:effect in selected compatibility branch");

  auto sound_only = transition_read(R"(<p:transition><mc:AlternateContent><mc:Choice Requires="p14">)"
                         R"(<p:sndAc/></mc:Choice></mc:AlternateContent></p:transition>)");
  ASSERT_TRUE(sound_only);
  // A selected branch with a sound but no effect is valid and leaves the effect unset.
  EXPECT_FALSE(sound_only->effect);

  // An alternative occupies the effect's place even when it selects nothing.
  auto twice = transition_read(R"(<p:transition><mc:AlternateContent/><p:fade/></p:transition>)");
  EXPECT_EQ(printed(twice), "invalid value: duplicate p:transition effect");
}

// The two branches are told apart by what they yield: the choice has a duration but no recognised
// effect, since p14:prism is skipped, while the fallback has p:fade and no duration.
constexpr std::string_view kRootAlternative =
    R"(<mc:AlternateContent><mc:Choice Requires="REQ">)"
    R"(<p:transition spd="slow" p14:dur="2000"><p14:prism/></p:transition></mc:Choice>)"
    R"(<mc:Fallback><p:transition spd="slow"><p:fade/></p:transition></mc:Fallback>)"
    R"(</mc:AlternateContent>)";

// The search is case-sensitive, so it finds the REQ marker and not the attribute name Requires in
// front of it.
std::string with_requires(std::string_view requires_value) {
  std::string text(kRootAlternative);
  text.replace(text.find("REQ"), 3, requires_value);
  return text;
}

// Requires is a list split on runs of whitespace, and one prefix that is not understood rules the
// choice out, as "p14 a14" shows. An empty or blank list does not select the choice either.
TEST(AlternateTransition, ChoiceOrFallback) {
  // Binding a14 shows that a declared prefix is not enough: its namespace must also be one the
  // reader understands. The prefix zz covers the unbound case.
  auto scope = root_scope().with({{"a14", "http://schemas.microsoft.com/office/drawing/2010/main"}});
  struct Case { std::string requires_value; bool choice; };
  const Case cases[] = {{"p14", true},   {" p14  p159 ", true}, {"a14", false},
                        {"p14 a14", false}, {"", false},       {"  ", false},
                        {"zz", false}};
  for (const auto& c : cases) {
    const SharedBytes alt = bytes(with_requires(c.requires_value));
    auto t = read_alternate_transition(alt, scope);
    ASSERT_TRUE(t) << printed(t);
    // The outer result reports errors and the inner optional says whether a transition was found,
    // so both are checked before the fields are read.
    ASSERT_TRUE(*t) << c.requires_value;
    EXPECT_EQ((*t)->source.view(), alt.view());
    if (c.choice) {
      EXPECT_EQ((*t)->duration_ms, 2000u) << c.requires_value;
      EXPECT_FALSE((*t)->effect) << c.requires_value;
    } else {
      EXPECT_FALSE((*t)->duration_ms) << c.requires_value;
      EXPECT_EQ((*t)->effect->kind, TransitionEffectKind::Fade) << c.requires_value;
    }
  }
}

// Selection settles on one branch before looking for a transition in it. Once a choice is selected
// the fallback is not consulted, even if that choice holds nothing useful.
TEST(AlternateTransition, SelectionRules) {
  const auto scope = root_scope();
  auto run = [&](std::string_view xml) {
    return read_alternate_transition(bytes(xml), scope);
  };
  // A prefix bound only on the choice itself counts.
  auto own = run(R"(<mc:AlternateContent><mc:Choice xmlns:q="http://schemas.microsoft.com/office/powerpoint/2010/main" Requires="q">)"
                 R"(<p:transition spd="fast"/></mc:Choice></mc:AlternateContent>)");
  ASSERT_TRUE(own && *own);
  EXPECT_EQ((*own)->speed->kind, TransitionSpeed::Kind::Fast);
  // The fallback may stand first; a selectable choice still wins.
  auto late = run(R"(<mc:AlternateContent><mc:Fallback><p:transition spd="slow"/></mc:Fallback>)"
                  R"(<mc:Choice Requires="p14"><p:transition spd="fast"/></mc:Choice></mc:AlternateContent>)");
  ASSERT_TRUE(late && *late);
  EXPECT_EQ((*late)->speed->kind, TransitionSpeed::Kind::Fast);
  // A selected choice without a transition: not a transition alternative.
  auto none = run(R"(<mc:AlternateContent><mc:Choice Requires="p14"><p:other/></mc:Choice>)"
                  R"(<mc:Fallback><p:transition/></mc:Fallback></mc:AlternateContent>)");
  // Finding no transition is a success with an empty optional, which lets a caller treat the block
  // as some other kind of content.
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  // An empty selectable choice selects nothing.
  auto empty = run(R"(<mc:AlternateContent><mc:Choice Requires="p14"/>)"
                   R"(<mc:Fallback><p:transition/></mc:Fallback></mc:AlternateContent>)");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(*empty);
  auto self_closing = run(R"(<mc:AlternateContent/>)");
  ASSERT_TRUE(self_closing);
  EXPECT_FALSE(*self_closing);

  EXPECT_EQ(printed(run(R"(<mc:AlternateContent><mc:Choice Requires="p14"><p:transition/>)"
                        R"(<p:transition/></mc:Choice></mc:AlternateContent>)")),
            "invalid value: duplicate p:transition in selected compatibility branch");
  // The fallback here is complete, yet the block's missing end tag still makes the read fail.
  EXPECT_EQ(printed(run(R"(<mc:AlternateContent><mc:Fallback><p:transition/></mc:Fallback>)")),
            "missing required element: closing mc:AlternateContent");
  EXPECT_EQ(printed(run(R"(<p:transition/>)")), "unexpected element: p:transition");
}

// The locator returns offsets into the alternative together with the element text. The choice
// requires the unbound zz, so the fallback's transition is the one located.
TEST(AlternateTransition, SpansAreRawSlicesOfTheAlternative) {
  // Odd spacing inside the end tags must not shift the span.
  const std::string alt =
      R"(<mc:AlternateContent><mc:Choice Requires="zz"><p:transition/></mc:Choice >)"
      R"(<mc:Fallback  ><!-- c --><p:transition  spd="slow" ><p:fade /></p:transition   ></mc:Fallback>)"
      R"(</mc:AlternateContent  >)";
  auto located = locate_alternate_transition(alt, root_scope());
  ASSERT_TRUE(located && *located) << printed(located);
  const auto& found = **located;
  // The end offset is exclusive, and the slice must equal the reported element exactly, including
  // the spaces before the closing bracket of its end tag.
  EXPECT_EQ(alt.substr(found.begin, found.end - found.begin), found.element);
  EXPECT_EQ(found.element, R"(<p:transition  spd="slow" ><p:fade /></p:transition   >)");
  // The two spaces in the search text match the fallback's transition and not the
  // "<p:transition/>" in the choice.
  EXPECT_EQ(found.begin, alt.find("<p:transition  spd"));

  const std::string effect_alt =
      R"(<mc:AlternateContent><mc:Choice Requires="p159"><p159:morph option="byChar"/></mc:Choice>)"
      R"(<mc:Fallback><p:fade/></mc:Fallback></mc:AlternateContent>)";
  // Same span rule for an effect: p159 is understood, so the choice wins and its morph is located.
  auto effect = locate_alternate_effect(effect_alt, root_scope());
  ASSERT_TRUE(effect && *effect);
  EXPECT_EQ((*effect)->element, R"(<p159:morph option="byChar"/>)");
  EXPECT_EQ((*effect)->begin, effect_alt.find("<p159:morph"));
}

// Swapping two attributes changes the source and so makes the transitions unequal, although they
// carry the same names and values.
TEST(TransitionEq, ComparesTypedFieldsAndSourceButNotNamespaces) {
  auto a = transition_read(R"(<p:transition><p:split orient="vert" dir="in"/></p:transition>)");
  auto b = transition_read(R"(<p:transition><p:split orient="vert" dir="in"/></p:transition>)");
  auto swapped = transition_read(R"(<p:transition><p:split dir="in" orient="vert"/></p:transition>)");
  ASSERT_TRUE(a && b && swapped);
  EXPECT_TRUE(transition_eq(*a, *b));
  EXPECT_FALSE(transition_eq(*a, *swapped));
  // Clearing the bindings in b leaves it equal to a, so the inequality checked after the next
  // change is due to advance_after_ms alone.
  b->namespaces.edit().clear();
  EXPECT_TRUE(transition_eq(*a, *b));
  // An advance time of 0 is a set value and differs from the unset one in a.
  b->advance_after_ms = 0;
  EXPECT_FALSE(transition_eq(*a, *b));
  // Copied from a, which is unchanged, so the source is the single difference in the last check.
  auto c = *a;
  c.source = bytes("<p:transition/>");
  EXPECT_FALSE(transition_eq(*a, c));
}

// Minimal in-memory slot that lets the tests see what was stored and where the position counter
// ended up. The counter starts at 0, before any root child.
struct FakePart : TransitionSlot {
  std::optional<Transition> transition;
  unsigned position = 0;
  bool has_transition() const override { return transition.has_value(); }
  void set_transition(Transition t) override { transition = std::move(t); }
  unsigned schema_position() const override { return position; }
  void set_schema_position(unsigned p) override { position = p; }
};

// A transition takes position 3 on slides and layouts and 4 on masters, and the counter must still
// be below that. A slide at 2 moves to 3; a slide already at 3 is refused.
TEST(StoreSlideTransition, OrderAndDuplicates) {
  struct Case { SlideRootKind kind; unsigned before; const char* result; unsigned after; };
  const Case cases[] = {
      {SlideRootKind::Slide, 2, "ok", 3},
      {SlideRootKind::Slide, 3, "invalid value: p:transition is out of schema order", 3},
      // Layouts order their root children as slides do (cSld, clrMapOvr,
      // transition, timing): a transition after clrMapOvr is stored and a
      // following p:timing at position 3 stays in order.
      {SlideRootKind::Layout, 2, "ok", 3},
      {SlideRootKind::Layout, 3, "invalid value: p:transition is out of schema order", 3},
      {SlideRootKind::Master, 3, "ok", 4},
      {SlideRootKind::Master, 4, "invalid value: p:transition is out of schema order", 4},
  };
  for (const auto& c : cases) {
    FakePart part;
    part.position = c.before;
    auto t = transition_read("<p:transition/>");
    ASSERT_TRUE(t);
    auto stored = store_slide_transition(part, *t, c.kind);
    EXPECT_EQ(printed(stored), c.result) << static_cast<int>(c.kind) << " " << c.before;
    // A refused store must change nothing: the counter keeps its old value and the slot stays
    // empty.
    EXPECT_EQ(part.position, std::string(c.result) == "ok" ? c.after : c.before);
    EXPECT_EQ(part.has_transition(), std::string(c.result) == "ok");
  }
  FakePart part;
  ASSERT_TRUE(store_slide_transition(part, *transition_read("<p:transition/>"), SlideRootKind::Slide));
  // After the first store the counter is at 3, which would also fail the order check. The expected
  // text shows that the duplicate is reported ahead of it.
  EXPECT_EQ(printed(store_slide_transition(part, *transition_read("<p:transition/>"), SlideRootKind::Slide)),
            "invalid value: duplicate PresentationML transition");
}

}  // namespace
}  // namespace quarn::pml
