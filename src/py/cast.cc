#include "py/cast.hh"

namespace quarn::py {

std::string type_name(PyObject* object) {
  Ref name = Ref::steal(
      PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(object)), "__name__"));
  if (name && PyUnicode_Check(name.get())) {
    Py_ssize_t size = 0;
    if (const char* text = PyUnicode_AsUTF8AndSize(name.get(), &size)) {
      return std::string(text, size_t(size));
    }
  }
  PyErr_Clear();
  return "unknown type";
}

PyError not_instance_error(PyObject* object, std::string_view expected) {
  std::string message;
  if (object == Py_None) {
    message = "'None' is not an instance of '";
  } else {
    message = "'" + type_name(object) + "' object is not an instance of '";
  }
  message.append(expected);
  message += '\'';
  return PyError::builtin(PyExc_TypeError, std::move(message));
}

PyError tuple_length_error(size_t expected, size_t got) {
  return PyError::builtin(PyExc_ValueError, "expected tuple of length " +
                                                decimal(uint64_t(expected)) +
                                                ", but got tuple of length " +
                                                decimal(uint64_t(got)));
}

PyResult<Ref> report_text(std::string_view text) {
  Ref result = Ref::steal(PyUnicode_DecodeUTF8(text.data(), Py_ssize_t(text.size()), "replace"));
  if (!result) return fetch_error();
  return result;
}

PyResult<Ref> report_text_tuple(const std::vector<std::string>& texts) {
  Ref tuple = Ref::steal(PyTuple_New(Py_ssize_t(texts.size())));
  if (!tuple) return fetch_error();
  for (size_t k = 0; k < texts.size(); ++k) {
    auto text = report_text(texts[k]);
    if (!text) return text;
    PyTuple_SetItem(tuple.get(), Py_ssize_t(k), text->release());  // steals the item
  }
  return tuple;
}

PyError integer_overflow() {
  return PyError::builtin(PyExc_OverflowError, "out of range integral type conversion attempted");
}

namespace {

// The interpreter's own overflow texts ("int too big to convert", "can't
// convert negative int to unsigned") differ from the one every narrowing
// conversion reports; an out-of-range integer says the same thing always.
PyError integer_error() {
  if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
    PyErr_Clear();
    return integer_overflow();
  }
  return PyError::fetch();
}

}  // namespace

PyResult<int64_t> to_int64(PyObject* object) {
  // PyLong_AsLongLong reads an int directly and calls __index__ on anything
  // else; it raises TypeError for a non-integer and OverflowError past 64 bits.
  long long value = PyLong_AsLongLong(object);
  if (value == -1 && PyErr_Occurred() != nullptr) return std::unexpected(integer_error());
  return int64_t(value);
}

SubscriptKey read_subscript_key(PyObject* key) {
  SubscriptKey read;
  if (PyIndex_Check(key)) {
    read.index.emplace(to_int64(key));
  } else if (PySlice_Check(key)) {
    read.slice.emplace(unpack_slice(key));
  }
  return read;
}

PyResult<uint64_t> to_uint64(PyObject* object) {
  Ref index = Ref::steal(PyNumber_Index(object));
  if (!index) return fetch_error();
  unsigned long long value = PyLong_AsUnsignedLongLong(index.get());
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred() != nullptr) {
    return std::unexpected(integer_error());
  }
  return uint64_t(value);
}

namespace {

// NumPy's boolean scalar, found by its type's module and name so that the
// module needs no NumPy at build or import time ("bool_" before NumPy 2,
// "bool" since).
bool is_numpy_bool(PyObject* object) {
  auto* type = reinterpret_cast<PyObject*>(Py_TYPE(object));
  Ref module = Ref::steal(PyObject_GetAttrString(type, "__module__"));
  Ref name = Ref::steal(PyObject_GetAttrString(type, "__name__"));
  if (!module || !name || !PyUnicode_Check(module.get()) || !PyUnicode_Check(name.get())) {
    PyErr_Clear();
    return false;
  }
  return PyUnicode_CompareWithASCIIString(module.get(), "numpy") == 0 &&
         (PyUnicode_CompareWithASCIIString(name.get(), "bool_") == 0 ||
          PyUnicode_CompareWithASCIIString(name.get(), "bool") == 0);
}

}  // namespace

PyResult<bool> FromPython<bool>::convert(PyObject* object) {
  if (PyBool_Check(object)) return object == Py_True;
  if (!is_numpy_bool(object)) return std::unexpected(not_instance_error(object, "bool"));
  int truth = PyObject_IsTrue(object);
  if (truth < 0) return fetch_error();
  return truth == 1;
}

PyResult<std::string> FromPython<std::string>::convert(PyObject* object) {
  if (!PyUnicode_Check(object)) return std::unexpected(not_instance_error(object, "str"));
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(object, &size);
  if (text == nullptr) return fetch_error();
  return std::string(text, size_t(size));
}

}  // namespace quarn::py
