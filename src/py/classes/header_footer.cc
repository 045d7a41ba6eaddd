// HeaderFooter: the date, footer and slide-number placeholders one slide
// owns, and the p:hf policy it inherits from its layout or master. Every
// getter reads the current model; the view holds nothing of it.
#include <optional>
#include <string>
#include <variant>

#include "core/header_footer_edit.hh"
#include "core/header_footer_settings.hh"
#include "py/classes/deck_members.hh"
#include "py/classes/presentation_support.hh"
#include "py/classes/slide_support.hh"
#include "py/core_error.hh"
#include "py/document.hh"
#include "py/proofs.hh"

namespace quarn::py {
namespace {

// Reads and edits the date, footer and slide number of a slide through a view that keeps only its
// owner's identity. A getter goes through read_slide_view, which finds the slide afresh and asks
// the core for the slide's own state or its inherited policy. A property setter goes through
// edit_setting: begin a mutation, read the present settings, change one, apply it to the edited
// model, publish. The presentation-wide setter builds its settings from arguments instead and
// joins the same publishing step. Both kinds of write stop before publishing when the core reports
// no change.
constexpr HandleKind kHeaderFooterHandle{"slide", ".header_footer"};

// The return type is taken from `read`, so a lambda passed here must return a PyResult, or the
// error returns below could not convert to it. That is why both callers spell out their return
// type.
template <class Read>
auto read_slide_view(HandleObject& self, Read&& read)
    -> decltype(read(std::declval<const core::Presentation&>(), uint64_t{})) {
  auto access = Access::begin(self, kHeaderFooterHandle);
  if (!access) return std::unexpected(std::move(access.error()));
  const HandleIdentity* owner = access->owner();
  // The empty path has to be ruled out before segments()[0] is read below.
  if (owner == nullptr || owner->path.empty()) {
    return std::unexpected(PyError::builtin(PyExc_IndexError, "slide index out of range"));
  }
  const uint64_t slide = owner->path.segments()[0].value;
  // The first path segment serves as a zero-based slide index: with 3 slides, 2 passes and 3
  // raises IndexError.
  if (slide >= access->model().slides->size()) {
    return std::unexpected(PyError::builtin(PyExc_IndexError, "slide index out of range"));
  }
  return read(access->model(), slide);
}

// Each call reads the state again, so two attribute reads can differ when an edit falls between
// them.
PyResult<core::HeaderFooterState> state_of(HandleObject& self) {
  return read_slide_view(self, [](const core::Presentation& model,
                                  uint64_t slide) -> PyResult<core::HeaderFooterState> {
    auto state = core::read_header_footer_state(model, slide);
    if (!state) return std::unexpected(map_core_error(std::move(state.error())));
    return std::move(*state);
  });
}

// Kept apart from state_of because a slide may own placeholders without any policy, or inherit a
// policy while owning none.
PyResult<core::HeaderFooterPolicy> policy_of(HandleObject& self) {
  return read_slide_view(self, [](const core::Presentation& model,
                                  uint64_t slide) -> PyResult<core::HeaderFooterPolicy> {
    auto policy = core::read_header_footer_policy(model, slide);
    if (!policy) return std::unexpected(map_core_error(std::move(policy.error())));
    return std::move(*policy);
  });
}

// Reads the state and hands it to `pick`.
template <auto Pick>
auto from_state(HandleObject& self) -> PyResult<decltype(Pick(std::declval<const core::HeaderFooterState&>()))> {
  // The state is a local that ends with this call, so a pick function must return a value, never a
  // reference or pointer into the state.
  auto state = state_of(self);
  if (!state) return std::unexpected(std::move(state.error()));
  return Pick(*state);
}

std::optional<std::string> date_text(const core::HeaderFooterState& s) {
  // A field reads as the same word the setter takes, so assigning the value just read asks for a
  // field again and does not freeze the date into text.
  if (const auto* fixed = std::get_if<core::DateFixed>(&s.date)) return fixed->text;
  if (std::holds_alternative<core::DateAutomatic>(s.date)) return std::string("auto");
  return std::nullopt;
}
std::string date_mode(const core::HeaderFooterState& s) {
  // Indexed by the variant's alternative, so the words must stay in the order of the date
  // setting's alternatives, and a new alternative needs a new word here.
  static constexpr const char* kModes[] = {"off", "fixed", "automatic"};
  return kModes[s.date.index()];
}
std::optional<std::string> date_format(const core::HeaderFooterState& s) {
  if (const auto* automatic = std::get_if<core::DateAutomatic>(&s.date)) return automatic->format;
  return std::nullopt;
}
std::optional<std::string> date_cache(const core::HeaderFooterState& s) {
  // Only a field has a cached text. The date and date_format setters pass none, so a cache read
  // here is not carried through them.
  if (const auto* automatic = std::get_if<core::DateAutomatic>(&s.date)) return automatic->cache;
  return std::nullopt;
}
bool date_present(const core::HeaderFooterState& s) {
  return !std::holds_alternative<core::DateOff>(s.date);
}
std::optional<std::string> footer_text(const core::HeaderFooterState& s) { return s.footer; }
// An empty footer string still counts as present; only a missing value does not.
bool footer_present(const core::HeaderFooterState& s) { return s.footer.has_value(); }
bool slide_number(const core::HeaderFooterState& s) { return s.slide_number; }

std::string policy_word(const core::HeaderFooterPolicy& policy) {
  // Without flags the policy's source is not looked at, so "absent" wins over whatever it holds.
  if (!policy.flags) return "absent";
  return policy.source == core::PolicySource::kLayout ? "layout" : "master";
}

PyResult<std::string> policy_source(HandleObject& self) {
  auto policy = policy_of(self);
  if (!policy) return std::unexpected(std::move(policy.error()));
  return policy_word(*policy);
}

// Answers where the slide's header and footer content comes from. One owned placeholder is enough
// for "slide": a slide with just a number reads "slide" even if its master has a policy. With none
// owned the answer is the policy's word, "layout", "master" or "absent".
PyResult<std::string> source(HandleObject& self) {
  auto state = state_of(self);
  if (!state) return std::unexpected(std::move(state.error()));
  if (state->footer || state->slide_number || !std::holds_alternative<core::DateOff>(state->date)) {
    return std::string("slide");
  }
  return policy_source(self);
}

template <std::optional<bool> pml::HeaderFooterFlags::*Flag>
PyResult<std::optional<bool>> policy_flag(HandleObject& self) {
  auto policy = policy_of(self);
  if (!policy) return std::unexpected(std::move(policy.error()));
  // None has two causes: there is no policy at all, or the policy exists and leaves this flag
  // unset. policy_source tells them apart, being "absent" only in the first case.
  if (!policy->flags) return std::nullopt;
  return (*policy->flags).*Flag;
}

// ---- setters ----------------------------------------------------------------

// The date argument: None turns the date off, exactly "auto" asks for a
// date field of `format` (with `cache` as its text), any other text is a
// fixed date.
core::DateSetting parse_date_argument(const std::optional<std::string>& date, std::string format,
                                      std::optional<std::string> cache) {
  if (!date) return core::DateOff{};
  if (*date == "auto") return core::DateAutomatic{std::move(format), std::move(cache)};
  // The format and cache are dropped on this path. For example, "1 May" with format "datetime3"
  // gives a fixed date "1 May" and the format has no effect.
  return core::DateFixed{*date};
}

// Publishes a header and footer edit: owners are matched by identity, as
// placeholders may have come or gone, over one inventory of the clone, or
// of the view's part alone.
PyResult<void> publish_footer_edit(Mutation& m) {
  // An edit of one view's slide is prepared from that slide's owners where
  // its part can decide.
  if (std::optional<RegistryPart> focus = m.owner_part()) {
    // A failure ends the edit, while an empty result is no failure: it means the part alone could
    // not decide, and control falls through to the whole inventory below.
    auto prepared = m.prepare_parts(std::span(&*focus, 1), [&](const RegistryPart& part) {
      return header_footer_proofs(m.current(), m.ledger(), m.edited(), part);
    });
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    if (*prepared) return m.publish(std::move(**prepared));
  }
  auto inventory = take_owner_inventory(m.edited());
  if (!inventory) return std::unexpected(std::move(inventory.error()));
  // The proofs are made from the inventory before it is moved into the transaction, so these two
  // steps cannot be swapped.
  auto proofs = header_footer_proofs(m.current(), m.ledger(), m.edited(), *inventory);
  if (!proofs) return std::unexpected(std::move(proofs.error()));
  auto prepared = prepare_owner_transaction(m.ledger(), std::move(*inventory), m.operation(), *proofs, {});
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  return m.publish(std::move(*prepared));
}

// Applies one setting to the view's slide: `change` rewrites its part of
// the settings read from the slide, and only that kind of placeholder is
// touched. An edit that changes nothing publishes nothing.
template <class Change>
PyResult<void> edit_setting(HandleObject& self, uint8_t kind, Change&& change) {
  auto begun = Mutation::begin(self, kHeaderFooterHandle, "Slide.header_footer");
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  const HandleIdentity& owner = m.owner();
  // The path is tested for emptiness first, since the second test already reads its first segment.
  if (owner.path.empty() || owner.path.segments()[0].value >= m.current().slides->size()) {
    return std::unexpected(PyError::builtin(PyExc_IndexError, "slide index out of range"));
  }
  const uint64_t slide = owner.path.segments()[0].value;
  auto state = core::read_header_footer_state(m.current(), slide);
  if (!state) return std::unexpected(map_core_error(std::move(state.error())));
  // Starting from what the slide has now keeps the two settings that `change` does not assign at
  // their present values.
  core::HeaderFooterSettings settings{state->footer, state->date, state->slide_number};
  // A refusal by `change` returns here, before the edited model has been touched.
  if (auto changed = change(settings); !changed) return changed;
  auto edited = core::edit_header_footer_setting(m.edited(), slide, settings, kind);
  if (!edited) return std::unexpected(map_core_error(std::move(edited.error())));
  // The outer test above was for failure; this inner value says whether anything changed.
  // Assigning the footer its present text can thus end here without a publish.
  if (!*edited) return {};
  return publish_footer_edit(m);
}

PyResult<void> set_date(HandleObject& self, std::optional<std::string> value) {
  return edit_setting(self, core::kFooterDate, [&](core::HeaderFooterSettings& s) -> PyResult<void> {
    const auto* automatic = std::get_if<core::DateAutomatic>(&s.date);
    // A slide that already has a field keeps its format: "auto" over a "datetime4" field stays
    // "datetime4", while over a fixed date it becomes "datetime1". The format is copied into the
    // argument before s.date is overwritten, after which `automatic` no longer points at a live
    // value.
    s.date = parse_date_argument(value, automatic ? automatic->format : "datetime1", std::nullopt);
    return {};
  });
}

PyResult<void> set_footer(HandleObject& self, std::optional<std::string> value) {
  return edit_setting(self, core::kFooterText, [&](core::HeaderFooterSettings& s) -> PyResult<void> {
    // Moving out of the captured value is fine because edit_setting calls the change once.
    s.footer = std::move(value);
    return {};
  });
}

PyResult<void> set_date_format(HandleObject& self, std::string value) {
  return edit_setting(self, core::kFooterDate, [&](core::HeaderFooterSettings& s) -> PyResult<void> {
    // A format has meaning only for a field, so a fixed or missing date is refused and not
    // silently turned into one.
    if (!std::holds_alternative<core::DateAutomatic>(s.date)) {
      return std::unexpected(
          PyError::builtin(PyExc_ValueError,
                           "the slide has no date field, set header_footer.date = \"auto\" first"));
    }
    // The literal "auto" always selects the field branch. No cache is passed, as the old text was
    // made for the old format.
    s.date = parse_date_argument("auto", std::move(value), std::nullopt);
    return {};
  });
}

PyResult<void> set_slide_number(HandleObject& self, bool value) {
  return edit_setting(self, core::kFooterSlideNumber, [&](core::HeaderFooterSettings& s) -> PyResult<void> {
    s.slide_number = value;
    return {};
  });
}

// The names are the Python attributes. The state getters each read the slide separately, and
// slide_number_present shares its getter with slide_number.
constexpr Member kHeaderFooterMembers[] = {
    prop<&from_state<&date_text>, &set_date>(
        "date",
        "`None` without a date, the fixed date text, or \"auto\" for a date field.\n\n"
        "Setting \"auto\" asks for a field the presentation application refreshes,\n"
        "in the current date format, else `datetime1`; other text is a fixed date."),
    prop<&from_state<&footer_text>, &set_footer>("footer",
                                                 "The footer text, `None` without a footer placeholder."),
    prop<&from_state<&date_format>, &set_date_format>(
        "date_format", "The date field type, such as `datetime1`, `None` for a fixed or no date."),
    prop<&from_state<&slide_number>, &set_slide_number>(
        "slide_number", "Whether the slide owns a slide-number placeholder."),
    prop<&from_state<&slide_number>>("slide_number_present"),
    prop<&from_state<&date_present>>("date_present"),
    prop<&from_state<&footer_present>>("footer_present"),
    prop<&from_state<&date_mode>>("date_mode"),
    prop<&from_state<&date_cache>>("date_cache"),
    prop<&source>("source"),
    prop<&policy_source>("policy_source",
                         "Legal inherited policy is independent of materialized slide-owned content."),
    prop<&policy_flag<&pml::HeaderFooterFlags::date_time>>("date_policy"),
    prop<&policy_flag<&pml::HeaderFooterFlags::footer>>("footer_policy"),
    prop<&policy_flag<&pml::HeaderFooterFlags::slide_number>>("slide_number_policy"),
};

}  // namespace

// The view is made for the index the slide has at this moment; later reads find the slide again
// through the view's identity.
PyResult<Ref> slide_header_footer(HandleObject& self) {
  return owner_view(kHeaderFooterClass, self.value.presentation.get(), SegmentKind::kSlide,
                    current_slide_index(self));
}

PyResult<void> presentation_set_header_footer(Object<DocumentState>& self, Arg slide_number, Arg footer,
                                              Arg date, Arg hide_on_title, Arg date_format,
                                              Arg date_cache) {
  // Each argument converted in order, a failure naming its parameter.
  auto convert = [](Arg arg, const char* name, auto fallback) -> PyResult<decltype(fallback)> {
    // An omitted argument takes the fallback, whose type also chooses the conversion. The format's
    // fallback is therefore a std::string and not a bare literal, which would ask for a pointer
    // conversion.
    if (!arg.given()) return fallback;
    auto value = FromPython<decltype(fallback)>::convert(arg.object);
    if (!value) value.error().note_argument(name);
    return value;
  };
  auto number = convert(slide_number, "slide_number", true);
  if (!number) return std::unexpected(std::move(number.error()));
  auto footer_text = convert(footer, "footer", std::optional<std::string>());
  if (!footer_text) return std::unexpected(std::move(footer_text.error()));
  auto date_text = convert(date, "date", std::optional<std::string>());
  if (!date_text) return std::unexpected(std::move(date_text.error()));
  auto hide = convert(hide_on_title, "hide_on_title", true);
  if (!hide) return std::unexpected(std::move(hide.error()));
  // Converted even when the date is not a field, so a value of the wrong type raises although the
  // format would go unused.
  auto format = convert(date_format, "date_format", std::string("datetime1"));
  if (!format) return std::unexpected(std::move(format.error()));
  auto cache = convert(date_cache, "date_cache", std::optional<std::string>());
  if (!cache) return std::unexpected(std::move(cache.error()));

  // Unlike the property setters, nothing here comes from the slides' present state. A call without
  // arguments means numbers on, no footer, no date and hidden on title slides.
  core::HeaderFooterSettings settings{std::move(*footer_text),
                                      parse_date_argument(*date_text, std::move(*format), std::move(*cache)),
                                      *number};
  // Begun only after all conversions have succeeded, so a bad argument leaves no mutation started.
  auto begun = Mutation::begin(self, "Presentation.set_header_footer");
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  auto changed = core::set_header_footer_core(m.edited(), settings, *hide);
  if (!changed) return std::unexpected(map_core_error(std::move(changed.error())));
  if (!*changed) return {};
  return publish_footer_edit(m);
}

// Constant initialisation makes the definition usable before any dynamic initialiser runs. It
// stands last because it needs the member table, which needs the getters.
constinit ClassDef kHeaderFooterClass = handle_class("HeaderFooter", nullptr, kHeaderFooterMembers);

}  // namespace quarn::py
