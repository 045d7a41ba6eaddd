// Parameter lists of bound functions, written once as text such as
// "add_shape(kind, left, top, *, name=None)". The text is parsed at compile
// time into the names and kinds the argument binder needs, and the same text
// becomes the function's `__text_signature__`.
#pragma once

#include <Python.h>

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "py/error.hh"

namespace quarn::py {

template <size_t N>
struct FixedString {
  char chars[N];
  constexpr FixedString(const char (&text)[N]) {  // NOLINT: implicit by design
    for (size_t i = 0; i < N; ++i) chars[i] = text[i];
  }
  [[nodiscard]] constexpr std::string_view view() const { return {chars, N - 1}; }
};

struct Param {
  std::string_view name;
  bool optional = false;      // has a default; the C++ side receives "absent"
  bool keyword_only = false;  // after a bare "*"
};

struct SignatureView {
  std::string_view name;        // the function name, for messages
  std::string_view parameters;  // the text between the parentheses
  std::span<const Param> params;
  size_t positional = 0;  // parameters that may be given by position
};

namespace detail {

constexpr std::string_view trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

constexpr std::string_view parameter_text(std::string_view text) {
  size_t open = text.find('(');
  size_t close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return {};
  }
  return text.substr(open + 1, close - open - 1);
}

// Splits at commas outside quotes; calls `each` with every trimmed piece.
template <class Each>
constexpr void split_params(std::string_view text, Each&& each) {
  text = parameter_text(text);
  if (trim(text).empty()) return;
  char quote = 0;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    char c = i < text.size() ? text[i] : ',';
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ',') {
      each(trim(text.substr(start, i - start)));
      start = i + 1;
    }
  }
}

constexpr size_t count_params(std::string_view text) {
  size_t count = 0;
  split_params(text, [&](std::string_view piece) {
    if (piece != "*") ++count;
  });
  return count;
}

template <size_t Count>
constexpr std::array<Param, Count> parse_params(std::string_view text) {
  std::array<Param, Count> params{};
  size_t n = 0;
  bool keyword_only = false;
  split_params(text, [&](std::string_view piece) {
    if (piece == "*") {
      keyword_only = true;
      return;
    }
    size_t equals = piece.find('=');
    Param param;
    param.name = trim(piece.substr(0, equals));
    param.optional = equals != std::string_view::npos;
    param.keyword_only = keyword_only;
    params[n++] = param;
  });
  return params;
}

constexpr size_t count_positional(std::span<const Param> params) {
  size_t n = 0;
  for (const Param& param : params) {
    if (!param.keyword_only) ++n;
  }
  return n;
}

}  // namespace detail

template <FixedString S>
struct Signature {
  static constexpr std::string_view text = S.view();
  static constexpr size_t count = detail::count_params(text);
  static constexpr std::array<Param, count> params = detail::parse_params<count>(text);
  static constexpr SignatureView view{text.substr(0, text.find('(')),
                                      detail::parameter_text(text), params,
                                      detail::count_positional(params)};
};

// Matches the arguments of a call to the parameters: `out[i]` receives the
// borrowed object given for parameter i, or null when it was omitted. The
// checks and messages follow those of Python functions.
[[nodiscard]] PyResult<void> bind_fastcall(const SignatureView& signature, PyObject* const* args,
                                          Py_ssize_t nargs, PyObject* kwnames,
                                          PyObject** out);
// The same for a call given as a tuple and a dict (constructors).
[[nodiscard]] PyResult<void> bind_tuple(const SignatureView& signature, PyObject* args,
                                       PyObject* kwargs, PyObject** out);

}  // namespace quarn::py
