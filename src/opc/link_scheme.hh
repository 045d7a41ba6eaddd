// The scheme of an external link target, the one rule the exports judge
// links by: HTML and archival PDF keep only the schemes that open a page, a
// mail or a call; plain PDF drops only those that run script, carry their
// own content or reach local files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn::opc {

// The text before the first ':', ASCII letters folded; none without a ':'
// (a relative target). Read as written: a leading blank is part of it.
[[nodiscard]] std::optional<std::string> link_scheme(std::string_view target);

// The scheme as a browser reads it: C0 controls and blanks before it, and
// tabs and line ends anywhere in it, do not count, so " Java\tScript:" is
// javascript.
[[nodiscard]] std::optional<std::string> browser_link_scheme(std::string_view target);

// http, https, mailto and tel.
[[nodiscard]] bool is_plain_link_scheme(std::string_view scheme);

// Whether the target, ASCII letters folded, begins as a plain link is
// written in full: "http://", "https://", "mailto:" or "tel:".
[[nodiscard]] bool has_plain_link_prefix(std::string_view target);

// javascript, vbscript, data and file.
[[nodiscard]] bool is_active_link_scheme(std::string_view scheme);

}  // namespace quarn::opc
