// The media of a presentation: numbering of new /ppt/media names and the
// stored media by content, so identical bytes are stored once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/numbered_names.hh"
#include "media/png_layout.hh"
#include "opc/bytes.hh"
#include "opc/package.hh"

namespace quarn::core {

struct MediaRecord {
  std::string part_name;
  // The part's bytes. Immutable and shared with the package, so the index
  // costs no copy and compares candidates byte for byte.
  opc::SharedBytes bytes;
  std::string extension;
  std::string content_type;
  bool added = false;  // stored by an edit of this record
};

struct MediaIndex {
  NumberedPartNames images;  // /ppt/media/imageN.ext
  NumberedPartNames media;   // /ppt/media/mediaN.ext
  std::unordered_map<uint64_t, std::vector<MediaRecord>> by_content;
};

// The content key shared with the renderer's image cache.
using media::fnv1a_64;

[[nodiscard]] MediaIndex build_media_index(const opc::OpcPackage& package);

// The MIME type of a picture's image: the given content type, else by the
// bytes, else by the name's extension, else image/png.
[[nodiscard]] std::string picture_mime_type(std::optional<std::string_view> content_type,
                                            std::string_view bytes, std::string_view name);

}  // namespace quarn::core
