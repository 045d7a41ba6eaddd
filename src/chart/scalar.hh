// Leaf children: val-valued scalars, c:numFmt and text-valued elements.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chart/reading.hh"

namespace quarn::chart {

// What a leaf reader keeps beside its value: the other attributes and every
// node inside the element, as written.
struct PreservedScalarParts {
  AttributePairs attributes;
  std::vector<std::string> content;
};

struct ScalarElement {
  std::optional<std::string> val;
  PreservedScalarParts parts;
};

template <class T>
struct Scalar {
  T value{};
  PreservedScalarParts parts;
};

// c:dLblPos tokens in code order; 255 is "not a position".
enum class DataLabelPosition : uint8_t { BestFit, B, Ctr, InBase, InEnd, L, OutEnd, R, T };
inline constexpr uint8_t kNoDataLabelPosition = 255;

struct ChartNumberFormat {
  std::string format_code;
  bool source_linked = false;
  AttributePairs attributes;
  std::vector<std::string> content;
};

struct TextElement {
  std::string text;
  // Comments and processing instructions at 0 (before any character data)
  // or 1 (after).
  PreservedPayload payload;
};

[[nodiscard]] Result<ScalarElement> read_scalar_element(std::string_view fragment,
                                                        std::string_view local);
[[nodiscard]] Result<Scalar<uint32_t>> read_unsigned_val_element(std::string_view fragment,
                                                                 std::string_view local);
// An absent val reads as true.
[[nodiscard]] Result<Scalar<bool>> read_bool_val_element(std::string_view fragment,
                                                         std::string_view local);
// The val text, required.
[[nodiscard]] Result<Scalar<std::string>> read_text_val_element(std::string_view fragment,
                                                                std::string_view local);
uint8_t parse_data_label_position(std::string_view token);
[[nodiscard]] Result<ChartNumberFormat> read_number_format_element(std::string_view fragment);
[[nodiscard]] Result<TextElement> read_text_element(std::string_view fragment,
                                                    std::string_view local, const Bindings& scope);

// An unsigned 32-bit decimal with an optional leading "+".
std::optional<uint32_t> parse_u32_decimal(std::string_view text);
// A decimal floating-point number (sign, digits with an optional point, an
// optional exponent) or inf, infinity, nan in any case; nothing else.
std::optional<double> parse_chart_double(std::string_view text);
// The shortest decimal text that reads back as `v`, never with an exponent;
// inf, -inf and NaN for the non-finite values.
std::string format_chart_double(double v);

}  // namespace quarn::chart
