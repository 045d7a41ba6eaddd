#include "core/slide_layout_change.hh"

#include "core/build.hh"
#include "core/geometry_materialize.hh"
#include "core/package_relations.hh"
#include "core/part_owners.hh"
#include "core/shape_path.hh"
#include "opc/part_name.hh"
#include "pml/shape_search.hh"
#include "pml/slide_part_shape_tree.hh"

namespace quarn::core {
namespace {

constexpr const char* kSetLayout = "set slide layout";

PresentationError layout_refused(std::string message) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidSlideMutation, kSetLayout,
                                     std::move(message));
}

struct SlideLayoutChangeTrees {
  std::shared_ptr<const pml::GroupShape> layout;
  std::shared_ptr<const pml::GroupShape> master;
};

Result<SlideLayoutChangeTrees> trees_of(const Presentation& p, uint64_t layout) {
  auto master = layout_master_entry(p, layout);
  if (!master) return std::unexpected(std::move(master.error()));
  auto layout_tree = read_owner_shape_tree(p, {PartOwnerType::kLayout, layout});
  if (!layout_tree) return std::unexpected(std::move(layout_tree.error()));
  auto model = master_model(master->entry);
  if (!model) return std::unexpected(std::move(model.error()));
  auto master_tree = pml::shared_shape_tree((*model)->common);
  if (!master_tree) {
    return std::unexpected(PresentationError::malformed_part(master->part_name,
                                                             xml::to_string(master_tree.error())));
  }
  return SlideLayoutChangeTrees{std::move(*layout_tree), std::move(*master_tree)};
}

// The geometry slot of a placeholder's own shape properties (a p:sp or a
// p:pic), through the element's accessors of its constness; none for any
// other shape.
template <class Element>
auto* slide_layout_change_own_record(Element& shape) {
  decltype(&shape.sp()->shape_properties.xfrm) record = nullptr;
  bool placeholder = false;
  if (auto* sp = shape.sp()) {
    placeholder = sp->non_visual.placeholder.has_value();
    record = &sp->shape_properties.xfrm;
  }
  if (auto* pic = shape.pic()) {
    placeholder = pic->non_visual.placeholder.has_value();
    record = &pic->shape_properties.xfrm;
  }
  return placeholder ? record : nullptr;
}

const dml::Transform2D* slide_layout_change_record_of(const pml::ShapeElement* shape) {
  if (shape == nullptr) return nullptr;
  const std::optional<dml::Transform2D>* record = nullptr;
  if (const auto* sp = shape->sp()) record = &sp->shape_properties.xfrm;
  if (const auto* pic = shape->pic()) record = &pic->shape_properties.xfrm;
  return record && *record ? &**record : nullptr;
}

// The geometry a placeholder without its own takes to stay where it was
// shown: the old layout's or master's, when the new layout leaves it
// without one; none otherwise.
const dml::Transform2D* geometry_to_keep(const pml::ShapeElement& shape, const SlideLayoutChangeTrees& now,
                                         const SlideLayoutChangeTrees& next) {
  const std::optional<dml::Transform2D>* record = slide_layout_change_own_record(shape);
  if (record == nullptr || *record) return nullptr;
  auto future = pml::find_inherited_placeholders(shape, next.layout->children, next.master->children);
  if (slide_layout_change_record_of(future.layout) || slide_layout_change_record_of(future.master)) return nullptr;
  auto past = pml::find_inherited_placeholders(shape, now.layout->children, now.master->children);
  const dml::Transform2D* shown = slide_layout_change_record_of(past.layout);
  return shown != nullptr ? shown : slide_layout_change_record_of(past.master);
}

// Keeps the old geometry of every placeholder the new layout leaves
// without one; groups are entered (their depth is bounded by the reader).
// Only the records that change, and the groups holding them, are opened
// for writing: the others keep their bytes when the tree is stored.
bool keep_placeholder_geometry(std::vector<pml::ShapeElement>& shapes, const SlideLayoutChangeTrees& now,
                               const SlideLayoutChangeTrees& next) {
  const auto keeps = [&](const pml::ShapeElement& shape) { return geometry_to_keep(shape, now, next) != nullptr; };
  bool changed = false;
  pml::for_each_in_groups_for_edit(shapes, keeps, [&](pml::ShapeElement& shape) {
    // The geometry lies in the layout or master trees, which this write leaves alone.
    *slide_layout_change_own_record(shape) = *geometry_to_keep(shape, now, next);
    changed = true;
    return true;
  });
  return changed;
}

}  // namespace

Result<void> set_slide_layout(Presentation& p, uint64_t slide, uint64_t layout) {
  if (slide >= p.slides.size()) {
    return std::unexpected(PresentationError(error_fields::UnknownSlideIndex{slide, p.slides.size()}));
  }
  if (layout >= p.layouts.size()) {
    return std::unexpected(PresentationError(error_fields::UnknownLayoutIndex{layout, p.layouts.size()}));
  }
  std::optional<uint64_t> current = slide_layout_index(p, slide);
  if (!current) {
    return std::unexpected(layout_refused("slide " + std::to_string(slide) +
                                          " has no layout reachable through the slide masters"));
  }
  if (*current == layout) return {};
  auto now = trees_of(p, *current);
  if (!now) return std::unexpected(std::move(now.error()));
  auto next = trees_of(p, layout);
  if (!next) return std::unexpected(std::move(next.error()));

  Presentation clone = p;
  const PartOwnerKind owner{PartOwnerType::kSlide, slide};
  ShapeTreeSession session(clone);
  auto tree = session.tree(owner);
  if (!tree) return std::unexpected(std::move(tree.error()));
  if (keep_placeholder_geometry((*tree)->children, *now, *next)) {
    session.mark_changed(owner);
    if (auto stored = session.store(); !stored) return stored;
  }

  const std::string& name = clone.slides[slide].part_name;
  opc::RelationshipSet* set = opc::part_relationships_mut(clone.package, name);
  opc::Relationship* link = nullptr;
  if (set != nullptr) {
    for (std::size_t i = 0; i < set->relationships.size(); ++i) {
      if (set->relationships[i].rel_type == rel_type::kSlideLayout) {
        link = &set->relationships.edit(i);
        break;
      }
    }
  }
  if (link == nullptr) return std::unexpected(layout_refused(name + " has no layout relationship"));
  link->target = relative_part_reference(name, clone.layouts[layout].part_name);
  return commit_staged_edit(p, std::move(clone));
}

}  // namespace quarn::core
