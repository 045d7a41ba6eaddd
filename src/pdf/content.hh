// A content stream being written: one operation per line, operands first,
// separated by single spaces, a line feed before every operation but the
// first (so the stream never ends with one).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quarn::pdf {

class ContentBuilder {
 public:
  ContentBuilder() { bytes_.reserve(1204); }

  ContentBuilder& real(double value);
  ContentBuilder& integer(int64_t value);
  ContentBuilder& name(std::string_view name);
  ContentBuilder& reals(std::span<const double> values);  // one array operand
  ContentBuilder& byte_string(std::span<const uint8_t> bytes);
  // A property dictionary of one entry whose value is already formatted.
  ContentBuilder& property(std::string_view key, std::string_view value);
  // Raw operand text (an array assembled by the caller).
  ContentBuilder& raw(std::string_view text);
  ContentBuilder& op(std::string_view op);

  void save() { op("q"); }
  void restore() { op("Q"); }

  [[nodiscard]] const std::string& bytes() const { return bytes_; }
  [[nodiscard]] std::string take() { return std::move(bytes_); }
  [[nodiscard]] bool empty() const { return bytes_.empty(); }

 private:
  void separate();
  std::string bytes_;
  bool line_start_ = true;
};

}  // namespace quarn::pdf
