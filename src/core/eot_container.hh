// The Embedded OpenType (EOT) container embedded fonts are stored in.
//
// Written: version 0x00020001 with Flags 0 around the unchanged font (no
// subsetting, no MicroType Express, no XOR obfuscation); the header's
// fields are copied from the font's OS/2, head and name tables.
// Read: versions 0x00010000, 0x00020001 and 0x00020002, walked field by
// field; compressed font data is recognised, never decompressed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hh"
#include "core/font_face_check.hh"

namespace quarn::core {

inline constexpr uint32_t kEotWrittenVersion = 0x00020001;
inline constexpr uint16_t kEotMagicNumber = 0x504C;
// Flags bit of font data compressed with MicroType Express.
inline constexpr uint32_t kEotCompressedFlag = 0x4;

// The container of a face `validate_font_face_bytes` accepted; only
// "embedded font is too large for Embedded OpenType" can fail.
[[nodiscard]] Result<std::string> write_eot_container(const FontFaceTables& font);

// The UTF-16LE text the container stores for a name ID: the best Windows,
// Unicode or plain-ASCII Macintosh record of the name table; empty when
// none is usable.
[[nodiscard]] std::string eot_name_string(std::string_view name_table, uint16_t name_id);

// A consistent container: its version, Flags and the font data inside it.
struct EotContents {
  uint32_t version = 0;
  uint32_t flags = 0;
  std::string_view font_data;
};

// Nothing when `part` is not a consistent container (magic number, size,
// version, zero paddings, even name sizes, every field inside the part and
// the font data filling the rest exactly).
[[nodiscard]] std::optional<EotContents> read_eot_container(std::string_view part);

}  // namespace quarn::core
