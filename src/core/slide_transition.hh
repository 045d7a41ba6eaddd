// Authoring slide transitions: the eight effects that can be written, the
// directions each takes, and setting one slide's transition.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.hh"
#include "core/presentation.hh"
#include "pml/transition.hh"

namespace quarn::core {

enum class TransitionKindCode : uint8_t { kFade, kPush, kWipe, kSplit, kCover, kUncover, kCut, kZoom, kOther };
struct TransitionKind {
  TransitionKindCode code = TransitionKindCode::kFade;
  std::string other;  // the effect's name, for kOther
  bool operator==(const TransitionKind&) const = default;
};

// In the order of the direction setter's list.
enum class TransitionDirection : uint8_t {
  kLeft, kUp, kRight, kDown, kLeftUp, kRightUp, kLeftDown, kRightDown,
  kIn, kOut, kHorizontalIn, kHorizontalOut, kVerticalIn, kVerticalOut,
};

// The eight effects that can be written, in the order error texts list them.
inline constexpr TransitionKindCode kAuthorableTransitions[] = {
    TransitionKindCode::kFade,  TransitionKindCode::kPush,    TransitionKindCode::kWipe,
    TransitionKindCode::kSplit, TransitionKindCode::kCover,   TransitionKindCode::kUncover,
    TransitionKindCode::kCut,   TransitionKindCode::kZoom};
// The directions an effect takes, its default first; none for fade and cut.
[[nodiscard]] std::span<const TransitionDirection> transition_directions(TransitionKindCode code);
// The effect-element attributes that express a direction.
[[nodiscard]] pml::AttributePairs transition_direction_attributes(TransitionDirection direction);
// "fade", "uncover", ...; "left-up", "horizontal-out", ...
[[nodiscard]] std::string_view transition_kind_name(const TransitionKind& kind);
[[nodiscard]] std::string_view transition_direction_name(TransitionDirection direction);

// What the caller wants the slide's transition to be; absent fields are
// absent in the result.
struct TransitionRequest {
  std::optional<uint64_t> duration = std::nullopt;       // milliseconds
  std::optional<uint64_t> advance_after = std::nullopt;  // milliseconds
  std::optional<TransitionKind> kind = std::nullopt;
  std::optional<bool> advance_on_click = std::nullopt;
  std::optional<TransitionDirection> direction = std::nullopt;
};

// The slide's new transition, or nothing when it is to have none.
// Refusals are InvalidSlideMutation "set a slide transition".
[[nodiscard]] Result<std::optional<pml::Transition>> build_slide_transition(
    const TransitionRequest& request, const dml::OptionalBox<pml::Transition>& current);

// Sets slide `index`'s transition and commits when it changed; returns
// whether it did. `p` changes only on a committed change.
[[nodiscard]] Result<bool> set_slide_transition(Presentation& p, uint64_t index,
                                                const TransitionRequest& request);

}  // namespace quarn::core
