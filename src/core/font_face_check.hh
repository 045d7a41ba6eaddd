// The structural check of one sfnt font face (TrueType or OpenType) before
// it is embedded or handed out decoded: a sound table directory and the
// OS/2, head and name tables the Embedded OpenType header is made from.
// Only what those uses read is checked; glyph data and checksums are not.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace quarn::core {

// Views into the checked bytes.
struct FontFaceTables {
  std::string_view bytes;  // the whole face
  std::string_view os2;
  std::string_view head;
  std::string_view name;
};

// The tables, or the reason the bytes are not one usable face, in words a
// caller can act on. Allocates nothing.
[[nodiscard]] std::expected<FontFaceTables, std::string> validate_font_face_bytes(
    std::string_view bytes);

}  // namespace quarn::core
