/*
 * Aligns and distributes shapes of one collection by measuring them in slide space, working out a
 * slide-space delta for each and storing the moved offsets in the collection's own units.
 * align_shapes and distribute_shapes clone the presentation, shape_bounds_in_parent measures the
 * shapes on that clone, and apply_deltas_and_commit moves them there, reroutes connectors and
 * commits the clone over the target. Boxes and deltas are matched to shapes by position in the
 * caller's selection, so that vector must keep its order from one step to the next. The remaining
 * functions support grouping, ungrouping, rounding to EMU and reading connector ends.
 */
#include "core/arrange.hh"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "core/build.hh"
#include "core/geometry_materialize.hh"
#include "core/shape_insert.hh"
#include "pml/group_edit.hh"

namespace quarn::core {
namespace {

// Determinants smaller than this in size count as singular, because translate_selected_shapes
// divides by the determinant. A group scaled to 1/1000 on both axes has 0.000001 and still passes.
constexpr double kSingular = 2.220446049250313e-16;

PresentationError arrange_refused(const std::string& operation, std::string message) {
  return PresentationError::shape_mutation(operation, std::move(message));
}

// The members of the group the path names; nullptr when a step is no group.
const std::vector<pml::ShapeElement>* collection(const pml::GroupShape& tree, const IndexPath& path) {
  // An empty path skips the loop and gives the tree's own children.
  const pml::GroupShape* level = &tree;
  for (uint64_t index : path) {
    if (index >= level->children.size()) return nullptr;
    level = level->children[index].group();
    if (level == nullptr) return nullptr;
  }
  return &level->children;
}
// For writing: each group on the way is reached through its writable record,
// so one shared with another tree (the model the edit was cloned from) is
// copied first instead of changed under that tree.
std::vector<pml::ShapeElement>* collection(pml::GroupShape& tree, const IndexPath& path) {
  pml::GroupShape* level = &tree;
  for (uint64_t index : path) {
    if (index >= level->children.size()) return nullptr;
    level = level->children[index].group();
    if (level == nullptr) return nullptr;
  }
  return &level->children;
}

// The collection's map to the slide, checked to be finite and invertible.
Result<Affine2D> collection_transform(const std::vector<pml::ShapeElement>& shapes, const IndexPath& path,
                                      const std::string& operation) {
  auto map = group_path_transforms(shapes, path);
  if (!map) return std::unexpected(arrange_refused(operation, "missing parent transform"));
  const double det = map->a * map->d - map->b * map->c;
  const bool finite = std::isfinite(map->a) && std::isfinite(map->b) && std::isfinite(map->c) &&
                      std::isfinite(map->d) && std::isfinite(map->e) && std::isfinite(map->f);
  // The determinant needs its own finiteness check: a and d of 1e200 are both finite, but their
  // product is not. A NaN determinant would also slip through the size comparison alone.
  if (!finite || !std::isfinite(det) || std::fabs(det) < kSingular) {
    return std::unexpected(arrange_refused(operation, "singular parent transform"));
  }
  return *map;
}

// `target` names the original presentation here and `clone` the copy being edited. The original is
// replaced only by the commit in the last line, so each earlier return leaves it alone.
Result<void> apply_deltas_and_commit(GroupTarget& target, Presentation clone, const std::string& operation,
                                     const std::vector<uint64_t>& selection, const std::vector<Delta>& deltas) {
  {
    // The session works on the clone, so this block ends its life before the clone is written out
    // and moved away.
    ShapeTreeSession session(clone);
    if (auto moved = translate_selected_shapes(session, target, operation, selection, deltas); !moved) return moved;
    // Runs after the move so that connectors are routed to the new positions, and in the same
    // session so that both changes land in one commit.
    if (auto routed = reroute_attached_connectors(session, target.owner, *target.presentation, {}); !routed) {
      return routed;
    }
    // Shapes already where they go (and no geometry written on them): no
    // commit, whose read-back would not compare equal to an earlier edit's
    // tree held as written.
    if (!session.changes(*target.presentation)) return {};
    // The owner's XML is written from the clone below, so the session's tree has to be stored
    // there first.
    if (auto stored = session.store(); !stored) return stored;
  }
  if (auto written = write_owner_part_xml(clone, target.owner); !written) return written;
  return commit_staged_edit(*target.presentation, std::move(clone));
}

}  // namespace

Result<GroupTarget> resolve_group_path(Presentation& p, PartOwnerKind owner, const IndexPath& group_path) {
  // These lookups are made for their error and their mark; the entry itself is dropped. The mark
  // is set before the path is checked, so it can remain on `p` when the path is then refused.
  // Align and distribute pass their clone.
  if (owner.type == PartOwnerType::kLayout) {
    if (auto entry = layout_entry_mut(p, owner.index); !entry) return std::unexpected(std::move(entry.error()));
  } else if (owner.type == PartOwnerType::kMaster) {
    if (auto entry = master_entry_mut(p, owner.index); !entry) return std::unexpected(std::move(entry.error()));
  }
  auto tree = read_owner_shape_tree(p, owner);
  if (!tree) return std::unexpected(std::move(tree.error()));
  if (collection(**tree, group_path) == nullptr) {
    return std::unexpected(arrange_refused("shape collection", "path is not a physical group"));
  }
  // The target keeps a plain pointer to `p`, which must outlive it.
  return GroupTarget{owner, group_path, &p};
}

Result<std::vector<uint64_t>> check_shape_selection(const std::string& operation, std::vector<uint64_t> selection,
                                                    uint64_t count) {
  if (selection.empty()) return std::unexpected(arrange_refused(operation, "no shapes were given"));
  // Sorting brings duplicates next to each other for the second loop and makes the range error
  // name the smallest bad index. With 5 shapes, {4, 1, 4} becomes {1, 4, 4} and is refused as 4
  // given twice. The parameter is a copy, so the caller's order is untouched.
  std::sort(selection.begin(), selection.end());
  for (uint64_t index : selection) {
    if (index >= count) {
      return std::unexpected(arrange_refused(operation, "shape index " + std::to_string(index) + " is out of range for " +
                                                    std::to_string(count) + " shapes"));
    }
  }
  for (size_t i = 1; i < selection.size(); ++i) {
    if (selection[i] == selection[i - 1]) {
      return std::unexpected(arrange_refused(operation, "shape index " + std::to_string(selection[i]) + " is given twice"));
    }
  }
  return selection;
}

Result<SelectionBounds> shape_bounds_in_parent(GroupTarget& target, const std::string& operation,
                                               const std::vector<uint64_t>& selection, Reference reference,
                                               uint64_t minimum) {
  Presentation& p = *target.presentation;
  auto tree = read_owner_shape_tree(p, target.owner);
  if (!tree) return std::unexpected(std::move(tree.error()));
  const auto* shapes = collection(**tree, target.group_path);
  // A path that names no group counts as 0 shapes, so whatever the selection holds is refused here
  // and `shapes` is not null further on.
  auto checked = check_shape_selection(operation, selection, shapes ? shapes->size() : 0);
  if (!checked) return std::unexpected(std::move(checked.error()));
  // `minimum` applies only when the selection is its own reference: a lone shape would already lie
  // on each edge of that box. Against the slide, one shape is enough.
  const uint64_t needed = reference == Reference::kSelection ? minimum : 1;
  if (selection.size() < needed) {
    return std::unexpected(arrange_refused(operation, std::string("too few selected shapes: ") +
                                                  (reference == Reference::kSelection ? "selection" : "slide") +
                                                  " reference requires at least " + std::to_string(needed) +
                                                  ", got " + std::to_string(selection.size())));
  }
  auto map = collection_transform((*tree)->children, target.group_path, operation);
  if (!map) return std::unexpected(std::move(map.error()));
  for (uint64_t index : selection) {
    IndexPath path = target.group_path;
    path.push_back(index);
    if (auto done = materialize_geometry(p, target.owner, path); !done) return std::unexpected(std::move(done.error()));
  }
  // The loop above edits the owner, so the tree and the collection are fetched again; the earlier
  // pointers may lead to shapes without the geometry just written.
  tree = read_owner_shape_tree(p, target.owner);
  if (!tree) return std::unexpected(std::move(tree.error()));
  shapes = collection(**tree, target.group_path);
  SelectionBounds out{std::move(*checked), {}, {}};
  // Walks the caller's selection, not the sorted copy, so bounds[i] belongs to selection[i]. The
  // deltas rely on that pairing.
  for (uint64_t index : selection) {
    const pml::ShapeElement& shape = (*shapes)[index];
    // Tested before the geometry, so alternate content gets its own kind of error instead of the
    // one for a missing position.
    if (shape.alternate() != nullptr) {
      return std::unexpected(PresentationError(
          error_fields::UnsupportedShapeMutation{operation, ShapeElementKind::kAlternateContent}));
    }
    const dml::Transform2D* xfrm = shape_xfrm(shape);
    std::optional<Affine2D> own = xfrm ? shape_transform(*xfrm) : std::nullopt;
    auto no_position = [&] {
      return arrange_refused(operation, "shape " + std::to_string(index) + " has no position and size");
    };
    if (!own) return std::unexpected(no_position());
    // The shape's own transform applies first, then the collection's map to the slide.
    const Affine2D whole = map->compose(*own);
    const double w = static_cast<double>(xfrm->ext->cx), h = static_cast<double>(xfrm->ext->cy);
    // Starts inside out, so the first corner sets all four edges.
    Bounds b{INFINITY, INFINITY, -INFINITY, -INFINITY};
    // All four corners are mapped because rotation or a flip can make any of them the outermost.
    // Under a quarter turn, a shape of 200 by 100 gets a box of 100 by 200.
    for (PointF corner : {PointF{0, 0}, PointF{w, 0}, PointF{0, h}, PointF{w, h}}) {
      PointF q = whole.apply(corner);
      if (!std::isfinite(q.x) || !std::isfinite(q.y)) return std::unexpected(no_position());
      b.x0 = std::min(b.x0, q.x);
      b.y0 = std::min(b.y0, q.y);
      b.x1 = std::max(b.x1, q.x);
      b.y1 = std::max(b.y1, q.y);
    }
    out.bounds.push_back(b);
  }
  if (reference == Reference::kSelection) {
    // The selection was checked to be non-empty, so there is a first box to grow from.
    out.reference = out.bounds.front();
    for (const Bounds& b : out.bounds) {
      out.reference.x0 = std::min(out.reference.x0, b.x0);
      out.reference.y0 = std::min(out.reference.y0, b.y0);
      out.reference.x1 = std::max(out.reference.x1, b.x1);
      out.reference.y1 = std::max(out.reference.y1, b.y1);
    }
  } else {
    const auto& size = p.presentation_part.get().slide_size;
    if (!size) return std::unexpected(arrange_refused(operation, "the presentation has no slide size"));
    // The boxes are in slide space even for members of nested groups, so the slide's box starts at
    // the origin and needs no mapping.
    out.reference = Bounds{0, 0, static_cast<double>(size->cx), static_cast<double>(size->cy)};
  }
  return out;
}

// Expects one delta for each selected index, at the same position in its vector.
Result<void> translate_selected_shapes(ShapeTreeSession& session, const GroupTarget& target,
                                       const std::string& operation, const std::vector<uint64_t>& selection,
                                       const std::vector<Delta>& deltas) {
  auto tree = session.tree(target.owner);
  if (!tree) return std::unexpected(std::move(tree.error()));
  auto map = collection_transform((*tree)->children, target.group_path, operation);
  if (!map) return std::unexpected(std::move(map.error()));
  auto* shapes = collection(**tree, target.group_path);
  if (shapes == nullptr) return std::unexpected(arrange_refused(operation, "missing group"));
  const double det = map->a * map->d - map->b * map->c;
  std::vector<dml::Point2D> offsets;
  for (size_t i = 0; i < selection.size(); ++i) {
    const dml::Transform2D* xfrm = selection[i] < shapes->size() ? shape_xfrm((*shapes)[selection[i]]) : nullptr;
    if (xfrm == nullptr || !xfrm->off) return std::unexpected(arrange_refused(operation, "missing offset"));
    // Applies the inverse of the map's linear part; its translation drops out because a delta is a
    // difference of points. In a group drawn at twice its size, a = d = 2 and det = 4, so a slide
    // delta of 100 becomes 2 * 100 / 4 = 50 in the group.
    const double dx = (map->d * deltas[i].dx - map->c * deltas[i].dy) / det;
    const double dy = (-map->b * deltas[i].dx + map->a * deltas[i].dy) / det;
    auto x = round_to_emu(static_cast<double>(xfrm->off->x) + dx);
    if (!x) return std::unexpected(std::move(x.error()));
    auto y = round_to_emu(static_cast<double>(xfrm->off->y) + dy);
    if (!y) return std::unexpected(std::move(y.error()));
    offsets.push_back({*x, *y});
  }
  for (size_t i = 0; i < selection.size(); ++i) {
    pml::ShapeElement& shape = (*shapes)[selection[i]];
    // Offsets exist (checked above), so the shape has a record to write.
    writable_shape_xfrm(shape)->off = offsets[i];
  }
  // Set even when all deltas are zero; whether anything really differs is asked later through
  // session.changes.
  session.mark_changed(target.owner);
  return {};
}

Result<void> align_shapes(GroupTarget target, const std::vector<uint64_t>& selection, AlignKind kind,
                          Reference reference) {
  const std::string operation = "align shapes";
  Presentation clone = *target.presentation;
  // Resolved against the clone, so that geometry written while measuring lands there and not in
  // the caller's presentation.
  auto resolved = resolve_group_path(clone, target.owner, target.group_path);
  if (!resolved) return std::unexpected(arrange_refused(operation, "missing parent"));
  auto bounds = shape_bounds_in_parent(*resolved, operation, selection, reference, 2);
  if (!bounds) return std::unexpected(std::move(bounds.error()));
  const Bounds& r = bounds->reference;
  std::vector<Delta> deltas;
  // Each kind sets one axis and leaves the other delta at 0.
  for (const Bounds& b : bounds->bounds) {
    Delta d;
    switch (kind) {
      case AlignKind::kLeft: d.dx = r.x0 - b.x0; break;
      // Half the difference of the edge sums is the distance between the centres. For a reference
      // of 0 to 1000 and a box of 100 to 300 it is (1000 - 400) / 2 = 300, which puts the box at
      // 400 to 600.
      case AlignKind::kCenter: d.dx = (r.x0 + r.x1 - b.x0 - b.x1) / 2; break;
      case AlignKind::kRight: d.dx = r.x1 - b.x1; break;
      case AlignKind::kTop: d.dy = r.y0 - b.y0; break;
      case AlignKind::kMiddle: d.dy = (r.y0 + r.y1 - b.y0 - b.y1) / 2; break;
      case AlignKind::kBottom: d.dy = r.y1 - b.y1; break;
    }
    deltas.push_back(d);
  }
  // Passes `target`, not `resolved`, whose pointer leads to the clone being moved away here.
  return apply_deltas_and_commit(target, std::move(clone), operation, selection, deltas);
}

// Spaces the boxes so that the gaps between neighbours are equal. Boxes at 0 to 100, 150 to 350
// and 900 to 1000 in a reference of 0 to 1000 have a total size of 400, so each gap is 600 / 2 =
// 300 and the leading edges become 0, 400 and 900.
Result<void> distribute_shapes(GroupTarget target, const std::vector<uint64_t>& selection, Direction direction,
                               Reference reference) {
  const std::string operation = "distribute shapes";
  Presentation clone = *target.presentation;
  auto resolved = resolve_group_path(clone, target.owner, target.group_path);
  if (!resolved) return std::unexpected(arrange_refused(operation, "missing parent"));
  auto bounds = shape_bounds_in_parent(*resolved, operation, selection, reference, 3);
  if (!bounds) return std::unexpected(std::move(bounds.error()));
  const bool x_axis = direction == Direction::kHorizontal;
  auto lead = [&](const Bounds& b) { return x_axis ? b.x0 : b.y0; };
  auto size = [&](const Bounds& b) { return x_axis ? b.x1 - b.x0 : b.y1 - b.y0; };
  // Equal leading edges keep ascending shape index.
  std::vector<size_t> order(selection.size());
  // Holds positions in the selection, not shape indices, so its values index both the bounds and
  // the deltas.
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const double la = lead(bounds->bounds[a]), lb = lead(bounds->bounds[b]);
    // strong_order is a total order on doubles, in which -0.0 comes before 0.0; only identical
    // edges fall through to the shape index.
    if (std::strong_order(la, lb) != 0) return std::strong_order(la, lb) < 0;
    return selection[a] < selection[b];
  });
  double total = 0;
  for (const Bounds& b : bounds->bounds) total += size(b);
  const double lo = x_axis ? bounds->reference.x0 : bounds->reference.y0;
  const double hi = x_axis ? bounds->reference.x1 : bounds->reference.y1;
  std::vector<Delta> deltas(selection.size());
  auto set = [&](size_t i, double edge) {
    const double d = edge - lead(bounds->bounds[i]);
    (x_axis ? deltas[i].dx : deltas[i].dy) = d;
  };
  // Happens only with the slide as reference, since the selection needs three shapes. The shape is
  // centred, which also avoids dividing by zero gaps below.
  if (order.size() == 1) {
    set(order[0], lo + (hi - lo - total) / 2);
  } else {
    // Negative when the shapes do not fit, which makes them overlap evenly. Three boxes of 200 in
    // 0 to 500 give (500 - 600) / 2 = -50 and leading edges of 0, 150 and 300.
    const double gap = (hi - lo - total) / static_cast<double>(order.size() - 1);
    double position = lo;
    for (size_t i : order) {
      set(i, position);
      position += size(bounds->bounds[i]) + gap;
    }
  }
  return apply_deltas_and_commit(target, std::move(clone), operation, selection, deltas);
}

// Checks each shape in a list of its own, so the result is the deepest single shape. An empty
// selection gives 0.
Result<uint32_t> selection_nesting_depth(const std::vector<uint64_t>& selection,
                                         const std::vector<pml::ShapeElement>& shapes) {
  uint32_t deepest = 0;
  for (uint64_t index : selection) {
    // Indices out of range are skipped, not refused; this function does not validate the
    // selection.
    if (index >= shapes.size()) continue;
    std::vector<pml::ShapeElement> alone{shapes[index]};
    auto depth = pml::check_shape_tree_depth(alone);
    if (!depth) return std::unexpected(invalid_shape_mutation_from_xml("group shapes", depth.error()));
    deepest = std::max(deepest, *depth);
  }
  return deepest;
}

// Edits `parent` in place and only translates the error of the XML layer.
Result<void> group_shapes_in_tree(pml::GroupShape& parent, uint64_t first, uint64_t count, uint32_t id,
                                  const std::string& name) {
  if (auto done = pml::group_shapes_in_xml(parent, first, count, id, name); !done) {
    return std::unexpected(invalid_shape_mutation_from_xml("group shapes", done.error()));
  }
  return {};
}

PresentationError new_group_missing_error() { return arrange_refused("group shapes", "new group missing"); }

// `members` replaces the group at `index` and is handed on by move, so a caller that still needs
// the list must keep a copy.
Result<void> ungroup_in_tree(pml::GroupShape& parent, uint64_t index, std::vector<pml::ShapeElement> members,
                             bool identity_map) {
  if (auto done = pml::ungroup_shapes(parent, index, std::move(members), identity_map); !done) {
    return std::unexpected(invalid_shape_mutation_from_xml("ungroup shapes", done.error()));
  }
  return {};
}

// For member 2 and kMissingTransformMessage the text reads "member 2: missing transform".
PresentationError ungroup_member_error(uint64_t member, const std::string& message) {
  return arrange_refused("ungroup shapes", "member " + std::to_string(member) + ": " + message);
}

std::string core_error_text(const PresentationError& error) { return error.message(); }

// The arguments swap places because compose applies its argument first. With a shifting by 10 and
// b doubling, 5 becomes 30; the other order would give 20.
Affine2D compose_affine(const Affine2D& a, const Affine2D& b) { return b.compose(a); }

Result<int64_t> round_to_emu(double value) {
  const double r = std::round(value);
  // The upper limit is exclusive: 2^63 is exact as a double but one more than int64_t can hold,
  // while -2^63 fits. Casting a value outside the range would be undefined behaviour.
  if (!std::isfinite(r) || r < -9223372036854775808.0 || r >= 9223372036854775808.0) {
    return std::unexpected(PresentationError::shape_mutation("shape geometry", "nonfinite or out of range EMU"));
  }
  return static_cast<int64_t>(r);
}

Result<EmuPoint> connector_endpoint_point(const pml::ShapeElement& shape, ConnectorEnd end) {
  const std::string operation = "read connector endpoint";
  const auto* cxn = shape.cxn();
  if (cxn == nullptr) {
    return std::unexpected(PresentationError(error_fields::UnsupportedShapeMutation{operation, element_kind(shape)}));
  }
  const auto& xfrm = cxn->shape_properties.xfrm;
  std::optional<std::pair<PointF, PointF>> ends;
  // A missing size is an error, but a missing offset is read as the origin. The default is set on
  // a copy, so the shape itself stays unchanged.
  if (xfrm && xfrm->ext) {
    dml::Transform2D placed = *xfrm;
    if (!placed.off) placed.off = dml::Point2D{};
    ends = transform_end_points(placed);
  }
  if (!ends) return std::unexpected(arrange_refused(operation, "missing finite connector geometry"));
  const PointF point = end == ConnectorEnd::kBegin ? ends->first : ends->second;
  auto x = round_to_emu(point.x);
  if (!x) return std::unexpected(std::move(x.error()));
  auto y = round_to_emu(point.y);
  if (!y) return std::unexpected(std::move(y.error()));
  return EmuPoint{*x, *y};
}

}  // namespace quarn::core
