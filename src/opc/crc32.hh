// The ZIP checksum (CRC-32, as zlib's crc32), computed by carry-less
// multiplication on processors that have it: every part read is checked
// and every part written is summed, and the byte-at-a-time loop cost as
// much as a fifth of inflating.
#pragma once

#include <cstdint>
#include <string_view>

namespace quarn::opc {

// The checksum of `bytes` continued from `crc` (0 to start), equal to
// zlib's crc32_z(crc, bytes).
[[nodiscard]] std::uint32_t crc32_update(std::uint32_t crc, std::string_view bytes);

namespace detail {
// The same without the folding road, for tests and for processors without
// carry-less multiplication.
[[nodiscard]] std::uint32_t crc32_plain(std::uint32_t crc, std::string_view bytes);
// Whether crc32_update folds on this processor.
[[nodiscard]] bool crc32_folds();
}  // namespace detail

}  // namespace quarn::opc
