// Files embedded in the library at build time (tools/gen_builtin_fonts.py):
// the 32 built-in faces in table order and the hyphenation dictionaries.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace quarn::text {

struct EmbeddedFile {
  std::string_view label;  // the face's family, or the dictionary's language
  const unsigned char* begin;
  const unsigned char* end;

  [[nodiscard]] std::span<const uint8_t> bytes() const {
    return {reinterpret_cast<const uint8_t*>(begin), size_t(end - begin)};
  }
};

std::span<const EmbeddedFile> builtin_face_files();
std::span<const EmbeddedFile> hyphenation_files();

}  // namespace quarn::text
