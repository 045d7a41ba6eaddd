// HeaderFooter: the date, footer and slide-number placeholders one slide
// owns, and the p:hf policy it inherits from its layout or master. Every
// getter reads the current model; the view holds nothing of it.
#include <optional>
#include <string>
#include <variant>

#include "core/header_footer_settings.hh"
#include "py/classes/presentation_support.hh"
#include "py/classes/slide_support.hh"
#include "py/core_error.hh"

namespace quarn::py {
namespace {

constexpr HandleKind kHeaderFooterHandle{"slide", ".header_footer"};

template <class Read>
auto read_slide_view(HandleObject& self, Read&& read)
    -> decltype(read(std::declval<const core::Presentation&>(), uint64_t{})) {
  auto access = Access::begin(self, kHeaderFooterHandle);
  if (!access) return std::unexpected(std::move(access.error()));
  const HandleIdentity* owner = access->owner();
  if (owner == nullptr || owner->path.empty()) {
    return std::unexpected(PyError::builtin(PyExc_IndexError, "slide index out of range"));
  }
  const uint64_t slide = owner->path.segments()[0].value;
  if (slide >= access->model().slides->size()) {
    return std::unexpected(PyError::builtin(PyExc_IndexError, "slide index out of range"));
  }
  return read(access->model(), slide);
}

PyResult<core::HeaderFooterState> state_of(HandleObject& self) {
  return read_slide_view(self, [](const core::Presentation& model,
                                  uint64_t slide) -> PyResult<core::HeaderFooterState> {
    auto state = core::read_header_footer_state(model, slide);
    if (!state) return std::unexpected(map_core_error(std::move(state.error())));
    return std::move(*state);
  });
}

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
  auto state = state_of(self);
  if (!state) return std::unexpected(std::move(state.error()));
  return Pick(*state);
}

std::optional<std::string> date_text(const core::HeaderFooterState& s) {
  if (const auto* fixed = std::get_if<core::DateFixed>(&s.date)) return fixed->text;
  if (std::holds_alternative<core::DateAutomatic>(s.date)) return std::string("auto");
  return std::nullopt;
}
std::string date_mode(const core::HeaderFooterState& s) {
  static constexpr const char* kModes[] = {"off", "fixed", "automatic"};
  return kModes[s.date.index()];
}
std::optional<std::string> date_format(const core::HeaderFooterState& s) {
  if (const auto* automatic = std::get_if<core::DateAutomatic>(&s.date)) return automatic->format;
  return std::nullopt;
}
std::optional<std::string> date_cache(const core::HeaderFooterState& s) {
  if (const auto* automatic = std::get_if<core::DateAutomatic>(&s.date)) return automatic->cache;
  return std::nullopt;
}
bool date_present(const core::HeaderFooterState& s) {
  return !std::holds_alternative<core::DateOff>(s.date);
}
std::optional<std::string> footer_text(const core::HeaderFooterState& s) { return s.footer; }
bool footer_present(const core::HeaderFooterState& s) { return s.footer.has_value(); }
bool slide_number(const core::HeaderFooterState& s) { return s.slide_number; }

std::string policy_word(const core::HeaderFooterPolicy& policy) {
  if (!policy.flags) return "absent";
  return policy.source == core::PolicySource::kLayout ? "layout" : "master";
}

PyResult<std::string> policy_source(HandleObject& self) {
  auto policy = policy_of(self);
  if (!policy) return std::unexpected(std::move(policy.error()));
  return policy_word(*policy);
}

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
  if (!policy->flags) return std::nullopt;
  return (*policy->flags).*Flag;
}

constexpr Member kHeaderFooterMembers[] = {
    prop<&from_state<&date_text>>(
        "date", "The fixed date text, \"auto\" for a date field, or None without a date."),
    prop<&from_state<&footer_text>>("footer", "The footer text, `None` without a footer placeholder."),
    prop<&from_state<&date_format>>(
        "date_format", "The date field type, such as `datetime1`, `None` for a fixed or no date."),
    prop<&from_state<&slide_number>>("slide_number", "Whether the slide owns a slide-number placeholder."),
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

PyResult<Ref> slide_header_footer(HandleObject& self) {
  return owner_view(kHeaderFooterClass, self.value.presentation.get(), SegmentKind::kSlide,
                    current_slide_index(self));
}

constinit ClassDef kHeaderFooterClass = handle_class("HeaderFooter", nullptr, kHeaderFooterMembers);

}  // namespace quarn::py
