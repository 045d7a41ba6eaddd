// The setters that place a shape: position, size, rotation, flips, the
// connector end points, and the preset geometry of an auto shape. A
// placeholder that inherits its frame is given an explicit one first, so
// every edit works on explicit values and the getters read them after.
#include <cmath>

#include "core/affine.hh"
#include "core/geometry_materialize.hh"
#include "dml/preset_catalogue.hh"
#include "py/classes/shape_members.hh"
#include "py/core_error.hh"

namespace quarn::py {
namespace {

PyError core_failure(core::PresentationError error) { return map_core_error(std::move(error)); }

PyError unsupported(const char* operation, const pml::ShapeElement& shape) {
  return core_failure(core::PresentationError(
      core::error_fields::UnsupportedShapeMutation{operation, shape_element_kind(shape)}));
}

// Gives the shape the frame it inherits, on the edit's clone, before its
// tree is taken for editing.
PyResult<void> materialize(Mutation& m) {
  auto where = part_and_chain(m.owner().path);
  if (!where) return std::unexpected(std::move(where.error()));
  // A path the editing walk does not reach (through alternate content) is
  // refused when it is resolved for the edit.
  auto tree = core::read_owner_shape_tree(m.current(), where->owner);
  if (!tree || core::shape_at_path((*tree)->children, where->chain) == nullptr) return {};
  auto done = core::materialize_geometry(m.edited(), where->owner, where->chain);
  if (!done) return std::unexpected(core_failure(std::move(done.error())));
  return {};
}

// Runs `change(dml::Transform2D&)` on the shape's transform (created empty
// where the kind has none) after materialising its frame.
template <class Change>
PyResult<void> edit_transform(HandleObject& self, const char* member, const char* operation,
                              Change&& change) {
  return edit_shape_member(self, member, materialize,
                           [&](Mutation&, core::ValidatedShapePath& path) -> PyResult<void> {
                             auto xfrm = core::shape_properties_mut(path, operation);
                             if (!xfrm) return std::unexpected(core_failure(std::move(xfrm.error())));
                             change(**xfrm);
                             return {};
                           });
}

// The shape's effective frame, read before the edit: the coordinate a
// setter does not change is taken from it (0 without one).
PyResult<core::EffectiveGeometry> effective_frame(HandleObject& self) {
  auto access = Access::begin(self, kShapeHandle);
  if (!access) return std::unexpected(std::move(access.error()));
  const HandleIdentity* owner = access->owner();
  if (owner == nullptr) return std::unexpected(builtin_error(PyExc_IndexError, "shape owner absent"));
  auto where = part_and_chain(owner->path);
  if (!where) return std::unexpected(std::move(where.error()));
  auto read = core::read_effective_geometry(access->model(), where->owner, where->chain);
  if (!read) return std::unexpected(core_failure(std::move(read.error())));
  return read->value_or(core::EffectiveGeometry{});
}

enum class Axis : uint8_t { kLeft, kTop, kWidth, kHeight };

PyResult<void> set_frame_value(HandleObject& self, Axis axis, int64_t value) {
  static constexpr const char* kNames[] = {"left", "top", "width", "height"};
  static constexpr const char* kMembers[] = {"Shape.left", "Shape.top", "Shape.width", "Shape.height"};
  const bool position = axis == Axis::kLeft || axis == Axis::kTop;
  if (auto ok = check_coordinate(kNames[size_t(axis)], value, position ? kMinPosition : kMinSize); !ok) {
    return ok;
  }
  auto frame = effective_frame(self);
  if (!frame) return std::unexpected(std::move(frame.error()));
  if (position) {
    const dml::Point2D off = axis == Axis::kLeft ? dml::Point2D{value, frame->y}
                                                  : dml::Point2D{frame->x, value};
    return edit_transform(self, kMembers[size_t(axis)], "set position",
                          [&](dml::Transform2D& xfrm) { xfrm.off = off; });
  }
  const dml::Size2D ext = axis == Axis::kWidth ? dml::Size2D{value, frame->cy}
                                               : dml::Size2D{frame->cx, value};
  return edit_transform(self, kMembers[size_t(axis)], "set size",
                        [&](dml::Transform2D& xfrm) { xfrm.ext = ext; });
}

PyResult<void> set_flip(HandleObject& self, bool value, bool horizontal) {
  const char* member = horizontal ? "Shape.flip_h" : "Shape.flip_v";
  return edit_shape_member(
      self, member,
      [](Mutation& m) -> PyResult<void> {
        if (auto root = owner_path_root(m.owner().path); !root) {
          return std::unexpected(std::move(root.error()));
        }
        return materialize(m);
      },
      [&](Mutation&, core::ValidatedShapePath& path) -> PyResult<void> {
        auto shape = core::validated_shape(path);
        if (shape && (*shape)->alternate()) {
          return std::unexpected(builtin_error(PyExc_ValueError, "opaque shape has no flip flags"));
        }
        auto xfrm = core::shape_properties_mut(path, "set flips");
        if (!xfrm) return std::unexpected(core_failure(std::move(xfrm.error())));
        (horizontal ? (*xfrm)->flip_h : (*xfrm)->flip_v) = value;
        return {};
      });
}

}  // namespace

PyResult<void> set_shape_left(HandleObject& self, int64_t value) {
  return set_frame_value(self, Axis::kLeft, value);
}
PyResult<void> set_shape_top(HandleObject& self, int64_t value) {
  return set_frame_value(self, Axis::kTop, value);
}
PyResult<void> set_shape_width(HandleObject& self, int64_t value) {
  return set_frame_value(self, Axis::kWidth, value);
}
PyResult<void> set_shape_height(HandleObject& self, int64_t value) {
  return set_frame_value(self, Axis::kHeight, value);
}

// Degrees to 60000ths, ties to even, reduced to one turn: 360 stores 0 and
// -90 stores 16200000.
PyResult<void> set_shape_rotation(HandleObject& self, double degrees) {
  if (!std::isfinite(degrees)) {
    return std::unexpected(builtin_error(PyExc_ValueError, "rotation must be a finite number of degrees"));
  }
  const double scaled = std::nearbyint(degrees * 60000.0);
  int64_t whole = 0;
  if (scaled >= 9223372036854775807.0) {
    whole = INT64_MAX;
  } else if (scaled <= -9223372036854775808.0) {
    whole = INT64_MIN;
  } else {
    whole = int64_t(scaled);
  }
  constexpr int64_t kTurn = 21600000;
  int64_t angle = whole % kTurn;
  if (angle < 0) angle += kTurn;
  return edit_transform(self, "Shape.rotation", "set rotation",
                        [&](dml::Transform2D& xfrm) { xfrm.rot = int32_t(angle); });
}

PyResult<void> set_shape_flip_h(HandleObject& self, bool value) { return set_flip(self, value, true); }
PyResult<void> set_shape_flip_v(HandleObject& self, bool value) { return set_flip(self, value, false); }

// ---------------------------------------------------------------- connector ends

namespace {

enum class End : uint8_t { kBeginX, kBeginY, kEndX, kEndY };

PyResult<void> set_connector_end(HandleObject& self, End which, int64_t value) {
  static constexpr const char* kNames[] = {"begin_x", "begin_y", "end_x", "end_y"};
  static constexpr const char* kMembers[] = {"Shape.begin_x", "Shape.begin_y", "Shape.end_x",
                                             "Shape.end_y"};
  if (auto ok = check_coordinate(kNames[size_t(which)], value, kMinPosition); !ok) return ok;
  const bool begin = which == End::kBeginX || which == End::kBeginY;
  const bool x = which == End::kBeginX || which == End::kEndX;
  // The coordinate this member keeps, read as the getter reads it.
  auto kept = begin ? (x ? shape_begin_y(self) : shape_begin_x(self))
                    : (x ? shape_end_y(self) : shape_end_x(self));
  if (!kept) return std::unexpected(std::move(kept.error()));
  auto kept_value = to_int64(kept->get());
  if (!kept_value) return std::unexpected(std::move(kept_value.error()));
  const core::PointF point = x ? core::PointF{double(value), double(*kept_value)}
                               : core::PointF{double(*kept_value), double(value)};
  const char* operation = "set connector endpoint";
  return edit_shape_member(
      self, kMembers[size_t(which)], materialize,
      [&](Mutation&, core::ValidatedShapePath& path) -> PyResult<void> {
        auto shape = shape_for_edit(path);
        if (!shape) return std::unexpected(std::move(shape.error()));
        auto* connector = (*shape)->cxn();
        if (connector == nullptr) return std::unexpected(unsupported(operation, **shape));
        auto& slot = connector->shape_properties.xfrm;
        std::pair<core::PointF, core::PointF> ends{point, point};
        if (slot) {
          if (auto current = core::transform_end_points(*slot)) ends = *current;
        }
        (begin ? ends.first : ends.second) = point;
        if (auto done = core::set_transform_from_points(slot, ends.first, ends.second); !done) {
          return std::unexpected(core_failure(std::move(done.error())));
        }
        auto& glue = connector->non_visual.connector_properties;
        (begin ? glue.start_connection : glue.end_connection).reset();
        return {};
      });
}

}  // namespace

PyResult<void> set_shape_begin_x(HandleObject& self, int64_t value) {
  return set_connector_end(self, End::kBeginX, value);
}
PyResult<void> set_shape_begin_y(HandleObject& self, int64_t value) {
  return set_connector_end(self, End::kBeginY, value);
}
PyResult<void> set_shape_end_x(HandleObject& self, int64_t value) {
  return set_connector_end(self, End::kEndX, value);
}
PyResult<void> set_shape_end_y(HandleObject& self, int64_t value) {
  return set_connector_end(self, End::kEndY, value);
}

// ---------------------------------------------------------------- preset geometry

// The shape is checked before the value is converted.
PyResult<void> set_shape_auto_shape_type(HandleObject& self, Arg value) {
  auto accepted = read_shape(self, [](const ShapeRead& read) -> PyResult<void> {
    if (read.shape == nullptr) return std::unexpected(shape_index_error());
    const auto kind = classify_shape(*read.shape);
    if ((read.shape->sp() && kind != ShapeClass::kTextBox) || read.shape->pic()) return {};
    return std::unexpected(builtin_error(PyExc_ValueError, "shape is not an auto shape"));
  });
  if (!accepted) return accepted;
  auto token = mso_shape_token(value.object);
  if (!token) return std::unexpected(std::move(token.error()));
  const char* operation = "set auto shape type";
  return edit_shape_member(
      self, "Shape.auto_shape_type", [&](Mutation&, core::ValidatedShapePath& path) -> PyResult<void> {
        auto shape = shape_for_edit(path);
        if (!shape) return std::unexpected(std::move(shape.error()));
        dml::ShapeProperties* properties = nullptr;
        if (auto* sp = (*shape)->sp()) {
          if (is_text_box(*sp)) {
            return std::unexpected(core_failure(
                core::PresentationError::shape_mutation(operation, "a text box is not an auto shape")));
          }
          properties = &sp->shape_properties;
        } else if (auto* pic = (*shape)->pic()) {
          properties = &pic->shape_properties;
        } else {
          return std::unexpected(unsupported(operation, **shape));
        }
        auto geometry = dml::new_preset_geometry(*token);
        if (!geometry) {
          return std::unexpected(core_failure(core::PresentationError::shape_mutation(
              operation, dml::fmt_geometry_error(geometry.error()))));
        }
        properties->geometry = dml::Geometry(std::move(*geometry));
        return {};
      });
}

}  // namespace quarn::py
