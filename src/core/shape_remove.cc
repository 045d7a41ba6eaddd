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
#include "pml/shape_tree.hh"
#include "pml/timing_prune.hh"
#include "xml/payload.hh"

namespace quarn::core {
namespace {

constexpr const char* kShapeRemoveRemove = "remove shape";

// Ids met below and at `roots`, through groups and alternate content, and
// the ids of media pictures among them.
struct IdCount {
  std::map<uint32_t, uint64_t> count;
  std::vector<uint32_t> media;
};
// Whether a shape of `fallback`, at any depth, has the id `id`.
bool fallback_holds_id(const std::vector<pml::ShapeElement>& fallback, uint32_t id) {
  std::vector<const std::vector<pml::ShapeElement>*> lists{&fallback};
  while (!lists.empty()) {
    const auto* list = lists.back();
    lists.pop_back();
    for (const pml::ShapeElement& e : *list) {
      if (e.alternate() == nullptr && pml::parse_shape_id_attribute(e) == id) return true;
      if (const auto* group = e.group()) lists.push_back(&group->children);
      if (const auto* alternate = e.alternate(); alternate && alternate->fallback) lists.push_back(&*alternate->fallback);
    }
  }
  return false;
}

void count_ids(const std::vector<const pml::ShapeElement*>& roots, IdCount& out) {
  std::vector<const pml::ShapeElement*> stack(roots.rbegin(), roots.rend());
  while (!stack.empty()) {
    const pml::ShapeElement* element = stack.back();
    stack.pop_back();
    auto id = pml::parse_shape_id_attribute(*element);
    const pml::AlternateContentShape* alternate = element->alternate();
    // An alternate content's id is its choice's or its fallback's: the
    // branches are one shape, so an id both hold counts once (PowerPoint
    // gives an equation and its fallback picture the same id).
    if (id && !(alternate && alternate->fallback && fallback_holds_id(*alternate->fallback, *id))) {
      ++out.count[*id];
      if (const auto* pic = element->pic(); pic && pic->media.reference) out.media.push_back(*id);
    }
    const std::vector<pml::ShapeElement>* children = nullptr;
    if (const auto* group = element->group()) children = &group->children;
    if (alternate && alternate->fallback) children = &*alternate->fallback;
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

namespace {

// The ids of `named` that `text` may no longer name: those it does not hold
// as a quoted value anywhere. An id found there is taken as still in use
// without reading the part's references.
RelationshipIdSet maybe_unnamed(const RelationshipIdSet& named, std::string_view text) {
  RelationshipIdSet out;
  for (const std::string& id : named) {
    const std::string quoted = '"' + id + '"', apostrophed = '\'' + id + '\'';
    if (text.find(quoted) == text.npos && text.find(apostrophed) == text.npos) out.insert(id);
  }
  return out;
}

}  // namespace

Result<void> remove_shape_in_working_copy(Presentation& working, PartOwnerKind owner, uint64_t position) {
  if (auto data = owner_slide_data(working, owner); !data) return std::unexpected(std::move(data.error()));
  auto part_name = owner_part_name(working, owner);
  if (!part_name) return std::unexpected(std::move(part_name.error()));
  // The relationship ids the part names before the removal when the removed
  // shape's own cannot be told, or the animations it leaves may name others.
  std::optional<RelationshipIdSet> before;
  std::optional<RelationshipIdSet> named;
  {
    ShapeTreeSession session(working);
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
    named = relationships_named(**tree, shape);
    if (!named || !removed.media.empty()) {
      auto every = owned_image_references(working, owner);
      if (!every) return std::unexpected(std::move(every.error()));
      before = std::move(*every);
    }
    if (const auto* timing = owner_timing(working, owner); timing != nullptr && timing->has_value()) {
      dml::OptionalBox<pml::Timing>& edited = *owner_timing_mut(working, owner);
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
  if (!before && !named->empty()) {
    auto text = owner_part_xml(working, owner);
    if (!text) return std::unexpected(std::move(text.error()));
    before = maybe_unnamed(*named, *text);
  }
  // A shape that names no relationship and plays no media changes the tree
  // alone.
  if (!before || before->empty()) return {};
  std::set<std::string> candidates;
  auto after = owned_image_references(working, owner);
  if (!after) return std::unexpected(std::move(after.error()));
  if (opc::RelationshipSet* rels = opc::part_relationships_mut(working.package, *part_name)) {
    drop_orphaned_relationships(*rels, *before, *after, *part_name, candidates);
  }
  prune_and_reindex(working, candidates);
  return {};
}

Result<void> remove_shape_core(Presentation& p, PartOwnerKind owner, uint64_t position) {
  Presentation clone = p;
  if (auto done = remove_shape_in_working_copy(clone, owner, position); !done) return done;
  return commit_staged_edit(p, std::move(clone));
}

}  // namespace quarn::core
