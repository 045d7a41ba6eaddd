/*
 * Resolves a slide to its layout and a layout to its master by taking the relationship of the
 * wanted type from the part's own set, resolving its target against that part's name, and looking
 * the result up in the presentation's lists. The master lookups are layered: layout_and_master
 * calls layout_master_of, which calls find_layout_master, and each layer turns one more outcome
 * into an error. The two shape searches at the end share one tree walk and one reading of an
 * element's id.
 */
#include "core/part_owners.hh"

#include <span>
#include <vector>

#include "core/package_relations.hh"
#include "opc/ascii_case.hh"
#include "opc/part_name.hh"
#include "pml/shape_id.hh"
#include "pml/shape_search.hh"

namespace quarn::core {
namespace {

// Id of an element other than alternate content, which has none of its own.
std::optional<uint32_t> own_id(const pml::ShapeElement& element) {
  // An empty id compares unequal to every number, so alternate content is neither counted nor
  // found itself.
  if (element.alternate()) return std::nullopt;
  return pml::parse_shape_id_attribute(element);
}

}  // namespace

// Every obstacle gives the same empty result: an index past the slides, a part without
// relationships, no layout relationship, an external one, or a target that is not among the
// layouts.
std::optional<uint64_t> slide_layout_index(const Presentation& p, uint64_t slide) {
  if (slide >= p.slides.size()) return std::nullopt;
  const std::string& name = p.slides[slide].part_name;
  const opc::RelationshipSet* set = opc::part_relationships(p.package, name);
  if (set == nullptr) return std::nullopt;
  const opc::Relationship* r = opc::find_relationship_by_type(set->relationships, rel_type::kSlideLayout);
  if (r == nullptr || opc::relationship_is_external(*r)) return std::nullopt;
  std::string target = opc::resolve_relationship_target(name, r->target);
  for (uint64_t i = 0; i < p.layouts.size(); ++i) {
    if (opc::same_part_name(p.layouts[i].part_name, target)) return i;
  }
  return std::nullopt;
}

// Only a missing relationship gives an empty optional. An external relationship, a target that
// matches no master entry and a master whose model cannot be read are errors.
Result<std::optional<LayoutMaster>> find_layout_master(const Presentation& p, uint64_t layout,
                                                       std::string_view absent_message) {
  const std::string& name = p.layouts.at(layout).part_name;
  const opc::RelationshipSet* set = opc::part_relationships(p.package, name);
  const opc::Relationship* r =
      set ? opc::find_relationship_by_type(set->relationships, rel_type::kSlideMaster) : nullptr;
  if (r == nullptr) return std::optional<LayoutMaster>();
  if (auto internal = require_internal_relationship(name, *r); !internal) {
    return std::unexpected(std::move(internal.error()));
  }
  std::string master = opc::resolve_relationship_target(name, r->target);
  for (const MasterEntry& entry : p.masters) {
    if (entry.part_name != master) continue;
    // The model is read only to see that it can be; the caller receives the entry, not the model.
    if (auto model = master_model(entry); !model) return std::unexpected(std::move(model.error()));
    return std::optional<LayoutMaster>(LayoutMaster{master, entry});
  }
  return std::unexpected(malformed_part_error_from_str(master, absent_message));
}

Result<LayoutMaster> layout_master_of(const Presentation& p, uint64_t layout) {
  auto found = find_layout_master(p, layout, kMasterAbsent);
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) {
    return std::unexpected(malformed_part_error_from_str(p.layouts.at(layout).part_name,
                                                         "layout has no slide master relationship"));
  }
  return std::move(**found);
}

Result<uint64_t> layout_and_master(const Presentation& p, uint64_t layout) {
  // The check has to come first, because the lookup below indexes the layouts without reporting a
  // bad index as a Result.
  if (layout >= p.layouts.size()) {
    return std::unexpected(
        PresentationError::shape_mutation("layout master", "layout index is out of range"));
  }
  auto master = layout_master_of(p, layout);
  if (!master) return std::unexpected(std::move(master.error()));
  for (uint64_t i = 0; i < p.masters.size(); ++i) {
    if (p.masters[i].part_name == master->part_name) return i;
  }
  return std::unexpected(malformed_part_error_from_str(
      master->part_name, "master is absent from the presentation inventory"));
}

uint64_t count_shape_id_in_tree(const std::vector<pml::ShapeElement>& shapes, uint32_t id) {
  uint64_t count = 0;
  // The callback returns false even on a match, so the walk goes on and duplicates are counted:
  // ids 4, 7, 4 give 2 for id 4.
  pml::find_in_shape_tree(shapes, [&](const pml::ShapeElement& element) {
    if (own_id(element) == id) ++count;
    return false;
  });
  return count;
}

const pml::ShapeElement* find_shape_by_id(const pml::ShapeElement& root, uint32_t id) {
  return pml::find_in_shape_tree(std::span(&root, 1), [&](const pml::ShapeElement& element) {
    return element.pic() && own_id(element) == id;
  });
}

}  // namespace quarn::core
