// The system's fonts, the script fallback's last resort: faces found
// through fontconfig for characters that no built-in, embedded or caller
// face covers. They never take part in face resolution by family name, so
// they only ever draw text that would otherwise show missing-glyph boxes.
// The files they name are read like any untrusted font: opened read-only,
// bounded in size and parsed by the face index's own reader.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "text/font_bytes.hh"

namespace quarn::text {

// One face of a system font file: the file and the face's index in it.
struct SystemFontFile {
  std::string path;
  uint32_t index = 0;
  bool operator==(const SystemFontFile&) const = default;
};

class SystemFonts {
 public:
  virtual ~SystemFonts() = default;
  // The system's best face for the characters in the style, or nothing
  // when the system knows none that covers any of them.
  [[nodiscard]] virtual std::optional<SystemFontFile> locate(std::span<const char32_t> wanted, bool bold,
                                                             bool italic) = 0;
  // The whole file, or nothing when it is not a regular file that reads
  // within the size limit.
  [[nodiscard]] virtual std::optional<FontBytes> read(const std::string& path);
};

// The process's fontconfig lookup, made on first use and kept: its
// configuration is loaded once and its answers are remembered (bounded).
// A system without a fontconfig configuration answers nothing.
std::shared_ptr<SystemFonts> fontconfig_system_fonts();

}  // namespace quarn::text
