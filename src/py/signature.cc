/*
 * Matches the arguments of a Python call to a parsed signature, filling one slot per parameter
 * with a borrowed object or null. Both binders clear the slots, place positional arguments, then
 * keywords, and check counts and omissions last, so a bad keyword is reported before too many
 * positionals. Failures come back as TypeError values for the caller to raise.
 */
#include "py/signature.hh"

#include <algorithm>
#include <string>
#include <vector>

namespace quarn::py {
namespace {

std::string call_name(const SignatureView& signature) {
  std::string text(signature.name);
  text += "()";
  return text;
}

std::unexpected<PyError> signature_type_error(std::string message) {
  return std::unexpected(PyError::builtin(PyExc_TypeError, std::move(message)));
}

// Places one keyword argument; `key` is the keyword as given.
PyResult<void> place_keyword(const SignatureView& signature, PyObject* key, PyObject* value,
                             PyObject** out) {
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_Check(key) ? PyUnicode_AsUTF8AndSize(key, &size) : nullptr;
  if (utf8 == nullptr) {
    // A string that cannot be encoded as UTF-8, such as one with a lone surrogate, leaves a Python
    // exception set. It is cleared because the error travels in the return value instead.
    PyErr_Clear();
    return signature_type_error(call_name(signature) + " keywords must be strings");
  }
  std::string_view name(utf8, size_t(size));
  for (size_t i = 0; i < signature.params.size(); ++i) {
    if (signature.params[i].name != name) continue;
    // A filled slot was already given by position or by an earlier keyword, as when f(a) is called
    // as f(1, a=2).
    if (out[i] != nullptr) {
      return signature_type_error(call_name(signature) + " got multiple values for argument '" +
                        std::string(name) + "'");
    }
    out[i] = value;
    return {};
  }
  return signature_type_error(call_name(signature) + " got an unexpected keyword argument '" +
                    std::string(name) + "'");
}

// 'a', "'a' and 'b'", "'a', 'b', and 'c'".
std::string quoted_names(const std::vector<std::string_view>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
    out += '\'';
    out += names[i];
    out += '\'';
  }
  return out;
}

PyResult<void> check_positional_count(const SignatureView& signature, Py_ssize_t given) {
  if (size_t(given) <= signature.positional) return {};
  size_t required = 0;
  // The first `positional` entries are exactly the positional parameters, since parsing puts
  // keyword-only ones after the bare star. For f(a, b=None) called with three arguments this
  // counts 1 and reports "from 1 to 2 positional arguments but 3 were given".
  for (size_t i = 0; i < signature.positional; ++i) {
    if (!signature.params[i].optional) ++required;
  }
  std::string message = call_name(signature) + " takes ";
  if (required == signature.positional) {
    message += decimal(uint64_t(signature.positional)) + " positional argument" +
               (signature.positional == 1 ? "" : "s");
  } else {
    message += "from " + decimal(uint64_t(required)) + " to " +
               decimal(uint64_t(signature.positional)) + " positional arguments";
  }
  message += " but " + decimal(int64_t(given)) + (given == 1 ? " was" : " were") + " given";
  return signature_type_error(std::move(message));
}

// Missing positional parameters are reported before missing keyword-only
// ones, all of a kind in one message.
PyResult<void> check_required(const SignatureView& signature, PyObject** out) {
  // The first pass that finds omissions returns, so missing keyword-only names are reported only
  // when no positional one is missing.
  for (bool keyword_only : {false, true}) {
    std::vector<std::string_view> missing;
    for (size_t i = 0; i < signature.params.size(); ++i) {
      const Param& param = signature.params[i];
      if (param.keyword_only == keyword_only && out[i] == nullptr && !param.optional) {
        missing.push_back(param.name);
      }
    }
    if (missing.empty()) continue;
    return signature_type_error(call_name(signature) + " missing " + decimal(uint64_t(missing.size())) +
                      " required " + (keyword_only ? "keyword" : "positional") + " argument" +
                      (missing.size() == 1 ? "" : "s") + ": " + quoted_names(missing));
  }
  return {};
}

}  // namespace

PyResult<void> bind_fastcall(const SignatureView& signature, PyObject* const* args,
                             Py_ssize_t nargs, PyObject* kwnames, PyObject** out) {
  // `out` needs a slot for each parameter. All are cleared first because place_keyword takes a
  // non-null slot for a duplicate.
  for (size_t i = 0; i < signature.params.size(); ++i) out[i] = nullptr;
  // Surplus arguments are not placed, or they would spill into keyword-only slots or past the end
  // of `out`. With two positional parameters and three arguments, two are placed and the count
  // check below reports the third.
  size_t placed_count = std::min(size_t(nargs), signature.positional);
  for (size_t i = 0; i < placed_count; ++i) out[i] = args[i];
  if (kwnames != nullptr) {
    Py_ssize_t count = PyTuple_Size(kwnames);
    for (Py_ssize_t k = 0; k < count; ++k) {
      // In the fastcall layout keyword values follow the positional ones in `args`: with nargs 2,
      // the first keyword's value is args[2].
      auto placed = place_keyword(signature, PyTuple_GetItem(kwnames, k), args[nargs + k], out);
      if (!placed) return placed;
    }
  }
  if (auto counted = check_positional_count(signature, nargs); !counted) return counted;
  return check_required(signature, out);
}

PyResult<void> bind_tuple(const SignatureView& signature, PyObject* args, PyObject* kwargs,
                          PyObject** out) {
  for (size_t i = 0; i < signature.params.size(); ++i) out[i] = nullptr;
  // Null `args` or `kwargs` counts as empty, so required parameters are still checked.
  Py_ssize_t nargs = args != nullptr ? PyTuple_Size(args) : 0;
  size_t placed_count = std::min(size_t(nargs), signature.positional);
  for (size_t i = 0; i < placed_count; ++i) out[i] = PyTuple_GetItem(args, Py_ssize_t(i));
  if (kwargs != nullptr) {
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    // PyDict_Next lends its key and value, and the dict must not be resized during the loop;
    // place_keyword only stores the pointer. The caller keeps `args` and `kwargs` alive while it
    // uses `out`.
    while (PyDict_Next(kwargs, &position, &key, &value)) {
      auto placed = place_keyword(signature, key, value, out);
      if (!placed) return placed;
    }
  }
  if (auto counted = check_positional_count(signature, nargs); !counted) return counted;
  return check_required(signature, out);
}

}  // namespace quarn::py
