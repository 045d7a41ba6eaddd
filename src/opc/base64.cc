/*
 * Converts bytes to base64 text and back, six bits a symbol. Encoding works in whole groups of
 * three bytes and pads the last group; decoding looks each symbol up in a table built from the
 * same alphabet, shifts its bits into an accumulator and emits a byte whenever eight are ready.
 * Decoding returns at the first fault, with no partial output.
 */
#include "opc/base64.hh"

#include <array>
#include <cstdint>

namespace quarn::opc {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Symbol values by byte; 64 marks a byte outside the alphabet.
constexpr std::array<uint8_t, 256> kValues = [] {
  std::array<uint8_t, 256> values{};
  values.fill(64);
  for (size_t i = 0; i < kAlphabet.size(); ++i) values[uint8_t(kAlphabet[i])] = uint8_t(i);
  return values;
}();

std::string symbol_fault(char c, size_t at) {
  return "invalid symbol " + std::to_string(uint8_t(c)) + ", offset " + std::to_string(at);
}

}  // namespace

std::string encode_base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 |
                 uint8_t(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One byte left gives two symbols and '==', two bytes give three and '='.
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    if (rest == 2) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::expected<std::string, std::string> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) {
    return std::unexpected("invalid length " + std::to_string(text.size()));
  }
  size_t padding = 0;
  // The length is a nonzero multiple of 4 here, so size() - 2 is a valid index. Only the last two
  // places count as padding; an '=' further forward fails as an invalid symbol.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  const size_t symbols = text.size() - padding;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < symbols; ++i) {
    const uint8_t v = kValues[uint8_t(text[i])];
    if (v == 64) return std::unexpected(symbol_fault(text[i], i));
    acc = (acc << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char((acc >> bits) & 0xFF);
    }
  }
  // What the last symbol holds beyond the final byte must be zero, or two
  // texts would decode alike.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
    // "AB==" fails here: B is 1, and its low four bits lie beyond the single byte.
    return std::unexpected("invalid last symbol " + std::to_string(uint8_t(text[symbols - 1])) +
                           ", offset " + std::to_string(symbols - 1));
  }
  return out;
}

}  // namespace quarn::opc
