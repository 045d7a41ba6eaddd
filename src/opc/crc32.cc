#include "opc/crc32.hh"

#include <zlib.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUARN_CRC32_FOLDING 1
#endif

namespace quarn::opc {

namespace detail {

std::uint32_t crc32_plain(std::uint32_t crc, std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

}  // namespace detail

namespace {

#ifdef QUARN_CRC32_FOLDING

// Folds 16-byte blocks of the message into a 128-bit remainder, four lanes
// at a time, then reduces it to 32 bits (Barrett). The constants are powers
// of x modulo the bit-reflected CRC-32 polynomial: x^(4*128±32) for the
// four-lane fold, x^(128±32) for the one-lane fold, x^64 for the last
// 64-to-32 fold, then the polynomial and its Barrett quotient.
// `raw` is the register without zlib's pre and post inversion; `n` is at
// least 64 and a multiple of 16.
#define QUARN_CRC32_TARGET __attribute__((target("pclmul,sse4.1")))

QUARN_CRC32_TARGET inline __m128i load(const char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// x times the two halves of k, added (carry-less) to the next block.
QUARN_CRC32_TARGET inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(
      _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

QUARN_CRC32_TARGET std::uint32_t fold_blocks(std::uint32_t raw, const char* p, std::size_t n) {
  __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(raw)));
  __m128i x2 = load(p + 16);
  __m128i x3 = load(p + 32);
  __m128i x4 = load(p + 48);
  p += 64;
  n -= 64;
  const __m128i four = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  for (; n >= 64; p += 64, n -= 64) {
    x1 = fold(x1, four, load(p));
    x2 = fold(x2, four, load(p + 16));
    x3 = fold(x3, four, load(p + 32));
    x4 = fold(x4, four, load(p + 48));
  }
  const __m128i one = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  x1 = fold(x1, one, x2);
  x1 = fold(x1, one, x3);
  x1 = fold(x1, one, x4);
  for (; n >= 16; p += 16, n -= 16) x1 = fold(x1, one, load(p));

  // 128 bits to 64, appending the 32 zero bits the remainder needs.
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, one, 0x10));
  const __m128i low32 = _mm_setr_epi32(-1, 0, 0, 0);
  __m128i high = _mm_srli_si128(x1, 4);
  x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), _mm_set_epi64x(0, 0x163cd6124), 0x00);
  x1 = _mm_xor_si128(x1, high);

  const __m128i poly = _mm_set_epi64x(0x1f7011641, 0x1db710641);
  high = x1;
  x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
  x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x00);
  x1 = _mm_xor_si128(x1, high);
  return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

bool processor_folds() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

#endif

// Below this the set-up of the folding costs more than it saves.
constexpr std::size_t kFoldFrom = 64;

}  // namespace

namespace detail {

bool crc32_folds() {
#ifdef QUARN_CRC32_FOLDING
  static const bool folds = processor_folds();
  return folds;
#else
  return false;
#endif
}

}  // namespace detail

std::uint32_t crc32_update(std::uint32_t crc, std::string_view bytes) {
#ifdef QUARN_CRC32_FOLDING
  if (bytes.size() >= kFoldFrom && detail::crc32_folds()) {
    const std::size_t blocks = bytes.size() & ~std::size_t{15};
    crc = ~fold_blocks(~crc, bytes.data(), blocks);
    bytes.remove_prefix(blocks);
  }
#endif
  return bytes.empty() ? crc : detail::crc32_plain(crc, bytes);
}

}  // namespace quarn::opc
