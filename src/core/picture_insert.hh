// Pictures entering a deck as bytes plus a file name: their size, their
// media part (stored once per content) and the p:pic that shows them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.hh"
#include "core/presentation.hh"
#include "core/shape_insert.hh"
#include "core/shape_path.hh"
#include "opc/bytes.hh"

namespace quarn::core {

// (cx, cy) in EMU: both given are taken as they are; one given scales the
// other by the pixel aspect; none comes from the pixel size at the image's
// resolution (72 dpi when it states none). UnsupportedPicture,
// UnavailablePictureDimensions or PictureDimensionOutOfRange otherwise.
[[nodiscard]] Result<std::pair<int64_t, int64_t>> picture_extent(std::string_view bytes,
                                                                 const std::string& file_name,
                                                                 std::optional<int64_t> width,
                                                                 std::optional<int64_t> height);

// The /ppt/media part holding the image: one stored with the same bytes,
// else a new imageN with the format's extension (from the bytes, else the
// file name, else PNG) and content type. Never fails.
[[nodiscard]] std::string intern_media_part(Presentation& p, const opc::SharedBytes& bytes,
                                            std::string_view file_name);

// The owner part's internal image relationship to `media_part`, reused or
// added; its Id.
[[nodiscard]] std::string image_relationship(Presentation& p, const std::string& owner_part,
                                             const std::string& media_part);

// Adds a "Picture {id}" p:pic at the end of the collection `group_path`
// names, on the caller's working copy (stored into the part model; the
// caller proves the part writes and commits). The frame is refused outside
// the coordinate range before anything changes. The new shape's path.
[[nodiscard]] Result<IndexPath> add_picture_shape(Presentation& working, PartOwnerKind owner,
                                                  const IndexPath& group_path, const opc::SharedBytes& bytes,
                                                  const std::string& file_name, int64_t left, int64_t top,
                                                  std::optional<int64_t> width, std::optional<int64_t> height);

// The same as one committed edit of `p`; unchanged on failure.
[[nodiscard]] Result<IndexPath> add_picture_core(Presentation& p, PartOwnerKind owner, const IndexPath& group_path,
                                                 const opc::SharedBytes& bytes, const std::string& file_name,
                                                 int64_t left, int64_t top, std::optional<int64_t> width,
                                                 std::optional<int64_t> height);

// The importer's picture: both sizes given, at the end of the slide's tree.
[[nodiscard]] Result<AppendedShape> add_imported_picture(Presentation& p, uint64_t slide,
                                                         const opc::SharedBytes& bytes, const std::string& file_name,
                                                         int64_t x, int64_t y, int64_t cx, int64_t cy);

}  // namespace quarn::core
