// Little-endian fields appended to picture bytes built by the media tests.
#pragma once

#include <cstdint>
#include <string>

namespace quarn::media {

inline void append_le16(std::string& out, uint32_t v) {
  out += char(v & 0xFF);
  out += char((v >> 8) & 0xFF);
}

inline void append_le32(std::string& out, uint32_t v) {
  append_le16(out, v & 0xFFFF);
  append_le16(out, v >> 16);
}

}  // namespace quarn::media
