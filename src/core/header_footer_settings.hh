// The header and footer settings of a slide: the request record, its
// checks, and the policy a slide inherits from the p:hf flags of its layout
// or, when the layout has none, of its master.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/error.hh"
#include "core/presentation.hh"

namespace quarn::core {

struct DateOff {
  bool operator==(const DateOff&) const = default;
};
struct DateFixed {
  std::string text;
  bool operator==(const DateFixed&) const = default;
};
struct DateAutomatic {
  std::string format;  // a field type, "datetime1" ...
  std::optional<std::string> cache;
  bool operator==(const DateAutomatic&) const = default;
};
using DateSetting = std::variant<DateOff, DateFixed, DateAutomatic>;

struct HeaderFooterSettings {
  std::optional<std::string> footer;
  DateSetting date;
  bool slide_number = false;
  bool operator==(const HeaderFooterSettings&) const = default;
};

// The footer text and the date text (fixed, or the cache of an automatic
// date) hold only XML 1.0 characters; an automatic date's type is
// "datetime" or "datetime1" to "datetime13". InvalidSlideMutation "set the
// header and footer".
[[nodiscard]] Result<void> validate_footer_settings(const HeaderFooterSettings& settings);

// What one slide shows: its own date, footer and slide-number placeholders
// (the first p:sp of each type, groups included), read as settings.
struct HeaderFooterState {
  std::optional<std::string> footer;
  DateSetting date;
  bool slide_number = false;
};

// InvalidSlideMutation "read header and footer" for a slide index past the
// list; a shape tree that does not read is MalformedPart.
[[nodiscard]] Result<HeaderFooterState> read_header_footer_state(const Presentation& p,
                                                                 uint64_t slide);

enum class PolicySource : uint8_t { kLayout, kMaster };

struct HeaderFooterPolicy {
  PolicySource source = PolicySource::kLayout;
  // The deciding part's p:hf flags; nothing when neither the layout nor
  // the master has p:hf.
  std::optional<pml::HeaderFooterFlags> flags;
};

// InvalidSlideMutation "read header/footer policy" for a slide index past
// the list or a slide no layout reaches; the master lookup's errors pass.
[[nodiscard]] Result<HeaderFooterPolicy> read_header_footer_policy(const Presentation& p,
                                                                   uint64_t slide);

}  // namespace quarn::core
