// The media type rule of movies and media replacement: which MIME type a
// media argument gets, and which file name, from its extension or from a
// MIME type the caller passes.
#pragma once

#include <Python.h>

#include <optional>
#include <string>
#include <string_view>

#include "py/convert.hh"
#include "py/error.hh"

namespace quarn::py {

struct MediaInput {
  std::string data;
  std::string file_name;
  std::string mime_type;
};

// The MIME type of a lower-case extension in the media table, or none.
[[nodiscard]] std::optional<std::string_view> media_type_of_extension(std::string_view extension);

// From an already read argument: without `mime_type` the extension
// (ASCII-lowered) must be listed (ValueError otherwise) and the name is
// kept; with it, the type is taken as given and a name without any "."
// becomes "media.{ext}" with the extension of the first row of that type
// ("bin" when none has it).
[[nodiscard]] PyResult<MediaInput> media_mime_type(BinaryArgument media,
                                                   std::optional<std::string> mime_type);
// The same, reading the argument first (bytes, a reader or a path).
[[nodiscard]] PyResult<MediaInput> media_mime_type(PyObject* media,
                                                   std::optional<std::string> mime_type);

}  // namespace quarn::py
