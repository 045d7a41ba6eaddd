#pragma once
// Authoring a slide transition in its bytes: the advance and duration
// attributes of `p:transition` and its effect element are set, inserted or
// removed, and everything else the transition carries (other attributes,
// sound, extensions, unselected compatibility branches) stays byte for
// byte. The result is read again, so it is always a valid transition.

#include <cstdint>
#include <optional>
#include <string>

#include "pml/transition.hh"
#include "pml/xml_support.hh"

namespace quarn::pml {

// The effect element to author: its PresentationML local name and the
// attributes of its direction, in order.
struct EffectRequest {
  std::string name;
  AttributePairs attributes;
};

// The transition with the requested state: absent values remove their
// attribute, an absent effect removes the effect element. `current` is not
// changed.
[[nodiscard]] Result<Transition> edit_transition(const Transition& current,
                                                 const std::optional<EffectRequest>& effect,
                                                 std::optional<std::uint64_t> duration_ms,
                                                 std::optional<bool> advance_on_click,
                                                 std::optional<std::uint64_t> advance_after_ms);

// A self-closing effect element declaring its own `p` prefix; "unsupported
// authored transition" for a name outside the eight authorable effects.
[[nodiscard]] Result<std::string> build_authored_effect(const std::optional<EffectRequest>& effect);

// The transition a slide without one starts from: `<p:transition
// xmlns:p="…"/>` read in an empty scope.
[[nodiscard]] Result<Transition> empty_transition();

}  // namespace quarn::pml
