#include "dml/geometry_number.hh"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "opc/ascii_case.hh"

namespace quarn::dml {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<double> parse_geometry_number(std::string_view text) {
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  // Coordinates are mostly short plain integers: below 2^53 their value is
  // exact, as from_chars would give it.
  if (!body.empty() && body.size() <= 15) {
    std::uint64_t n = 0;
    std::size_t k = 0;
    while (k < body.size() && is_digit(body[k])) n = n * 10 + static_cast<std::uint64_t>(body[k++] - '0');
    if (k == body.size()) {
      const auto value = static_cast<double>(n);
      return negative ? -value : value;
    }
  }
  if (opc::ascii_iequal(body, "inf") || opc::ascii_iequal(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (opc::ascii_iequal(body, "nan")) return std::numeric_limits<double>::quiet_NaN();

  // Check the syntax ourselves: from_chars alone would accept "nan(...)" and
  // stop early instead of refusing trailing bytes.
  size_t i = 0;
  size_t int_digits = 0, frac_digits = 0;
  size_t first_nonzero = std::string_view::npos;  // index among all mantissa digits
  size_t digit_index = 0;
  while (i < body.size() && is_digit(body[i])) {
    if (body[i] != '0' && first_nonzero == std::string_view::npos) first_nonzero = digit_index;
    ++i, ++int_digits, ++digit_index;
  }
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && is_digit(body[i])) {
      if (body[i] != '0' && first_nonzero == std::string_view::npos) first_nonzero = digit_index;
      ++i, ++frac_digits, ++digit_index;
    }
  }
  if (int_digits + frac_digits == 0) return std::nullopt;
  bool exp_negative = false;
  bool exp_huge = false;
  long long exponent = 0;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
      exp_negative = body[i] == '-';
      ++i;
    }
    size_t exp_digits = 0;
    while (i < body.size() && is_digit(body[i])) {
      if (exponent < 1'000'000'000) {
        exponent = exponent * 10 + (body[i] - '0');
      } else {
        exp_huge = true;
      }
      ++i, ++exp_digits;
    }
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;

  double value = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value,
                                   std::chars_format::general);
  if (end != body.data() + body.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Out of range is overflow or underflow; tell them apart by the decimal
    // exponent of the first significant digit.
    if (first_nonzero == std::string_view::npos) {
      value = 0;
    } else {
      long long magnitude = static_cast<long long>(int_digits) -
                            static_cast<long long>(first_nonzero);
      long long signed_exp = exp_huge ? (exp_negative ? -4'000'000'000LL : 4'000'000'000LL)
                                      : (exp_negative ? -exponent : exponent);
      value = magnitude + signed_exp > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
  } else if (ec != std::errc{}) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::string format_geometry_number(double value) {
  // Fixed notation without precision is the shortest round-trip form; a
  // double needs at most 309 integer digits plus ~770 for tiny fractions.
  std::array<char, 1100> buffer;
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                 std::chars_format::fixed);
  if (ec != std::errc{}) return "0";
  return std::string(buffer.data(), end);
}

}  // namespace quarn::dml
