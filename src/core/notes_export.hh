// Notes pages: one page of the notes size per slide, showing the notes
// master's shapes merged with the slide's notes slide, the rendered slide
// in the slide-image placeholder and the page number. Decks without a notes
// master get the neutral one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error.hh"
#include "opc/package.hh"
#include "opc/relationships.hh"
#include "pml/shape_element.hh"
#include "pml/slide_part.hh"
#include "scene/deck_pages.hh"
#include "scene/display_list.hh"
#include "text/font_database.hh"

namespace quarn::core {

// Every slide's notes page, in slide order; the entry point of the notes
// PDF and image exports. `read` offers models of the package's parts
// already read (`read_parts_of`).
[[nodiscard]] Result<scene::RenderDocument> export_notes_pages(const opc::OpcPackage& package,
                                                               const std::vector<text::FontInput>& fonts,
                                                               scene::ReadParts read = {});

// A slide's notes slide as its one notes relationship names it, or none;
// two such relationships, an external target or a part that does not
// parse fail.
struct NotesSlide {
  pml::NotesSlidePart part;
  std::string name;
};
[[nodiscard]] Result<std::optional<NotesSlide>> load_notes_slide(const opc::OpcPackage& package,
                                                                 const std::string& slide);

// The master text styles of a notes page: the notes master's notes style
// is the one style its text has, so it stands for the title, body and
// other styles alike. None when the notes master has no notes style.
[[nodiscard]] std::shared_ptr<const pml::MasterTextStyleSet> notes_page_text_styles(
    const pml::NotesMasterPart& master);

// The steps of one page's merge, for the export and its tests.

// The notes slide's content type, notes master and slide links.
[[nodiscard]] Result<void> check_notes_slide_links(const opc::OpcPackage& package,
                                                   std::string_view slide_part,
                                                   std::string_view notes_part,
                                                   std::string_view notes_master_part,
                                                   bool deck_has_notes_master);

// Appends the part's relationships to `combined` under new ids (prefix and
// ordinal from 1), internal targets made absolute; the old-to-new map.
[[nodiscard]] Result<std::unordered_map<std::string, std::string>> renumber_relationships(
    const opc::OpcPackage& package, std::string_view part, std::string_view prefix,
    std::vector<opc::Relationship>& combined);

// Keeps placeholders only; a group stays while something is left in it.
void retain_placeholder_shapes(std::vector<pml::ShapeElement>& shapes);

// A notes slide's `p:sp` placeholders in tree order, groups searched.
struct NotesPlaceholder {
  pml::PlaceholderKey key;
  pml::ShapeElement shape;
};
[[nodiscard]] Result<std::vector<NotesPlaceholder>> collect_notes_placeholders(
    const std::vector<pml::ShapeElement>& shapes);

// Each master placeholder takes its notes-slide counterpart's text and
// shape properties (or its whole shape, when it has its own style); one
// without a counterpart is removed. The counterpart is the corresponding
// placeholder, else the first unused one of a kindred type that no master
// placeholder corresponds to.
[[nodiscard]] Result<void> merge_notes_placeholders(std::vector<pml::ShapeElement>& shapes,
                                                    const std::vector<NotesPlaceholder>& placeholders,
                                                    std::set<size_t>& used);

// "PlaceholderKey { ph_type: Body, idx: Some(1) }".
[[nodiscard]] std::string placeholder_key_debug(const pml::PlaceholderKey& key);

}  // namespace quarn::core
