/*
 * Measures the text owners of a deck against the pages they appear on and returns them as one
 * sorted list. A full run lays out the slides with their masters and layouts, then the notes
 * pages, and finally walks the package's parts by name for shared owners and for XML whose text it
 * can only report as unsupported. All steps add to the same owner list, and the first error ends
 * the run without a result. A run for one slide measures only that slide's own owners. Font setup
 * stands apart and opens the deck for itself.
 */
#include "core/fit_driver.hh"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "core/content_types.hh"
#include "core/deck_render.hh"
#include "core/export_surface.hh"
#include "core/fit_notes.hh"
#include "core/fit_xml_scan.hh"
#include "core/notes_export.hh"
#include "core/package_relations.hh"
#include "core/render_fonts.hh"
#include "core/shape_readouts.hh"
#include "opc/content_types.hh"
#include "pml/shape_new.hh"
#include "pml/slide_part_shape_tree.hh"
#include "pml/slide_reader.hh"
#include "scene/deck_pages.hh"
#include "text/trace.hh"

namespace quarn::core {

namespace {

// Cut from a content type to leave the kind of part, such as `slideLayout+xml`.
constexpr std::string_view kFitDriverPml = "application/vnd.openxmlformats-officedocument.presentationml.";

PresentationError fit_driver_render_failure(std::string message) {
  return PresentationError(error_fields::Render{std::move(message)});
}

// A failure in a part that no slide leads to names the part: a deck of
// many masters, or a part mislabelled as XML, gives no other clue.
PresentationError failure_in_part(const std::string& part, PresentationError error) {
  // Only render failures carry a free message that can take the part's name in front. Other errors
  // pass through unchanged.
  if (const auto* render = error.get<error_fields::Render>()) {
    return fit_driver_render_failure(part + ": " + render->message);
  }
  return error;
}

// `child_path` here is no way through a shape tree: it holds only the body's position in the part.
// The owner's XML is the text of the whole part.
TextOwner opaque_owner(const std::string& part, std::string_view xml, uint64_t position, uint8_t mode) {
  TextOwner owner;
  AutofitUpdate& u = owner.update;
  u.owner_part = part;
  u.child_path = {position};
  u.owner_xml = OwnerXml(std::string(xml));
  u.owner_kind = "opaque-text";
  u.status = "unsupported";
  u.name = "opaque qualified body " + std::to_string(position);
  u.mode = mode;
  owner.reason = "opaque text owner has no supported authoring projection";
  return owner;
}

// The root children of a part's shape tree, or the reader's error.
Result<std::shared_ptr<const pml::GroupShape>> part_tree(const opc::OpcPackage& package,
                                                         const std::string& name,
                                                         std::string_view kind) {
  // `kind` must be one of the three kinds the caller filters for, since whatever is neither a
  // master nor a layout is parsed as a notes master. The tree is shared, so it outlives the parsed
  // part that dies with this function. It may be null, which callers test.
  opc::SharedBytes buffer = opc::part_buffer(package, name);
  if (!buffer) return std::unexpected(PresentationError::missing_part(name));
  const pml::SharedBytes shared(buffer, 0, buffer->size());
  auto tree_of = [&](const pml::CommonSlideData& common) -> Result<std::shared_ptr<const pml::GroupShape>> {
    auto tree = common.shape_tree.tree();
    if (!tree) return std::unexpected(fit_driver_render_failure(xml::to_string(tree.error())));
    return *tree;
  };
  if (kind == "slideMaster+xml") {
    auto master = pml::parse_master_part(shared);
    if (!master) return std::unexpected(fit_driver_render_failure(xml::to_string(master.error())));
    return tree_of(master->common);
  }
  if (kind == "slideLayout+xml") {
    auto layout = pml::parse_layout_part(shared);
    if (!layout) return std::unexpected(fit_driver_render_failure(xml::to_string(layout.error())));
    return tree_of(layout->common);
  }
  auto notes = pml::parse_notes_master(shared);
  if (!notes) return std::unexpected(fit_driver_render_failure(xml::to_string(notes.error())));
  return tree_of(notes->common);
}

// Empties the shape tree of a part's common slide data.
Result<void> empty_tree(pml::CommonSlideData& common) {
  // Only the shape tree is replaced; the rest of the common data stays.
  if (auto stored = pml::store_shape_tree(common, pml::new_empty_shape_tree()); !stored) {
    return std::unexpected(fit_driver_render_failure(xml::to_string(stored.error())));
  }
  return {};
}

// The element at a child path of a tree, through its groups.
const pml::ShapeElement* element_at(const std::vector<pml::ShapeElement>& root, const std::vector<uint64_t>& path) {
  // For the path {1, 0} the second root element must be a group, and its first child is returned.
  // After an element that is no group `level` is null, so a longer path ends in null. An empty
  // path gives null too.
  const std::vector<pml::ShapeElement>* level = &root;
  const pml::ShapeElement* element = nullptr;
  for (uint64_t i : path) {
    if (level == nullptr || i >= level->size()) return nullptr;
    element = &(*level)[i];
    const pml::GroupShape* group = element->group();
    level = group ? &group->children : nullptr;
  }
  return element;
}

// Every slide's notes page: the notes master's text measured on each, and
// the slide's notes slide, whose placeholders without geometry take the
// notes master's. The page lends neither shapes nor text styles from the
// slide's layout and master; its text is styled by the notes master's notes
// style, as the drawn notes page is.
Result<void> measure_notes_pages(const opc::OpcPackage& package, scene::DeckPages& deck, OwnerList& owners) {
  const std::string& main = deck.main_part();
  const opc::RelationshipSet* main_relationships = opc::part_relationships(package, main);
  bool has_master = false;
  if (main_relationships != nullptr) {
    for (const auto& r : main_relationships->relationships) has_master = has_master || r.rel_type == rel_type::kNotesMaster;
  }
  // A deck without a notes master has no notes pages to measure. That is a normal deck, so it ends
  // in success before the lookups below can turn it into an error.
  if (!has_master) return {};

  auto master_name = unique_related_part(package, main, rel_type::kNotesMaster, kNotesMasterContentType);
  if (!master_name) return std::unexpected(std::move(master_name.error()));
  opc::SharedBytes buffer = opc::part_buffer(package, *master_name);
  if (!buffer) return std::unexpected(PresentationError::missing_part(*master_name));
  // The size is read before the buffer is moved into the call, because the moved pointer can no
  // longer be asked for it.
  const size_t size = buffer->size();
  auto notes_master = pml::parse_notes_master(pml::SharedBytes(std::move(buffer), 0, size));
  if (!notes_master) return std::unexpected(fit_driver_render_failure(*master_name + ": " + xml::to_string(notes_master.error())));
  // Notes pages take their theme from the notes master, not from the slide's master.
  auto theme_name = unique_related_part(package, *master_name, rel_type::kTheme, kThemeContentType);
  if (!theme_name) return std::unexpected(std::move(theme_name.error()));
  const auto theme_bytes = opc::part_bytes(package, *theme_name);
  if (!theme_bytes) return std::unexpected(PresentationError::missing_part(*theme_name));
  auto theme = dml::parse_theme(*theme_bytes);
  if (!theme) return std::unexpected(fit_driver_render_failure(*theme_name + ": " + dml::fmt_theme_error(theme.error())));
  auto master_tree = pml::shared_shape_tree(notes_master->common);
  if (!master_tree) return std::unexpected(fit_driver_render_failure(*master_name + ": " + xml::to_string(master_tree.error())));
  // `page(0)` below needs at least one slide.
  if (deck.slide_count() == 0) return {};

  // The neutral layout and master: the first slide's, emptied.
  auto first = deck.page(0);
  if (!first) return std::unexpected(deck_error_to_core(std::move(first.error())));
  // A layout context needs a layout and a master, so the first slide's are copied. They must be
  // copies, because they are emptied here while the deck goes on using its own.
  pml::SlidePart layout = *first->layout;
  pml::MasterPart master = *first->master;
  // A colour override of the slide layout must not reach the notes page, whose colours come from
  // the notes master or the notes slide.
  layout.color_map_override.reset();
  master.text_styles = notes_page_text_styles(*notes_master);
  if (auto emptied = empty_tree(layout.common); !emptied) return emptied;
  if (auto emptied = empty_tree(master.common); !emptied) return emptied;

  const pml::PresentationPart& presentation = deck.presentation();
  const dml::TextListStyle* defaults =
      presentation.default_text_style ? &*presentation.default_text_style : nullptr;
  // 12700 EMU make one point, so a width of 6858000 becomes 540 points.
  const double width = double(presentation.notes_size.cx) / 12700;
  const double height = double(presentation.notes_size.cy) / 12700;
  const dml::ColorMap& master_colors = notes_master->color_map.map;

  // The notes master's own tree as the page's content; the same on every page.
  pml::SlidePart master_page;
  master_page.common = notes_master->common;
  scene::LayoutContext master_context =
      scene::new_layout_context(*theme, master_colors, master, layout, master_page, defaults);
  master_context.table_styles = deck.table_styles();
  // The context keeps only a pointer to this index, so the index stands outside the loop and lives
  // through all pages.
  const scene::RelationshipIndex master_relationships =
      scene::build_relationship_index(package, *master_name, "", "");
  master_context.relationships = &master_relationships;
  // The notes master's tree is the same on each page, so its serialised shapes can be kept between
  // them. The notes slides below pass no cache, as their trees are made for one page.
  OwnerXmlCache master_xml;

  for (size_t i = 0; i < deck.slide_count(); ++i) {
    const std::string& slide_name = deck.slide_part(i);
    // The suffix keeps the notes page apart from the slide page that has the same index and part
    // name.
    const FitPage page{i, slide_name + ":notes", width, height};
    auto notes = load_notes_slide(package, slide_name);
    if (!notes) return std::unexpected(std::move(notes.error()));

    auto measured = resolve_fit_geometry(owners, master_context, 3, *master_name, "notes-master", page, &master_xml);
    if (!measured) return measured;
    // A slide without notes has had the master's text measured by now, and there is nothing more
    // to do for it.
    if (!*notes) continue;

    const NotesSlide& slide_notes = **notes;
    auto stored = pml::shared_shape_tree(slide_notes.part.common);
    if (!stored) return std::unexpected(fit_driver_render_failure(slide_notes.name + ": " + xml::to_string(stored.error())));
    // The geometry is filled into a copy, because the stored tree is shared and is needed
    // unchanged further down.
    auto placed = std::make_shared<pml::GroupShape>(**stored);
    if (auto applied = apply_notes_placeholder_geometry(placed->children, (*master_tree)->children); !applied) {
      return applied;
    }
    pml::SlidePart notes_page;
    notes_page.common = slide_notes.part.common;
    notes_page.color_map_override = slide_notes.part.color_map_override;
    // The override counts only when it holds a mapping of its own. Otherwise the notes master's
    // colour map applies.
    const auto& override_map = slide_notes.part.color_map_override;
    const dml::ColorMap& colors =
        override_map && override_map->override_mapping ? override_map->override_mapping->map : master_colors;
    scene::LayoutContext context = scene::new_layout_context(*theme, colors, master, layout, notes_page, defaults);
    // Layout uses the tree with the filled-in geometry, while `notes_page.common` still holds the
    // stored one.
    context.page_tree = std::move(placed);
    context.table_styles = deck.table_styles();
    const scene::RelationshipIndex relationships =
        scene::build_relationship_index(package, slide_notes.name, "", "");
    context.relationships = &relationships;

    // Marks where this page's owners begin, so the loop below does not visit those of earlier
    // pages again.
    const size_t before = owners.owners().size();
    measured = resolve_fit_geometry(owners, context, 3, slide_notes.name, "notes-slide", page, nullptr);
    if (!measured) return measured;
    // The measured copy carries the geometry taken from the notes master;
    // the owners' identity is the shape as stored.
    auto& list = owners.owners();
    for (auto it = next_owner_of_part(list.begin() + std::ptrdiff_t(before), list.end(), slide_notes.name);
         it != list.end(); it = next_owner_of_part(it + 1, list.end(), slide_notes.name)) {
      // The path was found on the measured copy and is followed here in the stored tree, whose XML
      // then replaces the owner's. Keeping the measured XML would make the inherited geometry look
      // like the shape's own.
      const pml::ShapeElement* element = element_at((*stored)->children, it->update.child_path);
      if (element == nullptr) continue;
      auto xml = serialize_shape_xml(*element);
      if (!xml) return std::unexpected(std::move(xml.error()));
      it->update.owner_xml = OwnerXml(std::move(*xml));
    }
  }
  return {};
}

// Lays out slide page `i` and measures on it the owners of its master, its
// layout and the slide, with `xml_cache` keeping the master's and layout's
// across pages; without a cache, the slide's own owners alone.
Result<void> measure_slide_page(scene::DeckPages& deck, size_t i, OwnerList& owners,
                                OwnerXmlCache* xml_cache) {
  auto source = deck.page(i);
  if (!source) return std::unexpected(deck_error_to_core(std::move(source.error())));
  const scene::LayoutContext context = deck.context(*source);
  const FitPage page{i, source->part_name, deck.width(), deck.height()};
  // The pairs point to strings inside `source`, which lives until the function returns.
  const std::pair<uint8_t, const std::string*> passes[] = {
      {1, &source->master_part}, {2, &source->layout_part}, {3, &source->part_name}};
  const std::string_view kinds[] = {"master", "layout", "slide"};
  // With a cache the passes run 0, 1, 2: master, layout, slide. Without one the loop starts at 2
  // and measures the slide alone.
  for (size_t p = xml_cache ? 0 : 2; p < 3; ++p) {
    // Layout and master trees live as long as the deck; a slide's own
    // tree goes with its page, so its elements are never cached.
    auto done = resolve_fit_geometry(owners, context, passes[p].first, *passes[p].second, kinds[p], page,
                                     p < 2 ? xml_cache : nullptr);
    if (!done) return done;
  }
  return {};
}

}  // namespace

// A name that matches no slide gives an empty list, not an error. The loop goes on after a match,
// so a part listed twice is measured at both places.
Result<std::vector<TextOwner>> run_slide_text_fit(const opc::OpcPackage& package, std::string_view slide_part) {
  auto deck = scene::DeckPages::open(package);
  if (!deck) return std::unexpected(deck_error_to_core(std::move(deck.error())));
  OwnerList owners;
  for (size_t i = 0; i < deck->slide_count(); ++i) {
    if (deck->slide_part(i) != slide_part) continue;
    if (auto done = measure_slide_page(*deck, i, owners, nullptr); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  return owners.take_sorted();
}

Result<std::vector<TextOwner>> run_text_fit(const opc::OpcPackage& package) {
  auto deck = scene::DeckPages::open(package);
  if (!deck) return std::unexpected(deck_error_to_core(std::move(deck.error())));
  OwnerList owners;
  // Declared outside the loop so that masters and layouts shared by several slides keep their
  // serialised shapes from page to page.
  OwnerXmlCache xml_cache;
  for (size_t i = 0; i < deck->slide_count(); ++i) {
    if (auto done = measure_slide_page(*deck, i, owners, &xml_cache); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  if (auto notes = measure_notes_pages(package, *deck, owners); !notes) {
    return std::unexpected(std::move(notes.error()));
  }

  // Sorting the names fixes the order in which owners are added and which failing part is reported
  // first, whatever order the package keeps its parts in.
  std::vector<std::string> names;
  names.reserve(package.parts.size());
  for (const auto& entry : package.parts) names.push_back(entry.first);
  std::ranges::sort(names);
  for (const std::string& name : names) {
    const auto type = opc::content_type_of(package.content_types, name);
    if (!type) continue;
    if (type->starts_with(kFitDriverPml)) {
      const std::string_view kind = type->substr(kFitDriverPml.size());
      // Slides and notes slides are measured through their pages above, so this walk passes them
      // by.
      if (kind == "slide+xml" || kind == "notesSlide+xml") continue;
      // These parts are visited by name and not through slides, so a layout that no slide uses is
      // reached as well.
      if (kind == "slideMaster+xml" || kind == "slideLayout+xml" || kind == "notesMaster+xml") {
        auto tree = part_tree(package, name, kind);
        if (!tree) return std::unexpected(failure_in_part(name, std::move(tree.error())));
        if (*tree) {
          auto added = instantiate_shared_owners(owners, name, (*tree)->children, {});
          if (!added) return std::unexpected(failure_in_part(name, std::move(added.error())));
        }
        continue;
      }
    }
    // Other presentation parts fall through to here too. Only types ending in `+xml` are scanned,
    // so an image or a plain `application/xml` part is skipped.
    if (!type->ends_with("+xml")) continue;
    const auto bytes = opc::part_bytes(package, name);
    if (!bytes) return std::unexpected(PresentationError::missing_part(name));
    auto modes = read_autofit_owner_xml(*bytes);
    if (!modes) return std::unexpected(failure_in_part(name, std::move(modes.error())));
    // A mode of zero adds no owner but still takes up a position: modes {0, 2} give a single owner
    // at position 1.
    for (size_t p = 0; p < modes->size(); ++p) {
      if ((*modes)[p] != 0) owners.append(opaque_owner(name, *bytes, p, (*modes)[p]));
    }
  }
  return owners.take_sorted();
}

// The deck is opened only for its main part and presentation data, which the font lookup needs
// beside the caller's fonts.
Result<text::FontDatabase> setup_fit_fonts(const opc::OpcPackage& package,
                                           const std::vector<text::FontInput>& fonts) {
  auto deck = scene::DeckPages::open(package);
  if (!deck) return std::unexpected(deck_error_to_core(std::move(deck.error())));
  auto resolved = resolve_fonts(package, deck->main_part(), deck->presentation(), fonts);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  text::reset_font_trace(resolved->database);
  // A member of `resolved` is not moved on return by itself, so without the explicit move the
  // whole database would be copied.
  return std::move(resolved->database);
}

}  // namespace quarn::core
