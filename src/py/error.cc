/*
 * Turns failures into PyError values and, later, into the interpreter's pending exception. The
 * builders record a kind with the pieces it needs, and raise switches on that kind, giving up what
 * it stores, so an error is raised once at most. Builders that need a package class import the
 * package and read the attribute; when the lookup fails they fall back to RuntimeError with the
 * same message, while a later failure is fetched and returned in place of the intended error. Code
 * that makes, raises or drops errors holding references must have the interpreter lock.
 */
#include "py/error.hh"

#include <charconv>
#include <utility>

namespace quarn::py {
namespace {

// The part before the last dot becomes the class's module, and tracebacks print classes of
// builtins without a module prefix. Nothing here adds the class to that module.
constexpr char kInternalFailureName[] = "builtins.InternalFailure";
constexpr char kInternalFailureDoc[] =
    "A broken internal invariant of quarn; the call was abandoned.";
constexpr char kGenericInternalText[] = "internal failure in quarn";

// Adds the note through the exception's own method, as Python code would;
// a failure to add it is dropped so that the original error survives.
void add_note_to_current(const std::string& note) {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  // The exception is taken out first, since Python code must not be called with one pending. It is
  // normalized because the value may still be a bare string or tuple, which has no add_note
  // method.
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  if (value != nullptr) {
    if (traceback != nullptr) PyException_SetTraceback(value, traceback);
    Ref text = Ref::steal(PyUnicode_FromStringAndSize(note.data(), Py_ssize_t(note.size())));
    Ref result;
    if (text) result = Ref::steal(PyObject_CallMethod(value, "add_note", "O", text.get()));
    if (!result) PyErr_Clear();
  }
  PyErr_Restore(type, value, traceback);
}

// Bytes that are not valid UTF-8 become replacement characters, so badly encoded text cannot turn
// the report into a decoding error. The result is null, with an exception set, when the string
// cannot be made.
Ref message_object(const std::string& message) {
  return Ref::steal(PyUnicode_DecodeUTF8(message.data(), Py_ssize_t(message.size()), "replace"));
}

}  // namespace

PyError PyError::builtin(PyObject* type, std::string message) {
  PyError error;
  error.kind_ = Kind::kMessage;
  error.type_ = Ref::borrow(type);
  error.message_ = std::move(message);
  return error;
}

// The arguments later reach PyErr_SetObject unchanged: a str becomes the single argument, a tuple
// is spread over the constructor's parameters, and a ready instance of the class is raised as it
// is.
PyError PyError::of_class(Ref type, Ref args) {
  PyError error;
  error.kind_ = Kind::kArgs;
  error.type_ = std::move(type);
  error.value_ = std::move(args);
  return error;
}

// Fetching also clears the indicator, so other Python calls may run while the error is held as a
// value.
PyError PyError::fetch() {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  if (type == nullptr) {
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return internal("a Python call failed without setting an exception");
  }
  PyError error;
  error.kind_ = Kind::kFetched;
  error.type_ = Ref::steal(type);
  error.value_ = Ref::steal(value);
  error.traceback_ = Ref::steal(traceback);
  return error;
}

PyError PyError::internal(std::string message) {
  PyError error;
  error.kind_ = Kind::kInternal;
  error.message_ = message.empty() ? std::string(kGenericInternalText) : std::move(message);
  return error;
}

void PyError::note_argument(std::string_view name) {
  note_ = "while processing '";
  note_.append(name);
  note_ += '\'';
}

bool PyError::matches(PyObject* type) const {
  // Internal failures match nothing, not even BaseException, so a caller that tests for a type
  // cannot mistake one for an ordinary error.
  if (kind_ == Kind::kInternal) return false;
  return type_ && PyErr_GivenExceptionMatches(type_.get(), type) != 0;
}

void PyError::raise() && {
  switch (kind_) {
    case Kind::kMessage: {
      Ref text = message_object(message_);
      // When the text could not be made, that failure is already set and is what the caller sees.
      if (text) PyErr_SetObject(type_.get(), text.get());
      break;
    }
    case Kind::kArgs:
      // Mirrors `raise cls(*args)`: a class that is no exception class is
      // refused the way the interpreter refuses it.
      if (PyExceptionClass_Check(type_.get())) {
        PyErr_SetObject(type_.get(), value_.get());
      } else {
        PyErr_SetString(PyExc_TypeError, "exceptions must derive from BaseException");
      }
      break;
    case Kind::kFetched:
      // PyErr_Restore steals all three references, so they are released here rather than lent.
      PyErr_Restore(type_.release(), value_.release(), traceback_.release());
      break;
    case Kind::kInternal: {
      PyObject* type = internal_failure_class();
      if (type == nullptr) return;  // its creation error stands
      Ref text = message_object(message_);
      if (text) PyErr_SetObject(type, text.get());
      break;
    }
  }
  if (!note_.empty()) add_note_to_current(note_);
}

PyObject* internal_failure_class() {
  // Made under the interpreter lock and never freed: it lives as long as the
  // type objects of the module, which are process-wide too.
  static PyObject* cached = nullptr;
  if (cached == nullptr) {
    PyObject* made = PyErr_NewExceptionWithDoc(kInternalFailureName, kInternalFailureDoc,
                                               PyExc_BaseException, nullptr);
    if (made == nullptr) return nullptr;
    // Creating a class can run other code, which may have filled the cache meanwhile. The first
    // class is kept, so that handlers comparing types see a single one.
    if (cached == nullptr) {
      cached = made;
    } else {
      Py_DECREF(made);
    }
  }
  return cached;
}

PyResult<Ref> python_exception_class(const char* name) {
  Ref package_name = Ref::steal(PyUnicode_FromString("quarn"));
  if (!package_name) return fetch_error();
  Ref package = Ref::steal(PyImport_Import(package_name.get()));
  if (!package) return fetch_error();
  Ref attribute = Ref::steal(PyObject_GetAttrString(package.get(), name));
  if (!attribute) return fetch_error();
  if (!PyType_Check(attribute.get())) {
    return std::unexpected(PyError::builtin(
        PyExc_TypeError, std::string("quarn.") + name + " is not a class"));
  }
  return attribute;
}

PyError raise_named_exception(const char* name, std::string message) {
  auto type = python_exception_class(name);
  // The lookup's own error was fetched into the result and is dropped with it; the indicator stays
  // clear.
  if (!type) return PyError::builtin(PyExc_RuntimeError, std::move(message));
  Ref text = message_object(message);
  if (!text) return PyError::fetch();
  return PyError::of_class(std::move(*type), std::move(text));
}

PyError replacement_count_error(std::string_view text, uint64_t expected, uint64_t found,
                                std::optional<uint64_t> batch_index) {
  std::string message = "expected " + decimal(expected) + " replacement(s) of \"";
  message.append(text);
  message += "\", found " + decimal(found);
  auto type = python_exception_class("ReplacementCountError");
  if (!type) return PyError::builtin(PyExc_RuntimeError, std::move(message));
  // The N format hands the message reference to the tuple, which is why it is released. With
  // expected 1 and found 3 the tuple is (message, 1, 3).
  Ref args = Ref::steal(Py_BuildValue("(NKK)", message_object(message).release(),
                                      static_cast<unsigned long long>(expected),
                                      static_cast<unsigned long long>(found)));
  if (!args) return PyError::fetch();
  if (!batch_index) return PyError::of_class(std::move(*type), std::move(args));
  // The instance itself carries the pair's place, so it is made here.
  Ref instance = Ref::steal(PyObject_Call(type->get(), args.get(), nullptr));
  if (!instance) return PyError::fetch();
  Ref index = Ref::steal(PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(*batch_index)));
  Ref placeholder = Ref::steal(PyUnicode_FromStringAndSize(text.data(), Py_ssize_t(text.size())));
  if (!index || !placeholder || PyObject_SetAttrString(instance.get(), "index", index.get()) < 0 ||
      PyObject_SetAttrString(instance.get(), "placeholder", placeholder.get()) < 0) {
    return PyError::fetch();
  }
  // The instance travels in the place of the arguments and is raised unchanged, which keeps the
  // two attributes.
  return PyError::of_class(std::move(*type), std::move(instance));
}

PyResult<int64_t> normalize_index(int64_t index, int64_t length, std::string_view noun) {
  if (length < 0) length = 0;
  // With length 5, index -1 becomes 4, while -6 becomes -1 and is refused below. With length 0
  // every index is refused.
  if (index < 0) index += length;  // cannot overflow: length is not negative
  if (index < 0 || index >= length) {
    std::string message(noun);
    message += " index out of range";
    return std::unexpected(PyError::builtin(PyExc_IndexError, std::move(message)));
  }
  return index;
}

PyError io_error_to_python(std::error_code error) {
  return PyError::builtin(PyExc_OSError, error.message());
}

PyError font_dirs_type_error(PyError&& conversion) {
  PyError dropped = std::move(conversion);
  (void)dropped;
  return PyError::builtin(PyExc_TypeError, "font_dirs must be a sequence of paths");
}

std::string decimal(int64_t value) {
  // The longest 64-bit values take 20 characters, sign included, so the conversion always fits and
  // its error code needs no check.
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string decimal(uint64_t value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace quarn::py
