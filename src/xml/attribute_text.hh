// An attribute as the writer writes it, for code that puts a tag together
// itself (a whole document in one string, or a tag spliced into kept bytes).
#pragma once

#include <string>
#include <string_view>

namespace quarn::xml {

// ` name="value"`, the value escaped as Writer::attr escapes it.
void append_attribute(std::string& out, std::string_view name, std::string_view value);

// Whether every byte of `value` is printable ASCII the writer copies into an
// attribute as it is (all but & < > " '). False leaves the answer open:
// the writer may still give the same bytes. One table look-up per byte,
// with no branch to leave early, as long documents pass every value here.
[[nodiscard]] bool plain_in_attribute(std::string_view value);

}  // namespace quarn::xml
