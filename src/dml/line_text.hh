// One `a:ln` element as text, for callers that splice it into other XML
// (table cell borders, merged theme line styles).
#pragma once

#include <expected>
#include <string>

#include "dml/line.hh"

namespace quarn::dml {

// No XML declaration; the writer's error (such as a width out of range) is
// returned unchanged.
[[nodiscard]] std::expected<std::string, LineError> write_line_to_string(
    const LineProperties& line);

}  // namespace quarn::dml
