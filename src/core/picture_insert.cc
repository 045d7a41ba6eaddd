/*
 * Turns image bytes plus a file name into a picture shape in an owner part's tree. The frame is
 * worked out first, from the sizes given or from the image's own pixels. Then the bytes are stored
 * as a media part, the owner part gets a relationship to it, and a shape carrying that
 * relationship's id goes into the tree. The staged steps work directly on the presentation handed
 * to them, so the committing entry point runs them on a clone and swaps it in only when every step
 * has succeeded.
 */
#include "core/picture_insert.hh"

#include <cmath>

#include "core/build.hh"
#include "core/connectors.hh"
#include "core/coordinates.hh"
#include "core/media_store.hh"
#include "core/package_relations.hh"
#include "media/media_type.hh"
#include "opc/package.hh"
#include "opc/part_name.hh"
#include "opc/relationships.hh"
#include "pml/shape_new.hh"

namespace quarn::core {
namespace {

// Used both to match existing relationships and to add new ones, so a relationship added here is
// found again by the next picture of the same image.
constexpr std::string_view kPictureInsertImageType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// Only the text after the last dot counts: "a.b.png" asks for "png". A name without a dot, or
// ending in one, gives no format.
std::optional<media::ImageFormat> format_of_name(std::string_view file_name) {
  const size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == file_name.size()) return std::nullopt;
  return media::image_format_from_extension(file_name.substr(dot + 1));
}

// `__extension__` keeps pedantic builds quiet about the non-standard 128-bit type.
__extension__ typedef __int128 Int128;

// value × numerator ∕ denominator truncated, when it fits 64 bits.
std::optional<int64_t> scaled(int64_t value, uint32_t numerator, uint32_t denominator) {
  // A 64-bit value times a 32-bit one needs at most 96 bits, so the product cannot overflow before
  // the division. The denominator must not be zero; picture_extent rejects zero pixel sizes before
  // it calls this.
  const Int128 out = static_cast<Int128>(value) * numerator / denominator;
  if (out > INT64_MAX || out < INT64_MIN) return std::nullopt;
  return static_cast<int64_t>(out);
}

// The collection a group path names; nullptr when a step is no group.
pml::GroupShape* group_at(pml::GroupShape& tree, const IndexPath& path) {
  // An empty path gives the tree itself. The result points into the tree, so it must not be relied
  // on once the collections along the path have changed.
  pml::GroupShape* level = &tree;
  for (uint64_t index : path) {
    if (index >= level->children.size()) return nullptr;
    level = level->children[index].group();
    if (level == nullptr) return nullptr;
  }
  return level;
}

}  // namespace

Result<std::pair<int64_t, int64_t>> picture_extent(std::string_view bytes, const std::string& file_name,
                                                   std::optional<int64_t> width, std::optional<int64_t> height) {
  // With both sizes given the bytes are not looked at, so data of no known format passes here and
  // gets its format later from the file name or the PNG fallback.
  if (width && height) return std::pair{*width, *height};
  if (!media::sniff_image_type(bytes)) {
    return std::unexpected(PresentationError(error_fields::UnsupportedPicture{file_name}));
  }
  auto info = media::image_pixel_size(bytes);
  // Zero sizes stop here because each pixel dimension can become a divisor below.
  if (!info || info->width == 0 || info->height == 0) {
    return std::unexpected(PresentationError(error_fields::UnavailablePictureDimensions{file_name}));
  }
  if (width) {
    // For a 400 x 300 image and a width of 914400, the height is 914400 * 300 / 400 = 685800.
    auto cy = scaled(*width, info->height, info->width);
    if (!cy) return std::unexpected(PresentationError(error_fields::PictureDimensionOutOfRange{file_name, "height"}));
    return std::pair{*width, *cy};
  }
  if (height) {
    auto cx = scaled(*height, info->width, info->height);
    if (!cx) return std::unexpected(PresentationError(error_fields::PictureDimensionOutOfRange{file_name, "width"}));
    return std::pair{*cx, *height};
  }
  // Each axis is judged by itself: a missing, non-finite, zero or negative resolution becomes 72.
  // At 914400 EMU per inch, 144 pixels then measure 1828800.
  auto dpi = [](const std::optional<double>& stated) {
    return stated && std::isfinite(*stated) && *stated > 0 ? *stated : 72.0;
  };
  const double cx = std::trunc(static_cast<double>(info->width) * 914400.0 / dpi(info->dpi_x));
  const double cy = std::trunc(static_cast<double>(info->height) * 914400.0 / dpi(info->dpi_y));
  // 9223372036854775808.0 is 2^63, the first double too large for int64_t. Converting such a value
  // would be undefined behaviour, hence `>=` and the test before the casts.
  if (!std::isfinite(cx) || !std::isfinite(cy) || cx >= 9223372036854775808.0 || cy >= 9223372036854775808.0) {
    return std::unexpected(PresentationError(error_fields::UnavailablePictureDimensions{file_name}));
  }
  return std::pair{static_cast<int64_t>(cx), static_cast<int64_t>(cy)};
}

std::string intern_media_part(Presentation& p, const opc::SharedBytes& bytes, std::string_view file_name) {
  media::ImageFormat format = media::sniff_image_type(opc::view_of(bytes))
                                  .or_else([&] { return format_of_name(file_name); })
                                  .value_or(media::ImageFormat::kPng);
  // Only the extension varies in this name; the caller's file name has no other influence on what
  // is stored. The four-argument overload does the storing.
  const std::string stored_name = "image." + std::string(media::image_canonical_extension(format));
  return intern_media_part(p, bytes, stored_name, media::image_content_type(format));
}

std::string image_relationship(Presentation& p, const std::string& owner_part, const std::string& media_part) {
  opc::RelationshipSet& rels = opc::part_relationships_entry(p.package, owner_part);
  for (const opc::Relationship& rel : rels.relationships) {
    // Targets are resolved against the owner before comparing, since they may be relative:
    // "../media/image1.png" in /ppt/slides/slide1.xml means /ppt/media/image1.png. External
    // relationships are skipped because they do not name a part of the package.
    if (rel.rel_type == kPictureInsertImageType && !opc::relationship_is_external(rel) &&
        opc::resolve_relationship_target(owner_part, rel.target) == media_part) {
      return rel.id;
    }
  }
  return opc::add_relationship(rels, kPictureInsertImageType, relative_part_reference(owner_part, media_part));
}

// The owner, extent, frame, group path and shape id are all settled before any media is stored. A
// failure after that point can leave the new part and relationship in `working`, so the caller
// must discard the copy on error.
Result<IndexPath> add_picture_shape(Presentation& working, PartOwnerKind owner, const IndexPath& group_path,
                                    const opc::SharedBytes& bytes, const std::string& file_name, int64_t left,
                                    int64_t top, std::optional<int64_t> width, std::optional<int64_t> height) {
  constexpr const char* kAdd = "add picture";
  auto part = owner_part_name(working, owner);
  if (!part) return std::unexpected(std::move(part.error()));
  auto extent = picture_extent(opc::view_of(bytes), file_name, width, height);
  if (!extent) return std::unexpected(std::move(extent.error()));
  if (auto in_range = check_new_shape_frame(kAdd, left, top, extent->first, extent->second); !in_range) {
    return std::unexpected(std::move(in_range.error()));
  }
  ShapeTreeSession session(working);
  auto tree = session.tree(owner);
  if (!tree) return std::unexpected(std::move(tree.error()));
  pml::GroupShape* level = group_at(**tree, group_path);
  if (level == nullptr) {
    return std::unexpected(PresentationError::shape_mutation("shape collection", "path is not a physical group"));
  }
  auto id = allocate_shape_id(working, owner, **tree, kAdd);
  if (!id) return std::unexpected(std::move(id.error()));
  const std::string media_part = intern_media_part(working, bytes, file_name);
  const std::string rel_id = image_relationship(working, *part, media_part);
  dml::Transform2D xfrm;
  xfrm.off = dml::Point2D{left, top};
  xfrm.ext = dml::Size2D{extent->first, extent->second};
  // The id also makes the name: id 7 gives "Picture 7".
  auto picture = pml::new_picture_from_template(*id, "Picture " + std::to_string(*id), rel_id, xfrm);
  if (!picture) return std::unexpected(invalid_shape_mutation_from_xml(kAdd, picture.error()));
  IndexPath path = group_path;
  // The child count is read before the insertion, when it equals the index the new shape will
  // take. In a group at path {2} holding three children, the result is {2, 3}.
  path.push_back(level->children.size());
  insert_shape_at_group_path(**tree, group_path, pml::ShapeElement{std::move(*picture)});
  session.mark_changed(owner);
  if (auto stored = session.store(); !stored) return std::unexpected(std::move(stored.error()));
  return path;
}

Result<IndexPath> add_picture_core(Presentation& p, PartOwnerKind owner, const IndexPath& group_path,
                                   const opc::SharedBytes& bytes, const std::string& file_name, int64_t left,
                                   int64_t top, std::optional<int64_t> width, std::optional<int64_t> height) {
  // All work happens on the clone; `p` is handed over only to commit_staged_edit, so an earlier
  // error leaves it untouched.
  Presentation clone = p;
  auto path = add_picture_shape(clone, owner, group_path, bytes, file_name, left, top, width, height);
  if (!path) return path;
  // The written XML is not kept. This call is there to refuse a part that cannot be written before
  // the commit is tried.
  if (auto written = write_owner_part_xml(clone, owner); !written) return std::unexpected(std::move(written.error()));
  if (auto done = commit_staged_edit(p, std::move(clone)); !done) return std::unexpected(std::move(done.error()));
  return path;
}

Result<AppendedShape> add_imported_picture(Presentation& p, uint64_t slide, const opc::SharedBytes& bytes,
                                           const std::string& file_name, int64_t x, int64_t y, int64_t cx,
                                           int64_t cy) {
  const PartOwnerKind owner{PartOwnerType::kSlide, slide};
  // The empty group path names the top level of the slide's tree. As both sizes are passed,
  // picture_extent returns them without reading the image.
  auto path = add_picture_core(p, owner, {}, bytes, file_name, x, y, cx, cy);
  if (!path) return std::unexpected(std::move(path.error()));
  return AppendedShape{owner, std::move(*path)};
}

}  // namespace quarn::core
