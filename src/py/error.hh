// Python errors carried as values. Builders here return a pending error and
// never set the interpreter's error indicator; `PyError::raise` is the one
// place that does, when a call returns to the interpreter.
#pragma once

#include <Python.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "py/ref.hh"

namespace quarn::py {

class PyError {
 public:
  // One of Python's built-in classes (PyExc_ValueError, ...), raised with
  // the single argument `message`.
  [[nodiscard]] static PyError builtin(PyObject* type, std::string message);
  // A class object of the package with its arguments: a str for the usual
  // single message, or a tuple when the class takes several.
  [[nodiscard]] static PyError of_class(Ref type, Ref args);
  // Takes over the exception set in the interpreter. When none is set (a C
  // API contract broken somewhere), an internal failure stands in for it.
  [[nodiscard]] static PyError fetch();
  // A broken invariant: raised as the internal-failure class, which derives
  // from BaseException so that `except Exception` does not swallow it.
  [[nodiscard]] static PyError internal(std::string message);

  // Attaches the note "while processing '{name}'" when raised.
  void note_argument(std::string_view name);
  // Whether the error is of `type` or a subclass of it.
  [[nodiscard]] bool matches(PyObject* type) const;
  // The message of a builtin or internal error; empty for the others.
  [[nodiscard]] const std::string& message() const { return message_; }

  // Sets the interpreter's error indicator from this error.
  void raise() &&;

 private:
  enum class Kind : uint8_t { kMessage, kArgs, kFetched, kInternal };
  PyError() = default;

  Kind kind_ = Kind::kMessage;
  Ref type_;
  Ref value_;
  Ref traceback_;
  std::string message_;
  std::string note_;
};

template <class T>
using PyResult = std::expected<T, PyError>;

// Raises `error` and returns the failure value of a C API entry point.
inline PyObject* raise_error(PyError&& error) {
  std::move(error).raise();
  return nullptr;
}

// The error of the interpreter's last failed call, as a value.
inline std::unexpected<PyError> fetch_error() { return std::unexpected(PyError::fetch()); }

// Looks `name` up as an attribute of the package `quarn`, on every call: the
// package may replace its classes at run time. Fails when the package cannot
// be imported, lacks the name, or the attribute is not a class.
[[nodiscard]] PyResult<Ref> python_exception_class(const char* name);

// A pending error of the package class `name` with the one argument message;
// RuntimeError with the same message when the class cannot be found.
[[nodiscard]] PyError raise_named_exception(const char* name, std::string message);

// ReplacementCountError(message, expected, found); the pair of a batch
// that failed adds its `index` and `placeholder` as attributes.
[[nodiscard]] PyError replacement_count_error(std::string_view text, uint64_t expected,
                                              uint64_t found,
                                              std::optional<uint64_t> batch_index = std::nullopt);

// A Python index into a collection of `length` elements: negative counts
// from the end. IndexError "{noun} index out of range" outside.
[[nodiscard]] PyResult<int64_t> normalize_index(int64_t index, int64_t length,
                                                std::string_view noun);

// The bounds of a slice key as Python gives them, before they are fitted to
// a length. Collections read them before counting their items: reading runs
// the bounds' `__index__`, which may edit the deck, and the count and the
// liveness check must see that edit.
struct SliceBounds {
  Py_ssize_t start = 0;
  Py_ssize_t stop = 0;
  Py_ssize_t step = 1;
};
[[nodiscard]] inline PyResult<SliceBounds> unpack_slice(PyObject* slice) {
  SliceBounds bounds;
  if (PySlice_Unpack(slice, &bounds.start, &bounds.stop, &bounds.step) < 0) return fetch_error();
  return bounds;
}

// The items of a sequence of `count` that the slice bounds name, as a new
// list; `make(i)` gives item i.
template <class Make>
[[nodiscard]] PyResult<Ref> slice_to_list(SliceBounds bounds, uint64_t count, Make&& make) {
  const Py_ssize_t length =
      PySlice_AdjustIndices(Py_ssize_t(count), &bounds.start, &bounds.stop, bounds.step);
  Ref list = Ref::steal(PyList_New(0));
  if (!list) return fetch_error();
  for (Py_ssize_t i = 0, at = bounds.start; i < length; ++i, at += bounds.step) {
    PyResult<Ref> item = make(uint64_t(at));
    if (!item) return std::unexpected(std::move(item.error()));
    if (PyList_Append(list.get(), item->get()) < 0) return fetch_error();
  }
  return list;
}

// Always plain OSError with the system's text, never a subclass: callers use
// it for fonts, where the kind of failure does not change what to do.
[[nodiscard]] PyError io_error_to_python(std::error_code error);

// The conversion error of `font_dirs` is replaced, not chained.
[[nodiscard]] PyError font_dirs_type_error(PyError&& conversion);

// The class of internal failures, made on first need and kept for the
// process. Null, with the creation error set, when it cannot be made.
PyObject* internal_failure_class();

// Formats a 64-bit integer in plain decimal.
std::string decimal(int64_t value);
std::string decimal(uint64_t value);

}  // namespace quarn::py
