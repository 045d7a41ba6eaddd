#pragma once
// Movie and sound pictures: pointing an existing one at new media
// relationships by byte-range edits of its own XML, and building new ones.

#include <cstdint>
#include <optional>
#include <string_view>

#include "dml/transform.hh"
#include "pml/shape_element.hh"
#include "pml/xml_support.hh"

namespace quarn::pml {

struct MediaSource {
  MediaLinkKind kind = MediaLinkKind::Embed;
  std::string relationship_id;
};

// Gives the picture's a:videoFile/a:audioFile the new `standard_id` and its
// p14:media the new `extension` source; every other byte of the picture is
// kept. On failure the element is unchanged.
[[nodiscard]] Result<void> rewrite_picture_media_relationships(ShapeElement& picture,
                                                               std::string_view standard_id,
                                                               MediaSource extension);

[[nodiscard]] Result<PictureShape> build_media_picture_xml(
    std::uint32_t id, std::string_view name, bool video, const MediaSource& standard,
    std::string_view extension_id, std::string_view poster_id, std::optional<std::uint64_t> trim_start,
    std::optional<std::uint64_t> trim_end, const dml::Transform2D& transform);

}  // namespace quarn::pml
