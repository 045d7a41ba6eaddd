#pragma once
// The transition of a slide, layout or master: a typed view of the speed,
// duration, advance settings and effect, plus the XML that carries it. The
// part writers emit `source` unchanged, so an unedited transition round-trips
// byte for byte; everything the view does not type lives only in `source`.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dml/shared_namespace_bindings.hh"
#include "pml/shared_bytes.hh"
#include "pml/xml_support.hh"

namespace quarn::pml {

struct TransitionSpeed {
  enum class Kind : std::uint8_t { Slow, Medium, Fast, Other };
  Kind kind = Kind::Other;
  std::string other;  // the value as read, for Kind::Other (may be empty)

  friend bool operator==(const TransitionSpeed&,
                         const TransitionSpeed&) = default;
};

enum class TransitionEffectKind : std::uint8_t {
  Cut, Fade, Wipe, Push, Zoom, Split, Cover, Pull, Morph, Other
};

struct TransitionEffect {
  TransitionEffectKind kind = TransitionEffectKind::Other;
  std::string other_name;  // local name of an unknown effect element

  friend bool operator==(const TransitionEffect&,
                         const TransitionEffect&) = default;
};

struct MorphOption {
  enum class Kind : std::uint8_t { NotMorph, NoOption, Option };
  Kind kind = Kind::NotMorph;
  std::string value;  // for Kind::Option

  friend bool operator==(const MorphOption&, const MorphOption&) = default;
};

struct Transition {
  std::optional<TransitionSpeed> speed;
  std::optional<std::uint64_t> duration_ms;
  std::optional<bool> advance_on_click;
  std::optional<std::uint64_t> advance_after_ms;
  std::optional<TransitionEffect> effect;
  AttributePairs effect_attributes;
  MorphOption morph_option;
  // The `p:transition` element, or the whole `mc:AlternateContent` that
  // offers it, as a raw slice of the part's bytes.
  SharedBytes source;
  // Bindings in scope at the parent of `source`, enough to read it alone;
  // shared with the other transitions read in equal bindings.
  dml::SharedNamespaceBindings namespaces;
};

// The effect triple of one effect element, also what a compatibility
// alternative inside `p:transition` yields.
struct EffectChoice {
  TransitionEffect effect;
  AttributePairs attributes;
  MorphOption morph_option;
};

// Equality as the core uses it to decide whether an edit changed anything:
// every typed field and the source bytes; `namespaces` takes no part.
[[nodiscard]] bool transition_eq(const Transition& a, const Transition& b);

// Reads the first element of `element` as a `p:transition`. `source` is what
// the record keeps (the element itself, or the alternative that offers it);
// `parent` is the scope at the element's parent; the bindings of `snapshot`
// become `namespaces`.
[[nodiscard]] std::expected<Transition, Error> read_transition(
    std::string_view element, const SharedBytes& source,
    const NamespaceScope& parent, const NamespaceScope& snapshot);

// Which slide-type root a transition was read under.
enum class SlideRootKind : std::uint8_t { Slide = 0, Layout = 1, Master = 2 };

// What the slide, layout and master readers expose to place a transition:
// their transition slot and their schema position counter. The part models
// implement it; store_slide_transition holds the rules.
class TransitionSlot {
 public:
  virtual ~TransitionSlot() = default;
  [[nodiscard]] virtual bool has_transition() const = 0;
  virtual void set_transition(Transition transition) = 0;
  [[nodiscard]] virtual unsigned schema_position() const = 0;
  virtual void set_schema_position(unsigned position) = 0;
};

// Highest schema position a root child may have reached before the
// transition, and the position after it, per root kind.
struct TransitionOrder {
  unsigned highest_before;
  unsigned after;
};
[[nodiscard]] TransitionOrder transition_order(SlideRootKind kind);

// Places a read transition: refuses a second one and one that follows a
// later root child.
[[nodiscard]] std::expected<void, Error> store_slide_transition(
    TransitionSlot& part, Transition transition, SlideRootKind kind);

}  // namespace quarn::pml
