/*
 * Checks a new shape's offset and extent against the EMU limits before anything is built, turning
 * the first value out of range into a mutation error.
 */
#include "core/coordinates.hh"

#include "core/limits.hh"

namespace quarn::core {

std::optional<std::string> coordinate_range_message(std::string_view name, int64_t value,
                                                    int64_t minimum) {
  // Both bounds are inclusive, and the maximum is the same for positions and sizes; only the
  // minimum varies.
  if (value >= minimum && value <= kMaxCoordinate) return std::nullopt;
  std::string message(name);
  message += " must be between " + std::to_string(minimum) + " and " + std::to_string(kMaxCoordinate) +
             " EMU, got " + std::to_string(value);
  return message;
}

Result<void> check_new_shape_frame(const std::string& operation, int64_t x, int64_t y, int64_t cx,
                                   int64_t cy) {
  const struct {
    std::string_view name;
    int64_t value;
    int64_t minimum;
  } checks[] = {{"left", x, kMinPosition}, {"top", y, kMinPosition},
                {"width", cx, kMinSize}, {"height", cy, kMinSize}};
  // Checked in the order left, top, width, height, so several bad values yield one message, for
  // the first.
  for (const auto& check : checks) {
    if (auto message = coordinate_range_message(check.name, check.value, check.minimum)) {
      return std::unexpected(PresentationError::shape_mutation(operation, std::move(*message)));
    }
  }
  return {};
}

}  // namespace quarn::core
