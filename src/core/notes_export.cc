/*
 * Turns a deck into notes pages, one for each rendered slide. export_notes_pages renders the deck,
 * takes the deck's notes master or a neutral one, and lays each slide's notes over a copy of the
 * master's shapes: placeholders are paired and merged, other notes shapes are appended, and the
 * result is resolved as one surface. Master and notes are separate parts, so their relationships
 * are first renumbered into one list and the models rewritten to match. Structural problems end
 * the export with an error, while a notes placeholder without a partner only adds a diagnostic.
 */
#include "core/notes_export.hh"

#include <memory>
#include <optional>
#include <utility>

#include "core/content_types.hh"
#include "core/deck_render.hh"
#include "core/export_masters.hh"
#include "core/export_surface.hh"
#include "core/picture_diagnostics.hh"
#include "core/uncovered_text.hh"
#include "core/package_relations.hh"
#include "dml/shape_properties_merge.hh"
#include "opc/part_name.hh"
#include "pml/shape_search.hh"
#include "pml/shared_bytes.hh"
#include "pml/slide_part_shape_tree.hh"
#include "pml/slide_reader.hh"
#include "pml/slide_writer.hh"
#include "render/export_surface.hh"
#include "xml/payload.hh"

namespace quarn::core {

namespace {

namespace f = error_fields;

constexpr std::string_view kNotesMasterType = rel_type::kNotesMaster;

PresentationError notes_export_render_failure(std::string message) {
  return PresentationError(f::Render{std::move(message)});
}

// A missing mode means internal. The length test, 8 for "external", spares other values the copy;
// ASCII case is ignored, so "External" and "EXTERNAL" both count.
bool is_external(const opc::Relationship& r) {
  if (!r.target_mode || r.target_mode->size() != 8) return false;
  std::string lower = *r.target_mode;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return lower == "external";
}

// The pointers lead into the package's own relationship set, so they hold only while that set is
// unchanged. Types are compared exactly, and a part without relationships gives an empty list.
std::vector<const opc::Relationship*> relationships_of_type(const opc::OpcPackage& package,
                                                            std::string_view part, std::string_view type) {
  std::vector<const opc::Relationship*> out;
  if (const opc::RelationshipSet* set = opc::part_relationships(package, part)) {
    for (const auto& r : set->relationships) {
      if (r.rel_type == type) out.push_back(&r);
    }
  }
  return out;
}

}  // namespace

// A slide without a notes relationship is no error: the optional comes back empty. Two or more
// relationships, an external target, a missing part and malformed XML are errors, so an empty
// result really means that the slide has no notes.
Result<std::optional<NotesSlide>> load_notes_slide(const opc::OpcPackage& package, const std::string& slide) {
  const auto found = relationships_of_type(package, slide, rel_type::kNotesSlide);
  if (found.empty()) return std::optional<NotesSlide>();
  if (found.size() >= 2) return std::unexpected(PresentationError(f::DuplicateNotesSlides{slide, found.size()}));
  if (auto internal = require_internal_relationship(slide, *found[0]); !internal) {
    return std::unexpected(std::move(internal.error()));
  }
  std::string name = opc::resolve_relationship_target(slide, found[0]->target);
  opc::SharedBytes buffer = opc::part_buffer(package, name);
  if (!buffer) return std::unexpected(PresentationError::missing_part(name));
  // Read before the move below: the evaluation order of arguments is not fixed, so the buffer
  // could already be empty when its size is asked for.
  const size_t size = buffer->size();
  auto parsed = pml::parse_notes_slide(pml::SharedBytes(std::move(buffer), 0, size));
  if (!parsed) return std::unexpected(malformed_part_error_from_xml(name, parsed.error()));
  return std::optional<NotesSlide>(NotesSlide{std::move(*parsed), std::move(name)});
}

// A notes master has a single text style where the set wants three, so the same one serves title,
// body and other text. Null when the master has none.
std::shared_ptr<const pml::MasterTextStyleSet> notes_page_text_styles(const pml::NotesMasterPart& master) {
  if (!master.notes_style) return nullptr;
  auto styles = std::make_shared<pml::MasterTextStyleSet>();
  styles->title_style = *master.notes_style;
  styles->body_style = *master.notes_style;
  styles->other_style = *master.notes_style;
  return styles;
}

namespace {

// The table is indexed by the enumerator's value, so its 20 names have to follow the order of
// PlaceholderKind, and a new kind needs a name here.
std::string_view kind_debug_name(pml::PlaceholderKind kind) {
  static constexpr std::string_view kNames[] = {
      "Title", "Body", "CenteredTitle", "SubTitle", "DateTime", "SlideNumber", "Footer",
      "Header", "Object", "Chart", "Table", "ClipArt", "Diagram", "Media", "SlideImage",
      "Picture", "VerticalTitle", "VerticalBody", "VerticalObject", "Other"};
  return kNames[static_cast<size_t>(kind)];
}

// Dereferences the shape and its placeholder unchecked, so call it only after is_sp_placeholder
// returned true.
pml::PlaceholderKey notes_export_key_of(const pml::ShapeElement& element) {
  return pml::placeholder_key_of(*element.sp()->non_visual.placeholder);
}

// Pairing and merging work on these shapes alone; pictures, frames and connectors are not matched
// against the master.
bool is_sp_placeholder(const pml::ShapeElement& element) {
  return element.sp() != nullptr && element.sp()->non_visual.placeholder.has_value();
}

// Counts pictures too, so retain_placeholder_shapes keeps a picture placeholder of the master
// although merge_into does not pair it.
bool is_placeholder(const pml::ShapeElement& element) {
  if (const auto* sp = element.sp()) return sp->non_visual.placeholder.has_value();
  if (const auto* pic = element.pic()) return pic->non_visual.placeholder.has_value();
  return false;
}

// Frames and connectors keep their non-visual blocks as written.
bool is_any_placeholder(const pml::ShapeElement& element) {
  // Shapes and pictures answer from their parsed placeholder; for frames and connectors the raw
  // text is searched for the start of a p:ph tag.
  if (is_placeholder(element)) return true;
  if (const auto* frame = element.frame()) {
    for (const auto& child : frame->non_visual.children) {
      if (child.find("<p:ph") != std::string::npos) return true;
    }
  }
  if (const auto* cxn = element.cxn()) return cxn->non_visual.nv_pr.content.find("<p:ph") != std::string::npos;
  return false;
}

// Marks the notes placeholders that some master placeholder among the
// shapes corresponds to.
void mark_claimed(const std::vector<pml::ShapeElement>& shapes, const std::vector<NotesPlaceholder>& placeholders,
                  std::vector<bool>& claimed) {
  // Groups are searched because merge_into descends into them as well. Flags are only ever turned
  // on, so one match anywhere in the tree claims a placeholder.
  for (const pml::ShapeElement& element : shapes) {
    if (const auto* group = element.group()) {
      mark_claimed(group->children, placeholders, claimed);
    } else if (is_sp_placeholder(element)) {
      const pml::PlaceholderKey key = notes_export_key_of(element);
      for (size_t n = 0; n < placeholders.size(); ++n) {
        if (pml::notes_placeholders_correspond(key, placeholders[n].key)) claimed[n] = true;
      }
    }
  }
}

// Flattens groups in document order. A placeholder's place in `out` is the index by which `used`
// and `claimed` refer to it later.
void collect_into(const std::vector<pml::ShapeElement>& shapes, std::vector<NotesPlaceholder>& out) {
  for (const auto& element : shapes) {
    if (const auto* group = element.group()) {
      collect_into(group->children, out);
    } else if (is_sp_placeholder(element)) {
      out.push_back(NotesPlaceholder{notes_export_key_of(element), element});
    }
  }
}

// Writes a model, renames its relationship ids and reads it back.
template <typename Part, typename Write, typename Parse>
Result<Part> rewritten(const Part& part, const std::unordered_map<std::string, std::string>& map,
                       const std::string& part_name, Write write, Parse parse) {
  // A part without relationships has no ids to rename, so the model is returned as it is, without
  // a write and a parse.
  if (map.empty()) return part;
  auto xml = write(part);
  if (!xml) return std::unexpected(malformed_part_error_from_xml(part_name, xml.error()));
  const xml::IdMap ids(map.begin(), map.end());
  auto renamed = xml::remap_relationship_ids(*xml, ids, false);
  if (!renamed) return std::unexpected(malformed_part_error_from_xml(part_name, renamed.error()));
  auto parsed = parse(pml::SharedBytes(std::move(*renamed)));
  if (!parsed) return std::unexpected(malformed_part_error_from_xml(part_name, parsed.error()));
  return std::move(*parsed);
}

// "true"/"1" and "false"/"0" after trimming; absent is true.
Result<bool> show_master_shapes(const pml::NotesSlidePart& notes) {
  for (const auto& attribute : notes.root_attributes) {
    if (attribute.first != "showMasterSp") continue;
    std::string_view value = attribute.second;
    // Spaces, tabs and line breaks go at both ends, so " 0 " reads as false. Case counts: "TRUE"
    // is neither value and ends in the error below.
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t' || value.front() == '\n' ||
                              value.front() == '\r')) {
      value.remove_prefix(1);
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\n' ||
                              value.back() == '\r')) {
      value.remove_suffix(1);
    }
    if (value == "true" || value == "1") return true;
    if (value == "false" || value == "0") return false;
    return std::unexpected(
        notes_export_render_failure(xml::to_string(xml::OxmlError(xml::InvalidValue{"invalid notes showMasterSp Boolean"}))));
  }
  return true;
}

// Hands over only the children; the export loop reads the tree again when it needs the rest of it
// for storing.
Result<std::vector<pml::ShapeElement>> shapes_of(const pml::CommonSlideData& common, const std::string& name) {
  auto tree = pml::read_shape_tree(common);
  if (!tree) return std::unexpected(malformed_part_error_from_xml(name, tree.error()));
  return std::move(tree->children);
}

}  // namespace

// Text for messages, for example PlaceholderKey { ph_type: Body, idx: Some(1) }. Only the kind
// Other adds its own type string, in brackets and quotes.
std::string placeholder_key_debug(const pml::PlaceholderKey& key) {
  std::string type(kind_debug_name(key.ph_type.kind));
  if (key.ph_type.kind == pml::PlaceholderKind::Other) type += "(\"" + key.ph_type.other + "\")";
  const std::string idx = key.idx ? "Some(" + std::to_string(*key.idx) + ")" : "None";
  return "PlaceholderKey { ph_type: " + type + ", idx: " + idx + " }";
}

// Checks that a notes slide agrees with its master and its slide, and changes nothing.
// `notes_master_part` is the master in use, which is the neutral one when the deck has none.
Result<void> check_notes_slide_links(const opc::OpcPackage& package, std::string_view slide_part,
                                     std::string_view notes_part, std::string_view notes_master_part,
                                     bool deck_has_notes_master) {
  const std::string notes(notes_part);
  if (opc::content_type_of(package.content_types, notes) != kNotesSlideContentType) {
    return std::unexpected(notes_export_render_failure(notes + ": expected notes-slide content type"));
  }
  // A notes slide may lack a master relationship only when the deck has no notes master either.
  // One that it does have must lead to the master in use.
  if (deck_has_notes_master || !relationships_of_type(package, notes, kNotesMasterType).empty()) {
    auto master = unique_related_part(package, notes, kNotesMasterType, kNotesMasterContentType);
    if (!master) return std::unexpected(std::move(master.error()));
    if (*master != notes_master_part) {
      return std::unexpected(notes_export_render_failure(notes + ": notes master " + *master +
                                            " differs from presentation master " +
                                            std::string(notes_master_part)));
    }
  }
  const auto slides = relationships_of_type(package, notes, rel_type::kSlide);
  // The link back to the slide is optional, but if present it has to be single, internal and lead
  // to the slide that owns these notes.
  if (slides.empty()) return {};
  if (slides.size() >= 2) {
    return std::unexpected(notes_export_render_failure(notes + ": found " + std::to_string(slides.size()) +
                                          " relationships of type " + std::string(rel_type::kSlide) +
                                          ", expected at most one"));
  }
  if (auto internal = require_internal_relationship(notes, *slides[0]); !internal) {
    return std::unexpected(std::move(internal.error()));
  }
  const std::string target = opc::resolve_relationship_target(notes, slides[0]->target);
  // Presence is tested before the type, so a dangling target is reported as a missing part and not
  // as a wrong content type.
  if (!opc::part_bytes(package, target)) return std::unexpected(PresentationError::missing_part(target));
  const auto type = opc::content_type_of(package.content_types, target);
  if (type != kSlideContentType) {
    const std::optional<std::string> shown = type ? std::optional<std::string>(std::string(*type)) : std::nullopt;
    return std::unexpected(notes_export_render_failure(notes + ": relationship " + slides[0]->id + " targets " + target +
                                          " with content type " + debug_optional(shown) + ", expected " +
                                          std::string(kSlideContentType)));
  }
  if (target != slide_part) {
    return std::unexpected(notes_export_render_failure(notes + ": source slide " + target + " differs from owner " +
                                          std::string(slide_part)));
  }
  return {};
}

// Appends the part's relationships to `combined` under new ids and returns the map from old to
// new. Ids count from 1 after the prefix: with fenraNotes, a second entry rId7 becomes
// fenraNotes2. Distinct prefixes keep two parts that both use rId1 apart in one list. A part
// without relationships gives an empty map and adds nothing.
Result<std::unordered_map<std::string, std::string>> renumber_relationships(
    const opc::OpcPackage& package, std::string_view part, std::string_view prefix,
    std::vector<opc::Relationship>& combined) {
  std::unordered_map<std::string, std::string> map;
  const opc::RelationshipSet* set = opc::part_relationships(package, part);
  if (set == nullptr) return map;
  size_t ordinal = 0;
  for (const auto& r : set->relationships) {
    std::string id = std::string(prefix) + std::to_string(++ordinal);
    // With a repeated id a reference could mean either entry, so the renaming would be ambiguous.
    if (!map.emplace(r.id, id).second) {
      return std::unexpected(notes_export_render_failure(std::string(part) + ": duplicate relationship id " + r.id));
    }
    opc::Relationship entry = r;
    entry.id = std::move(id);
    // The combined list will belong to another part, from which a relative target could lead
    // elsewhere, so internal targets are replaced by resolved part names. External ones stay as
    // written.
    if (!is_external(r)) entry.target = opc::resolve_relationship_target(part, r.target);
    combined.push_back(std::move(entry));
  }
  return map;
}

// Children are filtered before their group is judged, so a group left empty goes too, while one
// that still holds a placeholder stays around it.
void retain_placeholder_shapes(std::vector<pml::ShapeElement>& shapes) {
  std::erase_if(shapes, [](pml::ShapeElement& element) {
    if (auto* group = element.group()) {
      retain_placeholder_shapes(group->children);
      return group->children.empty();
    }
    return !is_placeholder(element);
  });
}

// Each placeholder is tested against the earlier ones in both directions, so the outcome does not
// depend on which comes first. Two that correspond are refused, because a master placeholder could
// not tell which of them to take.
Result<std::vector<NotesPlaceholder>> collect_notes_placeholders(const std::vector<pml::ShapeElement>& shapes) {
  std::vector<NotesPlaceholder> out;
  collect_into(shapes, out);
  for (size_t i = 0; i < out.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (pml::notes_placeholders_correspond(out[j].key, out[i].key) ||
          pml::notes_placeholders_correspond(out[i].key, out[j].key)) {
        return std::unexpected(
            notes_export_render_failure("notes slide has ambiguous placeholder " + placeholder_key_debug(out[i].key)));
      }
    }
  }
  return out;
}

namespace {

// Fills each master placeholder in place from its partner on the notes slide. `used` and `claimed`
// are indexed like `placeholders` and passed down through groups, so one notes placeholder serves
// one box in the whole tree. An error can leave `shapes` partly merged.
Result<void> merge_into(std::vector<pml::ShapeElement>& shapes, const std::vector<NotesPlaceholder>& placeholders,
                        std::set<size_t>& used, const std::vector<bool>& claimed) {
  // The index moves on only when the element stays; after an erase the next element already sits
  // at i.
  for (size_t i = 0; i < shapes.size();) {
    pml::ShapeElement& element = shapes[i];
    if (auto* group = element.group()) {
      if (auto merged = merge_into(group->children, placeholders, used, claimed); !merged) return merged;
      ++i;
      continue;
    }
    if (!is_sp_placeholder(element)) {
      ++i;
      continue;
    }
    const pml::PlaceholderKey key = notes_export_key_of(element);
    std::optional<size_t> match;
    for (size_t n = 0; n < placeholders.size(); ++n) {
      if (!pml::notes_placeholders_correspond(key, placeholders[n].key)) continue;
      // The search goes on past the first match so that a second one is noticed instead of the
      // first being taken by chance.
      if (match) {
        return std::unexpected(notes_export_render_failure("notes master placeholder " + placeholder_key_debug(key) +
                                              " matches multiple notes-slide placeholders"));
      }
      match = n;
    }
    if (!match) {
      // PowerPoint numbers a notes slide's placeholders on their own (its
      // body is idx 1 where the master's is idx 3): a placeholder of a
      // kindred type that no master placeholder claims is the same box.
      for (size_t n = 0; n < placeholders.size() && !match; ++n) {
        // Skipping claimed entries keeps this looser match from taking a box that a later master
        // placeholder matches by key. Among the rest the first kindred one wins.
        if (!claimed[n] && !used.contains(n) && pml::placeholder_types_kindred(key, placeholders[n].key)) match = n;
      }
    }
    if (!match) {
      // A box that the notes slide does not fill is left off the page, together with the master's
      // own text in it.
      shapes.erase(shapes.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // The insertion fails when an earlier master placeholder already took this entry, so the
    // master has the same placeholder twice.
    if (!used.insert(*match).second) {
      return std::unexpected(
          notes_export_render_failure("notes master has duplicate placeholder " + placeholder_key_debug(key)));
    }
    const pml::SpShape& notes = *placeholders[*match].shape.sp();
    pml::SpShape& master = *element.sp();
    // Computed before `master` is changed below, because the merge still needs the master's
    // properties for the notes shape to inherit.
    auto merged = dml::merge_inherited_shape_properties(notes.shape_properties, master.shape_properties);
    if (!merged) return std::unexpected(notes_export_render_failure(dml::fmt_shape_properties_error(merged.error())));
    // A notes shape with its own style replaces the master's shape whole; without one, the
    // master's shape stays and takes over the text. The merged properties are set last, since the
    // whole copy would otherwise overwrite them.
    if (notes.style) {
      master = notes;
    } else {
      master.text_body = notes.text_body;
    }
    master.shape_properties = std::move(*merged);
    ++i;
  }
  return {};
}

}  // namespace

// Claims are gathered over the whole tree before the first merge, because the looser match for an
// early shape has to know what later shapes match. Afterwards `used` holds the indexes that found
// a box, from which the caller works out those that did not.
Result<void> merge_notes_placeholders(std::vector<pml::ShapeElement>& shapes,
                                      const std::vector<NotesPlaceholder>& placeholders, std::set<size_t>& used) {
  std::vector<bool> claimed(placeholders.size(), false);
  mark_claimed(shapes, placeholders, claimed);
  return merge_into(shapes, placeholders, used, claimed);
}

// The slides are rendered first, since each notes page is resolved with the page of its slide.
// Metadata, diagnostics and loaded fonts also carry over from that render. An error on one page
// ends the export and returns no pages at all.
Result<scene::RenderDocument> export_notes_pages(const opc::OpcPackage& package,
                                                 const std::vector<text::FontInput>& fonts,
                                                 scene::ReadParts read) {
  auto rendered = render_deck(package, fonts, nullptr, std::move(read));
  if (!rendered) return std::unexpected(std::move(rendered.error()));
  DeckRender& deck = *rendered;
  scene::RenderDocument out;
  out.metadata = deck.document.metadata;
  // A deck without slides gives a document without pages. Returning here also ensures that page 0,
  // asked for below, exists.
  if (deck.document.pages.empty()) {
    out.faces = std::move(deck.document.faces);
    return out;
  }
  const pml::PresentationPart& presentation = deck.deck.presentation();
  const std::string& main = deck.deck.main_part();
  // Sizes are in EMU, 12700 to the point: 6858000 by 9144000 becomes 540 by 720 points.
  const double width = double(presentation.notes_size.cx) / 12700;
  const double height = double(presentation.notes_size.cy) / 12700;

  auto first = deck.deck.page(0);
  if (!first) return std::unexpected(deck_error_to_core(std::move(first.error())));

  // The notes master in use and its theme.
  const bool own_master = !relationships_of_type(package, main, kNotesMasterType).empty();
  std::string master_name(kNeutralNotesMasterName);
  pml::NotesMasterPart master;
  // The first slide's theme holds unless the deck has its own notes master, so a neutral master
  // takes its colors and fonts from that slide.
  std::shared_ptr<const dml::ThemeData> theme = first->theme;
  if (own_master) {
    auto name = unique_related_part(package, main, kNotesMasterType, kNotesMasterContentType);
    if (!name) return std::unexpected(std::move(name.error()));
    master_name = std::move(*name);
    opc::SharedBytes buffer = opc::part_buffer(package, master_name);
    const size_t size = buffer ? buffer->size() : 0;
    auto parsed = pml::parse_notes_master(pml::SharedBytes(std::move(buffer), 0, size));
    if (!parsed) return std::unexpected(malformed_part_error_from_xml(master_name, parsed.error()));
    master = std::move(*parsed);
    // A deck's own notes master brings its own theme. A failure here ends the export and does not
    // fall back to the first slide's theme.
    auto theme_name = unique_related_part(package, master_name, rel_type::kTheme, kThemeContentType);
    if (!theme_name) return std::unexpected(std::move(theme_name.error()));
    auto theme_bytes = part_bytes_or_missing(package, *theme_name);
    if (!theme_bytes) return std::unexpected(std::move(theme_bytes.error()));
    auto parsed_theme = dml::parse_theme(*theme_bytes);
    if (!parsed_theme) {
      return std::unexpected(PresentationError::malformed_part(*theme_name, dml::fmt_theme_error(parsed_theme.error())));
    }
    theme = std::make_shared<const dml::ThemeData>(std::move(*parsed_theme));
  } else {
    auto neutral = neutral_notes_master();
    if (!neutral) return std::unexpected(std::move(neutral.error()));
    master = std::move(*neutral);
  }

  scene::MediaKeyCache media_keys;
  // Built once, from the first slide's page, and used for every notes page.
  const SurfaceContext context = deck_surface_context(deck, *first, media_keys);

  // The master's relationships renumber the same way for every page: do
  // it once, and start each page's list from its entries.
  std::vector<opc::Relationship> master_relationships;
  auto master_map = renumber_relationships(package, master_name, "fenraMaster", master_relationships);
  if (!master_map) return std::unexpected(std::move(master_map.error()));
  auto renumbered = rewritten(master, *master_map, master_name, pml::write_notes_master, pml::parse_notes_master);
  if (!renumbered) return std::unexpected(std::move(renumbered.error()));
  const pml::NotesMasterPart& master_model = *renumbered;
  auto master_shapes = shapes_of(master_model.common, master_name);
  const auto text_styles = notes_page_text_styles(master_model);
  if (!master_shapes) return std::unexpected(std::move(master_shapes.error()));

  // Each page is resolved as a part of this copy, under one surface name whose relationships are
  // replaced page by page. The caller's package is left as it is.
  opc::OpcPackage surface_package = package;
  const std::string surface_name(kNotesSurfaceName);
  out.diagnostics = std::move(deck.document.diagnostics);
  // Starts with the approximation notes of the deck render, so that font notices from the notes
  // pages are weighed against what was already reported.
  std::set<std::string> seen(deck.fonts.trace.approximation_notes.begin(),
                             deck.fonts.trace.approximation_notes.end());

  // A slide, its rendered page and its notes share the index i; the page number starts at 1.
  for (size_t i = 0; i < deck.document.pages.size(); ++i) {
    const uint64_t number = i + 1;
    const std::string& slide_name = deck.deck.slide_part(i);
    auto notes = load_notes_slide(package, slide_name);
    if (!notes) return std::unexpected(std::move(notes.error()));

    // Every page starts from fresh copies, because the merge, the background and the notes'
    // relationships change them and would otherwise show on the next page.
    std::vector<opc::Relationship> combined = master_relationships;
    pml::CommonSlideData surface = master_model.common;
    std::vector<pml::ShapeElement> shapes = *master_shapes;
    // A slide without notes still gets a page, made from the master alone.
    if (*notes) {
      const NotesSlide& slide_notes = **notes;
      if (auto linked = check_notes_slide_links(package, slide_name, slide_notes.name, master_name, own_master);
          !linked) {
        return std::unexpected(std::move(linked.error()));
      }
      // The notes' entries follow the master's in the same list, so shapes from both parts can
      // refer to it from one surface.
      auto notes_map = renumber_relationships(package, slide_notes.name, "fenraNotes", combined);
      if (!notes_map) return std::unexpected(std::move(notes_map.error()));
      auto notes_model =
          rewritten(slide_notes.part, *notes_map, slide_notes.name, pml::write_notes_slide, pml::parse_notes_slide);
      if (!notes_model) return std::unexpected(std::move(notes_model.error()));
      if (notes_model->common.background) surface.background = notes_model->common.background;
      auto show = show_master_shapes(*notes_model);
      if (!show) return std::unexpected(std::move(show.error()));
      // Hiding the master's shapes removes only its decoration. The placeholders have to stay,
      // because the merge below needs them as boxes for the notes.
      if (!*show) retain_placeholder_shapes(shapes);
      auto notes_shapes = shapes_of(notes_model->common, slide_notes.name);
      if (!notes_shapes) return std::unexpected(std::move(notes_shapes.error()));
      auto placeholders = collect_notes_placeholders(*notes_shapes);
      if (!placeholders) return std::unexpected(std::move(placeholders.error()));
      std::set<size_t> used;
      if (auto merged = merge_notes_placeholders(shapes, *placeholders, used); !merged) {
        return std::unexpected(std::move(merged.error()));
      }
      // Placeholders that found no box are named in the diagnostics; their text does not enter
      // through the merge.
      for (size_t p = 0; p < placeholders->size(); ++p) {
        if (used.contains(p)) continue;
        out.diagnostics.push_back("notes slide placeholder " + placeholder_key_debug((*placeholders)[p].key) +
                                  " has no matching notes-master placeholder and was skipped");
      }
      for (auto& element : *notes_shapes) {
        // An ungrouped placeholder is not appended, since the merge above is its way onto the
        // page. Other shapes follow the master's in the tree, which puts them in front.
        if (element.group() != nullptr || element.alternate() != nullptr || !is_any_placeholder(element)) {
          shapes.push_back(std::move(element));
        }
      }
    }
    opc::RelationshipSet surface_relationships;
    surface_relationships.relationships = std::move(combined);
    // Has to happen before the surface is resolved, as the shapes refer to this set by their new
    // ids.
    opc::set_part_relationships(surface_package, surface_name, std::move(surface_relationships));

    retain_export_shapes(shapes, master_model.header_footer ? &*master_model.header_footer : nullptr,
                         notes->has_value(), number);
    // Counted after the filter, so only placeholders that remain on the page matter. With none the
    // slide would have no place, and with two its place would be ambiguous.
    if (const uint64_t images = count_slide_image_placeholders(shapes); images != 1) {
      return std::unexpected(notes_export_render_failure("notes master has " + std::to_string(images) +
                                            " visible slide-image placeholders, expected exactly one"));
    }
    // The master's tree is read again for what surrounds the children; the merged shapes then take
    // the children's place, and the tree goes into this page's surface.
    auto tree = pml::read_shape_tree(master_model.common);
    if (!tree) return std::unexpected(malformed_part_error_from_xml(master_name, tree.error()));
    tree->children = std::move(shapes);
    if (auto stored = pml::store_shape_tree(surface, *tree); !stored) {
      return std::unexpected(malformed_part_error_from_xml(master_name, stored.error()));
    }
    auto page = resolve_notes_surface(surface_package, surface_name, surface, master_model.color_map.map,
                                      *theme, context, width, height, number, deck.document.pages[i].get(),
                                      text_styles);
    if (!page) return std::unexpected(std::move(page.error()));
    for (auto& d : page->diagnostics) out.diagnostics.push_back(std::move(d));
    render::append_new_diagnostics(out.diagnostics, seen, page->font_notices);
    out.pages.push_back(std::move(page->page));
  }
  // Taken after the loop, so that faces loaded while the notes pages were resolved are included
  // too.
  out.faces = text::snapshot_loaded_faces(deck.fonts);
  // Turns an index into the page name used in diagnostics: 0 gives "notes page 1".
  auto label = [](size_t i) { return "notes page " + std::to_string(i + 1); };
  append_picture_diagnostics(package, out, label);
  // Each notes page shows its slide's picture.
  append_chart_text_diagnostics(deck.chart_text, label, out.diagnostics);
  append_uncovered_text_diagnostics(out, deck.fonts.unsearched_characters, label);
  return out;
}

}  // namespace quarn::core
