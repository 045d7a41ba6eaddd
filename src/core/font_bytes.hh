// Fixed-width integers inside font files and Embedded OpenType containers.
// sfnt tables are big-endian, the container's own fields little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarn::core {

// Callers have checked `at + 2` (or `at + 4`) against the size.
[[nodiscard]] inline uint16_t be16(std::string_view bytes, size_t at) {
  const auto* u = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return static_cast<uint16_t>((u[0] << 8) | u[1]);
}
[[nodiscard]] inline uint32_t be32(std::string_view bytes, size_t at) {
  return (uint32_t{be16(bytes, at)} << 16) | be16(bytes, at + 2);
}

// Reads little-endian fields front to back; every read checks that it stays
// inside the bytes, and a read that would not leaves the cursor failed.
class LittleEndianCursor {
 public:
  explicit LittleEndianCursor(std::string_view bytes, size_t at = 0) : bytes_(bytes), at_(at) {}

  bool u16(uint16_t& out) {
    if (!fits(2)) return false;
    const auto* u = reinterpret_cast<const unsigned char*>(bytes_.data() + at_);
    out = static_cast<uint16_t>(u[0] | (u[1] << 8));
    at_ += 2;
    return true;
  }
  bool u32(uint32_t& out) {
    uint16_t low = 0;
    uint16_t high = 0;
    if (!fits(4) || !u16(low) || !u16(high)) return false;
    out = (uint32_t{high} << 16) | low;
    return true;
  }
  bool skip(uint64_t count) {
    if (!fits(count)) return false;
    at_ += static_cast<size_t>(count);
    return true;
  }
  [[nodiscard]] size_t offset() const { return at_; }
  [[nodiscard]] size_t remaining() const { return bytes_.size() - at_; }

 private:
  [[nodiscard]] bool fits(uint64_t count) const { return count <= bytes_.size() - at_; }
  std::string_view bytes_;
  size_t at_;
};

inline void put_le16(std::string& out, uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}
inline void put_le32(std::string& out, uint32_t value) {
  put_le16(out, static_cast<uint16_t>(value & 0xFFFF));
  put_le16(out, static_cast<uint16_t>(value >> 16));
}

}  // namespace quarn::core
