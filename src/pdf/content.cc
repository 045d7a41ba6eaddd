/*
 * Appends each token to one string, putting the separator before it rather than after it. `op`
 * only marks that its line is finished, and whichever token comes next turns the mark into a line
 * feed, so operands must be added before their operator.
 */
#include "pdf/content.hh"

#include "pdf/syntax.hh"

namespace quarn::pdf {

// `integer(1)`, `integer(0)`, `op("m")`, `op("S")` give `1 0 m`, a line feed, then `S`.
void ContentBuilder::separate() {
  if (line_start_) {
    // Empty only before any output, where no separator is wanted.
    if (!bytes_.empty()) bytes_.push_back('\n');
    line_start_ = false;
  } else {
    bytes_.push_back(' ');
  }
}

ContentBuilder& ContentBuilder::real(double value) {
  separate();
  append_real(bytes_, value);
  return *this;
}

ContentBuilder& ContentBuilder::integer(int64_t value) {
  separate();
  append_integer(bytes_, value);
  return *this;
}

ContentBuilder& ContentBuilder::name(std::string_view name) {
  separate();
  append_name(bytes_, name);
  return *this;
}

ContentBuilder& ContentBuilder::reals(std::span<const double> values) {
  separate();
  bytes_.push_back('[');
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) bytes_.push_back(' ');
    append_real(bytes_, values[i]);
  }
  bytes_.push_back(']');
  return *this;
}

ContentBuilder& ContentBuilder::byte_string(std::span<const uint8_t> bytes) {
  separate();
  append_byte_string(bytes_, bytes);
  return *this;
}

ContentBuilder& ContentBuilder::property(std::string_view key, std::string_view value) {
  separate();
  bytes_ += "<<\n  ";
  append_name(bytes_, key);
  bytes_.push_back(' ');
  bytes_ += value;
  bytes_ += "\n>>";
  return *this;
}

ContentBuilder& ContentBuilder::raw(std::string_view text) {
  separate();
  bytes_ += text;
  return *this;
}

ContentBuilder& ContentBuilder::op(std::string_view op) {
  separate();
  bytes_ += op;
  line_start_ = true;
  return *this;
}

}  // namespace quarn::pdf
