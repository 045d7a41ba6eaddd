// The image a picture shows: reading it, swapping it for other bytes while
// the picture keeps everything else, and filling an empty picture
// placeholder of a slide with an image cropped to cover its rectangle.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hh"
#include "core/presentation.hh"
#include "core/shape_path.hh"
#include "opc/bytes.hh"
#include "opc/content_types.hh"
#include "opc/package.hh"
#include "pml/shape_element.hh"

namespace quarn::core {

// A picture's image part: its name, content type and bytes (a view into the
// package, valid while the part is not replaced).
struct PictureImage {
  std::string part_name;
  std::string content_type;
  std::string_view bytes;
};

// "read picture image": the embedded image of the picture `shape_id` of the
// owner. The content type is the package's for the part, else the one of
// the sniffed format, of the name's extension, or "image/png".
[[nodiscard]] Result<PictureImage> read_picture_image(const Presentation& p, PartOwnerKind owner,
                                                      uint32_t shape_id);

// The same for a picture element of the owner's tree that the caller holds,
// whatever other shapes share its id; `shape_id` only names it in errors.
[[nodiscard]] Result<PictureImage> read_element_image(const Presentation& p, PartOwnerKind owner,
                                                      const pml::PictureShape& picture, uint32_t shape_id);

// The a:blip r:embed of the picture; "replace picture image" / "picture
// {id} has no embedded image" without one.
[[nodiscard]] Result<std::string> picture_embedded_image_id(const pml::PictureShape& picture,
                                                            uint32_t shape_id);

// Internal relationships of the package reaching `part_name` (ASCII case
// ignored): the package's own, every part's stored set but the owner's, and
// `owner_set` standing for the owner's. `targets` must describe the
// package's sets: only those it names for the part's last segment are read.
[[nodiscard]] uint64_t count_relationships_targeting(const opc::OpcPackage& package,
                                                     const opc::RelationshipTargetIndex& targets,
                                                     std::string_view owner_part,
                                                     const opc::RelationshipSet& owner_set,
                                                     std::string_view part_name);
// The relationships those counts have read, over the process.
[[nodiscard]] uint64_t image_use_relationships_read_by_replacements();

// Gives the part `content_type`: a Default for `extension` when the part has
// no type yet, an Override when it resolves to another one.
void register_part_content_type(opc::SharedContentTypes& types, std::string_view part_name,
                                std::string_view extension, std::string_view content_type);

// Points the picture `shape_id` of the owner at `bytes`: its element keeps
// everything but, when it shares its relationship, the r:embed id. The old
// image part is rewritten in place when only this picture uses it and the
// format stays; otherwise the bytes are stored (or found) as a media part
// and the old part goes when nothing uses it any more. `p` is replaced by
// the committed document, or left as it was on failure.
[[nodiscard]] Result<void> replace_picture_image(Presentation& p, PartOwnerKind owner, uint32_t shape_id,
                                                 const opc::SharedBytes& bytes);

// Replaces the empty picture placeholder at `path` of the slide by a picture
// of `bytes` in its inherited rectangle, cropped on two opposite sides so
// the image covers it. Works on `p` (the caller's working copy), all or
// nothing: a failure leaves it as it was.
[[nodiscard]] Result<void> insert_picture_core(Presentation& p, uint64_t slide, const IndexPath& path,
                                               const opc::SharedBytes& bytes, const std::string& file_name);

// The crop (thousandths of a percent per side) that makes an image of
// `image_width` x `image_height` pixels cover an extent of `cx` x `cy`
// without distortion: (l = r) or (t = b), the other pair 0.
struct CoverCrop {
  int32_t left_right = 0;
  int32_t top_bottom = 0;
};
[[nodiscard]] CoverCrop cover_crop(double image_width, double image_height, double cx, double cy);

}  // namespace quarn::core
