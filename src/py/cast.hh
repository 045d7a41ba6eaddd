// One converter per C++ type between Python objects and native values.
// `FromPython<T>::convert` takes a non-null borrowed object; `ToPython<T>`
// makes a new reference. Converters for domain types (lengths, colours,
// fonts) specialise these templates in their own headers.
#pragma once

#include <Python.h>

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "py/error.hh"
#include "py/ref.hh"

namespace quarn::py {

// A borrowed argument as Python gave it; null when an optional parameter was
// omitted. Valid for the duration of the call.
struct Arg {
  PyObject* object = nullptr;
  [[nodiscard]] bool given() const { return object != nullptr; }
};

// Bytes returned to Python as `bytes` rather than `str`.
struct ByteString {
  std::string bytes;
};

// The `__name__` of the object's type, or "unknown type".
std::string type_name(PyObject* object);
// TypeError "'{type}' object is not an instance of '{expected}'"; for None
// "'None' is not an instance of '{expected}'".
PyError not_instance_error(PyObject* object, std::string_view expected);
// ValueError "expected tuple of length {}, but got tuple of length {}".
PyError tuple_length_error(size_t expected, size_t got);

// Integers: an int is read directly, anything else through `__index__`;
// OverflowError outside the target's range.
PyResult<int64_t> to_int64(PyObject* object);
PyResult<uint64_t> to_uint64(PyObject* object);
PyError integer_overflow();

// A subscript key read before its collection is counted: its `__index__`,
// or that of a slice bound, may edit the deck, and the liveness check must
// see it. `index` for a key with `__index__`, `slice` for a slice, neither
// for anything else.
struct SubscriptKey {
  std::optional<PyResult<int64_t>> index;
  std::optional<PyResult<SliceBounds>> slice;
};
SubscriptKey read_subscript_key(PyObject* key);

template <class T>
struct FromPython;

template <>
struct FromPython<Arg> {
  static PyResult<Arg> convert(PyObject* object) { return Arg{object}; }
};

template <>
struct FromPython<Ref> {
  static PyResult<Ref> convert(PyObject* object) { return Ref::borrow(object); }
};

// A flag: `bool`, or NumPy's boolean scalar; nothing else (not 0 or 1).
template <>
struct FromPython<bool> {
  static PyResult<bool> convert(PyObject* object);
};

template <std::integral T>
  requires(!std::same_as<T, bool>)
struct FromPython<T> {
  static PyResult<T> convert(PyObject* object) {
    if constexpr (std::is_signed_v<T>) {
      auto wide = to_int64(object);
      if (!wide) return std::unexpected(std::move(wide.error()));
      if (*wide < int64_t(std::numeric_limits<T>::min()) ||
          *wide > int64_t(std::numeric_limits<T>::max())) {
        return std::unexpected(integer_overflow());
      }
      return T(*wide);
    } else {
      auto wide = to_uint64(object);
      if (!wide) return std::unexpected(std::move(wide.error()));
      if (*wide > uint64_t(std::numeric_limits<T>::max())) {
        return std::unexpected(integer_overflow());
      }
      return T(*wide);
    }
  }
};

template <>
struct FromPython<double> {
  static PyResult<double> convert(PyObject* object) {
    double value = PyFloat_AsDouble(object);
    if (value == -1.0 && PyErr_Occurred() != nullptr) return fetch_error();
    return value;
  }
};

template <>
struct FromPython<std::string> {
  static PyResult<std::string> convert(PyObject* object);
};

template <class T>
struct FromPython<std::optional<T>> {
  static PyResult<std::optional<T>> convert(PyObject* object) {
    if (object == Py_None) return std::optional<T>();
    auto value = FromPython<T>::convert(object);
    if (!value) return std::unexpected(std::move(value.error()));
    return std::optional<T>(std::move(*value));
  }
};

template <class T>
struct ToPython;

template <>
struct ToPython<Ref> {
  static PyResult<Ref> convert(Ref&& value) { return std::move(value); }
};

template <>
struct ToPython<bool> {
  static PyResult<Ref> convert(bool value) { return Ref::borrow(value ? Py_True : Py_False); }
};

template <std::integral T>
  requires(!std::same_as<T, bool>)
struct ToPython<T> {
  static PyResult<Ref> convert(T value) {
    Ref result = std::is_signed_v<T> ? Ref::steal(PyLong_FromLongLong((long long)value))
                                     : Ref::steal(PyLong_FromUnsignedLongLong(
                                           (unsigned long long)value));
    if (!result) return fetch_error();
    return result;
  }
};

template <>
struct ToPython<double> {
  static PyResult<Ref> convert(double value) {
    Ref result = Ref::steal(PyFloat_FromDouble(value));
    if (!result) return fetch_error();
    return result;
  }
};

template <>
struct ToPython<std::string_view> {
  static PyResult<Ref> convert(std::string_view value) {
    Ref result = Ref::steal(PyUnicode_FromStringAndSize(value.data(), Py_ssize_t(value.size())));
    if (!result) return fetch_error();
    return result;
  }
};

template <>
struct ToPython<std::string> {
  static PyResult<Ref> convert(const std::string& value) {
    return ToPython<std::string_view>::convert(value);
  }
};

// A text quarn writes for the caller to read: a diagnostic, a report's
// line, an issue's message. It may quote bytes of a damaged part (an
// element name no reader checked), so each invalid UTF-8 sequence becomes
// U+FFFD instead of failing the call. Document content stays std::string,
// converted strictly: its readers refuse bytes that are not UTF-8.
struct ReportText {
  std::string text;
};

// A report text as a str; a tuple of them.
[[nodiscard]] PyResult<Ref> report_text(std::string_view text);
[[nodiscard]] PyResult<Ref> report_text_tuple(const std::vector<std::string>& texts);

template <>
struct ToPython<ReportText> {
  static PyResult<Ref> convert(const ReportText& value) { return report_text(value.text); }
};

template <>
struct ToPython<ByteString> {
  static PyResult<Ref> convert(const ByteString& value) {
    Ref result = Ref::steal(
        PyBytes_FromStringAndSize(value.bytes.data(), Py_ssize_t(value.bytes.size())));
    if (!result) return fetch_error();
    return result;
  }
};

template <class T>
struct ToPython<std::optional<T>> {
  static PyResult<Ref> convert(std::optional<T>&& value) {
    if (!value) return Ref::borrow(Py_None);
    return ToPython<T>::convert(std::move(*value));
  }
};

template <class T>
struct ToPython<std::vector<T>> {
  static PyResult<Ref> convert(std::vector<T>&& values) {
    Ref list = Ref::steal(PyList_New(Py_ssize_t(values.size())));
    if (!list) return fetch_error();
    for (size_t i = 0; i < values.size(); ++i) {
      auto item = ToPython<T>::convert(std::move(values[i]));
      if (!item) return std::unexpected(std::move(item.error()));
      PyList_SetItem(list.get(), Py_ssize_t(i), item->release());  // steals the item
    }
    return list;
  }
};

// Converts any result value through its converter.
template <class T>
PyResult<Ref> to_python(T&& value) {
  return ToPython<std::remove_cvref_t<T>>::convert(std::forward<T>(value));
}

}  // namespace quarn::py
