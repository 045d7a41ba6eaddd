/*
 * Turns a request for a slide transition into the record stored on the slide, refusing
 * combinations of effect, direction and timing that cannot be written. set_slide_transition works
 * on a clone of the presentation: build_slide_transition checks the request and edits the slide's
 * current transition or an empty one, and the clone is committed only when the outcome differs
 * from what the slide had. The direction tables serve both the check and the error text, so the
 * directions an effect accepts and those a refusal lists cannot drift apart.
 */
#include "core/slide_transition.hh"

#include <span>

#include "core/build.hh"
#include "pml/transition_edit.hh"

namespace quarn::core {
namespace {

using D = TransitionDirection;
using SlideTransitionC = TransitionKindCode;
constexpr const char* kSetTransition = "set a slide transition";

PresentationError slide_transition_refused(std::string message) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidSlideMutation, kSetTransition,
                                     std::move(message));
}

constexpr D kFourWays[] = {D::kLeft, D::kUp, D::kRight, D::kDown};
constexpr D kEightWays[] = {D::kLeft, D::kUp, D::kRight, D::kDown,
                            D::kLeftUp, D::kRightUp, D::kLeftDown, D::kRightDown};
// A split needs an axis as well as a sense, so each of these stands for two attributes:
// horizontal-out becomes orient horz with dir out.
constexpr D kSplitWays[] = {D::kHorizontalOut, D::kHorizontalIn, D::kVerticalOut, D::kVerticalIn};
constexpr D kZoomWays[] = {D::kOut, D::kIn};

}  // namespace

std::span<const TransitionDirection> transition_directions(TransitionKindCode code) {
  switch (code) {
    case SlideTransitionC::kPush: case SlideTransitionC::kWipe: return kFourWays;
    case SlideTransitionC::kCover: case SlideTransitionC::kUncover: return kEightWays;
    case SlideTransitionC::kSplit: return kSplitWays;
    case SlideTransitionC::kZoom: return kZoomWays;
    // Fade, cut and kOther end here; build_slide_transition reads the empty span as an effect that
    // takes no direction.
    default: return {};
  }
}

namespace {

std::string_view element_of(SlideTransitionC code) {
  switch (code) {
    case SlideTransitionC::kFade: return "fade";
    case SlideTransitionC::kPush: return "push";
    case SlideTransitionC::kWipe: return "wipe";
    case SlideTransitionC::kSplit: return "split";
    case SlideTransitionC::kCover: return "cover";
    // The XML element for uncover is named pull, which is why transition_kind_name answers for
    // uncover before it falls back on this function.
    case SlideTransitionC::kUncover: return "pull";
    case SlideTransitionC::kCut: return "cut";
    case SlideTransitionC::kZoom: return "zoom";
    case SlideTransitionC::kOther: break;
  }
  return "";
}

}  // namespace

pml::AttributePairs transition_direction_attributes(TransitionDirection direction) {
  switch (direction) {
    case D::kLeft: return {{"dir", "l"}};
    case D::kUp: return {{"dir", "u"}};
    case D::kRight: return {{"dir", "r"}};
    case D::kDown: return {{"dir", "d"}};
    case D::kLeftUp: return {{"dir", "lu"}};
    case D::kRightUp: return {{"dir", "ru"}};
    case D::kLeftDown: return {{"dir", "ld"}};
    case D::kRightDown: return {{"dir", "rd"}};
    case D::kIn: return {{"dir", "in"}};
    case D::kOut: return {{"dir", "out"}};
    case D::kHorizontalIn: return {{"orient", "horz"}, {"dir", "in"}};
    case D::kHorizontalOut: return {{"orient", "horz"}, {"dir", "out"}};
    case D::kVerticalIn: return {{"orient", "vert"}, {"dir", "in"}};
    case D::kVerticalOut: return {{"orient", "vert"}, {"dir", "out"}};
  }
  return {};
}

namespace {

std::string kind_list() {
  std::string out;
  for (SlideTransitionC code : kAuthorableTransitions) {
    if (!out.empty()) out += ", ";
    out += transition_kind_name({code, {}});
  }
  return out;
}

}  // namespace

// For kOther the view points into kind.other and is valid only as long as kind is; the other names
// are literals.
std::string_view transition_kind_name(const TransitionKind& kind) {
  if (kind.code == SlideTransitionC::kUncover) return "uncover";
  if (kind.code == SlideTransitionC::kOther) return kind.other;
  return element_of(kind.code);
}

std::string_view transition_direction_name(TransitionDirection direction) {
  // Indexed by the enumerator's value, so the names must keep the order of TransitionDirection:
  // kIn is 8 and gives "in". A new enumerator needs a name at the same position.
  static constexpr std::string_view kNames[] = {
      "left", "up", "right", "down", "left-up", "right-up", "left-down", "right-down",
      "in", "out", "horizontal-in", "horizontal-out", "vertical-in", "vertical-out"};
  return kNames[static_cast<size_t>(direction)];
}

Result<std::optional<pml::Transition>> build_slide_transition(const TransitionRequest& request,
                                                              const dml::OptionalBox<pml::Transition>& current) {
  if (request.kind && request.kind->code == SlideTransitionC::kOther) {
    return std::unexpected(slide_transition_refused("transition " + request.kind->other + " cannot be authored, use one of " +
                                   kind_list()));
  }
  if (request.direction) {
    // Without a kind the span is empty as well, so a direction on its own is refused with "no
    // effect takes no direction".
    std::span<const D> taken = request.kind ? transition_directions(request.kind->code) : std::span<const D>();
    if (std::find(taken.begin(), taken.end(), *request.direction) == taken.end()) {
      if (taken.empty()) {
        std::string kind = request.kind ? std::string(transition_kind_name(*request.kind)) : "no effect";
        return std::unexpected(slide_transition_refused(kind + " takes no direction"));
      }
      std::string list;
      for (D d : taken) {
        if (!list.empty()) list += ", ";
        list += transition_direction_name(d);
      }
      // Push with kIn gives "push does not take direction in, use one of left, up, right, down". A
      // non-empty list means that the kind is set, so it can be dereferenced here.
      return std::unexpected(slide_transition_refused(std::string(transition_kind_name(*request.kind)) + " does not take direction " +
                                     std::string(transition_direction_name(*request.direction)) +
                                     ", use one of " + list));
    }
  }
  std::optional<pml::EffectRequest> effect;
  std::optional<uint64_t> duration;
  if (!request.kind) {
    if (request.duration) {
      return std::unexpected(slide_transition_refused("a duration needs an effect, set a transition type first"));
    }
    // With nothing asked for, the empty optional tells the caller to drop the slide's transition.
    // With an advance setting but no kind, the code goes on with effect left empty, so a slide can
    // advance by time without having an effect.
    if (!request.advance_on_click && !request.advance_after) return std::optional<pml::Transition>();
  } else {
    effect = pml::EffectRequest{std::string(element_of(request.kind->code)),
                                request.direction ? transition_direction_attributes(*request.direction)
                                                  : pml::AttributePairs{}};
    duration = request.duration;
  }
  // The current transition is copied as the base of the edit; a slide without one starts from an
  // empty record, and making that can fail too.
  auto base = current ? pml::Result<pml::Transition>(*current) : pml::empty_transition();
  if (!base) return std::unexpected(slide_transition_refused(xml::to_string(base.error())));
  auto edited = pml::edit_transition(*base, effect, duration, request.advance_on_click, request.advance_after);
  if (!edited) return std::unexpected(slide_transition_refused(xml::to_string(edited.error())));
  return std::optional<pml::Transition>(std::move(*edited));
}

Result<bool> set_slide_transition(Presentation& p, uint64_t index, const TransitionRequest& request) {
  Presentation clone = p;
  if (index >= clone.slides.size()) return std::unexpected(slide_transition_refused("slide index out of range"));
  const dml::OptionalBox<pml::Transition>& current = clone.slides[index].slide.get().transition;
  auto next = build_slide_transition(request, current);
  if (!next) return std::unexpected(std::move(next.error()));
  // Unchanged means both absent, or both present and equal; next is dereferenced only once the two
  // are known to agree on being present. The comparison has to come before the slide is opened for
  // writing, because current refers into the clone's record.
  const bool changed = current.has_value() != next->has_value() ||
                       (current && !pml::transition_eq(*current, **next));
  if (!changed) return false;
  clone.slides.mut()[index].slide.edit().transition = std::move(*next);
  if (auto committed = commit_staged_edit(p, std::move(clone)); !committed) {
    return std::unexpected(std::move(committed.error()));
  }
  return true;
}

}  // namespace quarn::core
