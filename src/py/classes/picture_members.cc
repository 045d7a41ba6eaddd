// The picture members of Shape: the Image snapshot of what a picture shows,
// its four crop sides, filling an empty picture placeholder and swapping a
// picture's image.
#include <charconv>
#include <cmath>

#include "core/picture_image.hh"
#include "core/table_edits.hh"
#include "pml/shape_id.hh"
#include "opc/bytes.hh"
#include "py/classes/presentation_support.hh"
#include "py/classes/shape_members.hh"
#include "py/classes/shape_support.hh"
#include "py/core_error.hh"
#include "py/liveness.hh"
#include "py/proofs.hh"

namespace quarn::py {
namespace {

// Owns copies of everything it shows and holds no reference to the presentation, so an Image stays
// readable and unchanged after the picture's image is replaced or the deck is gone.
struct ImageSnapshot {
  std::string blob;
  std::string content_type;
  std::string ext;
};
using ImageObject = Object<ImageSnapshot>;

ByteString image_blob(ImageObject& self) { return ByteString{self.value.blob}; }
std::string image_content_type(ImageObject& self) { return self.value.content_type; }
std::string image_ext(ImageObject& self) { return self.value.ext; }

constexpr Member kImageMembers[] = {
    prop<&image_blob>("blob"),
    prop<&image_content_type>("content_type"),
    prop<&image_ext>("ext"),
};

PyError picture_members_value_error(const char* message) { return builtin_error(PyExc_ValueError, message); }

// Lowers A to Z only and leaves bytes above 127 as they are, so the result does not depend on the
// process locale.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The extension a content type stands for; else the part name's own.
std::string image_extension(std::string_view content_type, std::string_view part_name) {
  // The types must be written in lower case here, since they are compared with the lowered content
  // type. Several spellings share one extension: "image/jpg" and "image/jpeg" both give "jpg".
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"image/png", "png"},   {"image/jpg", "jpg"},     {"image/jpeg", "jpg"},   {"image/gif", "gif"},
      {"image/bmp", "bmp"},   {"image/x-bmp", "bmp"},   {"image/tiff", "tiff"},  {"image/webp", "webp"},
      {"image/svg+xml", "svg"}, {"image/emf", "emf"},   {"image/x-emf", "emf"},  {"image/wmf", "wmf"},
      {"image/x-wmf", "wmf"},
  };
  const std::string lowered = ascii_lower(content_type);
  for (const auto& [type, ext] : kTypes) {
    if (lowered == type) return std::string(ext);
  }
  // An unlisted type falls back to the part name: "/ppt/media/image3.JP2" gives "jp2". A name
  // without a dot gives an empty string, not an error.
  const size_t dot = part_name.rfind('.');
  return dot == std::string_view::npos ? std::string() : ascii_lower(part_name.substr(dot + 1));
}

// Names a picture by its owner and shape id, not by its path of indices. It holds no pointer into
// the model, so it can be carried from the read that resolved it to a later borrow of the
// document.
struct PictureOwner {
  core::PartOwnerKind owner;
  uint32_t shape_id = 0;
};

// The owner and id of the picture a Shape addresses.
PyResult<PictureOwner> resolve_picture_shape(HandleObject& self) {
  return read_shape(self, [](const ShapeRead& read) -> PyResult<PictureOwner> {
    if (read.shape == nullptr) return std::unexpected(shape_index_error());
    // The parsed id is only tested here, so that a picture whose id cannot be read is refused
    // together with shapes that are no pictures. The id that is returned comes from
    // qualified_shape_id below.
    if (read.shape->pic() == nullptr || !pml::parse_shape_id_attribute(*read.shape)) {
      return std::unexpected(picture_members_value_error("shape is not a picture"));
    }
    if (read.owner == nullptr) return std::unexpected(builtin_error(PyExc_IndexError, "shape owner is absent"));
    auto root = owner_path_root(read.owner->path);
    if (!root) return std::unexpected(std::move(root.error()));
    auto id = qualified_shape_id(read.model, read.ledger, *read.owner);
    if (!id) return std::unexpected(std::move(id.error()));
    return PictureOwner{*root, *id};
  });
}

// left, top, right, bottom in thousandths of a percent; 0 where absent.
using PictureCrop = std::array<int32_t, 4>;

// Returns the four sides in the order that the indices of crop_side and set_shape_crop rely on: 0
// left, 1 top, 2 right, 3 bottom. A picture without a blip fill or without a source rectangle
// reads as four zeros, which is the same answer as a stored rectangle of zeros.
PyResult<PictureCrop> read_picture_crop(HandleObject& self) {
  return read_shape(self, [](const ShapeRead& read) -> PyResult<PictureCrop> {
    if (read.shape == nullptr) return std::unexpected(shape_index_error());
    const pml::PictureShape* pic = read.shape->pic();
    if (pic == nullptr) return std::unexpected(picture_members_value_error("shape is not a picture"));
    PictureCrop crop{0, 0, 0, 0};
    if (pic->blip_fill && pic->blip_fill->src_rect) {
      const dml::RelativeRect& rect = *pic->blip_fill->src_rect;
      crop = {rect.l.value_or(0), rect.t.value_or(0), rect.r.value_or(0), rect.b.value_or(0)};
    }
    return crop;
  });
}

// The value as Python's repr would show it, never with an exponent.
std::string crop_value_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // The largest finite double takes 309 digits in fixed form plus a sign, so the buffer holds
  // every finite value that crop_units can refuse.
  char buffer[512];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return std::to_string(value);
  return std::string(buffer, end);
}

// Converts a fraction of the image to stored units, where 100000 is the whole side: 0.25 becomes
// 25000 and -0.1 becomes -10000. Negative values and values above 1 are accepted as long as the
// result fits in 32 bits.
PyResult<int32_t> crop_units(double value) {
  const double scaled = std::nearbyint(value * 100000.0);  // ties to even
  // Written as a negated range test so that NaN, for which both comparisons are false, is refused
  // too. The test must come before the cast, because converting an out-of-range double to an
  // integer is undefined.
  if (!(scaled >= -2147483648.0 && scaled <= 2147483647.0)) {
    return std::unexpected(PyError::builtin(
        PyExc_ValueError,
        "crop must be a finite fraction from -21474.83648 to 21474.83647, got " + crop_value_text(value)));
  }
  return static_cast<int32_t>(scaled);
}

// Changes one side by reading all four, replacing the one at `side` and writing all four back,
// because the core call takes the whole rectangle. With {10000, 0, 0, 0} stored, setting side 2 to
// 0.25 writes {10000, 0, 25000, 0}. The value is checked before the shape is read, so a bad number
// is reported first.
PyResult<void> set_shape_crop(HandleObject& self, size_t side, double value, const char* operation) {
  auto units = crop_units(value);
  if (!units) return std::unexpected(std::move(units.error()));
  auto current = read_picture_crop(self);
  if (!current) return std::unexpected(std::move(current.error()));
  PictureCrop wanted = *current;
  wanted[side] = *units;
  // Compared in stored units, after rounding: assigning 0.100000001 over a stored 10000 is no
  // change, and no edit is started.
  if (wanted == *current) return {};
  return edit_shape_member(self, operation, [&](Mutation&, core::ValidatedShapePath& path) -> PyResult<void> {
    auto shape = shape_for_edit(path);
    if (!shape) return std::unexpected(std::move(shape.error()));
    auto done = core::set_picture_crop(**shape, wanted[0], wanted[1], wanted[2], wanted[3]);
    if (!done) return std::unexpected(map_core_error(std::move(done.error())));
    return {};
  });
}

// The side is a template argument so that each property getter below is a plain function. Dividing
// by a floating-point constant keeps the fraction: 25000 reads as 0.25.
template <size_t Side>
PyResult<double> crop_side(HandleObject& self) {
  auto crop = read_picture_crop(self);
  if (!crop) return std::unexpected(std::move(crop.error()));
  return (*crop)[Side] / 100000.0;
}

}  // namespace

// Works in two reads: the first resolves the shape to an owner and id, the second looks the image
// up by them. The snapshot is filled inside the inner block, so the access has ended by the time
// the Python object is created.
PyResult<Ref> shape_image(HandleObject& self) {
  auto at = resolve_picture_shape(self);
  if (!at) return std::unexpected(std::move(at.error()));
  ImageSnapshot snapshot;
  {
    auto access = Access::begin(self.value.presentation.get());
    if (!access) return std::unexpected(std::move(access.error()));
    auto image = core::read_picture_image(access->model(), at->owner, at->shape_id);
    if (!image) return std::unexpected(map_core_error(std::move(image.error())));
    snapshot.blob = std::string(image->bytes);
    // The extension must be taken before the next statement, which moves the content type out of
    // the result.
    snapshot.ext = image_extension(image->content_type, image->part_name);
    snapshot.content_type = std::move(image->content_type);
  }
  return make_instance(kImageClass, std::move(snapshot));
}

PyResult<double> shape_crop_left(HandleObject& self) { return crop_side<0>(self); }
PyResult<double> shape_crop_top(HandleObject& self) { return crop_side<1>(self); }
PyResult<double> shape_crop_right(HandleObject& self) { return crop_side<2>(self); }
PyResult<double> shape_crop_bottom(HandleObject& self) { return crop_side<3>(self); }
PyResult<void> set_shape_crop_left(HandleObject& self, double value) {
  return set_shape_crop(self, 0, value, "Shape.crop_left");
}
PyResult<void> set_shape_crop_top(HandleObject& self, double value) {
  return set_shape_crop(self, 1, value, "Shape.crop_top");
}
PyResult<void> set_shape_crop_right(HandleObject& self, double value) {
  return set_shape_crop(self, 2, value, "Shape.crop_right");
}
PyResult<void> set_shape_crop_bottom(HandleObject& self, double value) {
  return set_shape_crop(self, 3, value, "Shape.crop_bottom");
}

// Fills the placeholder that the handle addresses and returns a handle for the picture now at the
// same path. The order is: check the handle, read the image, begin the mutation, edit, prepare the
// proofs, publish. A failure before the last step returns without publishing.
PyResult<Ref> shape_insert_picture(HandleObject& self, Arg image_file) {
  {
    // Reports a stale handle before the image argument is read. The access ends with this block
    // because reading can run a Python reader's code, which may use the same deck; Mutation::begin
    // then looks at the handle again.
    auto checked = Access::begin(self, kShapeHandle);
    if (!checked) return std::unexpected(std::move(checked.error()));
  }
  auto image = read_binary_argument(image_file.object);
  if (!image) return std::unexpected(std::move(image.error()));
  auto begun = Mutation::begin(self, kShapeHandle, "Shape.insert_picture",
                               AbsentOwner{nullptr, "placeholder owner is absent"});
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  const OwnerPath& path = m.owner().path;
  // Accepts a path made only of slide and shape segments, such as slide 2, shape 0, shape 1 for a
  // placeholder nested in a group. Any other segment kind is refused before the edit begins.
  for (const PathSegment& segment : path.segments()) {
    if (!is_kind(segment, SegmentKind::kSlide) && !is_kind(segment, SegmentKind::kShape)) {
      return std::unexpected(picture_members_value_error("picture insertion requires a physical slide placeholder"));
    }
  }
  auto slide = owner_path_slide_index(path);
  if (!slide) return std::unexpected(std::move(slide.error()));
  auto done = core::insert_picture_core(m.edited(), *slide, path_shape_indices(path),
                                        opc::make_shared_bytes(std::move(image->data)), image->name);
  if (!done) return std::unexpected(map_core_error(std::move(done.error())));
  // The placeholder and everything under it (text frame, paragraphs, runs)
  // are gone; every other owner stays where it was.
  auto prepared = m.prepare_in_owner_part([&](const RegistryPart* part) {
    auto proofs = collect_owner_proofs(m.ledger(), part);
    if (!proofs) return proofs;
    return PyResult<ProofList>(drop_proofs_under_path(std::move(*proofs), path));
  });
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  // `path` refers into the mutation, which is handed over to be published on the next line, so the
  // picture's handle is built from a copy.
  auto picture_path = path.try_clone();
  if (!picture_path) return std::unexpected(builtin_error(PyExc_MemoryError, "captured owner path allocation failed"));
  return publish_with_shape_handle(m, std::move(*prepared), *picture_path);
}

PyResult<void> shape_replace_image(HandleObject& self, Arg image_file) {
  // Resolved once before reading, so that a shape that is no picture is refused without consuming
  // the caller's reader.
  auto at = resolve_picture_shape(self);
  if (!at) return std::unexpected(std::move(at.error()));
  auto image = read_binary_argument(image_file.object);
  if (!image) return std::unexpected(std::move(image.error()));
  // Found again: a reader's read() may have edited the deck meanwhile.
  at = resolve_picture_shape(self);
  if (!at) return std::unexpected(std::move(at.error()));
  // Taken only after the image is read and the picture found again, because the reader's Python
  // code may need the document itself.
  auto document = DocumentBorrow::exclusive(self.value.presentation.get());
  if (!document) return std::unexpected(std::move(document.error()));
  DocumentState& state = document_of(self.value);
  auto done = core::replace_picture_image(state.model, at->owner, at->shape_id,
                                          opc::make_shared_bytes(std::move(image->data)));
  // The edit commits straight into the model: its work is kept here.
  state.ledger.image_use_relationships_read = core::image_use_relationships_read_by_replacements();
  if (!done) return std::unexpected(map_core_error(std::move(done.error())));
  return {};
}

constinit ClassDef kImageClass =
    class_def<ImageSnapshot>("Image", "A snapshot of the image that one picture shows.", kImageMembers);

}  // namespace quarn::py
