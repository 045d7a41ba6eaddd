/*
 * Glues connector ends to the connection sites of other shapes and keeps them there when shapes
 * move or disappear. The central step finds a site in the target's own coordinates, maps it to the
 * page and from there into the connector's group, then writes the transform and the reference.
 * Rerouting compares the tree before an edit with the session's current one and repeats that step
 * for ends whose target or connector changed. It leaves storing the session to its caller, while
 * the stand-alone edit works on a clone, stores it, tries to write the part and only then commits.
 */
#include "core/connectors.hh"

#include <optional>
#include <string>
#include <utility>

#include "core/affine.hh"
#include "core/build.hh"
#include "core/geometry_materialize.hh"
#include "core/shape_path.hh"
#include "dml/connection_sites.hh"
#include "dml/geometry_error.hh"
#include "pml/shape_id.hh"
#include "pml/slide_writer.hh"

namespace quarn::core {
namespace {

constexpr const char* kConnect = "connect connector";

PresentationError connectors_refused(std::string message) {
  return PresentationError::shape_mutation(kConnect, std::move(message));
}

// Null for a shape without geometry and for any geometry that is not a preset. Such a shape offers
// no sites here, and a change to its geometry does not show in a snapshot.
const dml::PresetGeometry* preset_of(const pml::ShapeElement& shape) {
  const dml::ShapeProperties* props = shape_properties_of(shape);
  if (props == nullptr || !props->geometry) return nullptr;
  return std::get_if<dml::PresetGeometry>(&*props->geometry);
}

// `path` must not be empty. {2, 0, 1} gives {2, 0}, and a top-level path gives an empty one.
IndexPath parent_of(const IndexPath& path) {
  return IndexPath(path.begin(), path.end() - 1);
}

// What rerouting compares for one element carrying an id.
struct GeometrySnapshot {
  // Empty when the element has no transform of its own.
  std::optional<dml::Transform2D> xfrm;
  std::optional<dml::PresetGeometry> preset;
  std::vector<dml::Transform2D> groups;  // enclosing groups, outermost first
};

bool same_transform(const std::optional<dml::Transform2D>& a, const std::optional<dml::Transform2D>& b) {
  // Two missing transforms count as equal; a missing one and a present one do not.
  if (a.has_value() != b.has_value()) return false;
  return !a || dml::transform2d_equal(*a, *b);
}

// Compares by position, so the number and order of elements sharing the id matter too. The
// enclosing groups are included because moving a group moves what it holds without touching the
// member's own record.
bool snapshots_equal(const std::vector<GeometrySnapshot>& a, const std::vector<GeometrySnapshot>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!same_transform(a[i].xfrm, b[i].xfrm) || a[i].preset != b[i].preset) return false;
    if (a[i].groups.size() != b[i].groups.size()) return false;
    for (size_t g = 0; g < a[i].groups.size(); ++g) {
      if (!dml::transform2d_equal(a[i].groups[g], b[i].groups[g])) return false;
    }
  }
  return true;
}

// Every element with `id`, through groups only, in document order.
std::vector<GeometrySnapshot> collect_shape_geometry_snapshots(
    const std::vector<pml::ShapeElement>& shapes, uint32_t id) {
  std::vector<GeometrySnapshot> out;
  struct Frame {
    const std::vector<pml::ShapeElement>* list;
    size_t next;
  };
  std::vector<Frame> stack{{&shapes, 0}};
  // Kept in step with `stack`. The first frame has no entry here, which is why popping it has to
  // allow for an empty list.
  std::vector<dml::Transform2D> groups;  // one per frame past the first
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next >= top.list->size()) {
      stack.pop_back();
      if (!groups.empty()) groups.pop_back();
      continue;
    }
    // The index is advanced before a group is pushed, because the push may move the frames and
    // leave `top` dangling.
    const pml::ShapeElement& element = (*top.list)[top.next++];
    if (pml::parse_shape_id_attribute(element) == id) {
      GeometrySnapshot snap;
      if (const dml::Transform2D* x = shape_xfrm(element)) snap.xfrm = *x;
      if (const dml::PresetGeometry* preset = preset_of(element)) snap.preset = *preset;
      // Copied before a group adds itself below, so a group's snapshot lists only the groups
      // around it.
      snap.groups = groups;
      out.push_back(std::move(snap));
    }
    if (const auto* group = element.group()) {
      // A group without a transform still adds a default one, so that the list keeps one entry for
      // each nested frame.
      groups.push_back(group->group_properties.xfrm.value_or(dml::Transform2D{}));
      stack.push_back({&group->children, 0});
    }
  }
  return out;
}

// The transform a target is drawn with: its own complete record, else what
// a placeholder inherits.
Result<dml::Transform2D> target_transform(const Presentation& p, PartOwnerKind owner,
                                          const pml::ShapeElement& target) {
  // A record with only an offset or only a size is not complete, and the inherited transform is
  // looked up instead.
  if (const dml::Transform2D* own = shape_xfrm(target); own && own->off && own->ext) return *own;
  if (owner.type == PartOwnerType::kSlide) return effective_slide_shape_transform(p, owner.index, target);
  return effective_part_shape_transform(p, owner, target, kConnect);
}

// Sites are computed for the given width and height in the shape's own coordinates, so resizing
// the target moves them. A successful result is never empty.
Result<std::vector<dml::ScenePoint>> target_sites(const pml::ShapeElement& target,
                                                  const dml::Transform2D& xfrm) {
  const dml::PresetGeometry* preset = preset_of(target);
  if (preset == nullptr) return std::unexpected(connectors_refused("no modeled preset sites"));
  auto sites = dml::preset_connection_sites(*preset, static_cast<double>(xfrm.ext->cx),
                                            static_cast<double>(xfrm.ext->cy));
  if (!sites) return std::unexpected(connectors_refused(dml::fmt_geometry_error(sites.error())));
  if (!*sites || (*sites)->empty()) return std::unexpected(connectors_refused("no modeled sites"));
  return std::move(**sites);
}

}  // namespace

ShapeElementKind element_kind(const pml::ShapeElement& shape) {
  // Both enums list the six kinds in the same order.
  return static_cast<ShapeElementKind>(shape.kind());
}

// Every refusal comes before the reference is written, and the checks on target, site and groups
// come before the tree is touched. Rerouting depends on this when it ignores a failure.
Result<void> connect_connector(ShapeTreeSession& session, PartOwnerKind owner,
                               const IndexPath& connector_path, ConnectorEnd end,
                               uint32_t target_id, uint32_t site) {
  auto tree = session.tree(owner);
  if (!tree) return std::unexpected(std::move(tree.error()));
  std::vector<pml::ShapeElement>& shapes = (*tree)->children;
  // The cast picks the const lookup, so that merely checking the connector does not ask for write
  // access to shared records.
  const pml::ShapeElement* connector = connector_path.empty() ? nullptr : shape_at_path(
      static_cast<const std::vector<pml::ShapeElement>&>(shapes), connector_path);
  if (connector == nullptr) {
    return std::unexpected(connectors_refused("owner " + part_owner_debug(owner) + " has no shape at path " +
                                   format_index_path(connector_path)));
  }
  if (connector->cxn() == nullptr) {
    return std::unexpected(
        PresentationError(error_fields::UnsupportedShapeMutation{kConnect, element_kind(*connector)}));
  }
  // With a repeated id the reference would not tell which shape is meant, so the id must occur
  // exactly once.
  if (count_shape_id_in_groups(shapes, target_id) != 1) {
    return std::unexpected(connectors_refused("shape id " + std::to_string(target_id) +
                                   " is missing or not unique on the slide"));
  }
  std::optional<IndexPath> target_path = find_shape_path_by_id(shapes, target_id);
  if (!target_path) return std::unexpected(connectors_refused("shape id " + std::to_string(target_id) +
                                                   " is missing or not unique on the slide"));
  if (*target_path == connector_path) return std::unexpected(connectors_refused("a connector cannot connect to itself"));
  const pml::ShapeElement& target = *shape_at_path(
      static_cast<const std::vector<pml::ShapeElement>&>(shapes), *target_path);

  auto xfrm = target_transform(session.presentation(), owner, target);
  if (!xfrm) return std::unexpected(std::move(xfrm.error()));
  auto sites = target_sites(target, *xfrm);
  if (!sites) return std::unexpected(std::move(sites.error()));
  // Sites count from 0, so with 4 sites the last valid index is 3. As the list is never empty, the
  // `size() - 1` in the message cannot wrap.
  if (site >= sites->size()) {
    return std::unexpected(connectors_refused("shape id " + std::to_string(target_id) + " has " +
                                   std::to_string(sites->size()) + " connection sites, 0 to " +
                                   std::to_string(sites->size() - 1) + ", not " + std::to_string(site)));
  }

  // The target's own transform places the site within its parent, and those of the enclosing
  // groups carry it on to the page.
  std::optional<Affine2D> own = shape_transform(*xfrm);
  std::optional<Affine2D> groups = group_path_transforms(shapes, parent_of(*target_path));
  if (!own || !groups) return std::unexpected(connectors_refused("the shape has no position"));
  const dml::ScenePoint& local = (*sites)[site];
  PointF page = apply_affine_pair({*groups, *own}, PointF{local.x, local.y});

  // The connector may sit in another group than the target, so the page point has to be brought
  // back through the connector's groups. If these double sizes and shift by 100, page x 300
  // becomes (300 - 100) / 2 = 100 inside them.
  std::optional<Affine2D> connector_groups = group_path_transforms(shapes, parent_of(connector_path));
  std::optional<Affine2D> inverse;
  if (connector_groups) inverse = invert_affine(*connector_groups);
  if (!inverse) {
    return std::unexpected(connectors_refused("the connector's group has no size, so no point maps into it"));
  }
  PointF q = inverse->apply(page);

  // Write access is requested only now that the target and the point are settled. Nothing below
  // reads `connector` or `target` again.
  pml::ShapeElement* writable = shape_at_path(shapes, connector_path);
  pml::ConnectorShape& cxn = *writable->cxn();
  // Both ends start at the site and are then replaced by the present ones, so that the end not
  // being connected keeps its place. Without a usable transform the connector collapses to that
  // single point.
  PointF begin = q;
  PointF finish = q;
  if (cxn.shape_properties.xfrm) {
    if (auto ends = transform_end_points(*cxn.shape_properties.xfrm)) {
      begin = ends->first;
      finish = ends->second;
    }
  }
  if (end == ConnectorEnd::kBegin) {
    begin = q;
  } else {
    finish = q;
  }
  // Runs before the reference is set, so a failure here leaves the old connection in place.
  if (auto set = set_transform_from_points(cxn.shape_properties.xfrm, begin, finish); !set) {
    return std::unexpected(std::move(set.error()));
  }
  auto& reference = end == ConnectorEnd::kBegin ? cxn.non_visual.connector_properties.start_connection
                                                : cxn.non_visual.connector_properties.end_connection;
  // An existing reference is kept and only its id and index are overwritten.
  if (!reference) reference.emplace();
  reference->id = target_id;
  reference->idx = site;
  session.mark_changed(owner);
  return {};
}

namespace {

// One matching end is enough, since the other may be glued to a shape that stays.
bool glued_to_removed(const pml::ConnectorShape& cxn, const ShapeIdSet& removed) {
  const auto& props = cxn.non_visual.connector_properties;
  return (props.start_connection && removed.contains(props.start_connection->id)) ||
         (props.end_connection && removed.contains(props.end_connection->id));
}

// Whether `element` is, or holds, a connector glued to a removed shape. Read
// through the const accessors: a shared record is copied only when written.
// Recursion follows group nesting, which the shape-tree reader bounds.
bool holds_glued_connector(const pml::ShapeElement& element, const ShapeIdSet& removed) {
  if (const auto* cxn = element.cxn()) return glued_to_removed(*cxn, removed);
  if (const auto* group = element.group()) {
    for (const pml::ShapeElement& member : group->children) {
      if (holds_glued_connector(member, removed)) return true;
    }
  }
  return false;
}

}  // namespace

// Clears only the references. The transform is left alone, so the connector stays drawn where it
// was, and an end glued to a remaining shape keeps its connection.
void detach_connections_to(std::vector<pml::ShapeElement>& shapes, const ShapeIdSet& removed) {
  if (removed.empty()) return;
  // Only the connectors glued to a removed shape, and the groups holding
  // them, are written to: every other record stays shared, and its bytes are
  // copied when the tree is stored.
  for (pml::ShapeElement& element : shapes) {
    if (!holds_glued_connector(element, removed)) continue;
    if (auto* group = element.group()) {
      detach_connections_to(group->children, removed);
    } else if (auto* cxn = element.cxn()) {
      auto& props = cxn->non_visual.connector_properties;
      if (props.start_connection && removed.contains(props.start_connection->id)) props.start_connection.reset();
      if (props.end_connection && removed.contains(props.end_connection->id)) props.end_connection.reset();
    }
  }
}

// Lists ends in document order, the start before the end for each connector, and includes those
// whose target id matches no shape. The paths hold only while the tree keeps its structure.
std::vector<ConnectionEnd> collect_connection_ends(const std::vector<pml::ShapeElement>& shapes) {
  std::vector<ConnectionEnd> out;
  struct Frame {
    const std::vector<pml::ShapeElement>* list;
    uint64_t next;
  };
  std::vector<Frame> stack{{&shapes, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next >= top.list->size()) {
      stack.pop_back();
      continue;
    }
    const pml::ShapeElement& element = (*top.list)[top.next++];
    if (const auto* cxn = element.cxn()) {
      IndexPath path;
      // Each frame has already moved past its current element, hence the minus one. With the top
      // level at `next` 3 and a group at `next` 1, the path is {2, 0}.
      for (const Frame& frame : stack) path.push_back(frame.next - 1);
      const auto& props = cxn->non_visual.connector_properties;
      if (props.start_connection) {
        out.push_back({path, props.start_connection->id, ConnectorEnd::kBegin, props.start_connection->idx});
      }
      if (props.end_connection) {
        out.push_back({path, props.end_connection->id, ConnectorEnd::kEnd, props.end_connection->idx});
      }
    }
    if (const auto* group = element.group()) stack.push_back({&group->children, 0});
  }
  return out;
}

// `before` supplies the old geometry and the session the new. The tree's structure must already be
// final, because the loop reaches connectors by the index paths it collects here.
Result<void> reroute_attached_connectors(ShapeTreeSession& session, PartOwnerKind owner,
                                         const Presentation& before, const ShapeIdSet& removed) {
  auto old_tree = read_owner_shape_tree(before, owner);
  if (!old_tree) return std::unexpected(std::move(old_tree.error()));
  auto tree = session.tree(owner);
  if (!tree) return std::unexpected(std::move(tree.error()));
  std::vector<pml::ShapeElement>& shapes = (*tree)->children;
  const std::vector<pml::ShapeElement>& old_shapes = (*old_tree)->children;

  // Collected before detaching, so the list still names ends glued to removed shapes, and the loop
  // skips them by id. Detaching only resets references and leaves the collected paths valid.
  std::vector<ConnectionEnd> ends = collect_connection_ends(shapes);
  if (ends.empty()) return {};
  if (!removed.empty()) {
    detach_connections_to(shapes, removed);
    session.mark_changed(owner);
  }
  for (const ConnectionEnd& glued : ends) {
    if (removed.contains(glued.target_id)) continue;
    std::vector<GeometrySnapshot> old_target = collect_shape_geometry_snapshots(old_shapes, glued.target_id);
    // A target that was not in the old tree gives nothing to compare with, so its connector keeps
    // the place it has.
    if (old_target.empty()) continue;
    std::vector<GeometrySnapshot> new_target =
        collect_shape_geometry_snapshots(shapes, glued.target_id);
    bool connector_changed = false;
    const pml::ShapeElement* connector =
        shape_at_path(static_cast<const std::vector<pml::ShapeElement>&>(shapes), glued.connector);
    // The connector may have moved while its target stayed. It is looked up by id in both trees,
    // as its index path may have differed before the edit.
    if (connector != nullptr) {
      if (auto id = pml::parse_shape_id_attribute(*connector)) {
        connector_changed = !snapshots_equal(collect_shape_geometry_snapshots(old_shapes, *id),
                                             collect_shape_geometry_snapshots(shapes, *id));
      }
    }
    // A target that is gone from the new tree also compares as different. The attempt below then
    // refuses it, because its id no longer occurs exactly once.
    if (!connector_changed && snapshots_equal(old_target, new_target)) continue;
    // A failed placement changes nothing (every check runs before the
    // connector is written), so the end simply stays where it was.
    (void)connect_connector(session, owner, glued.connector, glued.end, glued.target_id, glued.site);
  }
  return {};
}

Result<std::string> owner_part_xml(const Presentation& p, PartOwnerKind owner) {
  // Resolved first, so that a bad owner is reported before its index is used below, and so that a
  // write error can name the part.
  auto name = owner_part_name(p, owner);
  if (!name) return std::unexpected(std::move(name.error()));
  pml::Result<std::string> written = std::string();
  switch (owner.type) {
    case PartOwnerType::kSlide: written = pml::write_parsed_slide(p.slides[owner.index].slide.get()); break;
    case PartOwnerType::kLayout: written = pml::write_layout_part(p.layouts[owner.index].layout.get()); break;
    case PartOwnerType::kMaster: {
      auto model = master_model(p.masters[owner.index]);
      if (!model) return std::unexpected(std::move(model.error()));
      written = pml::write_master_part(**model);
      break;
    }
  }
  if (!written) return std::unexpected(PresentationError::malformed_part(*name, xml::to_string(written.error())));
  return std::move(*written);
}

// Discards the text; the point is to learn whether the part can be written at all.
Result<void> write_owner_part_xml(const Presentation& p, PartOwnerKind owner) {
  auto written = owner_part_xml(p, owner);
  if (!written) return std::unexpected(std::move(written.error()));
  return {};
}

// All work happens on a clone, so a failure at any step before the commit leaves `p` as it was.
Result<void> connect_connector_core(Presentation& p, PartOwnerKind owner,
                                    const IndexPath& connector_path, ConnectorEnd end,
                                    uint32_t target_id, uint32_t site) {
  // Checks the owner before paying for the copy.
  if (auto data = owner_slide_data(p, owner); !data) return std::unexpected(std::move(data.error()));
  Presentation clone = p;
  {
    // The session works on `clone`, so its block ends before the clone is moved into the commit.
    ShapeTreeSession session(clone);
    if (auto done = connect_connector(session, owner, connector_path, end, target_id, site); !done) {
      return done;
    }
    // Glued there already: nothing to commit.
    if (!session.changes(p)) return {};
    if (auto stored = session.store(); !stored) return stored;
  }
  // Comes after the store, so that it writes the edited tree, and before the commit, so that a
  // part that cannot be written never reaches `p`.
  if (auto written = write_owner_part_xml(clone, owner); !written) return written;
  return commit_staged_edit(p, std::move(clone));
}

}  // namespace quarn::core
