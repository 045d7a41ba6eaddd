/*
 * Pairs media bytes with a MIME type and a file name by walking one constant table in either
 * direction. The PyObject overload reads the argument and hands it to the BinaryArgument overload,
 * which derives the type from the name's extension or accepts the caller's type and derives an
 * extension when the name has none. The bytes are moved through without being inspected, so the
 * result rests on the name and the caller's word alone.
 */
#include "py/classes/media_type.hh"

namespace quarn::py {
namespace {

struct MediaTypeRow {
  std::string_view extension;
  std::string_view mime_type;
};

// Looked up in this order: the first row of a MIME type names its file
// extension.
constexpr MediaTypeRow kMediaTypes[] = {
    {"mp4", "video/mp4"},        {"m4v", "video/mp4"},      {"mov", "video/quicktime"},
    {"avi", "video/x-msvideo"},  {"wmv", "video/x-ms-wmv"}, {"webm", "video/webm"},
    {"mpg", "video/mpeg"},       {"mpeg", "video/mpeg"},    {"mp3", "audio/mpeg"},
    {"m4a", "audio/mp4"},        {"wav", "audio/wav"},      {"wma", "audio/x-ms-wma"},
    {"aac", "audio/aac"},        {"ogg", "audio/ogg"},
};

}  // namespace

std::optional<std::string_view> media_type_of_extension(std::string_view extension) {
  for (const MediaTypeRow& row : kMediaTypes) {
    if (row.extension == extension) return row.mime_type;
  }
  return std::nullopt;
}

PyResult<MediaInput> media_mime_type(BinaryArgument media, std::optional<std::string> mime_type) {
  const size_t dot = media.name.rfind('.');
  if (!mime_type) {
    std::string extension;
    if (dot != std::string::npos) {
      // The last dot counts: "clip.final.MP4" gives "mp4". A name that ends in a dot leaves the
      // extension empty and is refused like an unlisted one.
      extension = media.name.substr(dot + 1);
      for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      }
    }
    auto listed = extension.empty() ? std::nullopt : media_type_of_extension(extension);
    if (!listed) {
      return std::unexpected(PyError::builtin(
          PyExc_ValueError, "pass mime_type, such as \"video/mp4\", for media without a known extension"));
    }
    return MediaInput{std::move(media.data), std::move(media.name), std::string(*listed)};
  }
  if (dot == std::string::npos) {
    std::string_view extension = "bin";
    // The comparison is exact, unlike the lowered extension above: "video/mpeg" names the file
    // "media.mpg", while "Video/MPEG" matches no row and gives "media.bin".
    for (const MediaTypeRow& row : kMediaTypes) {
      if (row.mime_type == *mime_type) {
        extension = row.extension;
        break;
      }
    }
    media.name = "media." + std::string(extension);
  }
  return MediaInput{std::move(media.data), std::move(media.name), std::move(*mime_type)};
}

PyResult<MediaInput> media_mime_type(PyObject* media, std::optional<std::string> mime_type) {
  auto read = read_binary_argument(media);
  if (!read) return std::unexpected(std::move(read.error()));
  return media_mime_type(std::move(*read), std::move(mime_type));
}

}  // namespace quarn::py
