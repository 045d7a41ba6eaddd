// Display text of a malformed-attribute error, for editors that wrap it in
// their own error (custom properties, click actions, replacement XML).
#pragma once

#include <string>

#include "xml/error.hh"

namespace quarn::core {

// The attribute error's own text, "position 7: ...", with no part name and
// no "XML attribute error: " lead-in: callers add their context. Never fails.
[[nodiscard]] std::string xml_error_text(const xml::AttrError& error);

}  // namespace quarn::core
