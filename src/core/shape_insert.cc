/*
 * Appends new elements to a shape tree and recomputes the frames of the groups around them. An
 * insertion walks the group path downward, noting whether each group already had a placed member,
 * then refits from the deepest group outward, because a parent's bounds read the frame its child
 * group has just been given. Appending to a slide works on a clone: a session hands out the tree,
 * the element is built with a fresh id and inserted, connectors are rerouted and the tree is
 * stored. Only then is the part written and the clone committed, so an error before the commit
 * leaves the caller's record as it was.
 */
#include "core/shape_insert.hh"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "core/build.hh"
#include "core/connectors.hh"
#include "core/coordinates.hh"
#include "core/shape_authoring.hh"
#include "pml/shape_id.hh"
#include "pml/shape_tree_edit.hh"

namespace quarn::core {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

int64_t sat_add(int64_t a, int64_t b) {
  int64_t out = 0;
  // Operands that overflow in a sum share a sign, so `b` alone picks the bound: kMax + 1 gives
  // kMax, kMin + (-1) gives kMin.
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? kMax : kMin;
  return out;
}
int64_t sat_sub(int64_t a, int64_t b) {
  int64_t out = 0;
  // Subtracting a negative `b` can only overflow upward: 0 - kMin gives kMax.
  if (__builtin_sub_overflow(a, b, &out)) return b < 0 ? kMax : kMin;
  return out;
}
// Rounds half away from zero, saturating; NaN is 0.
int64_t sat_round(double v) {
  if (std::isnan(v)) return 0;
  double r = std::round(v);
  // The literal is 2^63, one more than kMax and exact as a double. `>=` keeps that value out of
  // the cast, where it would be undefined; -2^63 itself fits, hence the strict `<` below.
  if (r >= 9223372036854775808.0) return kMax;
  if (r < -9223372036854775808.0) return kMin;
  return static_cast<int64_t>(r);
}

bool group_has_placed_member(const pml::GroupShape& group) {
  return std::any_of(group.children.begin(), group.children.end(), shape_is_placed);
}

}  // namespace

PresentationError invalid_shape_mutation_from_xml(const std::string& operation,
                                                  const xml::OxmlError& error) {
  return PresentationError::shape_mutation(operation, xml::to_string(error));
}

// An empty group is unplaced even if its transform is complete, so its leftover frame does not
// stretch the parent's bounds. Only the direct child list is looked at: a group whose members are
// all unplaced still counts when its own transform is complete.
bool shape_is_placed(const pml::ShapeElement& element) {
  if (const auto* group = element.group(); group != nullptr && group->children.empty()) return false;
  const dml::Transform2D* xfrm = shape_xfrm(element);
  return xfrm != nullptr && xfrm->off && xfrm->ext;
}

void refit_group_transform(pml::GroupShape& group, bool had_placed_member) {
  bool any = false;
  // The bounds start inverted, so the first placed member sets all four.
  int64_t min_x = kMax, min_y = kMax, max_x = kMin, max_y = kMin;
  for (const pml::ShapeElement& member : group.children) {
    if (!shape_is_placed(member)) continue;
    const dml::Transform2D& x = *shape_xfrm(member);
    any = true;
    min_x = std::min(min_x, x.off->x);
    min_y = std::min(min_y, x.off->y);
    max_x = std::max(max_x, sat_add(x.off->x, x.ext->cx));
    max_y = std::max(max_y, sat_add(x.off->y, x.ext->cy));
  }
  // With nothing placed there are no bounds to fit, and the frame stays as it is, even if absent.
  if (!any) return;
  // A negative member extent can put the maximum below the minimum: a lone member at x 100 with cx
  // -50 gives max_x 50, and the width becomes 0.
  const int64_t w = std::max<int64_t>(0, sat_sub(max_x, min_x));
  const int64_t h = std::max<int64_t>(0, sat_sub(max_y, min_y));
  auto& slot = group.group_properties.xfrm;
  if (!slot) slot.emplace();
  dml::Transform2D& frame = *slot;

  dml::Point2D new_off{min_x, min_y};
  dml::Size2D new_ext{w, h};
  // The old mapping can be carried over only when all four of its values exist. Otherwise the
  // members' bounds serve as both frame and child space, a scale of 1.
  if (frame.off && frame.ext && frame.ch_off && frame.ch_ext) {
    const dml::Point2D off = *frame.off;
    const dml::Size2D ext = *frame.ext;
    // Maps the new bounds of one axis through the group's old child-to-parent scale. With origin
    // 1000, extent 200, child origin 0 and child extent 100, members starting at 10 with size 50
    // give scale 2, origin 1020 and extent 100.
    auto axis = [](int64_t origin, int64_t extent, int64_t child_origin, int64_t child_extent,
                   int64_t minimum, int64_t size, int64_t& out_origin, int64_t& out_extent) {
      const int64_t d0 = sat_sub(minimum, child_origin);
      // A zero child extent has no scale and equal extents need none; both cases stay in integers
      // and avoid rounding through double.
      if (child_extent != 0 && extent != child_extent) {
        const double scale = static_cast<double>(extent) / static_cast<double>(child_extent);
        out_origin = sat_add(origin, sat_round(static_cast<double>(d0) * scale));
        out_extent = sat_round(static_cast<double>(size) * scale);
      } else {
        out_origin = sat_add(origin, d0);
        out_extent = size;
      }
    };
    axis(off.x, ext.cx, frame.ch_off->x, frame.ch_ext->cx, min_x, w, new_off.x, new_ext.cx);
    axis(off.y, ext.cy, frame.ch_off->y, frame.ch_ext->cy, min_y, h, new_off.y, new_ext.cy);
    if (had_placed_member) {
      // Keep the old members where they were: the frame turns about its
      // centre, so moving the centre moves everything by (R·F − I)·Δ.
      const double theta = static_cast<double>(frame.rot) / 60000.0 * std::numbers::pi / 180.0;
      const double sx = frame.flip_h ? -1.0 : 1.0;
      const double sy = frame.flip_v ? -1.0 : 1.0;
      const double dx = (static_cast<double>(new_off.x) + static_cast<double>(new_ext.cx) / 2) -
                        (static_cast<double>(off.x) + static_cast<double>(ext.cx) / 2);
      const double dy = (static_cast<double>(new_off.y) + static_cast<double>(new_ext.cy) / 2) -
                        (static_cast<double>(off.y) + static_cast<double>(ext.cy) / 2);
      const double c = std::cos(theta);
      const double s = std::sin(theta);
      // Zero without rotation or flips. For a half turn with dx = 50 and dy = 0 it is (-1 - 1) *
      // 50 = -100, so the centre ends 50 to the left of the old one instead of 50 to the right.
      new_off.x = sat_add(new_off.x, sat_round((sx * c - 1) * dx - sy * s * dy));
      new_off.y = sat_add(new_off.y, sat_round(sx * s * dx + (sy * c - 1) * dy));
    }
  }
  frame.off = new_off;
  frame.ext = new_ext;
  // Child space becomes the members' own bounds, so no member's coordinates need rewriting.
  frame.ch_off = dml::Point2D{min_x, min_y};
  frame.ch_ext = dml::Size2D{w, h};
}

pml::ShapeElement& insert_shape_at_group_path(pml::GroupShape& tree, const IndexPath& group_path,
                                              pml::ShapeElement element) {
  if (group_path.empty()) return pml::insert_shape_element(tree, std::move(element));
  // The groups of the path, outermost first; the caller checked each step.
  std::vector<pml::GroupShape*> groups;
  std::vector<bool> had_placed;
  pml::GroupShape* level = &tree;
  for (uint64_t index : group_path) {
    level = level->children[index].group();
    groups.push_back(level);
    // Must be read before the insertion, after which the new element could itself count as the
    // placed member.
    had_placed.push_back(group_has_placed_member(*level));
  }
  pml::ShapeElement& inserted = pml::insert_shape_element(*groups.back(), std::move(element));
  for (size_t d = groups.size(); d-- > 0;) refit_group_transform(*groups[d], had_placed[d]);
  return inserted;
}

namespace {

Result<uint32_t> drawn_shape_id(pml::UsedShapeIds used, const std::string& operation) {
  auto id = pml::draw_shape_id(used);
  if (!id) return std::unexpected(invalid_shape_mutation_from_xml(operation, id.error()));
  return *id;
}

}  // namespace

Result<uint32_t> allocate_shape_id(const pml::GroupShape& tree, const std::string& operation) {
  return drawn_shape_id(pml::collect_used_shape_ids(tree), operation);
}

Result<uint32_t> allocate_shape_id(const Presentation& p, PartOwnerKind owner, pml::GroupShape& tree,
                                   const std::string& operation) {
  return drawn_shape_id(used_shape_ids(p, owner, tree), operation);
}

Result<AppendedShape> append_built_shape(Presentation& p, uint64_t slide, const BuildShape& build) {
  constexpr const char* kAppend = "append shape";
  const PartOwnerKind owner{PartOwnerType::kSlide, slide};
  Presentation clone = p;
  uint64_t index = 0;
  {
    // The session refers to the clone, so its scope closes before the clone is written out and
    // moved.
    ShapeTreeSession session(clone);
    auto tree = session.tree(owner);
    if (!tree) return std::unexpected(std::move(tree.error()));
    if (auto depth = pml::check_shape_tree_depth((*tree)->children); !depth) {
      return std::unexpected(invalid_shape_mutation_from_xml(kAppend, depth.error()));
    }
    auto id = allocate_shape_id(clone, owner, **tree, kAppend);
    if (!id) return std::unexpected(std::move(id.error()));
    auto element = build(*id);
    if (!element) return std::unexpected(std::move(element.error()));
    // The element becomes a top-level child, so its nesting can be checked alone. The check takes
    // a list, hence the copy; the original is moved into the tree below.
    std::vector<pml::ShapeElement> alone{*element};
    if (auto depth = pml::check_shape_tree_depth(alone); !depth) {
      return std::unexpected(invalid_shape_mutation_from_xml(kAppend, depth.error()));
    }
    // Read before the insertion, the size is the position the element will take: 3 when there are
    // three shapes.
    index = (*tree)->children.size();
    insert_shape_at_group_path(**tree, {}, std::move(*element));
    // The session cannot see writes made through the tree pointer, and `store` skips trees that
    // are not marked.
    session.mark_changed(owner);
    if (auto routed = reroute_attached_connectors(session, owner, p, {}); !routed) {
      return std::unexpected(std::move(routed.error()));
    }
    if (auto stored = session.store(); !stored) return std::unexpected(std::move(stored.error()));
  }
  if (auto written = write_owner_part_xml(clone, owner); !written) {
    return std::unexpected(std::move(written.error()));
  }
  if (auto done = commit_staged_edit(p, std::move(clone)); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return AppendedShape{owner, {index}};
}

Result<AppendedShape> append_shape_to_slide(Presentation& p, uint64_t slide, int64_t x, int64_t y,
                                            int64_t cx, int64_t cy) {
  if (auto in_range = check_new_shape_frame("append shape", x, y, cx, cy); !in_range) {
    return std::unexpected(std::move(in_range.error()));
  }
  return append_built_shape(p, slide, [&](uint32_t id) -> Result<pml::ShapeElement> {
    auto box = add_textbox_shape(id, x, y, cx, cy);
    if (!box) return std::unexpected(std::move(box.error()));
    return pml::ShapeElement{std::move(*box)};
  });
}

}  // namespace quarn::core
