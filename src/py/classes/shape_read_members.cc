// The getters of Shape and PlaceholderFormat: placement, identity, text,
// connector end points, kind and the views a shape hands out. Each runs the
// read steps of shape_support.hh and answers from the resolved element.
#include <cmath>

#include "core/affine.hh"
#include "core/geometry_materialize.hh"
#include "core/shape_readouts.hh"
#include "pml/shape_id.hh"
#include "pml/shape_name.hh"
#include "py/classes/format_support.hh"
#include "py/classes/shape_members.hh"
#include "py/core_error.hh"

namespace quarn::py {
namespace {

// Turns a path that reached no shape into an index error. Getters that answer None or false in
// that case test `read.shape` themselves, so swapping one style for the other changes what Python
// callers see.
PyResult<const pml::ShapeElement*> required(const ShapeRead& read) {
  if (read.shape == nullptr) return std::unexpected(shape_index_error());
  return read.shape;
}

PyError shape_read_members_value_error(const char* message) { return builtin_error(PyExc_ValueError, message); }

// One length of the shape's own transform, or None.
template <class Pick>
PyResult<Ref> own_length(HandleObject& self, Pick pick) {
  // The number is carried out of the read in this variable, and the Python length object is made
  // only afterwards. It stays empty, and the getter gives None, when there is no shape, no
  // transform, or no such value in the transform.
  std::optional<int64_t> value;
  auto done = read_shape(self, [&](const ShapeRead& read) -> PyResult<void> {
    if (read.shape == nullptr) return {};
    if (const dml::Transform2D* xfrm = core::shape_xfrm(*read.shape)) value = pick(*xfrm);
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return optional_length_from_emu(value);
}

// Reads both flags in one pass; each getter then takes its half of the pair. A missing transform
// means unflipped, whereas alternate content is refused because it has no single transform to ask.
PyResult<std::pair<bool, bool>> flips(HandleObject& self) {
  return read_shape(self, [](const ShapeRead& read) -> PyResult<std::pair<bool, bool>> {
    auto shape = required(read);
    if (!shape) return std::unexpected(std::move(shape.error()));
    if ((*shape)->alternate()) return std::unexpected(shape_read_members_value_error("opaque shape has no flip flags"));
    const dml::Transform2D* xfrm = core::shape_xfrm(**shape);
    if (xfrm == nullptr) return std::pair{false, false};
    return std::pair{xfrm->flip_h, xfrm->flip_v};
  });
}

}  // namespace

// ---------------------------------------------------------------- placement

PyResult<Ref> shape_left(HandleObject& self) {
  // Offset and extent are separate optionals. A transform with an extent but no offset gives None
  // for left and top, yet numbers for width and height.
  return own_length(self, [](const dml::Transform2D& x) -> std::optional<int64_t> {
    return x.off ? std::optional(x.off->x) : std::nullopt;
  });
}
PyResult<Ref> shape_top(HandleObject& self) {
  return own_length(self, [](const dml::Transform2D& x) -> std::optional<int64_t> {
    return x.off ? std::optional(x.off->y) : std::nullopt;
  });
}
PyResult<Ref> shape_width(HandleObject& self) {
  return own_length(self, [](const dml::Transform2D& x) -> std::optional<int64_t> {
    return x.ext ? std::optional(x.ext->cx) : std::nullopt;
  });
}
PyResult<Ref> shape_height(HandleObject& self) {
  return own_length(self, [](const dml::Transform2D& x) -> std::optional<int64_t> {
    return x.ext ? std::optional(x.ext->cy) : std::nullopt;
  });
}

PyResult<double> shape_rotation(HandleObject& self) {
  return read_shape(self, [](const ShapeRead& read) -> PyResult<double> {
    auto shape = required(read);
    if (!shape) return std::unexpected(std::move(shape.error()));
    const dml::Transform2D* xfrm = core::shape_xfrm(**shape);
    // A shape without a transform is simply not rotated, which is no error.
    if (xfrm == nullptr) return 0.0;
    constexpr int64_t kTurn = 21600000;
    // The stored angle counts 60000ths of a degree, so a full turn is 360 * 60000 = 21600000. C++
    // remainders keep the sign of the dividend, hence the added turn and the second remainder:
    // -5400000 becomes 16200000, or 270 degrees, and 5400000 passes through 27000000 back to
    // 5400000, or 90.
    int64_t angle = ((int64_t(xfrm->rot) % kTurn) + kTurn) % kTurn;
    return double(angle) / 60000.0;
  });
}

PyResult<bool> shape_flip_h(HandleObject& self) {
  auto both = flips(self);
  if (!both) return std::unexpected(std::move(both.error()));
  return both->first;
}
PyResult<bool> shape_flip_v(HandleObject& self) {
  auto both = flips(self);
  if (!both) return std::unexpected(std::move(both.error()));
  return both->second;
}

// The shape's own frame, or for a placeholder without one what it
// inherits from its layout and master; None without an extent.
PyResult<Ref> shape_effective_geometry(HandleObject& self) {
  // Declared outside the block so that the access has ended before any Python object is built from
  // the numbers.
  std::optional<core::EffectiveGeometry> geometry;
  {
    // Opens the access itself rather than through read_shape, since an inherited frame is looked
    // up from the model with the owner and the chain, not from the shape element alone.
    auto access = Access::begin(self, kShapeHandle);
    if (!access) return std::unexpected(std::move(access.error()));
    const HandleIdentity* owner = access->owner();
    if (owner == nullptr) return std::unexpected(builtin_error(PyExc_IndexError, "shape owner is absent"));
    auto where = part_and_chain(owner->path);
    if (!where) return std::unexpected(std::move(where.error()));
    auto read = core::read_effective_geometry(access->model(), where->owner, where->chain);
    if (!read) return std::unexpected(map_core_error(std::move(read.error())));
    geometry = *read;
  }
  if (!geometry) return Ref::borrow(Py_None);
  const int64_t values[] = {geometry->x, geometry->y, geometry->cx, geometry->cy};
  // The tuple is owned by its Ref from the start, so an early return from the loop releases it
  // along with the lengths already stored.
  Ref tuple = Ref::steal(PyTuple_New(4));
  if (!tuple) return fetch_error();
  for (Py_ssize_t i = 0; i < 4; ++i) {
    auto length = length_from_emu(values[i]);
    if (!length) return std::unexpected(std::move(length.error()));
    // PyTuple_SetItem takes over the reference it is given, which is why the length is released
    // and not merely borrowed. Keeping ownership here as well would drop the same object twice.
    PyTuple_SetItem(tuple.get(), i, length->release());
  }
  return tuple;
}

// ---------------------------------------------------------------- identity

PyResult<std::optional<uint32_t>> shape_id(HandleObject& self) {
  return read_shape(self, [](const ShapeRead& read) -> PyResult<std::optional<uint32_t>> {
    // A path that reaches no shape gives an empty id, not an error; the name getter below follows
    // the same rule.
    if (read.shape == nullptr) return std::optional<uint32_t>();
    return pml::parse_shape_id_attribute(*read.shape);
  });
}

PyResult<std::optional<std::string>> shape_name(HandleObject& self) {
  return read_shape(self, [](const ShapeRead& read) -> PyResult<std::optional<std::string>> {
    if (read.shape == nullptr) return std::optional<std::string>();
    return pml::shape_element_name(*read.shape);
  });
}

PyResult<ByteString> shape_xml(HandleObject& self) {
  return read_shape(self, [](const ShapeRead& read) -> PyResult<ByteString> {
    auto shape = required(read);
    if (!shape) return std::unexpected(std::move(shape.error()));
    // The XML is serialised from the element at each call, so it shows the edits made so far. A
    // failure to serialise is raised, not turned into empty bytes.
    auto xml = core::serialize_shape_xml(**shape);
    if (!xml) return std::unexpected(map_core_error(std::move(xml.error())));
    return ByteString{std::move(*xml)};
  });
}

PyResult<Ref> shape_private_element(HandleObject& self) {
  return read_shape(self, [](const ShapeRead& read) -> PyResult<Ref> {
    // The shape is resolved first although its content isn't used: a handle without a shape then
    // reports the index error rather than advice that would not help.
    auto shape = required(read);
    if (!shape) return std::unexpected(std::move(shape.error()));
    return std::unexpected(builtin_error(
        PyExc_NotImplementedError,
        "Shape._element does not expose lxml; use shape.element.xml to inspect XML or "
        "shape.element.replace_xml(...) for checked replacement"));
  });
}

PyResult<std::optional<std::string>> shape_alt_text(HandleObject& self) {
  return read_shape(self, [](const ShapeRead& read) -> PyResult<std::optional<std::string>> {
    // Unlike the name, alt text of an unresolved shape is an error; an empty result therefore
    // stands for a shape that exists.
    auto shape = required(read);
    if (!shape) return std::unexpected(std::move(shape.error()));
    return core::read_shape_alt_text(**shape);
  });
}

PyResult<std::optional<std::string>> shape_alt_title(HandleObject& self) {
  return read_shape(self, [](const ShapeRead& read) -> PyResult<std::optional<std::string>> {
    auto shape = required(read);
    if (!shape) return std::unexpected(std::move(shape.error()));
    return core::read_shape_alt_title(**shape);
  });
}

PyResult<bool> shape_decorative(HandleObject& self) {
  return read_shape(self, [](const ShapeRead& read) -> PyResult<bool> {
    auto shape = required(read);
    if (!shape) return std::unexpected(std::move(shape.error()));
    const pml::ShapeElement& element = **shape;
    // A connector's p:cNvPr is held parsed, so it is written to text for the flag reader. If that
    // fails the getter answers false, while the setter reports the same failure as an error.
    if (const auto* connector = element.cxn()) {
      auto written = xml::write_cnvpr_element(connector->non_visual.c_nv_pr);
      if (!written) return false;
      return pml::read_decorative_flag(
          *written, pml::cnvpr_scope(connector->attributes, connector->non_visual.attributes));
    }
    const std::optional<std::string_view> cnvpr = core::shape_cnvpr_text(element);
    // A kind with no p:cNvPr text to look at counts as not decorative.
    if (!cnvpr) return false;
    return pml::read_decorative_flag(*cnvpr, shape_cnvpr_scope(element));
  });
}

PyResult<std::string> shape_text(HandleObject& self) {
  return read_shape(self, [](const ShapeRead& read) -> PyResult<std::string> {
    std::optional<std::string> text;
    // An unresolved shape and a shape without text leave `text` empty alike, so both give the same
    // ValueError and not an index error.
    if (read.shape != nullptr) text = core::shape_plain_text(*read.shape);
    if (!text) return std::unexpected(shape_read_members_value_error("shape has no text"));
    // The move is needed because `*text` is a part of the local and not the local itself, so a
    // plain return would copy the string.
    return std::move(*text);
  });
}

PyResult<std::optional<uint32_t>> shape_theme_effect_index(HandleObject& self) {
  return read_shape(self, [](const ShapeRead& read) -> PyResult<std::optional<uint32_t>> {
    auto shape = required(read);
    if (!shape) return std::unexpected(std::move(shape.error()));
    // Two levels of absence are kept apart here: a null pointer means a kind that has no style
    // member to read, an empty optional means a shape that carries no p:style. Both give an empty
    // result.
    const std::optional<pml::Boxed<pml::ShapeStyle>>* style = nullptr;
    if (const auto* sp = (*shape)->sp()) style = &sp->style;
    if (const auto* connector = (*shape)->cxn()) style = &connector->style;
    if (style == nullptr || !*style) return std::optional<uint32_t>();
    return std::optional<uint32_t>((**style)->effect_ref.idx);
  });
}

// ---------------------------------------------------------------- connectors

namespace {

// One end of a connector in its parent's coordinates, rounded half away
// from zero.
PyResult<std::pair<int64_t, int64_t>> connector_point(HandleObject& self, bool begin) {
  // Checks the kind, derives both ends from the transform, and then rounds and range checks the
  // chosen one. Both coordinates of that end are checked, so an unusable y makes the x getter fail
  // as well.
  return read_shape(self, [&](const ShapeRead& read) -> PyResult<std::pair<int64_t, int64_t>> {
    auto shape = required(read);
    if (!shape) return std::unexpected(std::move(shape.error()));
    const char* operation = "read connector endpoint";
    if (!(*shape)->cxn()) {
      return std::unexpected(map_core_error(core::PresentationError(
          core::error_fields::UnsupportedShapeMutation{operation, shape_element_kind(**shape)})));
    }
    const dml::Transform2D* xfrm = core::shape_xfrm(**shape);
    std::optional<std::pair<core::PointF, core::PointF>> ends;
    // Without a transform, or when no end points can be derived from it, `ends` stays empty and
    // the error below is raised; no default point is made up.
    if (xfrm != nullptr) ends = core::transform_end_points(*xfrm);
    if (!ends) {
      return std::unexpected(map_core_error(
          core::PresentationError::shape_mutation(operation, "missing finite connector geometry")));
    }
    const core::PointF point = begin ? ends->first : ends->second;
    int64_t out[2] = {0, 0};
    const double coordinates[2] = {point.x, point.y};
    for (int i = 0; i < 2; ++i) {
      // Halves go away from zero: 12.5 gives 13 and -12.5 gives -13.
      const double rounded = std::round(coordinates[i]);
      // Converting a double outside the int64 range is undefined behaviour, so the range is tested
      // first. The bounds differ on purpose: -2^63 fits and is accepted, while 2^63 is one too
      // many and is refused. NaN would pass both comparisons, which is why finiteness is tested
      // separately.
      if (!std::isfinite(rounded) || rounded < -9223372036854775808.0 ||
          rounded >= 9223372036854775808.0) {
        return std::unexpected(map_core_error(core::PresentationError::shape_mutation(
            "shape geometry", "nonfinite or out of range EMU")));
      }
      out[i] = int64_t(rounded);
    }
    return std::pair{out[0], out[1]};
  });
}

// The read yields plain integers, and the length object is made from one of them after the read
// has ended.
PyResult<Ref> connector_coordinate(HandleObject& self, bool begin, bool x) {
  auto point = connector_point(self, begin);
  if (!point) return std::unexpected(std::move(point.error()));
  return length_from_emu(x ? point->first : point->second);
}

}  // namespace

// In these four calls the first flag picks the end, true for the beginning, and the second picks
// the axis, true for x.
PyResult<Ref> shape_begin_x(HandleObject& self) { return connector_coordinate(self, true, true); }
PyResult<Ref> shape_begin_y(HandleObject& self) { return connector_coordinate(self, true, false); }
PyResult<Ref> shape_end_x(HandleObject& self) { return connector_coordinate(self, false, true); }
PyResult<Ref> shape_end_y(HandleObject& self) { return connector_coordinate(self, false, false); }

// ---------------------------------------------------------------- kind

namespace {

// MSO_SHAPE_TYPE values by classification, in ShapeClass order.
constexpr int32_t kShapeTypeValues[] = {1, 3, 7, 5, 6, 9, 10, 16, 13, 14, 19, 17};

// Null covers three cases: a kind other than sp or picture, no geometry at all, and geometry that
// is not a preset. The pointer leads into the shape, so it may be used only while the read that
// supplied the shape lasts.
const dml::PresetGeometry* own_preset(const pml::ShapeElement& shape) {
  const dml::ShapeProperties* properties = nullptr;
  if (const auto* sp = shape.sp()) properties = &sp->shape_properties;
  if (const auto* pic = shape.pic()) properties = &pic->shape_properties;
  if (properties == nullptr || !properties->geometry) return nullptr;
  return std::get_if<dml::PresetGeometry>(&*properties->geometry);
}

// A view handle on the shape's current path, made once the read found the
// shape of an accepted kind.
PyResult<Ref> view_of(HandleObject& self, ClassDef& def, const char* absent, bool text_body = false) {
  // The path is worked out anew here and not carried over from the caller's read, because the view
  // must hold the shape's current path. `absent` is the error text for the case that the owner
  // can't be found.
  auto owner = rebased_identity(self, kShapeHandle, absent);
  if (!owner) return std::unexpected(std::move(owner.error()));
  return shape_view(def, self.value.presentation.get(), owner->path, text_body);
}

PyResult<bool> is_placeholder_shape(HandleObject& self) {
  return read_shape(self, [](const ShapeRead& read) -> PyResult<bool> {
    auto shape = required(read);
    if (!shape) return std::unexpected(std::move(shape.error()));
    return shape_placeholder(**shape) != nullptr;
  });
}

// Unlike the table test, this raises an index error for an unresolved shape, and shape_chart
// passes that error on.
PyResult<bool> has_chart(HandleObject& self) {
  return read_shape(self, [](const ShapeRead& read) -> PyResult<bool> {
    auto shape = required(read);
    if (!shape) return std::unexpected(std::move(shape.error()));
    return classify_shape(**shape) == ShapeClass::kChart;
  });
}

}  // namespace

PyResult<Ref> shape_type(HandleObject& self) {
  auto kind = read_shape(self, [](const ShapeRead& read) -> PyResult<std::optional<ShapeClass>> {
    auto shape = required(read);
    if (!shape) return std::unexpected(std::move(shape.error()));
    return classify_shape(**shape);
  });
  if (!kind) return std::unexpected(std::move(kind.error()));
  // A shape that fits no class gives None, not an error.
  if (!*kind) return Ref::borrow(Py_None);
  // The class serves directly as an index into kShapeTypeValues: position 0 gives 1 and position 2
  // gives 7. A change to the order or number of ShapeClass values must be made in the table too,
  // or the lookup gives a wrong value or runs past its end.
  return shapes_enum_member("MSO_SHAPE_TYPE", kShapeTypeValues[size_t(**kind)]);
}

// The preset's name is copied out as a string, so the enum lookup can run after the read without
// pointing into the shape.
PyResult<Ref> shape_auto_shape_type(HandleObject& self) {
  auto token = read_shape(self, [](const ShapeRead& read) -> PyResult<std::optional<std::string>> {
    auto shape = required(read);
    if (!shape) return std::unexpected(std::move(shape.error()));
    const dml::PresetGeometry* preset = own_preset(**shape);
    // Pictures are answered before the sp test: one without a preset gives None, whereas an sp
    // without a preset raises ValueError.
    if ((*shape)->pic()) {
      return preset ? std::optional(preset->preset) : std::nullopt;
    }
    const auto* sp = (*shape)->sp();
    // A text box is refused even when it has preset geometry, in line with
    // set_shape_auto_shape_type, which doesn't accept one either.
    if (sp == nullptr || is_text_box(*sp) || preset == nullptr) {
      return std::unexpected(shape_read_members_value_error("shape is not an auto shape"));
    }
    return std::optional(preset->preset);
  });
  if (!token) return std::unexpected(std::move(token.error()));
  if (!*token) return Ref::borrow(Py_None);
  return shapes_enum_from_xml("MSO_SHAPE", **token);
}

PyResult<bool> shape_has_text_frame(HandleObject& self) {
  return read_shape(self, [](const ShapeRead& read) -> PyResult<bool> {
    // An unresolved shape simply has no text frame. The answer depends on the text body being
    // present, so an sp without one gives false until its text is set.
    const auto* sp = read.shape ? read.shape->sp() : nullptr;
    return sp != nullptr && sp->text_body.has_value();
  });
}

PyResult<Ref> shape_text_frame(HandleObject& self) {
  // The read only decides whether the view may be made. The view itself is built afterwards, from
  // the handle's path and not from the element found here.
  auto ok = read_shape(self, [](const ShapeRead& read) -> PyResult<void> {
    const auto* sp = read.shape ? read.shape->sp() : nullptr;
    if (sp == nullptr || !sp->text_body) return std::unexpected(shape_read_members_value_error("shape has no text frame"));
    return {};
  });
  if (!ok) return std::unexpected(std::move(ok.error()));
  // The last argument marks the handle as one on the text body; the other views leave it at false.
  return view_of(self, kTextFrameClass, "owner is absent", true);
}

PyResult<bool> shape_has_chart(HandleObject& self) { return has_chart(self); }

PyResult<Ref> shape_chart(HandleObject& self) {
  // A failed read is passed on first, so a missing shape and a shape without a chart give
  // different errors.
  auto chart = has_chart(self);
  if (!chart) return std::unexpected(std::move(chart.error()));
  if (!*chart) return std::unexpected(shape_read_members_value_error("shape has no chart"));
  return view_of(self, kChartClass, "chart owner is absent");
}

PyResult<bool> shape_has_table(HandleObject& self) {
  return read_shape(self, [](const ShapeRead& read) -> PyResult<bool> {
    // The null test must come first, as classify_shape takes a reference. It also makes an
    // unresolved shape answer false, so shape_table then reports "shape has no table" and not an
    // index error.
    return read.shape != nullptr && classify_shape(*read.shape) == ShapeClass::kTable;
  });
}

PyResult<Ref> shape_table(HandleObject& self) {
  auto table = shape_has_table(self);
  if (!table) return std::unexpected(std::move(table.error()));
  if (!*table) return std::unexpected(shape_read_members_value_error("shape has no table"));
  return view_of(self, kTableClass, "owner is absent");
}

PyResult<bool> shape_is_placeholder(HandleObject& self) { return is_placeholder_shape(self); }

PyResult<Ref> shape_placeholder_format(HandleObject& self) {
  // The placeholder is looked for now, but the view holds only a path. Its own getters therefore
  // look again at each call and can still fail if the shape has changed meanwhile.
  auto placeholder = is_placeholder_shape(self);
  if (!placeholder) return std::unexpected(std::move(placeholder.error()));
  if (!*placeholder) return std::unexpected(shape_read_members_value_error("shape is not a placeholder"));
  return view_of(self, kPlaceholderFormatClass, "owner is absent");
}

namespace {

// Checks the kind for both the fill and the line view; `word` completes the error text, as in
// "shape has no fill". The view comes back without its owner kind, which the two callers must
// still set.
PyResult<Ref> fill_or_line(HandleObject& self, const char* word, ClassDef& def) {
  auto ok = read_shape(self, [&](const ShapeRead& read) -> PyResult<void> {
    auto shape = required(read);
    if (!shape) return std::unexpected(std::move(shape.error()));
    // Graphic frames, groups and alternate content fall through to the error.
    if ((*shape)->sp() || (*shape)->pic() || (*shape)->cxn()) return {};
    return std::unexpected(PyError::builtin(PyExc_ValueError, std::string("shape has no ") + word));
  });
  if (!ok) return std::unexpected(std::move(ok.error()));
  return view_of(self, def, "owner is absent");
}

}  // namespace

PyResult<Ref> shape_fill(HandleObject& self) {
  auto view = fill_or_line(self, "fill", kFillFormatClass);
  // The handle's index tells which kind of fill owner the view stands for. It is set before the
  // view is handed out, and only if one was made, since a failed result has no object to write to.
  if (view) object_cast<HandlePayload>(view->get())->value.identity.index = uint64_t(FillOwnerKind::kShapeFill);
  return view;
}
PyResult<Ref> shape_line(HandleObject& self) {
  auto view = fill_or_line(self, "line", kLineFormatClass);
  // The same step with the line's owner kind, which sets this handle apart from a fill view on the
  // same shape.
  if (view) object_cast<HandlePayload>(view->get())->value.identity.index = uint64_t(FillOwnerKind::kShapeLine);
  return view;
}

PyResult<Ref> shape_shadow(HandleObject& self) {
  auto ok = read_shape(self, [](const ShapeRead& read) -> PyResult<void> {
    auto shape = required(read);
    if (!shape) return std::unexpected(std::move(shape.error()));
    // Graphic frames are told apart from alternate content by the error type: NotImplementedError
    // for the first, ValueError for the second. The remaining kinds, groups included, get a view.
    if ((*shape)->frame()) {
      return std::unexpected(builtin_error(PyExc_NotImplementedError,
                                           "shadow property on GraphicFrame not yet supported"));
    }
    if ((*shape)->alternate()) return std::unexpected(shape_read_members_value_error("shape has no shadow"));
    return {};
  });
  if (!ok) return std::unexpected(std::move(ok.error()));
  return view_of(self, kShadowFormatClass, "owner is absent");
}

// The kind is not checked: any shape answers, and a shape that is no group
// (nor alternate content) has an empty collection that refuses additions.
PyResult<Ref> shape_shapes(HandleObject& self) {
  // No read runs first, so the only errors come from finding the owner's current path or from
  // making the handle.
  return view_of(self, kShapeCollectionClass, "group owner is absent");
}

PyResult<Ref> shape_adjustments(HandleObject& self) {
  auto ok = read_shape(self, [](const ShapeRead& read) -> PyResult<void> {
    auto shape = required(read);
    if (!shape) return std::unexpected(std::move(shape.error()));
    // Only the kind is tested. An sp without preset geometry still gets a collection here.
    if (!(*shape)->sp()) return std::unexpected(shape_read_members_value_error("shape has no adjustments"));
    return {};
  });
  if (!ok) return std::unexpected(std::move(ok.error()));
  return view_of(self, kAdjustmentCollectionClass, "owner is absent");
}

// ---------------------------------------------------------------- placeholder format

namespace {

// Shared by the two placeholder getters, so both report a missing shape and a shape that is no
// placeholder in the same way. The pointer leads into the shape, and callers copy what they need
// before their read ends.
PyResult<const pml::PlaceholderRef*> placeholder_of(const ShapeRead& read) {
  auto shape = required(read);
  if (!shape) return std::unexpected(std::move(shape.error()));
  const pml::PlaceholderRef* ph = shape_placeholder(**shape);
  if (ph == nullptr) return std::unexpected(shape_read_members_value_error("shape is not a placeholder"));
  return ph;
}

}  // namespace

PyResult<uint32_t> placeholder_format_idx(HandleObject& self) {
  return read_shape(self, [](const ShapeRead& read) -> PyResult<uint32_t> {
    auto ph = placeholder_of(read);
    if (!ph) return std::unexpected(std::move(ph.error()));
    // A p:ph without an idx attribute counts as index 0, the default of the schema, so callers
    // can't tell it from an explicit 0.
    return (*ph)->idx.value_or(0);
  });
}

PyResult<Ref> placeholder_format_type(HandleObject& self) {
  auto token = read_shape(self, [](const ShapeRead& read) -> PyResult<std::string> {
    auto ph = placeholder_of(read);
    if (!ph) return std::unexpected(std::move(ph.error()));
    // A p:ph without a type is an "obj" placeholder by the schema's default, so the getter gives
    // that enum member rather than None.
    if (!(*ph)->ph_type) return std::string("obj");
    // The token is copied into a string of its own, as the enum lookup happens after the read.
    return std::string(pml::placeholder_type_token(*(*ph)->ph_type));
  });
  if (!token) return std::unexpected(std::move(token.error()));
  return shapes_enum_from_xml("PP_PLACEHOLDER", *token);
}

}  // namespace quarn::py
