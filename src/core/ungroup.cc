/*
 * Dissolves a group into its parent while keeping each member where it was drawn. The work runs on
 * a clone of the presentation: the group's id and the slide timing are read first, then a tree
 * session recomputes member transforms, splices the members in, detaches and reroutes connectors
 * and stores the tree. Only then is the owner's XML written and the clone committed. A member
 * whose new placement cannot be stated by offset, extent, rotation and flip stops the whole edit,
 * so there is no partly ungrouped result.
 */
#include "core/ungroup.hh"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/affine.hh"
#include "core/arrange.hh"
#include "core/build.hh"
#include "core/connectors.hh"
#include "core/shape_remove.hh"
#include "pml/shape_id.hh"
#include "pml/timing_prune.hh"

namespace quarn::core {
namespace {

constexpr const char* kUngroup = "ungroup shapes";
// The gap between 1.0 and the next double, used as the smallest axis scale that still counts as
// non-singular.
constexpr double kEpsilon = 2.220446049250313e-16;

PresentationError ungroup_refused(std::string message) {
  return PresentationError::shape_mutation(kUngroup, std::move(message));
}

// Each path step is a child position in the level reached so far. An empty path gives the tree
// itself; a position out of range or a child that is not a group gives null.
pml::GroupShape* ungroup_walk_groups(pml::GroupShape& tree, const IndexPath& path) {
  pml::GroupShape* level = &tree;
  for (uint64_t index : path) {
    if (index >= level->children.size()) return nullptr;
    level = level->children[index].group();
    if (level == nullptr) return nullptr;
  }
  return level;
}

// Compared exactly on purpose of the shortcut it guards: a map that is merely close to identity
// still goes through the full recomputation.
bool is_identity(const Affine2D& m) {
  return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.e == 0 && m.f == 0;
}

// Creates the transform where the shape type holds it as an optional, so the caller can assign
// through the pointer. Alternate content has no single transform to write and gives null.
dml::Transform2D* writable_transform(pml::ShapeElement& shape) {
  auto slot = [](std::optional<dml::Transform2D>& x) {
    if (!x) x.emplace();
    return &*x;
  };
  switch (shape.kind()) {
    case pml::ShapeElement::Kind::Sp: return slot(shape.sp()->shape_properties.xfrm);
    case pml::ShapeElement::Kind::Pic: return slot(shape.pic()->shape_properties.xfrm);
    case pml::ShapeElement::Kind::GraphicFrame: return &shape.frame()->transform;
    case pml::ShapeElement::Kind::Group: return slot(shape.group()->group_properties.xfrm);
    case pml::ShapeElement::Kind::CxnSp: return slot(shape.cxn()->shape_properties.xfrm);
    case pml::ShapeElement::Kind::AlternateContent: return nullptr;
  }
  return nullptr;
}

// 60000ths of a degree in [0, 21600000) for an angle in radians.
int32_t rotation_of(double radians) {
  // A quarter turn backwards, -90 degrees, becomes 270 and then 16200000 units.
  double degrees = std::fmod(radians * 57.29577951308232, 360.0);
  if (degrees < 0) degrees += 360.0;
  // The second fmod is needed because rounding can reach a full turn: 359.999999 degrees rounds to
  // 21600000 units, which must become 0.
  double units = std::fmod(std::round(degrees * 60000.0), 21600000.0);
  if (units < 0) units += 21600000.0;
  // A NaN passes the comparisons above unchanged and has to be caught before the integer cast,
  // which is undefined for it.
  if (std::isnan(units)) return 0;
  if (units >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(units);
}

// The member's transform under the group map G, or the reason it cannot be
// stated by the member's own transform.
Result<dml::Transform2D> member_transform(const pml::ShapeElement& member, const Affine2D& g) {
  const dml::Transform2D* own = shape_xfrm(member);
  if (own == nullptr) return std::unexpected(ungroup_refused("the member has no position and size of its own"));
  if (!own->off || !own->ext) return std::unexpected(ungroup_refused(kMissingTransformMessage));
  std::optional<Affine2D> m = shape_transform(*own);
  if (!m) return std::unexpected(ungroup_refused(kMissingTransformMessage));
  // k takes a point of the member's own box, from (0, 0) to (cx, cy), through the member's
  // transform and then the group's. Its columns (a, b) and (c, d) are the images of the box's
  // axes; sx and sy are their lengths.
  const Affine2D k = compose_affine(*m, g);
  const double sx = std::hypot(k.a, k.b), sy = std::hypot(k.c, k.d);
  const bool finite = std::isfinite(k.a) && std::isfinite(k.b) && std::isfinite(k.c) && std::isfinite(k.d) &&
                      std::isfinite(k.e) && std::isfinite(k.f);
  // The quotient is the cosine between the two axes, which must be near zero for the box to stay a
  // rectangle. A member turned 45 degrees in a group stretched 2 to 1 horizontally gives about
  // -0.6 and is refused. The negated comparisons also reject NaN.
  if (!finite || !(sx > kEpsilon) || !(sy > kEpsilon) ||
      !(std::fabs((k.a * k.c + k.b * k.d) / (sx * sy)) <= 1e-9)) {
    return std::unexpected(ungroup_refused("singular or skew group composition"));
  }
  const bool frame = member.frame() != nullptr;
  // A graphic frame keeps its rotation and flips untouched below, so its axes may be scaled but
  // must still point right and down.
  if (frame && !(std::fabs(k.a / sx - 1) <= 1e-9 && std::fabs(k.c) <= 1e-9 && std::fabs(k.b) <= 1e-9 &&
                 std::fabs(k.d / sy - 1) <= 1e-9)) {
    return std::unexpected(ungroup_refused("graphic frame cannot represent rotated or reflected composition"));
  }
  const double cx = static_cast<double>(own->ext->cx), cy = static_cast<double>(own->ext->cy);
  // The offset describes the unrotated box, and rotation turns about its centre, so the centre is
  // mapped and half the new size subtracted. With a and d 2, e and f 200 and a 200 by 100 box, the
  // centre is (400, 300), the size 400 by 200 and the offset (200, 200).
  const double centre_x = k.a * cx / 2 + k.c * cy / 2 + k.e;
  const double centre_y = k.b * cx / 2 + k.d * cy / 2 + k.f;
  const double width = sx * cx, height = sy * cy;
  int64_t values[4];
  const double raw[4] = {centre_x - width / 2, centre_y - height / 2, width, height};
  for (int i = 0; i < 4; ++i) {
    auto rounded = round_to_emu(raw[i]);
    if (!rounded) return std::unexpected(ungroup_refused(rounded.error().message()));
    values[i] = *rounded;
  }
  // Starting from the member's own transform keeps its child offset and extent, so a nested group
  // still maps its unchanged children through the new frame.
  dml::Transform2D out = *own;
  out.off = dml::Point2D{values[0], values[1]};
  out.ext = dml::Size2D{values[2], values[3]};
  if (!frame) {
    // The x axis alone fixes the rotation, and a negative determinant means a mirror image, stated
    // as a vertical flip. A purely horizontal mirror, a = -1 and d = 1, therefore comes out as
    // 10800000 units with flip_v set.
    out.rot = rotation_of(std::atan2(k.b, k.a));
    out.flip_h = false;
    out.flip_v = k.b * k.c > k.a * k.d;
  }
  // Rebuilds the map from the rounded values and compares matching corners. Each may move by at
  // most 2 EMU, which bounds the combined error of rounding the offset, extent and angle.
  std::optional<Affine2D> placed = shape_transform(out);
  if (!placed) return std::unexpected(ungroup_refused(kInvalidDecomposedTransformMessage));
  const double w2 = static_cast<double>(values[2]), h2 = static_cast<double>(values[3]);
  const PointF before[4] = {{0, 0}, {cx, 0}, {0, cy}, {cx, cy}};
  const PointF after[4] = {{0, 0}, {w2, 0}, {0, h2}, {w2, h2}};
  for (int i = 0; i < 4; ++i) {
    const PointF p = k.apply(before[i]);
    const PointF q = placed->apply(after[i]);
    if (!(std::hypot(p.x - q.x, p.y - q.y) <= 2.0)) {
      return std::unexpected(ungroup_refused("rounded transform cannot preserve four corners"));
    }
  }
  return out;
}

}  // namespace

// The returned pair is a half-open range: three members ungrouped at index 2 give 2 and 5, and an
// empty group gives an empty range.
Result<std::pair<uint64_t, uint64_t>> ungroup_shapes_core(Presentation& p, PartOwnerKind owner,
                                                          const IndexPath& group_path, uint64_t group_index) {
  if (auto data = owner_slide_data(p, owner); !data) return std::unexpected(std::move(data.error()));
  Presentation clone = p;
  uint32_t group_id = 0;
  {
    auto tree = read_owner_shape_tree(clone, owner);
    if (!tree) return std::unexpected(std::move(tree.error()));
    pml::GroupShape copy = **tree;  // walked read-only
    pml::GroupShape* parent = ungroup_walk_groups(copy, group_path);
    std::optional<uint32_t> id;
    // A parent that is not a group, an index past the end and an absent id all leave id unset and
    // share the refusal below.
    if (parent != nullptr && group_index < parent->children.size()) {
      id = pml::parse_shape_id_attribute(parent->children[group_index]);
    }
    if (!id) return std::unexpected(ungroup_refused("missing group identity"));
    group_id = *id;
  }
  if (!resolve_group_path(clone, owner, group_path)) return std::unexpected(ungroup_refused("missing parent"));
  const dml::OptionalBox<pml::Timing>* timing = owner_timing(clone, owner);
  const bool timed = timing != nullptr && timing->has_value();
  // Held as an owned string, so the later check does not depend on storage inside the clone while
  // its tree is being edited.
  const std::string timing_text = timed ? std::string((*timing)->source.view()) : std::string();

  uint64_t member_count = 0;
  {
    ShapeTreeSession session(clone);
    auto tree = session.tree(owner);
    if (!tree) return std::unexpected(std::move(tree.error()));
    pml::GroupShape* parent = ungroup_walk_groups(**tree, group_path);
    if (parent == nullptr) return std::unexpected(ungroup_refused("the collection is not a group"));
    if (group_index >= parent->children.size()) {
      return std::unexpected(ungroup_refused("shape index " + std::to_string(group_index) + " is out of range for " +
                                     std::to_string(parent->children.size()) + " shapes"));
    }
    const pml::ShapeElement& element = parent->children[group_index];
    const pml::GroupShape* group = element.group();
    if (group == nullptr) {
      return std::unexpected(PresentationError(error_fields::UnsupportedShapeMutation{kUngroup, element_kind(element)}));
    }
    // The group's id disappears with the group, so an animation aimed at it would be left without
    // a target.
    if (auto id = pml::parse_shape_id_attribute(element); timed && id && pml::timing_targets_shape_id(timing_text, *id)) {
      return std::unexpected(ungroup_refused("slide animations target group id " + std::to_string(*id) + "; remove them first"));
    }
    const dml::Transform2D frame = group->group_properties.xfrm.value_or(dml::Transform2D{});
    std::vector<pml::ShapeElement> members = group->children;
    member_count = members.size();
    // An empty group has nothing to place, so its transform may be incomplete. With members, a
    // child extent of zero or less is refused because the child-to-parent scale divides by it.
    if (!members.empty()) {
      if (!frame.ch_ext) return std::unexpected(ungroup_member_error(0, "missing group child extent"));
      if (frame.ch_ext->cx <= 0 || frame.ch_ext->cy <= 0 || !frame.off || !frame.ext || !frame.ch_off) {
        return std::unexpected(ungroup_member_error(0, "singular or incomplete group transform"));
      }
    }
    const Affine2D g = group_child_transform(frame);
    // Under an identity map members keep their transforms as they are, which also lets through
    // members that have none of their own.
    const bool identity = is_identity(g);
    if (!identity) {
      for (uint64_t i = 0; i < members.size(); ++i) {
        auto placed = member_transform(members[i], g);
        if (!placed) {
          // Takes the bare message out of a mutation error, so the new error adds the member's
          // index without nesting the operation name.
          const auto* reason = placed.error().get<error_fields::Mutation<PresentationErrorCode::kInvalidShapeMutation>>();
          return std::unexpected(ungroup_member_error(i, reason ? reason->message : placed.error().message()));
        }
        dml::Transform2D* slot = writable_transform(members[i]);
        if (slot == nullptr) {
          return std::unexpected(ungroup_member_error(
              i, PresentationError(error_fields::UnsupportedShapeMutation{kUngroup, ShapeElementKind::kAlternateContent})
                     .message()));
        }
        *slot = std::move(*placed);
      }
    }
    if (auto done = ungroup_in_tree(*parent, group_index, std::move(members), identity); !done) return std::unexpected(std::move(done.error()));
    // Connections to the vanished id are cut after the splice, when former members are already in
    // the parent's tree, and before rerouting. Rerouting still receives p, which holds the state
    // before the edit.
    detach_connections_to((*tree)->children, {group_id});
    session.mark_changed(owner);
    if (auto routed = reroute_attached_connectors(session, owner, p, {group_id}); !routed) {
      return std::unexpected(std::move(routed.error()));
    }
    if (auto stored = session.store(); !stored) return std::unexpected(std::move(stored.error()));
  }
  // The session has stored its tree and gone out of scope by now, so the XML is written from the
  // updated clone before the clone is moved into the commit.
  if (auto written = write_owner_part_xml(clone, owner); !written) return std::unexpected(std::move(written.error()));
  if (auto done = commit_staged_edit(p, std::move(clone)); !done) return std::unexpected(std::move(done.error()));
  return std::pair{group_index, group_index + member_count};
}

}  // namespace quarn::core
