// Transition edits in the bytes: attributes set, effects replaced,
// inserted and removed, everything else kept byte for byte.
#include "pml/transition_edit.hh"

#include <gtest/gtest.h>

#include <string>

namespace quarn::pml {
namespace {

constexpr std::string_view kTransitionEditP = "http://schemas.openxmlformats.org/presentationml/2006/main";

// The leading space lets the declaration follow a tag name directly. The expected outputs use it
// too, because an inserted effect declares the p prefix on its own element.
std::string p_decl() { return " xmlns:p=\"" + std::string(kTransitionEditP) + "\""; }

// Both scopes are empty, so each prefix an input uses must be declared in that input. The error
// text is evaluated only when the check fails, which keeps t.error() off a successful result.
// After a failed read the caller gets a default Transition and the test goes on.
Transition transition_edit_read(const std::string& xml) {
  SharedBytes source(xml);
  auto t = read_transition(source.view(), source, NamespaceScope(), NamespaceScope());
  EXPECT_TRUE(t) << xml::to_string(t.error());
  return t ? *t : Transition{};
}

// The request describes the wanted effect in full: a dir that it leaves out is removed, and no
// effect at all removes the element. Attributes outside its reach, such as x or spd, stay. A
// removed attribute leaves its surrounding spaces behind, which explains "<p:push />" and the
// double space before spd. An effect can change type when dir is all it carries, but an extra
// spd="1" on it makes the edit fail. A new duration needs a prefix bound to the 2010 namespace;
// with fx208dur0 already taken, fx208dur1 is declared.
TEST(EditTransition, KeepsWhatTheRequestDoesNotName) {
  const std::string p = p_decl();
  const std::string p14 = " xmlns:p14=\"http://schemas.microsoft.com/office/powerpoint/2010/main\"";
  struct Case {
    std::string name;
    std::string in;
    // Unset means the transition ends up without an effect, not that the present one is kept.
    std::optional<EffectRequest> effect;
    // Unset drops an existing duration attribute, as the row with p14:dur="700" and no duration
    // shows.
    std::optional<uint64_t> duration;
    std::optional<bool> click;
    std::string out;  // or the error text
    bool ok;
  } cases[] = {
      {"direction changed in place, quote kept", "<p:transition" + p + "><p:push dir='l' x=\"1\"/></p:transition>",
       EffectRequest{"push", {{"dir", "u"}}}, std::nullopt, std::nullopt,
       "<p:transition" + p + "><p:push dir='u' x=\"1\"/></p:transition>", true},
      {"direction removed", "<p:transition" + p + "><p:push dir=\"l\"/></p:transition>", EffectRequest{"push", {}},
       std::nullopt, std::nullopt, "<p:transition" + p + "><p:push /></p:transition>", true},
      {"type change of a bare effect", "<p:transition" + p + "><p:push dir=\"l\"/></p:transition>",
       EffectRequest{"fade", {}}, std::nullopt, std::nullopt,
       "<p:transition" + p + "><p:fade" + p + "/></p:transition>", true},
      {"type change would lose payload", "<p:transition" + p + "><p:push dir=\"l\" spd=\"1\"/></p:transition>",
       EffectRequest{"fade", {}}, std::nullopt, std::nullopt,
       "invalid value: transition type change cannot discard retained effect payload", false},
      {"new effect before the sound", "<p:transition" + p + "><p:sndAc><p:endSnd/></p:sndAc></p:transition>",
       EffectRequest{"cut", {}}, std::nullopt, std::nullopt,
       "<p:transition" + p + "><p:cut" + p + "/><p:sndAc><p:endSnd/></p:sndAc></p:transition>", true},
      {"existing duration attribute reused and removed",
       "<p:transition" + p + p14 + " p14:dur=\"700\" spd=\"slow\"><p:fade/></p:transition>", EffectRequest{"fade", {}},
       std::nullopt, true, "<p:transition" + p + p14 + "  spd=\"slow\" advClick=\"1\"><p:fade/></p:transition>", true},
      {"existing duration attribute set",
       "<p:transition" + p + p14 + " p14:dur=\"700\"><p:fade/></p:transition>", EffectRequest{"fade", {}}, 250,
       std::nullopt, "<p:transition" + p + p14 + " p14:dur=\"250\"><p:fade/></p:transition>", true},
      {"taken prefix skipped",
       "<p:transition" + p + " xmlns:fx208dur0=\"urn:other\"></p:transition>", EffectRequest{"fade", {}}, 10,
       std::nullopt,
       "<p:transition" + p +
           " xmlns:fx208dur0=\"urn:other\" xmlns:fx208dur1=\"http://schemas.microsoft.com/office/powerpoint/2010/main\""
           " fx208dur1:dur=\"10\"><p:fade" + p + "/></p:transition>",
       true},
      {"effect removed", "<p:transition" + p + " advClick=\"0\"><p:fade/></p:transition>", std::nullopt,
       std::nullopt, false, "<p:transition" + p + " advClick=\"0\"></p:transition>", true},
      {"unsupported new effect", "<p:transition" + p + "/>", EffectRequest{"morph", {}}, std::nullopt,
       std::nullopt, "invalid value: unsupported authored transition", false},
  };
  for (const Case& c : cases) {
    Transition current = transition_edit_read(c.in);
    // The last argument stays unset throughout, so the rows vary just the effect, the duration and
    // the click flag.
    auto edited = edit_transition(current, c.effect, c.duration, c.click, std::nullopt);
    if (!c.ok) {
      // An assertion rather than an expectation, since error() on the next line needs a failed
      // result. It ends the whole test, so later rows do not run after it fires.
      ASSERT_FALSE(edited) << c.name;
      EXPECT_EQ(xml::to_string(edited.error()), c.out) << c.name;
      continue;
    }
    ASSERT_TRUE(edited) << c.name << ": " << xml::to_string(edited.error());
    EXPECT_EQ(edited->source.view(), c.out) << c.name;
    EXPECT_EQ(current.source.view(), c.in) << c.name;  // the input stays
  }
}

}  // namespace
}  // namespace quarn::pml
