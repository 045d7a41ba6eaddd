/*
 * Finds the position and size a placeholder inherits and writes them into the shape. The lookups
 * read the layout and master trees, match the shape against both and prefer the layout match's
 * record to the master match's. Materialisation resolves the path, skips shapes that need nothing,
 * lays the shape's own values over the inherited ones and hands the result to store_record, which
 * edits through a ShapeTreeSession. When nothing is inherited, reading and materialising leave a
 * slide shape without geometry, while a layout placeholder gets an error.
 */
#include "core/geometry_materialize.hh"

#include "core/package_relations.hh"
#include "pml/shape_search.hh"
#include "pml/slide_part_shape_tree.hh"

namespace quarn::core {
namespace {

constexpr const char* kMaterialize = "materialize geometry";

// Looks at sp and pic elements; another kind of element gives null, as does one whose properties
// name no placeholder. A result therefore also tells the caller that the shape has a transform
// slot.
const pml::NonVisualProperties* placeholder_block(const pml::ShapeElement& shape) {
  const pml::NonVisualProperties* nv = nullptr;
  if (const auto* sp = shape.sp()) nv = &sp->non_visual;
  if (const auto* pic = shape.pic()) nv = &pic->non_visual;
  return nv && nv->placeholder ? nv : nullptr;
}

// Two kinds of absence are kept apart: a null pointer means the element is neither sp nor pic, a
// pointer to an empty optional means it could hold a transform but has none.
const std::optional<dml::Transform2D>* geometry_materialize_own_record(const pml::ShapeElement& shape) {
  if (const auto* sp = shape.sp()) return &sp->shape_properties.xfrm;
  if (const auto* pic = shape.pic()) return &pic->shape_properties.xfrm;
  return nullptr;
}

// Folds no match, no slot and an empty slot into one null, so callers can fall from the layout to
// the master with a single test. The pointer leads into the shape's tree and is good only while
// that tree lives.
const dml::Transform2D* geometry_materialize_record_of(const pml::ShapeElement* shape) {
  if (shape == nullptr) return nullptr;
  const auto* own = geometry_materialize_own_record(*shape);
  return own && *own ? &**own : nullptr;
}

bool complete(const dml::Transform2D& t) { return t.off && t.ext; }

// Whether materialisation concerns the shape: a placeholder lacking its
// own offset or extent.
bool eligible(const pml::ShapeElement& shape) {
  // Must come first: past it the shape is an sp or pic, so the slot pointer below cannot be null
  // when dereferenced.
  if (placeholder_block(shape) == nullptr) return false;
  const auto* own = geometry_materialize_own_record(shape);
  return !*own || !complete(**own);
}

// Own values win field by field. With an own extent of 300 by 200 and no offset, and an inherited
// offset of (10, 20), the result is (10, 20) with 300 by 200; whatever else the own record holds
// is kept, since the copy starts from it. The shape must be an sp or pic, which eligible has
// established for both callers.
dml::Transform2D merged(const pml::ShapeElement& shape, const dml::Transform2D& inherited) {
  const auto& own = *geometry_materialize_own_record(shape);
  if (!own) return inherited;
  dml::Transform2D out = *own;
  if (!out.off) out.off = inherited.off;
  if (!out.ext) out.ext = inherited.ext;
  return out;
}

// Shares ownership of both trees, because the placeholder matches found in them are plain pointers
// that need the trees alive until the record is copied out.
struct GeometryMaterializeTrees {
  std::shared_ptr<const pml::GroupShape> layout;
  std::shared_ptr<const pml::GroupShape> master;
};

// The master is looked up before either tree is read, so a layout without a usable master is an
// error even where the layout alone would have given a match.
Result<GeometryMaterializeTrees> layout_and_master_trees(const Presentation& p, uint64_t layout) {
  auto master = layout_master_entry(p, layout);
  if (!master) return std::unexpected(std::move(master.error()));
  GeometryMaterializeTrees trees;
  auto read_layout = read_owner_shape_tree(p, {PartOwnerType::kLayout, layout});
  if (!read_layout) return std::unexpected(std::move(read_layout.error()));
  trees.layout = std::move(*read_layout);
  auto model = master_model(master->entry);
  if (!model) return std::unexpected(std::move(model.error()));
  auto read_master = pml::shared_shape_tree((*model)->common);
  if (!read_master) {
    return std::unexpected(PresentationError::malformed_part(master->part_name,
                                                             xml::to_string(read_master.error())));
  }
  trees.master = std::move(*read_master);
  return trees;
}

PresentationError part_shape_refused(const std::string& operation) {
  return PresentationError::shape_mutation(operation, "the part shape has no position and size");
}

// Writes the record into the shape at `path` of the owner, by the editing
// walk; `no_shape` is the refusal for a path it cannot follow.
Result<void> store_record(Presentation& p, PartOwnerKind owner, const IndexPath& path,
                          dml::Transform2D record, const std::string& no_shape) {
  ShapeTreeSession session(p);
  auto tree = session.tree(owner);
  if (!tree) return std::unexpected(std::move(tree.error()));
  // Tested ahead of validate_shape_path so that a path leading nowhere gets the caller's wording,
  // which names the owner and the path.
  if (shape_at_path((*tree)->children, path) == nullptr) {
    return std::unexpected(PresentationError::shape_mutation(kMaterialize, no_shape));
  }
  auto at = validate_shape_path(session, owner, path);
  if (!at) return std::unexpected(std::move(at.error()));
  // The slot is the shape's optional transform, overwritten whole; the record must already contain
  // the shape's own values. A failure up to here returns before the session is stored.
  auto slot = shape_properties_mut(*at, kMaterialize);
  if (!slot) return std::unexpected(std::move(slot.error()));
  **slot = std::move(record);
  return session.store();
}

std::string owner_word(PartOwnerType type) {
  switch (type) {
    case PartOwnerType::kSlide: return "slide";
    case PartOwnerType::kLayout: return "layout";
    case PartOwnerType::kMaster: return "master";
  }
  return "part";
}

std::string no_editable_shape(PartOwnerKind owner, const IndexPath& path) {
  return owner_word(owner.type) + " " + std::to_string(owner.index) + " has no editable shape at path " +
         format_index_path(path);
}

}  // namespace

Result<LayoutMaster> layout_master_entry(const Presentation& p, uint64_t layout) {
  // The range check has to precede the lookups, since the error branch further down indexes
  // p.layouts with the same number.
  if (layout >= p.layouts.size()) {
    return std::unexpected(PresentationError(error_fields::UnknownLayoutIndex{layout, p.layouts.size()}));
  }
  auto found = find_layout_master(p, layout, kLayoutMasterAbsent);
  if (!found) return std::unexpected(std::move(found.error()));
  // The lookup has two layers: an error was returned above, while an empty optional means that the
  // layout has no master relationship and is reported against the layout's own part.
  if (!*found) {
    return std::unexpected(malformed_part_error_from_str(p.layouts[layout].part_name,
                                                         "layout has no slide master relationship"));
  }
  return std::move(**found);
}

Result<std::optional<dml::Transform2D>> inherited_placeholder_transform(const Presentation& p,
                                                                        uint64_t slide,
                                                                        const pml::ShapeElement& shape) {
  // A slide that reaches no layout inherits nothing.
  std::optional<uint64_t> layout = slide_layout_index(p, slide);
  if (!layout) return std::optional<dml::Transform2D>();
  auto trees = layout_and_master_trees(p, *layout);
  if (!trees) return std::unexpected(std::move(trees.error()));
  auto found = pml::find_inherited_placeholders(shape, trees->layout->children, trees->master->children);
  // A layout match that carries no record does not end the search; the master match is tried next.
  // The record is returned by value, before the trees go out of scope.
  if (const auto* record = geometry_materialize_record_of(found.layout)) return *record;
  if (const auto* record = geometry_materialize_record_of(found.master)) return *record;
  return std::optional<dml::Transform2D>();
}

Result<dml::Transform2D> effective_slide_shape_transform(const Presentation& p, uint64_t slide,
                                                         const pml::ShapeElement& shape) {
  auto refused = [] {
    return PresentationError::shape_mutation("connect connector", "the shape has no position and size");
  };
  // The shape's own transform is not consulted here, so a caller that wants it to count must look
  // at it first.
  if (placeholder_block(shape) == nullptr) return std::unexpected(refused());
  auto inherited = inherited_placeholder_transform(p, slide, shape);
  if (!inherited) return std::unexpected(std::move(inherited.error()));
  // A partial record is refused, not completed from further up: if the layout match has only an
  // extent, the master match is not asked for the offset.
  if (!*inherited || !complete(**inherited)) return std::unexpected(refused());
  return std::move(**inherited);
}

Result<dml::Transform2D> effective_part_shape_transform(const Presentation& p, PartOwnerKind owner,
                                                        const pml::ShapeElement& shape,
                                                        const std::string& operation) {
  // Slides and masters are turned away before any tree is read; a slide's lookup has to start from
  // the layout the slide uses, not from owner.index as a layout number.
  if (owner.type != PartOwnerType::kLayout || placeholder_block(shape) == nullptr) {
    return std::unexpected(part_shape_refused(operation));
  }
  auto trees = layout_and_master_trees(p, owner.index);
  if (!trees) return std::unexpected(std::move(trees.error()));
  auto found = pml::find_inherited_placeholders(shape, trees->layout->children, trees->master->children);
  const dml::Transform2D* record = geometry_materialize_record_of(found.layout);
  if (record == nullptr) record = geometry_materialize_record_of(found.master);
  if (record == nullptr || !complete(*record)) return std::unexpected(part_shape_refused(operation));
  return *record;
}

Result<void> materialize_geometry(Presentation& p, PartOwnerKind owner, const IndexPath& path) {
  // Slides take their own route because inheriting nothing is a success there, while a layout
  // placeholder in the same position is refused below.
  if (owner.type == PartOwnerType::kSlide) return materialize_slide_shape_geometry(p, owner.index, path);
  auto shape = resolve_shape_path(p, owner, path);
  if (!shape) return std::unexpected(std::move(shape.error()));
  if (!eligible(**shape)) return {};
  auto inherited = effective_part_shape_transform(p, owner, **shape, kMaterialize);
  if (!inherited) return std::unexpected(std::move(inherited.error()));
  // The merge makes a separate value before store_record begins to change p, from which both the
  // shape and its own record were read.
  dml::Transform2D record = merged(**shape, *inherited);
  return store_record(p, owner, path, std::move(record), no_editable_shape(owner, path));
}

Result<void> materialize_slide_shape_geometry(Presentation& p, uint64_t slide, const IndexPath& path) {
  auto shape = resolve_slide_shape_path(p, slide, path, kMaterialize);
  if (!shape) return std::unexpected(std::move(shape.error()));
  if (!eligible(**shape)) return {};
  auto inherited = inherited_placeholder_transform(p, slide, **shape);
  if (!inherited) return std::unexpected(std::move(inherited.error()));
  // With no match or no record the call succeeds and the shape stays as it was.
  if (!*inherited) return {};
  // The inherited record may itself lack an offset or extent, and a field missing on both sides
  // stays missing in the result.
  dml::Transform2D record = merged(**shape, **inherited);
  const PartOwnerKind owner{PartOwnerType::kSlide, slide};
  return store_record(p, owner, path, std::move(record), no_editable_shape(owner, path));
}

Result<std::optional<EffectiveGeometry>> read_effective_geometry(const Presentation& p,
                                                                 PartOwnerKind owner,
                                                                 const IndexPath& path) {
  auto shape = resolve_shape_path(p, owner, path);
  if (!shape) return std::unexpected(std::move(shape.error()));
  std::optional<dml::Transform2D> chosen;
  // An own transform is taken as it stands and not filled from the layout. One with an offset but
  // no extent therefore ends in an empty result below, even if the layout has an extent.
  if (const dml::Transform2D* own = shape_xfrm(**shape)) {
    chosen = *own;
  } else if (placeholder_block(**shape) != nullptr) {
    if (owner.type == PartOwnerType::kSlide) {
      auto inherited = inherited_placeholder_transform(p, owner.index, **shape);
      if (!inherited) return std::unexpected(std::move(inherited.error()));
      chosen = std::move(*inherited);
    } else if (owner.type == PartOwnerType::kLayout) {
      auto inherited = effective_part_shape_transform(p, owner, **shape, "read effective geometry");
      if (!inherited) return std::unexpected(std::move(inherited.error()));
      chosen = std::move(*inherited);
    }
  }
  // Also reached by shapes that are not placeholders and by master placeholders when they have no
  // transform: chosen was never set, and the answer is empty, not an error.
  if (!chosen || !chosen->ext) return std::optional<EffectiveGeometry>();
  dml::Point2D off = chosen->off.value_or(dml::Point2D{});
  return EffectiveGeometry{off.x, off.y, chosen->ext->cx, chosen->ext->cy};
}

}  // namespace quarn::core
