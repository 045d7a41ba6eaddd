#pragma once
// Transitions and transition effects offered in markup-compatibility
// alternatives (`mc:AlternateContent` with `mc:Choice` and `mc:Fallback`
// branches). The first choice whose requirements we understand wins,
// wherever the fallback stands; the first fallback is the default. Spans are
// byte offsets into the alternative as given.

#include <cstddef>
#include <optional>
#include <string_view>

#include "pml/shared_bytes.hh"
#include "pml/transition.hh"
#include "pml/xml_support.hh"

namespace quarn::pml {

// A choice is selectable when every prefix its `Requires` names is bound,
// in `scope` (the choice's own scope), to a namespace we understand.
[[nodiscard]] Result<bool> choice_is_selected(const Tag& choice,
                                              const NamespaceScope& scope);

struct AlternateTransition {
  std::string_view element;  // the branch's `p:transition`, raw
  NamespaceScope scope;      // scope of the branch element (its parent)
  std::size_t begin = 0;     // span within the alternative
  std::size_t end = 0;
};

struct AlternateEffect {
  std::string_view element;  // the branch's effect element, raw
  NamespaceScope scope;
  std::size_t begin = 0;
  std::size_t end = 0;
};

// `parent` is the scope at the alternative's parent.
[[nodiscard]] Result<std::optional<AlternateTransition>>
locate_alternate_transition(std::string_view alternative,
                            const NamespaceScope& parent);

// The transition of a root-level alternative, its `source` the whole
// alternative; nullopt when the selected branch holds none (the part reader
// then keeps the element as other content).
[[nodiscard]] Result<std::optional<Transition>> read_alternate_transition(
    const SharedBytes& alternative, const NamespaceScope& root_scope);

// The effect of an alternative inside `p:transition`; nullopt for none.
[[nodiscard]] Result<std::optional<EffectChoice>> read_alternate_effect(
    std::string_view alternative, const NamespaceScope& scope);

[[nodiscard]] Result<std::optional<AlternateEffect>> locate_alternate_effect(
    std::string_view alternative, const NamespaceScope& scope);

// Classifies one effect element (a PresentationML effect or the 2015/09
// morph) in its own scope; nullopt when the element is no effect.
// `sndAc` and `extLst` are no effects.
[[nodiscard]] Result<std::optional<EffectChoice>> classify_effect_element(
    const Tag& tag, const NamespaceScope& scope);

}  // namespace quarn::pml
