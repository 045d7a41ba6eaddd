#include "core/shape_remove.hh"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/build.hh"
#include "core/connectors.hh"
#include "core/owned_references.hh"
#include "core/shape_path.hh"
#include "opc/package.hh"
#include "pml/shape_id.hh"
#include "pml/shape_tree_edit.hh"
#include "pml/timing_prune.hh"

namespace quarn::core {
namespace {

constexpr const char* kShapeRemoveRemove = "remove shape";

// Ids met below and at `roots`, through groups and alternate content, and
// the ids of media pictures among them.
struct IdCount {
  std::map<uint32_t, uint64_t> count;
  std::vector<uint32_t> media;
};
void count_ids(const std::vector<const pml::ShapeElement*>& roots, IdCount& out) {
  std::vector<const pml::ShapeElement*> stack(roots.rbegin(), roots.rend());
  while (!stack.empty()) {
    const pml::ShapeElement* element = stack.back();
    stack.pop_back();
    auto id = pml::parse_shape_id_attribute(*element);
    if (id) {
      ++out.count[*id];
      if (const auto* pic = element->pic(); pic && pic->media.reference) out.media.push_back(*id);
    }
    const std::vector<pml::ShapeElement>* children = nullptr;
    if (const auto* group = element->group()) children = &group->children;
    if (const auto* alternate = element->alternate(); alternate && alternate->fallback) {
      children = &*alternate->fallback;
    }
    if (children != nullptr) {
      for (auto it = children->rbegin(); it != children->rend(); ++it) stack.push_back(&*it);
    }
  }
}

}  // namespace

dml::OptionalBox<pml::Timing>* owner_timing_mut(Presentation& p, PartOwnerKind owner) {
  switch (owner.type) {
    case PartOwnerType::kSlide: return &(*slide_entry_mut(p, owner.index))->slide.edit().timing;
    case PartOwnerType::kLayout: return &(*layout_entry_mut(p, owner.index))->layout.edit().timing;
    case PartOwnerType::kMaster: {
      auto* slot = std::get_if<ModelSlot<pml::MasterPart>>(&(*master_entry_mut(p, owner.index))->master);
      return slot ? &slot->edit().timing : nullptr;
    }
  }
  return nullptr;
}

const dml::OptionalBox<pml::Timing>* owner_timing(const Presentation& p, PartOwnerKind owner) {
  switch (owner.type) {
    case PartOwnerType::kSlide: return &p.slides[owner.index].slide.get().timing;
    case PartOwnerType::kLayout: return &p.layouts[owner.index].layout.get().timing;
    case PartOwnerType::kMaster: {
      auto model = master_model(p.masters[owner.index]);
      return model ? &(*model)->timing : nullptr;
    }
  }
  return nullptr;
}

Result<void> remove_shape_core(Presentation& p, PartOwnerKind owner, uint64_t position) {
  if (auto data = owner_slide_data(p, owner); !data) return std::unexpected(std::move(data.error()));
  Presentation clone = p;
  auto part_name = owner_part_name(clone, owner);
  if (!part_name) return std::unexpected(std::move(part_name.error()));
  auto before = owned_image_references(clone, owner);
  if (!before) return std::unexpected(std::move(before.error()));
  {
    ShapeTreeSession session(clone);
    auto tree = session.tree(owner);
    if (!tree) return std::unexpected(std::move(tree.error()));
    std::vector<pml::ShapeElement>& shapes = (*tree)->children;
    if (position >= shapes.size()) {
      return std::unexpected(PresentationError::mutation(
          PresentationErrorCode::kInvalidSlideMutation, kShapeRemoveRemove,
          "shape index " + std::to_string(position) + " is out of range for " + std::to_string(shapes.size()) +
              " shapes"));
    }
    const pml::ShapeElement& shape = shapes[position];
    auto id = pml::parse_shape_id_attribute(shape);
    if (!id) {
      return std::unexpected(PresentationError(error_fields::UnsupportedShapeMutation{kShapeRemoveRemove, element_kind(shape)}));
    }
    IdCount removed;
    count_ids({&shape}, removed);
    IdCount part;
    std::vector<const pml::ShapeElement*> all;
    for (const pml::ShapeElement& element : shapes) all.push_back(&element);
    count_ids(all, part);
    for (const auto& [removed_id, n] : removed.count) {
      if (n > 1 || part.count[removed_id] > 1) {
        return std::unexpected(PresentationError::shape_mutation(
            kShapeRemoveRemove, "shape id " + std::to_string(removed_id) + " is not unique in the owning part"));
      }
    }
    if (const auto* timing = owner_timing(clone, owner); timing != nullptr && timing->has_value()) {
      dml::OptionalBox<pml::Timing>& edited = *owner_timing_mut(clone, owner);
      for (uint32_t media : removed.media) {
        if (auto pruned = pml::prune_timing_for_shape(*edited, media); !pruned) {
          return std::unexpected(PresentationError::shape_mutation(kShapeRemoveRemove, xml::to_string(pruned.error())));
        }
      }
      // The map is ordered, so the first id found is the smallest.
      for (const auto& [removed_id, n] : removed.count) {
        if (pml::timing_targets_shape_id(edited->source.view(), removed_id)) {
          return std::unexpected(PresentationError::shape_mutation(
              kShapeRemoveRemove, "slide animations still target shape id " + std::to_string(removed_id)));
        }
      }
    }
    ShapeIdSet ids;
    for (const auto& [removed_id, n] : removed.count) ids.insert(removed_id);
    detach_connections_to(shapes, ids);
    auto cut = pml::remove_shape_by_id(**tree, *id);
    if (!cut) return std::unexpected(PresentationError::shape_mutation(kShapeRemoveRemove, xml::to_string(cut.error())));
    session.mark_changed(owner);
    if (auto stored = session.store(); !stored) return stored;
  }
  auto after = owned_image_references(clone, owner);
  if (!after) return std::unexpected(std::move(after.error()));
  std::set<std::string> candidates;
  if (opc::RelationshipSet* rels = opc::part_relationships_mut(clone.package, *part_name)) {
    drop_orphaned_relationships(*rels, *before, *after, *part_name, candidates);
  }
  prune_and_reindex(clone, candidates);
  return commit_staged_edit(p, std::move(clone));
}

}  // namespace quarn::core
