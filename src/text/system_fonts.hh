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
#include <string>

#include "text/font_bytes.hh"

namespace quarn::text {

// One face of a system font file: the file and the face's index in it.
struct SystemFontFile {
  std::string path;
  uint32_t index = 0;
  bool operator==(const SystemFontFile&) const = default;
};

// The characters a system face maps, as the system knows them without the
// file being read.
class SystemCoverage {
 public:
  virtual ~SystemCoverage() = default;
  [[nodiscard]] virtual bool covers(char32_t c) const = 0;
};

// The system's face for a character, with what else it maps.
struct SystemFontAnswer {
  SystemFontFile file;
  std::shared_ptr<const SystemCoverage> coverage;  // never null
};

class SystemFonts {
 public:
  virtual ~SystemFonts() = default;
  // The system's best face in the style among those that map the
  // character, or nothing when none does. The answer depends on the
  // character and the style alone.
  [[nodiscard]] virtual std::optional<SystemFontAnswer> locate(char32_t c, bool bold, bool italic) = 0;
  // The whole file, or nothing when it is not a regular file that reads
  // within the size limit.
  [[nodiscard]] virtual std::optional<FontBytes> read(const std::string& path);
};

// The process's fontconfig lookup, made on first use and kept: its
// configuration and the character sets of its fonts are loaded once, so a
// character is answered from them without a query of its own. A system
// without a fontconfig configuration answers nothing.
std::shared_ptr<SystemFonts> fontconfig_system_fonts();

}  // namespace quarn::text
