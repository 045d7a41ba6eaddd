// SlideTransition: one slide's transition read from its parsed model on
// every access.
#include <array>
#include <span>

#include "py/classes/slide_support.hh"

namespace quarn::py {
namespace {

using Attributes = std::span<const std::pair<std::string_view, std::string_view>>;

struct DirectionRow {
  const char* token;
  std::array<std::pair<std::string_view, std::string_view>, 2> attributes;
  size_t count;
  [[nodiscard]] Attributes pairs() const { return Attributes(attributes.data(), count); }
};

// The fourteen direction tokens with the effect-element attributes each
// stands for.
constexpr DirectionRow kDirections[] = {
    {"left", {{{"dir", "l"}}}, 1},
    {"up", {{{"dir", "u"}}}, 1},
    {"right", {{{"dir", "r"}}}, 1},
    {"down", {{{"dir", "d"}}}, 1},
    {"left-up", {{{"dir", "lu"}}}, 1},
    {"right-up", {{{"dir", "ru"}}}, 1},
    {"left-down", {{{"dir", "ld"}}}, 1},
    {"right-down", {{{"dir", "rd"}}}, 1},
    {"in", {{{"dir", "in"}}}, 1},
    {"out", {{{"dir", "out"}}}, 1},
    {"horizontal-in", {{{"orient", "horz"}, {"dir", "in"}}}, 2},
    {"horizontal-out", {{{"orient", "horz"}, {"dir", "out"}}}, 2},
    {"vertical-in", {{{"orient", "vert"}, {"dir", "in"}}}, 2},
    {"vertical-out", {{{"orient", "vert"}, {"dir", "out"}}}, 2},
};
enum Direction : uint8_t {
  kLeft, kUp, kRight, kDown, kLeftUp, kRightUp, kLeftDown, kRightDown, kIn, kOut,
  kHorizontalIn, kHorizontalOut, kVerticalIn, kVerticalOut,
};

struct EffectRow {
  const char* name;
  pml::TransitionEffectKind kind;
  std::span<const Direction> directions;  // the default first
};

constexpr Direction kSides[] = {kLeft, kUp, kRight, kDown};
constexpr Direction kSplits[] = {kHorizontalOut, kHorizontalIn, kVerticalOut, kVerticalIn};
constexpr Direction kEightWays[] = {kLeft, kUp, kRight, kDown,
                                    kLeftUp, kRightUp, kLeftDown, kRightDown};
constexpr Direction kZooms[] = {kOut, kIn};

// The eight effects a transition can be authored with.
constexpr EffectRow kEffects[] = {
    {"fade", pml::TransitionEffectKind::Fade, {}},
    {"push", pml::TransitionEffectKind::Push, kSides},
    {"wipe", pml::TransitionEffectKind::Wipe, kSides},
    {"split", pml::TransitionEffectKind::Split, kSplits},
    {"cover", pml::TransitionEffectKind::Cover, kEightWays},
    {"uncover", pml::TransitionEffectKind::Pull, kEightWays},
    {"cut", pml::TransitionEffectKind::Cut, {}},
    {"zoom", pml::TransitionEffectKind::Zoom, kZooms},
};

const EffectRow* effect_of_kind(pml::TransitionEffectKind kind) {
  for (const EffectRow& row : kEffects) {
    if (row.kind == kind) return &row;
  }
  return nullptr;
}

struct Snapshot {
  std::optional<std::string> type;
  std::optional<std::string> direction;
  std::optional<uint64_t> duration_ms;
  std::optional<uint64_t> advance_after_ms;
  std::optional<bool> advance_on_click;
};

const std::string* attribute(const pml::AttributePairs& attributes, std::string_view name) {
  for (const auto& [key, value] : attributes) {
    if (key == name) return &value;
  }
  return nullptr;
}

// The first direction of the effect whose attributes the element carries
// (an attribute the element lacks counts as the default direction's).
std::optional<std::string> direction_of(const EffectRow& effect,
                                        const pml::AttributePairs& attributes) {
  if (effect.directions.empty() || attributes.empty()) return std::nullopt;
  const Attributes defaults = kDirections[effect.directions.front()].pairs();
  bool carries_any = false;
  for (const auto& [name, value] : defaults) carries_any |= attribute(attributes, name) != nullptr;
  if (!carries_any) return std::nullopt;
  for (Direction candidate : effect.directions) {
    bool matches = true;
    for (const auto& [name, value] : kDirections[candidate].pairs()) {
      const std::string* carried = attribute(attributes, name);
      std::optional<std::string_view> fallback;
      for (const auto& [default_name, default_value] : defaults) {
        if (default_name == name) fallback = default_value;
      }
      if (carried != nullptr) {
        matches &= *carried == value;
      } else {
        matches &= fallback == value;
      }
    }
    if (matches) return std::string(kDirections[candidate].token);
  }
  return std::nullopt;
}

Snapshot snapshot_of(const std::optional<pml::Transition>& transition) {
  Snapshot out;
  if (!transition) return out;
  out.duration_ms = transition->duration_ms;
  out.advance_after_ms = transition->advance_after_ms;
  out.advance_on_click = transition->advance_on_click;
  if (!transition->effect) return out;
  const pml::TransitionEffect& effect = *transition->effect;
  const EffectRow* row = effect_of_kind(effect.kind);
  if (effect.kind == pml::TransitionEffectKind::Other) {
    // Effects kept by name that the typed reader did not take.
    if (effect.other_name == "pull") row = effect_of_kind(pml::TransitionEffectKind::Pull);
    if (effect.other_name == "split") row = effect_of_kind(pml::TransitionEffectKind::Split);
    if (effect.other_name == "cover") row = effect_of_kind(pml::TransitionEffectKind::Cover);
  }
  if (row == nullptr) {
    out.type = effect.kind == pml::TransitionEffectKind::Morph ? "morph" : effect.other_name;
    return out;
  }
  out.type = row->name;
  out.direction = direction_of(*row, transition->effect_attributes);
  return out;
}

PyResult<Snapshot> transition_snapshot(HandleObject& self) {
  return read_current_slide(self, [](const core::SlideEntry& slide) -> PyResult<Snapshot> {
    return snapshot_of(slide.slide.get().transition);
  });
}

std::optional<double> seconds(std::optional<uint64_t> milliseconds) {
  if (!milliseconds) return std::nullopt;
  return double(*milliseconds) / 1000.0;
}

PyResult<std::optional<std::string>> transition_type(HandleObject& self) {
  auto snapshot = transition_snapshot(self);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  return snapshot->type;
}

PyResult<std::optional<std::string>> transition_direction(HandleObject& self) {
  auto snapshot = transition_snapshot(self);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  return snapshot->direction;
}

PyResult<std::optional<double>> transition_duration(HandleObject& self) {
  auto snapshot = transition_snapshot(self);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  return seconds(snapshot->duration_ms);
}

PyResult<std::optional<double>> transition_advance_after(HandleObject& self) {
  auto snapshot = transition_snapshot(self);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  return seconds(snapshot->advance_after_ms);
}

PyResult<std::optional<bool>> transition_advance_on_click(HandleObject& self) {
  auto snapshot = transition_snapshot(self);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  return snapshot->advance_on_click;
}

constexpr Member kTransitionMembers[] = {
    prop<&transition_type>("type"),
    prop<&transition_direction>(
        "direction",
        "The direction token (`left` is `dir=\"l\"`), `None` for the effect's default."),
    prop<&transition_duration>("duration", "The effect duration in seconds, `None` for the default speed."),
    prop<&transition_advance_after>(
        "advance_after", "Seconds after which the slide show advances by itself, or `None`."),
    prop<&transition_advance_on_click>(
        "advance_on_click", "Whether a click advances the slide show, true by default."),
};

}  // namespace

constinit ClassDef kSlideTransitionClass = handle_class(
    "SlideTransition",
    "One slide's transition, read and written live (quarn extension).\n\n"
    "`type` is one of `fade`, `push`, `wipe`, `split`, `cover`, `uncover`,\n"
    "`cut`, `zoom`, or `None`. Another producer's effect reads as its element\n"
    "name and cannot be assigned. Durations are in seconds.",
    kTransitionMembers);

}  // namespace quarn::py
