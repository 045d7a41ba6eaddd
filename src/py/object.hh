// Layout of every instance of the module's classes: the Python header, the
// borrow counter, then the class's payload.
#pragma once

#include <Python.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include "py/error.hh"

namespace quarn::py {

struct ObjectHeader {
  PyObject_HEAD
  // 0 free, n > 0 shared borrows, -1 held exclusively. Atomic because a
  // call that released the interpreter lock still holds its borrow.
  std::atomic<int64_t> borrow;
  // Set once the payload is constructed, so that releasing an instance
  // whose construction failed does not destroy what was never built.
  bool constructed;
};

template <class T>
struct Object : ObjectHeader {
  T value;
};

template <class T>
Object<T>* object_cast(PyObject* object) {
  return static_cast<Object<T>*>(reinterpret_cast<ObjectHeader*>(object));
}

inline PyObject* as_pyobject(ObjectHeader* object) { return reinterpret_cast<PyObject*>(object); }

// A borrow of an object, released when the guard goes. Borrows never wait:
// one that conflicts with the current borrow fails at once.
class Borrow {
 public:
  [[nodiscard]] static PyResult<Borrow> shared(ObjectHeader& object);
  [[nodiscard]] static PyResult<Borrow> exclusive(ObjectHeader& object);

  Borrow(Borrow&& other) noexcept : object_(std::exchange(other.object_, nullptr)),
                                    exclusive_(other.exclusive_) {}
  Borrow& operator=(Borrow&&) = delete;
  Borrow(const Borrow&) = delete;
  ~Borrow();

 private:
  Borrow(ObjectHeader* object, bool exclusive) : object_(object), exclusive_(exclusive) {}
  ObjectHeader* object_;
  bool exclusive_;
};

}  // namespace quarn::py
