/*
 * Converts the font arguments of a Python call into one list of font inputs. Arguments are checked
 * and copied out of Python objects first; then the directories are checked and loaded with the
 * interpreter lock released, and failures wait in plain values until the lock is held again. All
 * directories are checked before the first is loaded, so a bad last entry fails before any loading
 * is done.
 */
#include "py/font_options.hh"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "py/cast.hh"
#include "py/document.hh"

namespace quarn::py {

namespace {

// Holds no Python reference, so it can be filled without the interpreter lock and turned into an
// exception afterwards.
struct DirectoryProblem {
  std::error_code error;
  std::string message;
};

PyObject* os_error_class(const std::error_code& error) {
  if (error == std::errc::no_such_file_or_directory) return PyExc_FileNotFoundError;
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
    return PyExc_PermissionError;
  }
  if (error == std::errc::not_a_directory) return PyExc_NotADirectoryError;
  return PyExc_OSError;
}

std::optional<DirectoryProblem> check_directory(const std::string& path) {
  std::error_code error;
  auto status = std::filesystem::status(path, error);
  if (error) return DirectoryProblem{error, "font directory " + path + ": " + error.message()};
  if (!std::filesystem::is_directory(status)) {
    // An ordinary file gives no system error, so one is made here; os_error_class then maps it to
    // NotADirectoryError.
    return DirectoryProblem{std::make_error_code(std::errc::not_a_directory),
                            "font directory " + path + " is not a directory"};
  }
  return std::nullopt;
}

}  // namespace

PyResult<std::string> font_dir_argument(PyObject* argument) {
  Ref path = Ref::steal(PyOS_FSPath(argument));
  if (!path) return fetch_error();
  // PyOS_FSPath may also return bytes, which are refused: only str paths, or objects whose path is
  // a str, go on.
  if (!PyUnicode_Check(path.get())) return std::unexpected(not_instance_error(path.get(), "str"));
  auto text = FromPython<std::string>::convert(path.get());
  if (!text) return text;
  if (auto checked = check_path_bytes(*text); !checked) return std::unexpected(std::move(checked.error()));
  return text;
}

PyResult<std::optional<std::vector<text::FontInput>>> extract_font_options(
    std::optional<std::vector<FontPair>> fonts, std::optional<std::string> font_dir,
    PyObject* font_dirs) {
  using Result = std::optional<std::vector<text::FontInput>>;
  // None counts as not given, so it can be combined with font_dir.
  bool dirs_given = font_dirs != nullptr && font_dirs != Py_None;
  if (!fonts && !font_dir && !dirs_given) return Result();
  if (font_dir && dirs_given) {
    return std::unexpected(PyError::builtin(
        PyExc_ValueError, "font_dir and font_dirs cannot be supplied together"));
  }
  std::vector<text::FontInput> pairs;
  if (fonts) {
    for (const FontPair& pair : *fonts) {
      char* data = nullptr;
      Py_ssize_t size = 0;
      if (PyBytes_AsStringAndSize(pair.data.get(), &data, &size) < 0) return fetch_error();
      pairs.push_back({pair.family, text::FontBytes::own(std::string_view(data, size_t(size)))});
    }
    fonts.reset();  // the bytes objects are released once copied
  }
  std::vector<std::string> directories;
  if (dirs_given) {
    // A str is itself a sequence: "/a" would otherwise be read as the two paths "/" and "a".
    if (PyUnicode_Check(font_dirs) || PyBytes_Check(font_dirs)) {
      return std::unexpected(PyError::builtin(
          PyExc_TypeError, "font_dirs must be a sequence of paths, not a scalar string or bytes"));
    }
    auto paths = font_dirs_argument(font_dirs);
    if (!paths) return std::unexpected(std::move(paths.error()));
    directories = std::move(*paths);
  }
  if (font_dir) directories = {std::move(*font_dir)};

  // Declared outside the unlocked block because building the exception needs the lock, which is
  // back only once that block ends.
  std::optional<DirectoryProblem> problem;
  {
    InterpreterUnlock unlocked;  // the work touches no Python object
    for (const std::string& directory : directories) {
      problem = check_directory(directory);
      if (problem) break;
    }
  }
  if (problem) {
    return std::unexpected(PyError::builtin(os_error_class(problem->error), problem->message));
  }
  std::vector<text::FontInput> inputs;
  std::optional<text::TextLayoutError> failure;
  {
    InterpreterUnlock unlocked;  // the work touches no Python object
    for (const std::string& directory : directories) {
      auto loaded = text::load_font_directory(directory);
      if (!loaded) {
        failure = std::move(loaded.error());
        break;
      }
      for (text::FontInput& input : *loaded) inputs.push_back(std::move(input));
    }
  }
  if (failure) return std::unexpected(raise_named_exception("QuarnError", failure->display()));
  // Fonts passed as bytes go after those from directories, which keep the order of their list.
  for (text::FontInput& input : pairs) inputs.push_back(std::move(input));
  // An empty font_dirs list with no other fonts ends here and gives the same result as passing no
  // options.
  if (inputs.empty()) return Result();
  return Result(std::move(inputs));
}

}  // namespace quarn::py
