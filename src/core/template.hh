// The built-in template: a complete presentation package (16:9 slides, one
// master with eleven layouts, a notes master, two themes), packed from
// data/template at build time.
#pragma once

#include <string_view>

namespace quarn::core {

// The template's ZIP bytes; static storage, valid for the whole process.
[[nodiscard]] std::string_view builtin_template_bytes();

}  // namespace quarn::core
