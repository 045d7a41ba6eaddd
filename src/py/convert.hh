// Conversions between Python values and the native values of the document
// model that the Python classes share: lengths, enumeration members, preset
// shape tokens, colours, binary data, caller fonts and coordinate checks.
// The package's objects (Length, the enumerations, MSO_SHAPE) are looked up
// through the import system on every call, never cached, so a reloaded or
// patched package is seen by the next conversion.
#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/limits.hh"
#include "py/cast.hh"
#include "py/error.hh"
#include "py/ref.hh"

namespace quarn::py {

// Largest position or size in EMU; the smallest position is 12700 further
// from zero than this (the format's coordinate range is not symmetric).
inline constexpr int64_t kMaxCoordinate = core::kMaxCoordinate;
inline constexpr int64_t kMinPosition = core::kMinPosition;
inline constexpr int64_t kMinSize = core::kMinSize;

struct RgbTriple {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  friend bool operator==(const RgbTriple&, const RgbTriple&) = default;
};

// Image or media data; `name` carries the file extension the caller uses to
// recognise the format: the file name of a path, otherwise "image".
struct BinaryArgument {
  std::string data;
  std::string name;
};

// One caller font: the data stays the caller's bytes object (not copied).
struct FontPair {
  std::string family;
  Ref data;
};

// The `fonts` keyword: a sequence of (family, bytes) pairs. As a parameter
// it is `std::optional<FontList>`, absent when omitted or None.
struct FontList {
  std::vector<FontPair> pairs;
};

// The preset geometry token (`prst`) named by a str or an MSO_SHAPE value.
struct ShapeToken {
  std::string token;
};

// A length in EMU, returned to Python as quarn.Length.
struct Emu {
  int64_t value = 0;
};

[[nodiscard]] PyResult<Ref> length_from_emu(int64_t value);
[[nodiscard]] PyResult<Ref> optional_length_from_emu(std::optional<int64_t> value);
[[nodiscard]] PyResult<Ref> dml_enum_member(const char* class_name, int32_t value);
[[nodiscard]] PyResult<Ref> text_enum_member(const char* class_name, int32_t value);
// Members of the enumerations of quarn.enum.shapes: by value, or through
// the class's `from_xml` with an XML token.
[[nodiscard]] PyResult<Ref> shapes_enum_member(const char* class_name, int32_t value);
[[nodiscard]] PyResult<Ref> shapes_enum_from_xml(const char* class_name, std::string_view token);
[[nodiscard]] PyResult<std::string> mso_shape_token(PyObject* argument);
// `name` is the qualified property name that messages show ("Font.color").
[[nodiscard]] PyResult<RgbTriple> parse_color_argument(PyObject* argument, std::string_view name);
[[nodiscard]] PyError rgb_channel_error(std::string_view name);
[[nodiscard]] PyResult<BinaryArgument> read_binary_argument(PyObject* argument);
// A path given as bytes already in the file system's encoding: refused
// when it holds a NUL, which would end the name early at the system call
// and so name another file; ValueError "embedded null byte", as Python's
// own file functions word it.
[[nodiscard]] PyResult<void> check_path_bytes(std::string_view path);
// A str path in the file system's encoding, as os.fsencode gives it, so that
// names which are not valid UTF-8 (read back by Python with surrogate
// escapes) still reach the same file, or a bytes path as it is; checked by
// check_path_bytes.
[[nodiscard]] PyResult<std::string> encode_fs_path(PyObject* text);
[[nodiscard]] PyResult<std::string> read_bytes_argument(PyObject* argument);
// Null or None: no fonts.
[[nodiscard]] PyResult<std::optional<std::vector<FontPair>>> extract_fonts_argument(
    PyObject* argument);
// The `font_dirs` keyword: a sequence (not a str) of paths, each a str or an
// os.PathLike giving one. Any failure is TypeError "font_dirs must be a
// sequence of paths", with no trace of the conversion that failed.
[[nodiscard]] PyResult<std::vector<std::string>> font_dirs_argument(PyObject* argument);
[[nodiscard]] PyResult<void> check_coordinate(std::string_view name, int64_t value,
                                              int64_t minimum);

template <>
struct ToPython<Emu> {
  static PyResult<Ref> convert(Emu value) { return length_from_emu(value.value); }
};

template <>
struct FromPython<BinaryArgument> {
  static PyResult<BinaryArgument> convert(PyObject* object) {
    return read_binary_argument(object);
  }
};

template <>
struct FromPython<ShapeToken> {
  static PyResult<ShapeToken> convert(PyObject* object) {
    auto token = mso_shape_token(object);
    if (!token) return std::unexpected(std::move(token.error()));
    return ShapeToken{std::move(*token)};
  }
};

template <>
struct FromPython<FontList> {
  static PyResult<FontList> convert(PyObject* object) {
    auto pairs = extract_fonts_argument(object);
    if (!pairs) return std::unexpected(std::move(pairs.error()));
    return FontList{pairs->has_value() ? std::move(**pairs) : std::vector<FontPair>{}};
  }
};

}  // namespace quarn::py
