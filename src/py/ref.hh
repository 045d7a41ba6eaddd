// Owning reference to a Python object. Every Ref is created, moved and
// dropped while the interpreter lock is held.
#pragma once

#include <Python.h>

#include <utility>

namespace quarn::py {

class Ref {
 public:
  Ref() = default;
  // Takes over a new reference (may be null after a failed C API call).
  static Ref steal(PyObject* object) { return Ref(object); }
  // Takes a new reference to a borrowed object.
  static Ref borrow(PyObject* object) {
    Py_XINCREF(object);
    return Ref(object);
  }

  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      Py_XDECREF(object_);
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { Py_XDECREF(object_); }

  [[nodiscard]] Ref clone() const { return borrow(object_); }
  [[nodiscard]] PyObject* get() const { return object_; }
  // Hands the reference to the caller (the interpreter, usually).
  [[nodiscard]] PyObject* release() { return std::exchange(object_, nullptr); }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit Ref(PyObject* object) : object_(object) {}
  PyObject* object_ = nullptr;
};

}  // namespace quarn::py
