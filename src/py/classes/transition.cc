// SlideTransition: one slide's transition read from its parsed model on
// every access, and written one setting at a time.
#include <charconv>
#include <cmath>
#include <limits>

#include "core/build.hh"
#include "core/slide_transition.hh"
#include "py/classes/slide_support.hh"
#include "py/core_error.hh"
#include "py/proofs.hh"
#include "xml/error.hh"

namespace quarn::py {
namespace {

using core::TransitionDirection;
using core::TransitionKind;
using core::TransitionKindCode;
using core::TransitionRequest;

// The authorable effect a model effect reads as, if any. Effects the typed
// reader kept by name but that are authorable read as their effect.
std::optional<TransitionKindCode> authorable_code(const pml::TransitionEffect& effect) {
  using K = pml::TransitionEffectKind;
  switch (effect.kind) {
    case K::Fade: return TransitionKindCode::kFade;
    case K::Push: return TransitionKindCode::kPush;
    case K::Wipe: return TransitionKindCode::kWipe;
    case K::Split: return TransitionKindCode::kSplit;
    case K::Cover: return TransitionKindCode::kCover;
    case K::Pull: return TransitionKindCode::kUncover;
    case K::Cut: return TransitionKindCode::kCut;
    case K::Zoom: return TransitionKindCode::kZoom;
    // Morph has no authorable code, so it is ruled out before the name checks; settings_of reports
    // it as kOther with the name "morph".
    case K::Morph: return std::nullopt;
    case K::Other: break;
  }
  // Reached for K::Other alone, as the other cases return from the switch. The name "pull" maps to
  // kUncover, just as K::Pull does, so both readings of the effect give one code.
  if (effect.other_name == "pull") return TransitionKindCode::kUncover;
  if (effect.other_name == "split") return TransitionKindCode::kSplit;
  if (effect.other_name == "cover") return TransitionKindCode::kCover;
  return std::nullopt;
}

// Returns a pointer into the given pairs, so it is valid only while that container lives and is
// unchanged. Null means the name is absent, which callers tell apart from a present but empty
// value. With duplicate names the first one wins.
const std::string* attribute(const pml::AttributePairs& attributes, std::string_view name) {
  for (const auto& [key, value] : attributes) {
    if (key == name) return &value;
  }
  return nullptr;
}

// The first direction of the effect whose attributes the element carries
// (an attribute the element lacks counts as the default direction's).
std::optional<TransitionDirection> direction_of(TransitionKindCode code,
                                                const pml::AttributePairs& attributes) {
  auto directions = core::transition_directions(code);
  // An effect without directions, or an element without attributes, has no direction to report.
  // The check also guards the front() call below, which needs a nonempty list.
  if (directions.empty() || attributes.empty()) return std::nullopt;
  // Kept in a named local because the fallback pointers taken in the loop below point into it.
  const pml::AttributePairs defaults = core::transition_direction_attributes(directions.front());
  bool carries_any = false;
  // An element that carries none of the default direction's attributes reads as no direction at
  // all. Without this test every attribute would fall back to its default, and the default
  // direction would be reported as if it had been written out.
  for (const auto& [name, value] : defaults) carries_any |= attribute(attributes, name) != nullptr;
  if (!carries_any) return std::nullopt;
  for (TransitionDirection candidate : directions) {
    bool matches = true;
    for (const auto& [name, value] : core::transition_direction_attributes(candidate)) {
      // A carried value must equal the candidate's. A missing one is judged by the default's
      // value, and an attribute that neither the element nor the default has rules the candidate
      // out. So where a direction needs two attributes, an element that writes just one of them
      // still matches when the default supplies the other.
      const std::string* carried = attribute(attributes, name);
      const std::string* fallback = attribute(defaults, name);
      matches &= carried ? *carried == value : fallback != nullptr && *fallback == value;
    }
    if (matches) return candidate;
  }
  return std::nullopt;
}

// Flattens the model's optional transition into a request, the form in which the setters change it
// and hand it back to core. An absent transition gives an all-unset request; one without an effect
// still gives its timings, with kind and direction left unset.
TransitionRequest settings_of(const dml::OptionalBox<pml::Transition>& transition) {
  TransitionRequest out;
  if (!transition) return out;
  out.duration = transition->duration_ms;
  out.advance_after = transition->advance_after_ms;
  out.advance_on_click = transition->advance_on_click;
  if (!transition->effect) return out;
  const pml::TransitionEffect& effect = *transition->effect;
  if (auto code = authorable_code(effect)) {
    out.kind = TransitionKind{*code, {}};
    // The direction is filled in for authorable effects alone, since the lookup needs their code.
    // A morph or other named effect therefore reads with no direction, whatever attributes it
    // carries.
    out.direction = direction_of(*code, transition->effect_attributes);
  } else {
    out.kind = TransitionKind{
        TransitionKindCode::kOther,
        effect.kind == pml::TransitionEffectKind::Morph ? "morph" : effect.other_name};
  }
  return out;
}

// Ties the settings to the index of the slide they came from, so that change_settings writes back
// to the slide it read.
struct Snapshot {
  uint64_t slide = 0;
  TransitionRequest settings;
};

// Resolves the handle to a slide index first, then reads that slide. The settings are returned by
// value, so callers can change them or start a Mutation after the read has ended.
PyResult<Snapshot> transition_snapshot(HandleObject& self) {
  auto index = current_slide_index(self);
  if (!index) return std::unexpected(std::move(index.error()));
  return read_current_slide(self, [&](const core::SlideEntry& slide) -> PyResult<Snapshot> {
    return Snapshot{*index, settings_of(slide.slide.get().transition)};
  });
}

// Inverse of seconds_to_milliseconds for reading: 1500 becomes 1.5, and an unset value stays unset
// instead of becoming 0. Counts above 2^53 are rounded to the nearest double.
std::optional<double> seconds(std::optional<uint64_t> milliseconds) {
  if (!milliseconds) return std::nullopt;
  return double(*milliseconds) / 1000.0;
}

// Gives nothing both for a slide without a transition and for a transition without an effect; the
// two look the same from this property. The name is copied into an owned string while the local
// snapshot is still alive.
PyResult<std::optional<std::string>> transition_type(HandleObject& self) {
  auto snapshot = transition_snapshot(self);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  const auto& kind = snapshot->settings.kind;
  if (!kind) return std::nullopt;
  return std::string(core::transition_kind_name(*kind));
}

// Nothing here can mean no transition, no effect, an effect outside the authorable set, or
// attributes that match none of the effect's directions.
PyResult<std::optional<std::string>> transition_direction(HandleObject& self) {
  auto snapshot = transition_snapshot(self);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  const auto& direction = snapshot->settings.direction;
  if (!direction) return std::nullopt;
  return std::string(core::transition_direction_name(*direction));
}

PyResult<std::optional<double>> transition_duration(HandleObject& self) {
  auto snapshot = transition_snapshot(self);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  return seconds(snapshot->settings.duration);
}

PyResult<std::optional<double>> transition_advance_after(HandleObject& self) {
  auto snapshot = transition_snapshot(self);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  return seconds(snapshot->settings.advance_after);
}

// Passes the optional through as read: a slide with no transition gives an unset value, and no
// default is substituted here.
PyResult<std::optional<bool>> transition_advance_on_click(HandleObject& self) {
  auto snapshot = transition_snapshot(self);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  return snapshot->settings.advance_on_click;
}

// ---- writing ----------------------------------------------------------------

// Shortest digits that read back as the number, in plain decimal notation.
std::string plain_decimal(double value) {
  // Non-finite values are spelled out by hand because they do reach this function:
  // seconds_to_milliseconds refuses them and prints them in its message.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Sized for the extremes of fixed notation: the largest double has 309 digits before the point,
  // and the smallest needs 324 places after it.
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text(buffer, end);
  // Fixed notation of the shortest form; drop a trailing ".0" if present.
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

// Whole milliseconds of a number of seconds, taken from the number's
// shortest decimal form so that 1.001 s is 1001 ms (the binary product
// would give 1000.9999…). Truncated towards zero.
PyResult<std::optional<uint64_t>> seconds_to_milliseconds(const char* label,
                                                          std::optional<double> value) {
  if (!value) return std::nullopt;
  const double v = *value;
  auto refuse = [&] {
    return std::unexpected(PyError::builtin(
        PyExc_ValueError, std::string(label) + " must be finite, nonnegative and fit milliseconds, got " +
                              plain_decimal(v)));
  };
  // The range is that of the binary product, as for any number of seconds.
  if (!std::isfinite(v) || v < 0 || v * 1000.0 >= 18446744073709551616.0) return refuse();
  // Zero is answered early, which also covers -0.0: it passes the v < 0 test, but its text starts
  // with a minus sign that the digit loop below would take for a digit.
  if (v == 0) return uint64_t{0};
  // Shortest round-trip digits and the decimal exponent of the last one.
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific);
  std::string_view text(buffer, size_t(end - buffer));
  const size_t e = text.find('e');
  std::string digits;
  // Collects the significant digits without the point: 1.001 prints as 1.001e+00 and gives "1001".
  // No sign can appear, since negative numbers and zero have been dealt with.
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  // std::from_chars accepts a leading minus but not a plus, so a plus is stepped over first.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  // value = 0.d1d2d3… × 10^(exponent+1); milliseconds shift by three more.
  const int integer_digits = exponent + 1 + 3;
  // Below one millisecond no whole digit is left: 0.0005 is 5e-04, so the count is -4 + 1 + 3 = 0
  // and the result is 0.
  if (integer_digits <= 0) return uint64_t{0};
  uint64_t ms = 0;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  // Takes exactly integer_digits digits, padding with zeros when the number has fewer and dropping
  // those beyond. For 2.5 the digits are "25" and the count is 4, giving 2500; for 1.0019 they are
  // "10019" with the same count, giving 1001.
  for (int i = 0; i < integer_digits; ++i) {
    const unsigned digit = size_t(i) < digits.size() ? unsigned(digits[size_t(i)] - '0') : 0u;
    // Tests before multiplying, so ms * 10 + digit cannot wrap. The range test above works on a
    // rounded binary product, so the exact decimal value is checked again here.
    if (ms > (kMax - digit) / 10) return refuse();
    ms = ms * 10 + digit;
  }
  return ms;
}

// Writes the settings into the slide's transition and publishes when it
// changed; a result equal to the current transition publishes nothing.
PyResult<void> write_settings(HandleObject& self, uint64_t slide, const TransitionRequest& settings) {
  auto begun = Mutation::begin(self, kSlideHandle, "Slide.transition");
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  // Core reports whether the edit changed anything; an error or a false result returns before the
  // commit.
  auto changed = core::set_slide_transition(m.edited(), slide, settings);
  if (!changed) return std::unexpected(map_core_error(std::move(changed.error())));
  if (!*changed) return {};
  return m.commit_unchanged();
}

// Applies `change` to the slide's current settings and writes them.
template <class Change>
PyResult<void> change_settings(HandleObject& self, Change&& change) {
  // The read is finished before write_settings begins its Mutation. As the whole request is
  // written back, a setter that touches one field carries the others over as they were read.
  auto snapshot = transition_snapshot(self);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  change(snapshot->settings);
  return write_settings(self, snapshot->slide, snapshot->settings);
}

// Builds the "a, b, c" list of accepted names for the error messages. The name argument is any
// callable that turns an item into text.
template <class Range, class Name>
std::string joined_names(const Range& items, Name&& name) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ", ";
    out += name(item);
  }
  return out;
}

PyResult<void> set_transition_type(HandleObject& self, std::optional<std::string> value) {
  std::optional<TransitionKindCode> code;
  if (value) {
    // Matching against the authorable list alone means that a foreign effect's name, though
    // transition_type can return it, is refused on assignment. This happens before the slide is
    // read, so a bad name leaves it untouched.
    for (TransitionKindCode candidate : core::kAuthorableTransitions) {
      if (core::transition_kind_name({candidate, {}}) == *value) code = candidate;
    }
    if (!code) {
      return std::unexpected(PyError::builtin(
          PyExc_ValueError,
          "unknown transition type " + xml::debug_quoted(*value) + ", use one of " +
              joined_names(core::kAuthorableTransitions,
                           [](TransitionKindCode c) { return core::transition_kind_name({c, {}}); })));
    }
  }
  return change_settings(self, [&](TransitionRequest& settings) {
    if (!code) {
      // The timings and the click setting go too, not just the effect: assigning None to the type
      // clears everything this object reports.
      settings = TransitionRequest{};  // no effect removes the whole transition
      return;
    }
    settings.kind = TransitionKind{*code, {}};
    // The direction carried over belonged to the previous effect. It is dropped when the new
    // effect's list lacks it, so that the request does not pair an effect with a direction it does
    // not take.
    if (settings.direction) {
      auto taken = core::transition_directions(*code);
      if (std::find(taken.begin(), taken.end(), *settings.direction) == taken.end()) {
        settings.direction.reset();
      }
    }
  });
}

// Serves both as the lookup table for direction names and as the list shown in the error message,
// so a direction left out here could not be assigned by name.
constexpr TransitionDirection kAllDirections[] = {
    TransitionDirection::kLeft,         TransitionDirection::kUp,
    TransitionDirection::kRight,        TransitionDirection::kDown,
    TransitionDirection::kLeftUp,       TransitionDirection::kRightUp,
    TransitionDirection::kLeftDown,     TransitionDirection::kRightDown,
    TransitionDirection::kIn,           TransitionDirection::kOut,
    TransitionDirection::kHorizontalIn, TransitionDirection::kHorizontalOut,
    TransitionDirection::kVerticalIn,   TransitionDirection::kVerticalOut,
};

// Checks the name against all directions, not those of the slide's current effect; the pairing is
// passed to core::set_slide_transition as it stands. None unsets the direction.
PyResult<void> set_transition_direction(HandleObject& self, std::optional<std::string> value) {
  std::optional<TransitionDirection> direction;
  if (value) {
    for (TransitionDirection candidate : kAllDirections) {
      if (core::transition_direction_name(candidate) == *value) direction = candidate;
    }
    if (!direction) {
      return std::unexpected(PyError::builtin(
          PyExc_ValueError, "unknown transition direction " + xml::debug_quoted(*value) +
                                ", use one of " +
                                joined_names(kAllDirections, &core::transition_direction_name)));
    }
  }
  return change_settings(self, [&](TransitionRequest& settings) { settings.direction = direction; });
}

// A number of seconds checked under the view's shared borrow, before the
// slide is read.
PyResult<std::optional<uint64_t>> checked_seconds(HandleObject& self, const char* label,
                                                  std::optional<double> value) {
  // The borrow is a local that ends on return, before change_settings starts its own read and
  // Mutation. Taking it first also means that a handle error is reported ahead of a bad number.
  auto borrow = Access::begin(self, kSlideHandle);
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  return seconds_to_milliseconds(label, value);
}

PyResult<void> set_transition_duration(HandleObject& self, std::optional<double> value) {
  auto milliseconds = checked_seconds(self, "duration", value);
  if (!milliseconds) return std::unexpected(std::move(milliseconds.error()));
  // An unset value is stored as such, so None clears the duration, while 0 is kept as a real
  // duration of zero milliseconds.
  return change_settings(self, [&](TransitionRequest& settings) { settings.duration = *milliseconds; });
}

PyResult<void> set_transition_advance_after(HandleObject& self, std::optional<double> value) {
  auto milliseconds = checked_seconds(self, "advance_after", value);
  if (!milliseconds) return std::unexpected(std::move(milliseconds.error()));
  return change_settings(self,
                         [&](TransitionRequest& settings) { settings.advance_after = *milliseconds; });
}

PyResult<void> set_transition_advance_on_click(HandleObject& self, std::optional<bool> value) {
  return change_settings(self, [&](TransitionRequest& settings) { settings.advance_on_click = value; });
}

// Gives every slide this slide's settings; slides that already match are
// left alone, and nothing is published when none changed.
PyResult<void> apply_to_all(HandleObject& self) {
  // The settings are copied out before the Mutation begins, so the loop works from fixed values
  // even when it reaches the source slide itself.
  auto snapshot = transition_snapshot(self);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  auto begun = Mutation::begin(self, kSlideHandle, "SlideTransition.apply_to_all");
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  // Edits collect in this local copy. An error on a later slide returns before the commit, so the
  // slides already handled are not left half applied.
  core::Presentation staged = m.current();
  bool changed = false;
  for (uint64_t i = 0; i < staged.slides.size(); ++i) {
    const auto& current = staged.slides[i].slide.get().transition;
    // Built per slide, because the builder is also given the transition that slide has now.
    auto next = core::build_slide_transition(snapshot->settings, current);
    if (!next) return std::unexpected(map_core_error(std::move(next.error())));
    // Two absent transitions count as equal; otherwise both must be present and equal. The first
    // dereference of next unwraps the result, the second the optional box inside it.
    const bool same = current.has_value() == next->has_value() &&
                      (!current || pml::transition_eq(*current, **next));
    if (same) continue;
    // Slides are opened for editing only once a difference is known. The reference named current
    // points into staged and is not used after this line.
    staged.slides.mut()[i].slide.edit().transition = std::move(*next);
    changed = true;
  }
  if (!changed) return {};
  if (auto committed = core::commit_staged_edit(m.edited(), std::move(staged)); !committed) {
    return std::unexpected(map_core_error(std::move(committed.error())));
  }
  return m.commit_unchanged();
}

// Each property pairs a getter, which takes a fresh snapshot, with a setter that goes through
// change_settings. Hence two reads in a row may differ if the slide was edited in between.
constexpr Member kTransitionMembers[] = {
    prop<&transition_type, &set_transition_type>(
        "type", "Sets the effect, keeping the direction when the new effect takes it."),
    prop<&transition_direction, &set_transition_direction>(
        "direction",
        "The direction token (`left` is `dir=\"l\"`), `None` for the effect's default."),
    prop<&transition_duration, &set_transition_duration>(
        "duration", "The effect duration in seconds, `None` for the default speed."),
    prop<&transition_advance_after, &set_transition_advance_after>(
        "advance_after", "Seconds after which the slide show advances by itself, or `None`."),
    prop<&transition_advance_on_click, &set_transition_advance_on_click>(
        "advance_on_click", "Whether a click advances the slide show, true by default."),
    method<&apply_to_all, "apply_to_all()">("Gives every slide this slide's transition."),
};

}  // namespace

// constinit demands an initializer that is a constant expression, so the member table it refers to
// has to stay constexpr.
constinit ClassDef kSlideTransitionClass = handle_class(
    "SlideTransition",
    "One slide's transition, read and written live (quarn extension).\n\n"
    "`type` is one of `fade`, `push`, `wipe`, `split`, `cover`, `uncover`,\n"
    "`cut`, `zoom`, or `None`. Another producer's effect reads as its element\n"
    "name and cannot be assigned. Durations are in seconds.",
    kTransitionMembers);

}  // namespace quarn::py
