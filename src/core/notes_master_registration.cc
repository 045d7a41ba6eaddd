/*
 * Ties a presentation to its notes master at three places that must agree: the main part's
 * relationship, the id listed in the presentation part, and the part name held by the model.
 * register_notes_master verifies the relationship and lists its id, working on a copy that
 * replaces the model's presentation part only after the checks pass. add_template_notes_master
 * creates all three from the built-in template, copying the master and its theme into the package.
 * inherits_notes_master answers for a single notes slide and guards the registration.
 */
#include "core/notes_master_registration.hh"

#include "core/numbered_names.hh"
#include "core/open.hh"
#include "core/package_relations.hh"
#include "opc/content_types.hh"
#include "opc/part_name.hh"
#include "pml/presentation_part.hh"
#include "pml/presentation_part_relationships.hh"

namespace quarn::core {
namespace {

constexpr const char* kAddNotesMaster = "add notes master";

// Trouble with the bundled template is reported as a failed mutation, not as a malformed part of
// the deck.
PresentationError template_refused(const char* message) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidSlideMutation, kAddNotesMaster,
                                     message);
}

}  // namespace

// True only for a single notes master relationship that is internal and resolves to the given
// part. None, two or more (even to the same target), or an external one give false. A missing
// target mode counts as internal. From /ppt/notesSlides/notesSlide1.xml, the target
// ../notesMasters/notesMaster1.xml resolves to /ppt/notesMasters/notesMaster1.xml.
bool inherits_notes_master(std::string_view notes_part, std::string_view notes_master,
                           const opc::RelationshipList& relationships) {
  const opc::Relationship* first = nullptr;
  for (const opc::Relationship& r : relationships) {
    if (r.rel_type != rel_type::kNotesMaster) continue;
    if (first != nullptr) return false;
    first = &r;
  }
  if (first == nullptr) return false;
  if (first->target_mode && *first->target_mode != "Internal") return false;
  return opc::resolve_relationship_target(notes_part, first->target) == notes_master;
}

Result<void> register_notes_master(Presentation& p) {
  const std::string& main = p.main_part_name;
  if (!p.notes_master_part_name) {
    return std::unexpected(malformed_part_error_from_str(main, "presentation has no notes master owner"));
  }
  const opc::RelationshipSet* set = opc::part_relationships(p.package, main);
  if (set == nullptr) {
    return std::unexpected(malformed_part_error_from_str(main, "notes master has no global relationship"));
  }
  const opc::Relationship* link = nullptr;
  int count = 0;
  for (const opc::Relationship& r : set->relationships) {
    if (r.rel_type != rel_type::kNotesMaster) continue;
    // Keeps the first match while still counting the rest; link is non-null once the count has
    // been checked to be 1.
    if (count++ == 0) link = &r;
  }
  if (count != 1) {
    return std::unexpected(
        malformed_part_error_from_str(main, "notes master requires exactly one global relationship"));
  }
  if (auto internal = require_internal_relationship(main, *link); !internal) return internal;
  // Target and owner are compared as resolved part names, because the stored target may be
  // relative to the main part.
  if (opc::resolve_relationship_target(main, link->target) != *p.notes_master_part_name) {
    return std::unexpected(
        malformed_part_error_from_str(main, "notes master global relationship disagrees with its owner"));
  }
  // A notes master already listed leaves the part as it is, which needs no
  // copy of it and no writing to tell: the check reads only the children
  // kept as read, where the list lies.
  if (!link->id.empty()) {
    auto listed = pml::notes_master_id_listed(p.presentation_part.get(), link->id);
    if (!listed) return std::unexpected(malformed_part_error_from_xml(main, listed.error()));
    if (*listed) return {};
  }
  // Registration is tried on a copy, so an error or a refusal further down leaves the presentation
  // as it was.
  pml::PresentationPart listed = p.presentation_part.get();
  auto before = pml::write_presentation(p.presentation_part.get());
  if (!before) return std::unexpected(malformed_part_error_from_xml(main, before.error()));
  if (auto registered = pml::register_notes_master_id(listed, link->id); !registered) {
    return std::unexpected(malformed_part_error_from_xml(main, registered.error()));
  }
  auto after = pml::write_presentation(listed);
  if (!after) return std::unexpected(malformed_part_error_from_xml(main, after.error()));
  // Equal output means registering changed nothing, so the call succeeds without looking at the
  // slides. Only a real change has to pass the inheritance check below.
  if (*after == *before) return {};
  // Slides without notes have nothing to inherit. One notes slide with no relationships, or
  // leading to another master, is enough to refuse the whole registration.
  for (const SlideEntry& slide : *p.slides) {
    if (!slide.notes) continue;
    const opc::RelationshipSet* notes_set = opc::part_relationships(p.package, slide.notes->part_name);
    if (notes_set == nullptr ||
        !inherits_notes_master(slide.notes->part_name, *p.notes_master_part_name,
                               notes_set->relationships)) {
      return std::unexpected(malformed_part_error_from_str(
          main, "registering a notes master would change existing notes inheritance"));
    }
  }
  p.presentation_part.edit() = std::move(listed);
  return {};
}

Result<void> add_template_notes_master(Presentation& p) {
  auto opened = open_builtin_template();
  if (!opened) return std::unexpected(std::move(opened.error()));
  Presentation& source = *opened;
  // Both the part name and the read model are needed: the name locates the bytes and
  // relationships, the model is copied into the deck at the end.
  if (!source.notes_master_part_name || !source.notes_master) {
    return std::unexpected(template_refused("the bundled template has no notes master"));
  }
  const std::string& source_master = *source.notes_master_part_name;
  const opc::RelationshipSet* source_set = opc::part_relationships(source.package, source_master);
  const opc::Relationship* theme_link =
      source_set ? opc::find_relationship_by_type(source_set->relationships, rel_type::kTheme) : nullptr;
  if (theme_link == nullptr) return std::unexpected(template_refused("the bundled notes master has no theme"));
  if (auto internal = require_internal_relationship(source_master, *theme_link); !internal) return internal;
  const std::string source_theme = opc::resolve_relationship_target(source_master, theme_link->target);

  // Names are chosen against the parts already in the deck, not the template's own, so an existing
  // theme is not overwritten. If theme1.xml is taken, the new theme gets another number.
  auto names = package_part_names(p.package);
  NumberedPartNames masters = collect_numbered_names("/ppt/notesMasters", "notesMaster", names);
  const std::string master_name = next_free_numbered_name(masters, "xml");
  NumberedPartNames themes = collect_numbered_names("/ppt/theme", "theme", names);
  const std::string theme_name = next_free_numbered_name(themes, "xml");

  // Both buffers are fetched before the first write to the deck, so a part missing from the
  // template fails with its package still untouched.
  opc::SharedBytes master_bytes = opc::part_buffer(source.package, source_master);
  if (!master_bytes) return std::unexpected(PresentationError::missing_part(source_master));
  opc::SharedBytes theme_bytes = opc::part_buffer(source.package, source_theme);
  if (!theme_bytes) return std::unexpected(PresentationError::missing_part(source_theme));
  opc::set_part_bytes(p.package, master_name, master_bytes);
  opc::set_part_bytes(p.package, theme_name, theme_bytes);
  // Only the theme link is recreated, pointing at the new name, for example ../theme/theme2.xml.
  // Other relationships of the template's master are not carried over, so the bundled master must
  // not depend on further parts.
  opc::RelationshipSet master_set;
  master_set.next_id = 1;  // a new part's first relationship is rId1
  opc::add_relationship(master_set, rel_type::kTheme, relative_part_reference(master_name, theme_name));
  opc::set_part_relationships(p.package, master_name, std::move(master_set));
  // The xml extension alone does not tell a notes master or a theme from other parts, so each gets
  // its own content type override.
  opc::set_override_content_type(p.package.content_types, master_name, kNotesMasterContentType);
  opc::set_override_content_type(p.package.content_types, theme_name, kThemeContentType);

  const opc::RelationshipSet* main_set = opc::part_relationships(p.package, p.main_part_name);
  // Works on a copy of the main part's relationships, or an empty set if it has none, to keep the
  // existing links when the set is stored again below.
  opc::RelationshipSet main_relationships = main_set ? *main_set : opc::RelationshipSet{};
  // The id returned here must be the one listed in the presentation part, since that list refers
  // to the master by relationship id.
  const std::string id = opc::add_relationship(main_relationships, rel_type::kNotesMaster,
                                               relative_part_reference(p.main_part_name, master_name));
  pml::PresentationPart listed = p.presentation_part.get();
  if (auto registered = pml::register_notes_master_id(listed, id); !registered) {
    return std::unexpected(malformed_part_error_from_xml(p.main_part_name, registered.error()));
  }
  p.presentation_part.edit() = std::move(listed);
  opc::set_part_relationships(p.package, p.main_part_name, std::move(main_relationships));
  p.notes_master_part_name = master_name;
  // The template's read model is copied, as the opened template goes away on return. Its source is
  // set to the same buffer stored under master_name, so the model and the package part stand on
  // the same bytes.
  ModelSlot<pml::NotesMasterPart> slot = *source.notes_master;
  slot.source = master_bytes;
  p.notes_master = std::move(slot);
  return {};
}

}  // namespace quarn::core
