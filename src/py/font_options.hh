// The `fonts`, `font_dir` and `font_dirs` keywords that every render and
// layout member takes, turned into the font inputs of one call.
#pragma once

#include <Python.h>

#include <optional>
#include <string>
#include <vector>

#include "py/convert.hh"
#include "py/error.hh"
#include "text/font_database.hh"

namespace quarn::py {

// The `font_dir` keyword: a str, or an os.PathLike giving a str.
[[nodiscard]] PyResult<std::string> font_dir_argument(PyObject* argument);

// Directories first (each in file-name order), then the `fonts` pairs;
// nothing when no font results. Holds the interpreter lock on entry and
// exit and releases it while directories are read. `font_dirs` is the raw
// keyword value (null or None when absent).
[[nodiscard]] PyResult<std::optional<std::vector<text::FontInput>>> extract_font_options(
    std::optional<std::vector<FontPair>> fonts, std::optional<std::string> font_dir,
    PyObject* font_dirs);

}  // namespace quarn::py
