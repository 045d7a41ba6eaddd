// The encoding a part shows in its first bytes when it is UTF-16, which no
// reader here decodes: the package's character scan reads such parts as
// UTF-16, and the tokenizer refuses them by name instead of misreading the
// bytes as markup.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "xml/error.hh"

namespace quarn::xml {

struct Utf16Layout {
  bool little_endian = true;
  std::size_t start = 0;  // past the byte-order mark, when there is one
};

// A byte-order mark (FF FE, FE FF) or, without one, the zero bytes that
// ASCII written in UTF-16 leaves: the second and fourth (little-endian) or
// the first and third (big-endian) of four or more bytes. No UTF-8 XML
// starts so, as XML cannot carry U+0000.
[[nodiscard]] std::optional<Utf16Layout> utf16_layout(std::string_view bytes);

// "UTF-16 (little-endian)" or "UTF-16 (big-endian)".
[[nodiscard]] std::string_view utf16_name(const Utf16Layout& layout);

// The reader's refusal of a whole part in UTF-16, naming the encoding;
// nothing for bytes that do not start so.
[[nodiscard]] std::optional<ReaderError> utf16_refusal(std::string_view bytes);

}  // namespace quarn::xml
