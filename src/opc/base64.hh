// Standard base64 (RFC 4648, section 4): the encoder writes '=' padding and
// no line breaks; the decoder is strict, as signatures need one spelling per
// value: padding required, alphabet only, no bits left over in the last
// symbol. Callers remove white space themselves where their format allows it.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace quarn::opc {

[[nodiscard]] std::string encode_base64(std::string_view bytes);

// The decoded bytes, or a description of the first fault.
[[nodiscard]] std::expected<std::string, std::string> decode_base64(std::string_view text);

}  // namespace quarn::opc
