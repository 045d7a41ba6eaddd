/*
 * Finds the one picture shape on a slide that carries a given id, follows its embedded
 * relationship to the image part, and hands back the part name, a media type and a view of the
 * bytes. A second, separate entry point compares bytes with fixed limits on length, format and
 * header dimensions and returns a reason as text, or nothing. Neither keeps state between calls,
 * and each failed step of the read returns at once with its error.
 */
#include "core/export/picture_source.hh"

#include "core/package_relations.hh"
#include "core/part_owners.hh"
#include "core/shape_path.hh"
#include "opc/content_types.hh"
#include "pml/shape_id.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kImageType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
constexpr std::string_view kOperation = "read picture image";

// The first match in list order wins, so a caller that cannot accept duplicates has to count the
// id first.
const pml::ShapeElement* find_in(const std::vector<pml::ShapeElement>& shapes, uint32_t id) {
  for (const pml::ShapeElement& shape : shapes) {
    if (const pml::ShapeElement* found = find_shape_by_id(shape, id)) return found;
  }
  return nullptr;
}

}  // namespace

Result<ExportPictureImage> read_export_picture_image(const Presentation& p, uint64_t slide,
                                                     uint32_t shape_id) {
  auto tree = read_owner_shape_tree(p, {PartOwnerType::kSlide, slide});
  if (!tree) return std::unexpected(std::move(tree.error()));
  const std::string id = std::to_string(shape_id);
  // Zero matches means missing and two or more means ambiguous; both are refused here, before the
  // search below would settle for the first of them.
  if (count_shape_id_in_tree((*tree)->children, shape_id) != 1) {
    return std::unexpected(PresentationError::shape_mutation(
        std::string(kOperation), "shape id " + id + " is missing or ambiguous"));
  }
  const pml::ShapeElement* element = find_in((*tree)->children, shape_id);
  const pml::PictureShape* picture = element ? element->pic() : nullptr;
  if (!picture) {
    return std::unexpected(
        PresentationError::shape_mutation(std::string(kOperation), "shape id " + id + " is not a picture"));
  }
  if (!picture->blip_fill || !picture->blip_fill->blip || !picture->blip_fill->blip->embed) {
    return std::unexpected(PresentationError::shape_mutation(std::string(kOperation),
                                                             "picture " + id + " has no embedded image"));
  }
  // The slide is indexed after its shape tree has been read, and the relationship id is resolved
  // against that slide's own part, since such ids have meaning within one part.
  const std::string& owner_part = (*p.slides)[slide].part_name;
  auto part = related_part_name(p.package, owner_part, *picture->blip_fill->blip->embed, kImageType);
  if (!part) return std::unexpected(std::move(part.error()));
  auto bytes = part_bytes_or_missing(p.package, *part);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  ExportPictureImage image{*part, {}, *bytes};
  // The declared type wins, then what the bytes look like, then the name's extension, then PNG.
  // With nothing declared and unrecognised bytes, a part ending in "image1.gif" is looked up as
  // "gif", and a name with no dot becomes "image/png".
  if (auto declared = opc::content_type_of(p.package.content_types, *part)) {
    image.content_type = std::string(*declared);
  } else if (auto sniffed = media::sniff_image_type(*bytes)) {
    image.content_type = std::string(media::image_content_type(*sniffed));
  } else {
    const size_t dot = part->rfind('.');
    std::optional<media::ImageFormat> named;
    if (dot != std::string::npos) named = media::image_format_from_extension(std::string_view(*part).substr(dot + 1));
    image.content_type = named ? std::string(media::image_content_type(*named)) : std::string("image/png");
  }
  return image;
}

std::optional<std::string> probe_export_picture(std::string_view bytes, media::ImageFormat format) {
  constexpr uint64_t kMaxBytes = 134217728;
  constexpr uint32_t kMaxSide = 16384;
  constexpr uint64_t kMaxPixels = 16777216;
  // Length is checked first, so oversized input is refused before its header is read.
  if (bytes.size() > kMaxBytes) return "picture exceeds the compressed byte limit";
  switch (format) {
    case media::ImageFormat::kPng:
    case media::ImageFormat::kJpeg:
    case media::ImageFormat::kGif:
    case media::ImageFormat::kBmp:
    case media::ImageFormat::kTiff: break;
    default: return "invalid or unsupported picture body";
  }
  // Header dimensions only until the full decode probe is in place.
  if (auto info = media::image_pixel_size(bytes)) {
    // Both side limits and the area limit must hold, and the limits themselves are allowed: 4096
    // by 4096 is exactly 16777216 pixels and passes, while 8192 by 4096 has sides in range but
    // 33554432 pixels and is refused.
    if (info->width < 1 || info->height < 1 || info->width > kMaxSide || info->height > kMaxSide ||
        uint64_t{info->width} * info->height > kMaxPixels) {
      return "picture dimensions exceed the bounded decode limit";
    }
  } else if (format != media::ImageFormat::kTiff) {
    return "invalid or unsupported picture body";
  }
  return std::nullopt;
}

}  // namespace quarn::core
