/*
 * Converts Python arguments into C++ values, and C++ numbers and tokens into objects of the quarn
 * package. Argument readers test for the accepted Python types in a fixed order, so a type that
 * would also pass a later, broader test is handled or refused first. Package objects are made by
 * importing a module, fetching a class and calling it. Failures travel as PyResult errors:
 * fetch_error picks up the exception a C API call left pending, and an exception that is expected
 * or replaced is cleared before the code goes on.
 */
#include "py/convert.hh"

#include "core/coordinates.hh"
#include "opc/ascii_case.hh"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quarn::py {

// A path ends up as a C string, which stops at the first null byte; without this check "a\0b"
// would open the file "a".
PyResult<void> check_path_bytes(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) {
    return std::unexpected(PyError::builtin(PyExc_ValueError, "embedded null byte"));
  }
  return {};
}

PyResult<std::string> encode_fs_path(PyObject* text) {
  // Text is encoded with the interpreter's file system encoding; anything else is passed on as it
  // is and must be bytes, or the next call raises a TypeError.
  Ref encoded = PyUnicode_Check(text) ? Ref::steal(PyUnicode_EncodeFSDefault(text)) : Ref::borrow(text);
  if (!encoded) return fetch_error();
  char* data = nullptr;
  Py_ssize_t size = 0;
  // Because a size pointer is given, this call accepts embedded null bytes, which is why
  // check_path_bytes runs on the copy.
  if (PyBytes_AsStringAndSize(encoded.get(), &data, &size) < 0) return fetch_error();
  std::string path(data, size_t(size));
  if (auto checked = check_path_bytes(path); !checked) return std::unexpected(std::move(checked.error()));
  return path;
}

namespace {

// Imports `module` (answered from the interpreter's module table once
// loaded) and returns its attribute, both looked up afresh on every call.
PyResult<Ref> package_attribute(const char* module, const char* attribute) {
  Ref module_name = Ref::steal(PyUnicode_FromString(module));
  if (!module_name) return fetch_error();
  Ref loaded = Ref::steal(PyImport_Import(module_name.get()));
  if (!loaded) return fetch_error();
  Ref value = Ref::steal(PyObject_GetAttrString(loaded.get(), attribute));
  if (!value) return fetch_error();
  return value;
}

// Takes the number as a Ref that may be null, so callers can pass the result of a PyLong
// constructor unchecked; null means that its exception is still pending.
PyResult<Ref> call_with_int(PyObject* callable, Ref number) {
  if (!number) return fetch_error();
  Ref result = Ref::steal(PyObject_CallFunctionObjArgs(callable, number.get(), nullptr));
  if (!result) return fetch_error();
  return result;
}

// Calling the enum class with a number looks the member up by value. A number without a member
// raises in Python, and that exception is returned to the caller.
PyResult<Ref> enum_member(const char* module, const char* class_name, int32_t value) {
  auto enum_class = package_attribute(module, class_name);
  if (!enum_class) return enum_class;
  return call_with_int(enum_class->get(), Ref::steal(PyLong_FromLong(long(value))));
}

PyResult<RgbTriple> parse_hex_color(PyObject* argument, std::string_view name) {
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(argument, &size);
  if (utf8 == nullptr) PyErr_Clear();  // lone surrogates: not six hex digits either
  // The utf8 pointer stays null for text that cannot be encoded, and the validity test checks it
  // again, so such text ends in the same ValueError as any other bad colour.
  std::string_view text = utf8 != nullptr ? std::string_view(utf8, size_t(size)) : "";
  // Removes a single #. "##12345" leaves "#12345", which has six characters but fails the digit
  // test.
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  bool valid = utf8 != nullptr && text.size() == 6 &&
               std::all_of(text.begin(), text.end(), [](char c) { return opc::hex_digit_value(c) >= 0; });
  if (!valid) {
    std::string message(name);
    message += " must contain exactly six ASCII hexadecimal digits, optionally preceded by one #";
    return std::unexpected(PyError::builtin(PyExc_ValueError, std::move(message)));
  }
  // Joins two hex digits into a byte: for "FF8000" the pairs give 15 * 16 + 15 = 255, 8 * 16 + 0 =
  // 128 and 0. Indexing is within bounds because the length was checked to be six.
  auto channel = [&](size_t i) { return uint8_t(opc::hex_digit_value(text[2 * i]) * 16 + opc::hex_digit_value(text[2 * i + 1])); };
  return RgbTriple{channel(0), channel(1), channel(2)};
}

PyError color_type_error(PyObject* argument, std::string_view name) {
  std::string message(name);
  message +=
      " accepts RGBColor, a legacy triple of integer channels, or six ASCII hexadecimal digits "
      "with optional #, got ";
  message += type_name(argument);
  return PyError::builtin(PyExc_TypeError, std::move(message));
}

// Reads errno, so nothing that could change it may run between the failed system call and this
// one. The path object is attached to the exception as its filename.
std::unexpected<PyError> os_error_for(PyObject* path) {
  PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path);
  return fetch_error();
}

// Reads the whole file; the operating system's error becomes the matching
// OSError subclass (FileNotFoundError, IsADirectoryError, ...).
PyResult<std::string> read_whole_file(PyObject* path_text) {
  auto encoded = encode_fs_path(path_text);
  if (!encoded) return std::unexpected(std::move(encoded.error()));
  const char* path = encoded->c_str();
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_error_for(path_text);
  std::string data;
  struct stat info {};
  // The size is just a hint to avoid regrowing the string. Pipes, devices and files that report
  // size 0 skip it, and the loop below reads to the end of input in any case.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    data.reserve(size_t(info.st_size));
  }
  char buffer[1 << 16];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      // A signal interrupted the read before any data arrived, so it is simply tried again.
      if (errno == EINTR) continue;
      // close may overwrite errno, so the read's error is kept across it. Opening a directory
      // read-only succeeds on Linux, and its error arrives here, from the read.
      int saved = errno;
      ::close(fd);
      errno = saved;
      return os_error_for(path_text);
    }
    if (got == 0) break;
    data.append(buffer, size_t(got));
  }
  ::close(fd);
  return data;
}

// The last component of a path, if it has one that is valid UTF-8 text.
std::optional<std::string> file_name(PyObject* path_text) {
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(path_text, &size);
  if (utf8 == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  std::string_view path(utf8, size_t(size));
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // Trailing slashes are gone by now, so "/tmp/a.png/" yields "a.png", while "/" has become empty
  // and yields nothing.
  size_t slash = path.rfind('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  return std::string(last);
}

// Gets an attribute that may be missing: absent when AttributeError.
PyResult<std::optional<Ref>> optional_attribute(PyObject* object, const char* name) {
  Ref value = Ref::steal(PyObject_GetAttrString(object, name));
  if (value) return std::optional<Ref>(std::move(value));
  // Only AttributeError means absent. Any other exception, such as one raised inside a property,
  // is returned as an error rather than hidden.
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return fetch_error();
  PyErr_Clear();
  return std::optional<Ref>();
}

// A bound length is trusted only this far for sizing the result up front.
constexpr Py_ssize_t kFontReserveLimit = 1024;

}  // namespace

PyResult<Ref> length_from_emu(int64_t value) {
  auto length = package_attribute("quarn", "Length");
  if (!length) return length;
  return call_with_int(length->get(), Ref::steal(PyLong_FromLongLong((long long)value)));
}

PyResult<Ref> optional_length_from_emu(std::optional<int64_t> value) {
  // An absent value becomes Python's None, a real object, so a returned Ref is never empty on
  // success.
  if (!value) return Ref::borrow(Py_None);
  return length_from_emu(*value);
}

PyResult<Ref> dml_enum_member(const char* class_name, int32_t value) {
  return enum_member("quarn.enum.dml", class_name, value);
}

PyResult<Ref> text_enum_member(const char* class_name, int32_t value) {
  return enum_member("quarn.enum.text", class_name, value);
}

PyResult<Ref> shapes_enum_member(const char* class_name, int32_t value) {
  return enum_member("quarn.enum.shapes", class_name, value);
}

PyResult<Ref> shapes_enum_from_xml(const char* class_name, std::string_view token) {
  auto enum_class = package_attribute("quarn.enum.shapes", class_name);
  if (!enum_class) return enum_class;
  // The token's size is passed along, so the view need not end in a null byte.
  Ref text = Ref::steal(PyUnicode_FromStringAndSize(token.data(), Py_ssize_t(token.size())));
  if (!text) return fetch_error();
  Ref result = Ref::steal(PyObject_CallMethod(enum_class->get(), "from_xml", "O", text.get()));
  if (!result) return fetch_error();
  return result;
}

PyResult<std::string> mso_shape_token(PyObject* argument) {
  // A string is taken as the token itself and is not looked up in MSO_SHAPE; only numbers go
  // through the enum.
  if (PyUnicode_Check(argument)) return FromPython<std::string>::convert(argument);
  auto value = to_int64(argument);
  if (!value) return std::unexpected(std::move(value.error()));
  auto shape_class = package_attribute("quarn.enum.shapes", "MSO_SHAPE");
  if (!shape_class) return std::unexpected(std::move(shape_class.error()));
  Ref number = Ref::steal(PyLong_FromLongLong((long long)*value));
  if (!number) return fetch_error();
  Ref member = Ref::steal(PyObject_CallFunctionObjArgs(shape_class->get(), number.get(), nullptr));
  if (!member) {
    // Whatever the enum call raised is dropped in favour of one fixed ValueError. It has to be
    // cleared first so that no stale exception stays pending.
    PyErr_Clear();
    return std::unexpected(PyError::builtin(PyExc_ValueError, "unsupported MSO_SHAPE value"));
  }
  // The member's xml_value attribute holds the token, so a number and its token string lead to the
  // same kind of result.
  Ref token = Ref::steal(PyObject_GetAttrString(member.get(), "xml_value"));
  if (!token) return fetch_error();
  return FromPython<std::string>::convert(token.get());
}

PyError rgb_channel_error(std::string_view name) {
  std::string message(name);
  message += " channels must be integers from 0 to 255";
  return PyError::builtin(PyExc_ValueError, std::move(message));
}

PyResult<RgbTriple> parse_color_argument(PyObject* argument, std::string_view name) {
  if (PyUnicode_Check(argument)) return parse_hex_color(argument, name);
  // PyTuple_Check also accepts subclasses of tuple. Lists and tuples of another length get the
  // TypeError that names the accepted forms.
  if (!PyTuple_Check(argument) || PyTuple_Size(argument) != 3) {
    return std::unexpected(color_type_error(argument, name));
  }
  int64_t channels[3];
  for (Py_ssize_t i = 0; i < 3; ++i) {
    auto channel = to_int64(PyTuple_GetItem(argument, i));
    if (!channel) {
      // An integer too large for 64 bits is still an integer, so it gets the same range error as
      // 256 would. Other conversion failures are reported as a wrong type.
      if (channel.error().matches(PyExc_OverflowError)) {
        return std::unexpected(rgb_channel_error(name));
      }
      return std::unexpected(color_type_error(argument, name));
    }
    channels[i] = *channel;
  }
  // The range is checked after all three channels have converted, so (300, None, 0) is reported as
  // a type error, not a range error. It also ensures that the casts to uint8_t below lose nothing.
  for (int64_t channel : channels) {
    if (channel < 0 || channel > 255) return std::unexpected(rgb_channel_error(name));
  }
  return RgbTriple{uint8_t(channels[0]), uint8_t(channels[1]), uint8_t(channels[2])};
}

PyResult<std::string> read_bytes_argument(PyObject* argument) {
  if (PyBytes_Check(argument)) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(argument, &data, &size) < 0) return fetch_error();
    return std::string(data, size_t(size));
  }
  if (PyByteArray_Check(argument)) {
    return std::string(PyByteArray_AsString(argument), size_t(PyByteArray_Size(argument)));
  }
  // A str is a sequence too, so it is refused by name before the item loop could walk its
  // characters.
  if (PyUnicode_Check(argument) || !PySequence_Check(argument)) {
    return std::unexpected(not_instance_error(argument, "bytes"));
  }
  Ref iterator = Ref::steal(PyObject_GetIter(argument));
  if (!iterator) return fetch_error();
  std::string data;
  // PyIter_Next returns null both at the end and on an exception, so the loop ends the same way
  // for either. The PyErr_Occurred test after it tells them apart and keeps a partial result from
  // being returned.
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    auto byte = FromPython<uint8_t>::convert(item.get());
    if (!byte) return std::unexpected(std::move(byte.error()));
    data.push_back(char(*byte));
  }
  if (PyErr_Occurred() != nullptr) return fetch_error();
  return data;
}

// Tries raw bytes, then an object with a read attribute, then a path. A plain list of integers is
// not taken directly, although read() may return one, since its result goes through
// read_bytes_argument.
PyResult<BinaryArgument> read_binary_argument(PyObject* argument) {
  if (PyBytes_Check(argument) || PyByteArray_Check(argument)) {
    auto data = read_bytes_argument(argument);
    if (!data) return std::unexpected(std::move(data.error()));
    return BinaryArgument{std::move(*data), "image"};
  }
  auto read = optional_attribute(argument, "read");
  if (!read) return std::unexpected(std::move(read.error()));
  if (*read) {
    auto seek = optional_attribute(argument, "seek");
    if (!seek) return std::unexpected(std::move(seek.error()));
    // Rewinds so that a stream already partly read still gives its whole content. An object
    // without seek is read from where it stands; a seek that raises ends the conversion.
    if (*seek) {
      Ref rewound = Ref::steal(PyObject_CallFunction((*seek)->get(), "i", 0));
      if (!rewound) return fetch_error();
    }
    Ref content = Ref::steal(PyObject_CallNoArgs((**read).get()));
    if (!content) return fetch_error();
    auto data = read_bytes_argument(content.get());
    if (!data) return std::unexpected(std::move(data.error()));
    return BinaryArgument{std::move(*data), "image"};
  }
  Ref path = Ref::steal(PyOS_FSPath(argument));
  if (!path) return fetch_error();
  // An object's __fspath__ may return bytes as well as str; only str is accepted here, as
  // file_name needs text.
  if (!PyUnicode_Check(path.get())) return std::unexpected(not_instance_error(path.get(), "str"));
  auto data = read_whole_file(path.get());
  if (!data) return std::unexpected(std::move(data.error()));
  // The file's last path component names the data, so "/tmp/photo.png" gives "photo.png". Data
  // with no usable file name is called "image", as for bytes and streams.
  return BinaryArgument{std::move(*data), file_name(path.get()).value_or("image")};
}

PyResult<std::optional<std::vector<FontPair>>> extract_fonts_argument(PyObject* argument) {
  using Result = std::optional<std::vector<FontPair>>;
  // An omitted argument and None both give an absent result, which stays distinct from the empty
  // list that an empty sequence gives.
  if (argument == nullptr || argument == Py_None) return Result();
  if (PyUnicode_Check(argument)) {
    return std::unexpected(PyError::builtin(
        PyExc_TypeError, "fonts must be a sequence of (family, bytes) pairs, not a str"));
  }
  if (!PySequence_Check(argument)) return std::unexpected(not_instance_error(argument, "Sequence"));
  std::vector<FontPair> pairs;
  Py_ssize_t length = PyObject_Size(argument);
  // The length only sizes the reservation, so a failing __len__ is forgiven and its exception
  // cleared; otherwise it would be mistaken for an iteration error after the loop.
  if (length < 0) {
    PyErr_Clear();
  } else {
    // Capped so that an object claiming a huge length cannot force a huge allocation. Longer
    // sequences still work, as the vector grows with the pairs that really arrive.
    pairs.reserve(size_t(std::min(length, kFontReserveLimit)));
  }
  Ref iterator = Ref::steal(PyObject_GetIter(argument));
  if (!iterator) return fetch_error();
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    if (!PyTuple_Check(item.get())) return std::unexpected(not_instance_error(item.get(), "tuple"));
    Py_ssize_t size = PyTuple_Size(item.get());
    if (size != 2) return std::unexpected(tuple_length_error(2, size_t(size)));
    PyObject* family = PyTuple_GetItem(item.get(), 0);
    PyObject* data = PyTuple_GetItem(item.get(), 1);
    auto family_text = FromPython<std::string>::convert(family);
    if (!family_text) return std::unexpected(std::move(family_text.error()));
    if (!PyBytes_Check(data)) return std::unexpected(not_instance_error(data, "bytes"));
    // The tuple owns both items and may be freed when this turn ends, so the pair takes its own
    // reference to the bytes object instead of copying its contents.
    pairs.push_back(FontPair{std::move(*family_text), Ref::borrow(data)});
  }
  if (PyErr_Occurred() != nullptr) return fetch_error();
  return Result(std::move(pairs));
}

PyResult<std::vector<std::string>> font_dirs_argument(PyObject* argument) {
  // Wrapped in a lambda so that every failure inside, whether from the type test, an item or the
  // iterator, comes out at one place and goes through font_dirs_type_error.
  auto convert = [&]() -> PyResult<std::vector<std::string>> {
    if (PyUnicode_Check(argument) || PyBytes_Check(argument) || !PySequence_Check(argument)) {
      return std::unexpected(not_instance_error(argument, "Sequence"));
    }
    Ref iterator = Ref::steal(PyObject_GetIter(argument));
    if (!iterator) return fetch_error();
    std::vector<std::string> paths;
    while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
      // Accepts path objects as well as strings. Each path is checked for null bytes while it is
      // converted, and one bad item rejects the whole list.
      Ref path = Ref::steal(PyOS_FSPath(item.get()));
      if (!path) return fetch_error();
      auto text = FromPython<std::string>::convert(path.get());
      if (!text) return std::unexpected(std::move(text.error()));
      if (auto checked = check_path_bytes(*text); !checked) return std::unexpected(std::move(checked.error()));
      paths.push_back(std::move(*text));
    }
    if (PyErr_Occurred() != nullptr) return fetch_error();
    return paths;
  };
  auto paths = convert();
  if (!paths) return std::unexpected(font_dirs_type_error(std::move(paths.error())));
  return paths;
}

PyResult<void> check_coordinate(std::string_view name, int64_t value, int64_t minimum) {
  // Core decides the range and words the message; no message means that the value is accepted.
  auto message = core::coordinate_range_message(name, value, minimum);
  if (!message) return {};
  return std::unexpected(PyError::builtin(PyExc_ValueError, std::move(*message)));
}

}  // namespace quarn::py
