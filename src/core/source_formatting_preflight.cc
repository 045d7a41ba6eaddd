#include "core/source_formatting_preflight.hh"

#include <vector>

#include "core/content_types.hh"
#include "core/master_lookup.hh"
#include "core/package_relations.hh"
#include "core/part_copy_relationships.hh"
#include "core/part_owners.hh"
#include "core/related_part_copy.hh"
#include "dml/text_error.hh"
#include "dml/text_list_style.hh"
#include "dml/text_writer.hh"
#include "opc/part_name.hh"
#include "pml/slide_part_text_styles.hh"
#include "pml/slide_reader.hh"
#include "pml/slide_writer.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kSourceFormattingPreflightOperation = "import slide";

PresentationError source_formatting_preflight_refused(std::string reason) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidPresentationMutation, std::string(kSourceFormattingPreflightOperation),
                                     std::move(reason));
}

PresentationError source_formatting_preflight_not_carried(std::string_view part, std::string_view type) {
  return source_formatting_preflight_refused(std::string(part) + " has an internal relationship of type " + std::string(type) +
                 ", which is not carried");
}

struct Owner {
  std::string part;
  bool master = false;
};

Result<void> walk_owners(const opc::OpcPackage& package, const std::string& layout, PartNameSet& owners) {
  std::vector<Owner> stack = {{layout, false}};
  while (!stack.empty()) {
    const Owner owner = std::move(stack.back());
    stack.pop_back();
    const std::string_view expected = owner.master ? kSlideMasterContentType : kSlideLayoutContentType;
    if (opc::content_type_of(package.content_types, owner.part) != expected) {
      return std::unexpected(PresentationError::malformed_part(
          owner.part, "formatting owner must have content type " + std::string(expected)));
    }
    if (!opc::part_bytes(package, owner.part)) return std::unexpected(PresentationError::missing_part(owner.part));
    if (!owners.insert(owner.part).second) continue;
    const opc::RelationshipSet* set = opc::part_relationships(package, owner.part);
    if (set == nullptr) continue;
    for (const opc::Relationship& r : set->relationships) {
      if (opc::relationship_is_external(r)) continue;
      const std::string target = opc::resolve_relationship_target(owner.part, r.target);
      Result<void> checked;
      if (r.rel_type == rel_type::kTags || r.rel_type == rel_type::kVmlDrawing ||
          is_embedded_object_relationship(r.rel_type)) {
        checked = check_linked_part_closure(package, target, r.rel_type, owners);
      } else if (is_picture_relationship(r.rel_type)) {
        checked = leaf_part_for_copy(package, target, std::string(kSourceFormattingPreflightOperation));
      } else if (owner.master && r.rel_type == rel_type::kTheme) {
        if (opc::content_type_of(package.content_types, target) != kThemeContentType) {
          return std::unexpected(
              PresentationError::malformed_part(target, "master theme has an incompatible content type"));
        }
        checked = check_linked_part_closure(package, target, r.rel_type, owners);
      } else if (!owner.master && r.rel_type == rel_type::kSlideMaster) {
        stack.push_back({target, true});
      } else if (owner.master && r.rel_type == rel_type::kSlideLayout) {
        if (!opc::part_bytes(package, target)) return std::unexpected(PresentationError::missing_part(target));
      } else {
        return std::unexpected(source_formatting_preflight_not_carried(owner.part, r.rel_type));
      }
      if (!checked) return checked;
    }
  }
  return {};
}

}  // namespace

Result<void> carry_text_style_into_master(opc::OpcPackage& package, std::string_view owner_part,
                                          const std::optional<dml::TextListStyle>& style, std::string_view master) {
  if (!style) return {};
  auto fragment = dml::list_style_to_xml(*style, {});
  if (!fragment) return std::unexpected(PresentationError::malformed_part(std::string(master), dml::to_string(fragment.error())));
  auto carried = import_part_with_relationships(package, owner_part, master, *fragment);
  if (!carried) return std::unexpected(std::move(carried.error()));
  // Read back only when ids changed: the style as it stands is what the
  // fragment says otherwise.
  dml::TextListStyle inherited = *style;
  if (*carried != *fragment) {
    auto reread = dml::read_list_style_from_source(*carried, {});
    if (!reread) return std::unexpected(PresentationError::malformed_part(std::string(master), dml::to_string(reread.error())));
    inherited = std::move(*reread);
  }
  opc::SharedBytes stored = opc::part_buffer(package, master);
  if (!stored) return std::unexpected(PresentationError::missing_part(std::string(master)));
  auto parsed = pml::parse_master_part(pml::SharedBytes(stored, 0, stored->size()));
  if (!parsed) return std::unexpected(malformed_part_error_from_xml(master, parsed.error()));
  if (auto merged = pml::merge_master_text_styles(*parsed, inherited); !merged) {
    return std::unexpected(malformed_part_error_from_xml(master, merged.error()));
  }
  auto written = pml::write_master_part(*parsed);
  if (!written) return std::unexpected(malformed_part_error_from_xml(master, written.error()));
  opc::set_part_bytes(package, master, std::move(*written));
  return {};
}

Result<void> carry_default_text_style_into_master(const Presentation& source, opc::OpcPackage& package,
                                                  std::string_view master) {
  return carry_text_style_into_master(package, source.main_part_name,
                                      source.presentation_part.get().default_text_style, master);
}

Result<std::string> source_formatting_preflight(const Presentation& source, opc::OpcPackage& package,
                                                uint64_t slide, PartNameSet& seen_masters, PartNameSet& owners) {
  const std::optional<uint64_t> layout_index = slide_layout_index(source, slide);
  if (!layout_index) return std::unexpected(source_formatting_preflight_refused("the source slide's layout is not reached by its masters"));
  const std::string layout = source.layouts[*layout_index].part_name;
  const opc::RelationshipSet* set = opc::part_relationships(package, layout);
  const opc::Relationship* to_master =
      set ? opc::find_relationship_by_type(set->relationships, rel_type::kSlideMaster) : nullptr;
  if (to_master == nullptr) return std::unexpected(PresentationError::malformed_part(layout, "source layout has no master"));
  const std::string master = opc::resolve_relationship_target(layout, to_master->target);
  if (seen_masters.insert(master).second) {
    if (auto carried = carry_default_text_style_into_master(source, package, master); !carried) {
      return std::unexpected(std::move(carried.error()));
    }
  }
  if (auto walked = walk_owners(package, layout, owners); !walked) return std::unexpected(std::move(walked.error()));
  return layout;
}

}  // namespace quarn::core
