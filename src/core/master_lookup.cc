/*
 * Answers read-only questions about a presentation's masters by following relationship ids through
 * the package. master_part_name goes from a position in the main part's master list to a part
 * name, and master_theme_part builds on it, while master_layout_list starts from the parsed master
 * entries and turns layout relationships into indices of the layout list. The remaining two
 * functions serve copying: one picks an unused numbered part name, the other rejects a part that
 * has relationships of its own.
 */
#include "core/master_lookup.hh"

#include "core/numbered_names.hh"
#include "core/package_relations.hh"
#include "core/part_owners.hh"
#include "pml/layout_id_list.hh"

namespace quarn::core {
namespace {

namespace f = error_fields;

}  // namespace

Result<std::optional<std::string>> master_part_name(const Presentation& p, uint64_t index) {
  const auto& masters = p.presentation_part.get().slide_masters;
  // An index past the end is a success holding an empty optional, so callers must test both the
  // Result and the optional; master_theme_part turns the empty case into an error of its own.
  if (index >= masters.size()) return std::optional<std::string>();
  const std::string& rid = masters[index].relationship_id;
  const opc::Relationship* r = opc::find_part_relationship(p.package, p.main_part_name, rid);
  if (r == nullptr) {
    return std::unexpected(PresentationError(f::MissingRelationship{p.main_part_name, rid}));
  }
  // The type is tested before the target mode, so an external relationship of the wrong type is
  // reported as malformed rather than as external.
  if (r->rel_type != rel_type::kSlideMaster) {
    return std::unexpected(
        malformed_part_error_from_str(p.main_part_name, "master relationship has the wrong type"));
  }
  if (auto internal = require_internal_relationship(p.main_part_name, *r); !internal) {
    return std::unexpected(std::move(internal.error()));
  }
  return std::optional<std::string>(opc::resolve_relationship_target(p.main_part_name, r->target));
}

Result<std::string> master_theme_part(const Presentation& p, uint64_t index) {
  auto master = master_part_name(p, index);
  if (!master) return std::unexpected(std::move(master.error()));
  if (!*master) {
    return std::unexpected(
        PresentationError::shape_mutation("edit theme", "master index is out of range"));
  }
  const opc::RelationshipSet* set = opc::part_relationships(p.package, **master);
  // A master with no relationship set at all and one whose set lacks a theme both leave r null and
  // end in the same error.
  const opc::Relationship* r =
      set ? opc::find_relationship_by_type(set->relationships, rel_type::kTheme) : nullptr;
  if (r == nullptr) {
    return std::unexpected(malformed_part_error_from_str(**master, "master has no theme relationship"));
  }
  if (auto internal = require_internal_relationship(**master, *r); !internal) {
    return std::unexpected(std::move(internal.error()));
  }
  return opc::resolve_relationship_target(**master, r->target);
}

Result<std::vector<uint64_t>> master_layout_list(const Presentation& p, uint64_t index) {
  // The bound here is the size of p.masters, whereas master_part_name measures the main part's
  // slide_masters list; one index is expected to name the same master in both.
  if (index >= p.masters.size()) {
    return std::unexpected(
        PresentationError::shape_mutation("master layouts", "master index is out of range"));
  }
  const MasterEntry& entry = p.masters[index];
  auto model = master_model(entry);
  if (!model) return std::unexpected(std::move(model.error()));
  const std::string& master = entry.part_name;
  const opc::RelationshipSet* set = opc::part_relationships(p.package, master);
  if (set == nullptr) {
    return std::unexpected(malformed_part_error_from_str(master, "master relationships are absent"));
  }
  auto entries = pml::master_layout_entries(**model);
  if (!entries) return std::unexpected(malformed_part_error_from_xml(master, entries.error()));

  std::vector<uint64_t> layouts;
  layouts.reserve(entries->size());
  for (const pml::LayoutIdEntry& layout_id : *entries) {
    const opc::Relationship* r =
        opc::find_relationship_by_id(set->relationships, layout_id.relationship_id);
    if (r == nullptr) {
      return std::unexpected(
          malformed_part_error_from_str(master, "master layout relationship is absent"));
    }
    if (r->rel_type != rel_type::kSlideLayout || opc::relationship_is_external(*r)) {
      return std::unexpected(
          malformed_part_error_from_str(master, "master layout relationship has unsafe type or mode"));
    }
    std::string target = opc::resolve_relationship_target(master, r->target);
    // The layout count doubles as the not-found marker, since valid indices stop one below it.
    // Part names are compared byte for byte and the first match wins.
    uint64_t found = p.layouts.size();
    for (uint64_t i = 0; i < p.layouts.size(); ++i) {
      if (p.layouts[i].part_name == target) {
        found = i;
        break;
      }
    }
    if (found == p.layouts.size()) {
      return std::unexpected(malformed_part_error_from_str(
          target, "master layout is absent from the presentation inventory"));
    }
    // Being listed by a master is not enough: the layout's own link must lead back to the same
    // part, or two masters could both claim one layout.
    auto own = layout_master_of(p, found);
    if (!own) return std::unexpected(std::move(own.error()));
    if (own->part_name != master) {
      return std::unexpected(
          malformed_part_error_from_str(target, "layout points to a different master"));
    }
    layouts.push_back(found);
  }
  return layouts;
}

// For ppt/media/image12.png the folder is ppt/media, the stem image and the extension png; if 15
// is the largest number in use there, the result ends in image16.png.
std::string fresh_part_name_like(const opc::OpcPackage& package, std::string_view source_part) {
  size_t slash = source_part.rfind('/');
  std::string_view folder =
      slash == std::string_view::npos ? std::string_view() : source_part.substr(0, slash);
  std::string_view file =
      slash == std::string_view::npos ? source_part : source_part.substr(slash + 1);
  size_t dot = file.rfind('.');
  std::string_view stem = dot == std::string_view::npos ? file : file.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "xml" : file.substr(dot + 1);
  while (!stem.empty() && stem.back() >= '0' && stem.back() <= '9') stem.remove_suffix(1);
  // A file called 12.xml loses its whole stem to the digit loop, so its copies are numbered from
  // the stem part.
  if (stem.empty()) stem = "part";
  // The allocator trims the folder's slashes and compares ignoring case.
  NumberedPartNames names = collect_numbered_names(folder, stem, package_part_names(package));
  return next_free_numbered_name(names, extension);
}

Result<void> leaf_part_for_copy(const opc::OpcPackage& package, std::string_view part_name,
                                const std::string& operation) {
  if (!opc::part_bytes(package, part_name)) {
    return std::unexpected(PresentationError::missing_part(std::string(part_name)));
  }
  const opc::RelationshipSet* set = opc::part_relationships(package, part_name);
  // A missing set and an empty one both pass. Existence was tested first, so an absent part is not
  // mistaken for one without relationships.
  if (set != nullptr && !set->relationships.empty()) {
    return std::unexpected(PresentationError::mutation(
        PresentationErrorCode::kInvalidPresentationMutation, operation,
        "image part " + std::string(part_name) +
            " owns relationships outside the bounded cross-presentation transfer"));
  }
  return {};
}

}  // namespace quarn::core
