#include "py/signature.hh"

#include <string>

namespace quarn::py {
namespace {

std::string call_name(const SignatureView& signature) {
  std::string text(signature.name);
  text += "()";
  return text;
}

std::unexpected<PyError> type_error(std::string message) {
  return std::unexpected(PyError::builtin(PyExc_TypeError, std::move(message)));
}

// Places one keyword argument; `key` is the keyword as given.
PyResult<void> place_keyword(const SignatureView& signature, PyObject* key, PyObject* value,
                             PyObject** out) {
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_Check(key) ? PyUnicode_AsUTF8AndSize(key, &size) : nullptr;
  if (utf8 == nullptr) {
    PyErr_Clear();
    return type_error(call_name(signature) + " keywords must be strings");
  }
  std::string_view name(utf8, size_t(size));
  for (size_t i = 0; i < signature.params.size(); ++i) {
    if (signature.params[i].name != name) continue;
    if (out[i] != nullptr) {
      return type_error(call_name(signature) + " got multiple values for argument '" +
                        std::string(name) + "'");
    }
    out[i] = value;
    return {};
  }
  return type_error(call_name(signature) + " got an unexpected keyword argument '" +
                    std::string(name) + "'");
}

PyResult<void> place_positional(const SignatureView& signature, Py_ssize_t given) {
  if (size_t(given) <= signature.positional) return {};
  std::string message = call_name(signature) + " takes " +
                        decimal(uint64_t(signature.positional)) + " positional argument" +
                        (signature.positional == 1 ? "" : "s") + " but " +
                        decimal(int64_t(given)) + (given == 1 ? " was" : " were") + " given";
  return type_error(std::move(message));
}

PyResult<void> check_required(const SignatureView& signature, PyObject** out) {
  for (size_t i = 0; i < signature.params.size(); ++i) {
    if (out[i] == nullptr && !signature.params[i].optional) {
      return type_error(call_name(signature) + " missing required argument '" +
                        std::string(signature.params[i].name) + "'");
    }
  }
  return {};
}

}  // namespace

PyResult<void> bind_fastcall(const SignatureView& signature, PyObject* const* args,
                             Py_ssize_t nargs, PyObject* kwnames, PyObject** out) {
  for (size_t i = 0; i < signature.params.size(); ++i) out[i] = nullptr;
  if (auto placed = place_positional(signature, nargs); !placed) return placed;
  for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = args[i];
  if (kwnames != nullptr) {
    Py_ssize_t count = PyTuple_Size(kwnames);
    for (Py_ssize_t k = 0; k < count; ++k) {
      auto placed = place_keyword(signature, PyTuple_GetItem(kwnames, k), args[nargs + k], out);
      if (!placed) return placed;
    }
  }
  return check_required(signature, out);
}

PyResult<void> bind_tuple(const SignatureView& signature, PyObject* args, PyObject* kwargs,
                          PyObject** out) {
  for (size_t i = 0; i < signature.params.size(); ++i) out[i] = nullptr;
  Py_ssize_t nargs = args != nullptr ? PyTuple_Size(args) : 0;
  if (auto placed = place_positional(signature, nargs); !placed) return placed;
  for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = PyTuple_GetItem(args, i);
  if (kwargs != nullptr) {
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(kwargs, &position, &key, &value)) {
      auto placed = place_keyword(signature, key, value, out);
      if (!placed) return placed;
    }
  }
  return check_required(signature, out);
}

}  // namespace quarn::py
