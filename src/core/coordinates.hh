// The coordinate range new shapes must keep to (limits.hh), with the one
// message every layer reports a value outside it with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hh"

namespace quarn::core {

// "{name} must be between {minimum} and {kMaxCoordinate} EMU, got {value}"
// when the value lies outside; nothing when it fits.
[[nodiscard]] std::optional<std::string> coordinate_range_message(std::string_view name,
                                                                  int64_t value, int64_t minimum);

// Refuses a new shape's offset (left, top) or extent (width, height)
// outside the range with InvalidShapeMutation `operation` and that message,
// so the caller can check before it changes anything.
[[nodiscard]] Result<void> check_new_shape_frame(const std::string& operation, int64_t x, int64_t y,
                                                 int64_t cx, int64_t cy);

}  // namespace quarn::core
