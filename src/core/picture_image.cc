/*
 * Reads the image behind a picture, replaces it, and fills a picture placeholder on a slide with a
 * new image. A picture holds only a relationship id, so each operation goes from the shape to that
 * id, through the owner part's relationships, to the media part. Both edits work on a clone of the
 * presentation, and the caller's copy changes only once the clone has been committed or written.
 * Replacement first counts who else uses the relationship and the media part, so that other
 * pictures keep their image.
 */
#include "core/picture_image.hh"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "core/build.hh"
#include "core/connectors.hh"
#include "core/geometry_materialize.hh"
#include "core/owned_references.hh"
#include "core/package_relations.hh"
#include "core/part_owners.hh"
#include "core/part_xml_commit.hh"
#include "core/media_store.hh"
#include "core/picture_insert.hh"
#include "media/media_type.hh"
#include "opc/part_name.hh"
#include "opc/relationship_target_index.hh"
#include "pml/picture_placeholder.hh"
#include "pml/shape_id.hh"
#include "pml/shape_search.hh"
#include "pml/shape_tree.hh"
#include "xml/payload.hh"

namespace quarn::core {
namespace {

// Running total for the whole process of relationships examined by count_relationships_targeting.
// Relaxed ordering is enough because the number guards no other data.
std::atomic<std::uint64_t> image_use_relationships_read{0};

constexpr const char* kRead = "read picture image";
constexpr const char* kReplace = "replace picture image";
constexpr const char* kFill = "fill picture placeholder";

PresentationError picture_image_refused(const char* operation, std::string reason) {
  return PresentationError::shape_mutation(operation, std::move(reason));
}

std::string id_text(uint32_t id) { return std::to_string(id); }

// The first picture with the id among the top-level elements, searched
// through groups and the modelled branch of alternate content.
const pml::PictureShape* find_picture(const std::vector<pml::ShapeElement>& shapes, uint32_t id) {
  // find_shape_by_id matches pictures only, so a shape of another kind with this id is passed over
  // and the result is null.
  for (const pml::ShapeElement& shape : shapes) {
    if (const pml::ShapeElement* found = find_shape_by_id(shape, id)) return found->pic();
  }
  return nullptr;
}

// The same for editing: groups only, since alternate content is written
// back as it was read.
pml::PictureShape* find_picture_mut(std::vector<pml::ShapeElement>& shapes, uint32_t id) {
  // A picture that find_picture reaches inside alternate content gives null here, and
  // replace_picture_image relies on that difference to refuse it.
  pml::ShapeElement* found = pml::find_in_groups_for_edit(shapes, [&](const pml::ShapeElement& shape) {
    return shape.pic() != nullptr && pml::parse_shape_id_attribute(shape) == id;
  });
  return found != nullptr ? found->pic() : nullptr;
}

// The result is a view into name and lives no longer than it does. Without a dot it is empty;
// "image1.png" gives "png".
std::string_view picture_image_extension_of(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

// Casting a double outside the int32_t range is undefined, so both limits are tested before the
// cast. NaN fails both comparisons and therefore has to be caught first.
int32_t saturated_crop(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);  // halves away from zero
  if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(rounded);
}

}  // namespace

Result<PictureImage> read_picture_image(const Presentation& p, PartOwnerKind owner, uint32_t shape_id) {
  auto tree = read_owner_shape_tree(p, owner);
  if (!tree) return std::unexpected(std::move(tree.error()));
  // The count covers shapes of every kind, so a text box that shares the picture's id makes it
  // ambiguous too. Once it is exactly 1, a failed find_picture can only mean that the shape is not
  // a picture.
  if (count_shape_id_in_tree((*tree)->children, shape_id) != 1) {
    return std::unexpected(picture_image_refused(kRead, "shape id " + id_text(shape_id) + " is missing or ambiguous"));
  }
  const pml::PictureShape* picture = find_picture((*tree)->children, shape_id);
  if (picture == nullptr) return std::unexpected(picture_image_refused(kRead, "shape id " + id_text(shape_id) + " is not a picture"));
  return read_element_image(p, owner, *picture, shape_id);
}

// The caller has already found the picture; shape_id serves only the error message.
Result<PictureImage> read_element_image(const Presentation& p, PartOwnerKind owner, const pml::PictureShape& picture,
                                        uint32_t shape_id) {
  if (!picture.blip_fill || !picture.blip_fill->blip || !picture.blip_fill->blip->embed) {
    return std::unexpected(picture_image_refused(kRead, "picture " + id_text(shape_id) + " has no embedded image"));
  }
  auto part = owner_part_name(p, owner);
  if (!part) return std::unexpected(std::move(part.error()));
  // The embed id means something only within the owner's own relationships, hence the lookup by
  // owner part.
  auto image = related_part_name(p.package, *part, *picture.blip_fill->blip->embed, rel_type::kImage);
  if (!image) return std::unexpected(std::move(image.error()));
  auto bytes = part_bytes_or_missing(p.package, *image);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  PictureImage out{*image, {}, *bytes};
  // The package's declaration wins, then the bytes, then the name's extension, and PNG is the last
  // resort. A part named image1.png that has no declared type but holds JPEG bytes is therefore
  // reported as JPEG.
  if (auto declared = opc::content_type_of(*p.package.content_types, *image)) {
    out.content_type = std::string(*declared);
  } else if (auto sniffed = media::sniff_image_type(*bytes)) {
    out.content_type = std::string(media::image_content_type(*sniffed));
  } else if (auto named = media::image_format_from_extension(picture_image_extension_of(*image))) {
    out.content_type = std::string(media::image_content_type(*named));
  } else {
    out.content_type = "image/png";
  }
  return out;
}

Result<std::string> picture_embedded_image_id(const pml::PictureShape& picture, uint32_t shape_id) {
  if (!picture.blip_fill || !picture.blip_fill->blip || !picture.blip_fill->blip->embed) {
    return std::unexpected(picture_image_refused(kReplace, "picture " + id_text(shape_id) + " has no embedded image"));
  }
  return *picture.blip_fill->blip->embed;
}

// Counts the internal relationships in the package that lead to part_name. The owner's
// relationships are taken from owner_set, the caller's edited and not yet stored copy, and the set
// stored for the owner is skipped so that they are not counted twice. Two relationships in
// owner_set and one from another slide give 3.
uint64_t count_relationships_targeting(const opc::OpcPackage& package, const opc::RelationshipTargetIndex& targets,
                                       std::string_view owner_part, const opc::RelationshipSet& owner_set,
                                       std::string_view part_name) {
  const std::string wanted = opc::folded_part_name(part_name);
  const std::string owner = opc::folded_part_name(owner_part);
  uint64_t count = 0;
  auto tally = [&](std::string_view source, const opc::RelationshipSet& set) {
    // The whole set is added, external relationships included, since the figure measures reading
    // and not matches.
    image_use_relationships_read.fetch_add(set.relationships.size(), std::memory_order_relaxed);
    for (const opc::Relationship& rel : set.relationships) {
      if (opc::relationship_is_external(rel)) continue;
      if (opc::folded_part_name(opc::resolve_relationship_target(source, rel.target)) == wanted) ++count;
    }
  };
  // Package-level relationships belong to no part, so their targets resolve against the root, and
  // they are read whatever the index says.
  tally("/", package.package_relationships);
  // Only the sets the index names for the part's last segment can reach
  // it; the others are not read.
  std::vector<std::string_view> sources;
  // The index is asked with the folded last segment, "image1.png" for "/ppt/media/image1.png". A
  // candidate may still point elsewhere, so tally compares the full resolved name.
  targets.candidates(std::string_view(wanted).substr(wanted.rfind('/') + 1), sources);
  // A source listed twice would be tallied twice, and a part with one use would look shared.
  std::ranges::sort(sources);
  sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
  for (std::string_view source : sources) {
    if (opc::folded_part_name(source) == owner) continue;
    auto it = package.part_relationship_sets.find(std::string(source));
    if (it != package.part_relationship_sets.end()) tally(source, *it->second);
  }
  tally(owner_part, owner_set);
  return count;
}

uint64_t image_use_relationships_read_by_replacements() {
  return image_use_relationships_read.load(std::memory_order_relaxed);
}

// A part with no type gets a default for its extension. If it already has a different type, the
// override names this part alone and leaves others with the same extension as they are; if the
// type already matches, nothing is written.
void register_part_content_type(opc::SharedContentTypes& types, std::string_view part_name,
                                std::string_view extension, std::string_view content_type) {
  const auto current = opc::content_type_of(*types, part_name);
  if (!current) {
    opc::add_default_content_type(types, extension, content_type);
  } else if (*current != content_type) {
    opc::set_override_content_type(types, part_name, content_type);
  }
}

// Gives one picture new image bytes without changing what any other picture shows. The media part
// is overwritten only when this picture is its sole user and the format stays the same; otherwise
// the bytes go to another part and the picture's relationship is pointed there. Any failure leaves
// p as it was.
Result<void> replace_picture_image(Presentation& p, PartOwnerKind owner, uint32_t shape_id,
                                   const opc::SharedBytes& bytes) {
  auto tree = read_owner_shape_tree(p, owner);
  if (!tree) return std::unexpected(std::move(tree.error()));
  if (count_shape_id_in_tree((*tree)->children, shape_id) != 1) {
    return std::unexpected(picture_image_refused(kReplace, "shape id " + id_text(shape_id) + " is missing or ambiguous"));
  }
  // The format comes from the bytes alone, as the caller passes no file name or type.
  const std::optional<media::ImageFormat> format = media::sniff_image_type(opc::view_of(bytes));
  if (!format) return std::unexpected(picture_image_refused(kReplace, "replacement bytes are not a supported image"));

  Presentation clone = p;
  auto part = owner_part_name(clone, owner);
  if (!part) return std::unexpected(std::move(part.error()));
  const pml::PictureShape* picture = find_picture((*tree)->children, shape_id);
  if (picture == nullptr) {
    return std::unexpected(picture_image_refused(kReplace, "shape id " + id_text(shape_id) + " is not a picture"));
  }
  auto embed = picture_embedded_image_id(*picture, shape_id);
  if (!embed) return std::unexpected(std::move(embed.error()));
  auto old_part = related_part_name(clone.package, *part, *embed, rel_type::kImage);
  if (!old_part) return std::unexpected(std::move(old_part.error()));
  const opc::RelationshipSet* stored = opc::part_relationships(clone.package, *part);
  // Relationship changes collect in this copy and reach the clone only through
  // set_part_relationships near the end. The use count below is therefore given the copy.
  opc::RelationshipSet relationships = stored != nullptr ? *stored : opc::RelationshipSet{};

  // A second image of the picture (an SVG blip beside the PNG one, say)
  // would keep showing the old picture.
  auto picture_xml = pml::picture_to_xml(*picture);
  if (!picture_xml) return std::unexpected(picture_image_refused(kReplace, xml::to_string(picture_xml.error())));
  auto picture_ids = xml::referenced_relationship_ids(*picture_xml);
  if (!picture_ids) return std::unexpected(picture_image_refused(kReplace, xml::to_string(picture_ids.error())));
  for (const std::string& id : *picture_ids) {
    if (id == *embed) continue;
    // Ids that lead to something other than an image, such as a hyperlink, do not stand in the
    // way.
    const opc::Relationship* rel = opc::find_relationship_by_id(relationships.relationships, id);
    if (rel != nullptr && rel->rel_type == rel_type::kImage) {
      return std::unexpected(
          picture_image_refused(kReplace, "picture " + id_text(shape_id) + " carries a second image, such as an SVG alternate"));
    }
  }
  auto owner_xml = owner_part_xml(clone, owner);
  if (!owner_xml) return std::unexpected(picture_image_refused(kReplace, owner_xml.error().message()));
  auto owner_ids = xml::referenced_relationship_ids(*owner_xml);
  if (!owner_ids) return std::unexpected(picture_image_refused(kReplace, xml::to_string(owner_ids.error())));
  uint64_t uses = 0;
  // The ids come from the whole owner part, so the picture's own reference is among them: 1 means
  // that nothing else uses the relationship, 2 or more that it is shared.
  for (const std::string& id : *owner_ids) uses += id == *embed ? 1 : 0;

  std::string embed_id = *embed;
  {
    // The tree is opened for editing even when the relationship is not shared, because the lookup
    // below is also what refuses a picture inside alternate content. Without sharing nothing is
    // marked or stored.
    ShapeTreeSession trees(clone);
    auto edited = trees.tree(owner);
    if (!edited) return std::unexpected(std::move(edited.error()));
    pml::PictureShape* target = find_picture_mut((*edited)->children, shape_id);
    if (target == nullptr) {
      return std::unexpected(picture_image_refused(kReplace, "picture in raw alternate content cannot be replaced"));
    }
    if (uses >= 2) {
      // Someone else shows the image through the same relationship: this
      // picture gets one of its own.
      embed_id = opc::add_relationship(relationships, rel_type::kImage, relative_part_reference(*part, *old_part));
      target->blip_fill->blip->embed = embed_id;
      trees.mark_changed(owner);
      if (auto done = trees.store(); !done) return done;
    }
  }

  const auto old_format = media::image_format_from_extension(picture_image_extension_of(*old_part));
  const auto targets = opc::current_target_index(clone.package);
  // Overwriting in place needs both conditions. PNG bytes may replace a sole-use image1.png, but
  // JPEG bytes would contradict its name and go to another part. An unknown extension gives no old
  // format, which never equals the sniffed one.
  if (count_relationships_targeting(clone.package, *targets, *part, relationships, *old_part) == 1 &&
      old_format == format) {
    opc::set_part_bytes(clone.package, *old_part, bytes);
    // The overwritten part may have been declared with another type, or with none, so its type is
    // brought into line with the new bytes.
    register_part_content_type(clone.package.content_types, *old_part, picture_image_extension_of(*old_part),
                               media::image_content_type(*format));
  } else {
    const std::string media = intern_media_part(clone, bytes,
                                                "image." + std::string(media::image_canonical_extension(*format)),
                                                media::image_content_type(*format));
    for (std::size_t i = 0; i < relationships.relationships.size(); ++i) {
      // embed_id is the picture's original relationship, or the one added above when that was
      // shared. No other relationship is touched.
      if (relationships.relationships[i].id == embed_id) {
        relationships.relationships.edit(i).target = relative_part_reference(*part, media);
      }
    }
  }
  // The copy has to be stored before the prune, which is handed just the clone and the old part's
  // name and so can see the new target only there.
  opc::set_part_relationships(clone.package, *part, std::move(relationships));
  prune_and_reindex(clone, {*old_part});
  // A slide edit is committed straight into p. For a layout or master the clone is committed in
  // place first and assigned to p only after that succeeds.
  if (owner.type == PartOwnerType::kSlide) return commit_staged_edit(p, std::move(clone));
  if (auto done = commit_part_xml_edit(clone, std::nullopt); !done) return done;
  p = std::move(clone);
  return {};
}

// Finds how much to cut from each of two opposite sides so that the image covers the box without
// distortion. DrawingML counts 100000 for a whole side, so 50000 times the excess is half of it,
// one half per side. A 1600 by 900 image in a 1200 by 900 box keeps 0.75 of its width, and (1 -
// 0.75) * 50000 = 12500 comes off both left and right. Equal proportions give zero for both pairs.
// All four sizes must be positive, which insert_picture_core checks.
CoverCrop cover_crop(double image_width, double image_height, double cx, double cy) {
  const double image_aspect = image_width / image_height;
  const double box_aspect = cx / cy;
  if (image_aspect > box_aspect) return {saturated_crop((1.0 - box_aspect / image_aspect) * 50000.0), 0};
  return {0, saturated_crop((1.0 - image_aspect / box_aspect) * 50000.0)};
}

// Replaces the picture placeholder at path on a slide with a picture of bytes, cropped to cover
// the placeholder's rectangle. file_name is used for the media part and in errors, not to tell the
// format.
Result<void> insert_picture_core(Presentation& p, uint64_t slide, const IndexPath& path,
                                 const opc::SharedBytes& bytes, const std::string& file_name) {
  if (slide >= p.slides->size()) {
    return std::unexpected(PresentationError(error_fields::UnknownSlideIndex{slide, p.slides->size()}));
  }
  const PartOwnerKind owner{PartOwnerType::kSlide, slide};
  auto tree = read_owner_shape_tree(p, owner);
  if (!tree) return std::unexpected(std::move(tree.error()));
  // An empty path names no shape and is reported as an absent one.
  const pml::ShapeElement* found = path.empty() ? nullptr : shape_at_path((*tree)->children, path);
  if (found == nullptr) return std::unexpected(picture_image_refused(kFill, "placeholder owner is absent"));
  const pml::SpShape* placeholder = found->sp();
  if (placeholder == nullptr) return std::unexpected(picture_image_refused(kFill, "owner is not an unfilled picture placeholder"));
  if (!placeholder->non_visual.placeholder ||
      pml::placeholder_type_of(*placeholder->non_visual.placeholder).kind != pml::PlaceholderKind::Picture) {
    return std::unexpected(picture_image_refused(kFill, "owner is not a picture placeholder"));
  }

  Presentation clone = p;
  // This runs before the session opens the clone's tree, because the rectangle used below is read
  // from the shape itself.
  if (auto done = materialize_slide_shape_geometry(clone, slide, path); !done) return done;
  ShapeTreeSession trees(clone);
  auto edited = trees.tree(owner);
  if (!edited) return std::unexpected(std::move(edited.error()));
  // The path is followed again because found belongs to the tree read from p, not to the one being
  // edited.
  pml::ShapeElement* shape = shape_at_path((*edited)->children, path);
  if (shape == nullptr || shape->sp() == nullptr) return std::unexpected(picture_image_refused(kFill, "placeholder owner changed"));
  // xfrm points into the shape, which the finished picture overwrites further down, so every use
  // of it has to come before that.
  const dml::Transform2D* xfrm = shape_xfrm(*shape);
  if (xfrm == nullptr || !xfrm->ext) return std::unexpected(picture_image_refused(kFill, "placeholder has no inherited rectangle"));
  // cover_crop divides by the height and by the resulting proportions, so a zero extent must not
  // reach it.
  if (xfrm->ext->cx < 1 || xfrm->ext->cy < 1) {
    return std::unexpected(picture_image_refused(kFill, "placeholder rectangle must be positive"));
  }
  if (!media::sniff_image_type(opc::view_of(bytes))) {
    return std::unexpected(PresentationError(error_fields::UnsupportedPicture{file_name}));
  }
  const auto info = media::image_pixel_size(opc::view_of(bytes));
  // A width or height of zero is refused for the same reason as an empty rectangle.
  if (!info || info->width == 0 || info->height == 0) {
    return std::unexpected(PresentationError(error_fields::UnavailablePictureDimensions{file_name}));
  }
  const std::string part = (*clone.slides)[slide].part_name;
  const std::string media = intern_media_part(clone, bytes, file_name);
  const std::string relationship = image_relationship(clone, part, media);
  auto picture = pml::fill_picture_placeholder(*shape->sp(), relationship, *xfrm);
  if (!picture) return std::unexpected(picture_image_refused(kFill, xml::to_string(picture.error())));
  const CoverCrop crop = cover_crop(info->width, info->height, static_cast<double>(xfrm->ext->cx),
                                    static_cast<double>(xfrm->ext->cy));
  // At most one pair is nonzero, so the else branch below can only mean top and bottom. When both
  // are zero, the source rectangle stays as the fill made it.
  if (crop.left_right != 0 || crop.top_bottom != 0) {
    pml::PictureShape* pic = picture->pic();
    if (pic == nullptr || !pic->blip_fill) return std::unexpected(picture_image_refused(kFill, "picture has no image fill"));
    dml::RelativeRect& rect = pic->blip_fill->src_rect ? *pic->blip_fill->src_rect
                                                       : pic->blip_fill->src_rect.emplace();
    if (crop.left_right != 0) {
      rect.l = crop.left_right;
      rect.r = crop.left_right;
    } else {
      rect.t = crop.top_bottom;
      rect.b = crop.top_bottom;
    }
  }
  *shape = std::move(*picture);
  trees.mark_changed(owner);
  if (auto stored = trees.store(); !stored) return stored;
  // The written bytes are thrown away; this only proves that the clone can be written before it
  // replaces p.
  if (auto written = presentation_to_bytes(clone); !written) return std::unexpected(std::move(written.error()));
  p = std::move(clone);
  return {};
}

}  // namespace quarn::core
