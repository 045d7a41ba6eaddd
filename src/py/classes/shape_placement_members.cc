// The setters that place a shape: position, size, rotation, flips, the
// connector end points, and the preset geometry of an auto shape. A
// placeholder that inherits its frame is given an explicit one first, so
// every edit works on explicit values and the getters read them after.
#include <cmath>

#include "core/affine.hh"
#include "core/connectors.hh"
#include "core/shape_edit.hh"
#include "core/geometry_materialize.hh"
#include "dml/preset_catalogue.hh"
#include "py/classes/shape_members.hh"
#include "py/core_error.hh"

namespace quarn::py {
namespace {

PyError core_failure(core::PresentationError error) { return map_core_error(std::move(error)); }


// The edit transaction around one core shape edit: the path must reach
// its shape through groups ("shape index out of range" otherwise); the core
// edits the clone itself (materialising an inherited frame first, rerouting
// glued connectors), and the clone is published only when the owner's tree
// changed.
// `unchanged(transform)` may answer from the shape's own complete frame,
// before anything is copied, that the edit would change nothing.
template <class Unchanged, class Edit>
PyResult<void> core_shape_edit(HandleObject& self, const char* member, Unchanged&& unchanged,
                               Edit&& edit) {
  auto begun =
      Mutation::begin(self, kShapeHandle, member, AbsentOwner{nullptr, "shape owner absent"});
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  auto where = part_and_chain(m.owner().path);
  if (!where) return std::unexpected(std::move(where.error()));
  auto tree = core::read_owner_shape_tree(m.current(), where->owner);
  const pml::ShapeElement* shape =
      tree && !where->chain.empty() ? core::shape_at_path((*tree)->children, where->chain) : nullptr;
  if (shape == nullptr) return std::unexpected(shape_index_error());
  const dml::Transform2D* own = shape->alternate() ? nullptr : core::shape_xfrm(*shape);
  if (own != nullptr && own->off && own->ext && unchanged(*own)) return {};
  const core::WorkingShape address{&m.edited(), &m.current(), where->owner, where->chain};
  if (auto done = edit(address); !done) return done;
  if (owner_trees_equal(m.current(), m.edited(), where->owner)) return {};
  return m.commit_unchanged();
}

template <class Edit>
PyResult<void> core_shape_edit(HandleObject& self, const char* member, Edit&& edit) {
  return core_shape_edit(self, member, [](const dml::Transform2D&) { return false; },
                         std::forward<Edit>(edit));
}

PyResult<void> core_result(core::Result<void> done) {
  if (!done) return std::unexpected(core_failure(std::move(done.error())));
  return {};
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

enum class ShapePlacementMembersAxis : uint8_t { kLeft, kTop, kWidth, kHeight };

PyResult<void> set_frame_value(HandleObject& self, ShapePlacementMembersAxis axis, int64_t value) {
  static constexpr const char* kNames[] = {"left", "top", "width", "height"};
  static constexpr const char* kMembers[] = {"Shape.left", "Shape.top", "Shape.width", "Shape.height"};
  const bool position = axis == ShapePlacementMembersAxis::kLeft || axis == ShapePlacementMembersAxis::kTop;
  if (auto ok = check_coordinate(kNames[size_t(axis)], value, position ? kMinPosition : kMinSize); !ok) {
    return ok;
  }
  auto frame = effective_frame(self);
  if (!frame) return std::unexpected(std::move(frame.error()));
  if (position) {
    const dml::Point2D off = axis == ShapePlacementMembersAxis::kLeft ? dml::Point2D{value, frame->y}
                                                  : dml::Point2D{frame->x, value};
    return core_shape_edit(
        self, kMembers[size_t(axis)], [&](const dml::Transform2D& own) { return *own.off == off; },
        [&](const core::WorkingShape& at) {
          return core_result(core::set_shape_position(at, off.x, off.y));
        });
  }
  const dml::Size2D ext = axis == ShapePlacementMembersAxis::kWidth ? dml::Size2D{value, frame->cy}
                                               : dml::Size2D{frame->cx, value};
  return core_shape_edit(
      self, kMembers[size_t(axis)], [&](const dml::Transform2D& own) { return *own.ext == ext; },
      [&](const core::WorkingShape& at) { return core_result(core::set_shape_size(at, ext.cx, ext.cy)); });
}

// The other flag keeps the value it has once an inherited frame is
// written on the shape.
PyResult<void> set_flip(HandleObject& self, bool value, bool horizontal) {
  const char* member = horizontal ? "Shape.flip_h" : "Shape.flip_v";
  auto same = [&](const dml::Transform2D& own) {
    return (horizontal ? own.flip_h : own.flip_v) == value;
  };
  return core_shape_edit(self, member, same, [&](const core::WorkingShape& at) -> PyResult<void> {
    if (auto done = core::materialize_geometry(*at.working, at.owner, at.path); !done) {
      return std::unexpected(core_failure(std::move(done.error())));
    }
    auto shape = core::resolve_shape_path(*at.working, at.owner, at.path);
    if (!shape || (*shape)->alternate()) {
      return std::unexpected(builtin_error(PyExc_ValueError, "opaque shape has no flip flags"));
    }
    const dml::Transform2D* xfrm = core::shape_xfrm(**shape);
    bool flip_h = xfrm != nullptr && xfrm->flip_h;
    bool flip_v = xfrm != nullptr && xfrm->flip_v;
    (horizontal ? flip_h : flip_v) = value;
    return core_result(core::set_shape_flips(at, flip_h, flip_v));
  });
}

}  // namespace

PyResult<void> set_shape_left(HandleObject& self, int64_t value) {
  return set_frame_value(self, ShapePlacementMembersAxis::kLeft, value);
}
PyResult<void> set_shape_top(HandleObject& self, int64_t value) {
  return set_frame_value(self, ShapePlacementMembersAxis::kTop, value);
}
PyResult<void> set_shape_width(HandleObject& self, int64_t value) {
  return set_frame_value(self, ShapePlacementMembersAxis::kWidth, value);
}
PyResult<void> set_shape_height(HandleObject& self, int64_t value) {
  return set_frame_value(self, ShapePlacementMembersAxis::kHeight, value);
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
  return core_shape_edit(
      self, "Shape.rotation", [&](const dml::Transform2D& own) { return own.rot == angle; },
      [&](const core::WorkingShape& at) {
        return core_result(core::set_shape_rotation(at, int32_t(angle)));
      });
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
  const int64_t point_x = x ? value : *kept_value;
  const int64_t point_y = x ? *kept_value : value;
  return core_shape_edit(self, kMembers[size_t(which)], [&](const core::WorkingShape& at) {
    return core_result(core::set_connector_endpoint(
        at, begin ? core::ConnectorEnd::kBegin : core::ConnectorEnd::kEnd, point_x, point_y));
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
  return core_shape_edit(self, "Shape.auto_shape_type", [&](const core::WorkingShape& at) {
    return core_result(core::set_auto_shape_type(at, std::move(*token)));
  });
}

}  // namespace quarn::py
