/*
 * Brings selected slides of a source presentation into a destination in two passes over one list
 * of records. The checking pass settles each slide's layout, reserves its part name and collects
 * the names of the parts it will carry. The copying pass adapts text, notes and table styles
 * inside a private package built from the source, then merges fonts and comments and copies
 * layouts and slides into `working`. Maps filled along the way tie source part names to
 * destination ones and feed the closing step for presentation-wide dependencies. The order
 * matters, because later steps read what earlier ones left in the package, the maps or `working`.
 */
#include "core/slide_import.hh"

#include <algorithm>
#include <set>

#include "core/build.hh"
#include "core/import_closure.hh"
#include "core/import_comments.hh"
#include "core/import_fonts.hh"
#include "core/import_relationships.hh"
#include "core/import_sections.hh"
#include "core/master_layout_closure.hh"
#include "core/notes_formatting.hh"
#include "core/notes_master_registration.hh"
#include "core/numbered_names.hh"
#include "core/package_relations.hh"
#include "core/part_owners.hh"
#include "core/related_part_copy.hh"
#include "core/slide_copy.hh"
#include "core/source_formatting_preflight.hh"
#include "core/table_style_ids.hh"
#include "core/table_style_import.hh"
#include "pml/slide_reader.hh"
#include "opc/part_name.hh"
#include "xml/error.hh"

namespace quarn::core {
namespace {

namespace f = error_fields;
constexpr std::string_view kSlideImportOperation = "import slide";

PresentationError slide_import_refused(std::string reason) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidPresentationMutation, std::string(kSlideImportOperation),
                                     std::move(reason));
}

// The master a layout relates to, when it relates to one inside the package.
std::optional<std::string> master_of_layout(const opc::OpcPackage& package, const std::string& layout) {
  // A layout without a relationship set, with an external master or with a master part the package
  // does not hold gives no name. The caller then has no pair to map and carries on; it is not an
  // error.
  const opc::RelationshipSet* set = opc::part_relationships(package, layout);
  const opc::Relationship* to_master =
      set ? opc::find_relationship_by_type(set->relationships, rel_type::kSlideMaster) : nullptr;
  if (to_master == nullptr || opc::relationship_is_external(*to_master)) return std::nullopt;
  std::string master = opc::resolve_relationship_target(layout, to_master->target);
  if (!opc::part_bytes(package, master)) return std::nullopt;
  return master;
}

// The slide entry as the private package now holds it: the table-style
// import may have pointed its tables (and its notes' tables) at other ids.
Result<SlideEntry> reread_slide(const opc::OpcPackage& package, const SlideEntry& slide) {
  // Works on a copy of the entry, so that `slide`, which belongs to the source presentation, keeps
  // the model it was parsed with.
  SlideEntry copy = slide;
  if (auto read = read_slide_from(package, copy); !read) return std::unexpected(std::move(read.error()));
  if (copy.notes) {
    opc::SharedBytes notes = opc::part_buffer(package, copy.notes->part_name);
    if (!notes) return std::unexpected(PresentationError::missing_part(copy.notes->part_name));
    auto read = pml::parse_notes_slide(pml::SharedBytes(notes, 0, notes->size()));
    if (!read) return std::unexpected(malformed_part_error_from_xml(copy.notes->part_name, read.error()));
    // A new model object replaces the pointer instead of being written through it, because the
    // copied entry shares the old object with the source. Model and buffer change together so that
    // both describe the same bytes.
    copy.notes->notes.model = std::make_shared<pml::NotesSlidePart>(std::move(*read));
    copy.notes->notes.source = notes;
  }
  return copy;
}

// What the checking pass decides about one selected slide, kept in selection order for the copying
// pass. When the source formatting is kept, `source_layout` is set and `layout` stays 0 without
// meaning; otherwise `layout` counts and `source_layout` is empty.
struct ImportedSlide {
  uint64_t source_index = 0;
  uint64_t layout = 0;  // in the destination's layout list
  std::optional<std::string> source_layout;  // keeping the source formatting
  bool restyled = false;  // its text boxes took the source's default text style
  std::string part_name;
};

}  // namespace

// `name` is null when the slide has no layout and points to an empty optional when its layout is
// nameless; both end in the same refusal. If layouts 2 and 5 of the destination are both called
// Title, the result is 2.
Result<uint64_t> destination_layout_by_name(const SharedEntries<LayoutEntry>& layouts, const Presentation& source,
                                            uint64_t slide) {
  const std::optional<uint64_t> own = slide_layout_index(source, slide);
  const std::optional<std::string>* name = own ? &source.layouts[*own].layout.get().common.name : nullptr;
  if (name == nullptr || !name->has_value()) {
    return std::unexpected(slide_import_refused("the source slide's layout has no name, pass the destination layout"));
  }
  for (size_t k = 0; k < layouts.size(); ++k) {
    // A nameless destination layout holds an empty optional, which never equals a string, so it is
    // passed over.
    if (layouts[k].layout.get().common.name == **name) return k;
  }
  return std::unexpected(
      slide_import_refused("this presentation has no layout named " + xml::debug_quoted(**name) + ", pass the destination layout"));
}

Result<SlideImportResult> import_slides_core(Presentation& destination, const SlideImportRequest& request) {
  const Presentation& source = *request.source;
  const uint64_t slide_count = destination.slides.size();
  // With 10 slides, an index of 10 appends, as an absent one does, and 11 is refused.
  const uint64_t insertion = request.index.value_or(slide_count);
  if (insertion > slide_count) return std::unexpected(PresentationError(f::UnknownSlideIndex{insertion, slide_count}));
  if (request.layout) {
    if (request.keep_source_formatting) {
      return std::unexpected(slide_import_refused("a destination layout and keep_source_formatting exclude each other"));
    }
    if (*request.layout >= destination.layouts.size()) {
      return std::unexpected(PresentationError(f::UnknownLayoutIndex{*request.layout, destination.layouts.size()}));
    }
  }
  SlideImportResult result;
  // An empty selection succeeds with no indices and commits nothing, but only after the insertion
  // index and the layout options have passed their checks. The slide map is not looked at in that
  // case.
  if (request.selected.empty()) return result;
  // A selection of 2, 5, 2 shrinks to a set of two against three entries and is refused. The maps
  // below hold one new name for each source slide part, so one request cannot import the same
  // slide twice.
  if (std::set<uint64_t>(request.selected.begin(), request.selected.end()).size() != request.selected.size()) {
    return std::unexpected(slide_import_refused("duplicate selected source slide"));
  }
  // The part names in the source's slide entries also find their parts in this package, and the
  // later steps rely on that.
  auto built = build_package(source, true);
  if (!built) return std::unexpected(std::move(built.error()));
  // Private: keeping the source formatting rewrites masters (and table
  // references) here, never in the source.
  opc::OpcPackage& package = *built;

  SlideMap slide_map;
  std::set<uint64_t> selected(request.selected.begin(), request.selected.end());
  for (const auto& [from, to] : request.slide_map) {
    if (from >= source.slides.size()) {
      return std::unexpected(PresentationError(f::UnknownSlideIndex{from, source.slides.size()}));
    }
    if (to >= slide_count) return std::unexpected(PresentationError(f::UnknownSlideIndex{to, slide_count}));
    // Part names are stored rather than indices, so a target stays right although the insertion
    // shifts the destination's slide list. Two source slides may share one target, but a source
    // slide may be mapped only once and not be selected as well, which keeps the later merge with
    // `new_names` free of clashes.
    const std::string& name = source.slides[from].part_name;
    if (selected.contains(from) || slide_map.contains(name)) {
      return std::unexpected(slide_import_refused("duplicate or selected existing slide mapping"));
    }
    slide_map.emplace(name, destination.slides[to].part_name);
  }

  // First phase: checks only.
  NumberedPartNames slide_names =
      collect_numbered_names("/ppt/slides", "slide", package_part_names(destination.package));
  // The checks add to the diagram, linked and formatting sets across the whole selection. Together
  // with the slides and notes these sets later tell the table style and font passes which source
  // parts are carried.
  PartNameSet diagram_parts;
  PartNameSet linked_parts;
  PartNameSet seen_masters;
  PartNameSet formatting_owners;
  std::vector<ImportedSlide> records;
  SlideMap new_names;
  auto check_slide_closure = [&](const SlideEntry& slide) {
    const std::optional<std::string> comments =
        slide.comments ? std::optional<std::string>(slide.comments->part_name) : std::nullopt;
    return check_slide_relationship_closure(package, slide.part_name, std::nullopt, comments, diagram_parts,
                                            linked_parts);
  };
  bool any_notes = false;
  for (uint64_t index : request.selected) {
    if (index >= source.slides.size()) {
      return std::unexpected(PresentationError(f::UnknownSlideIndex{index, source.slides.size()}));
    }
    const SlideEntry& slide = source.slides[index];
    ImportedSlide record;
    record.source_index = index;
    // One of three sources settles the layout: the slide's own layout, the index already checked
    // at the top, or a match by name. In the last case a single slide without a match ends the
    // whole import.
    if (request.keep_source_formatting) {
      auto layout = source_formatting_preflight(source, package, index, seen_masters, formatting_owners,
                                                request.source_masters);
      if (!layout) return std::unexpected(std::move(layout.error()));
      record.source_layout = std::move(*layout);
    } else if (request.layout) {
      record.layout = *request.layout;
    } else {
      auto by_name = destination_layout_by_name(destination.layouts, source, index);
      if (!by_name) return std::unexpected(std::move(by_name.error()));
      record.layout = *by_name;
    }
    if (auto frames = check_smartart_frames(package, slide); !frames) return std::unexpected(frames.error());
    if (auto closure = check_slide_closure(slide); !closure) return std::unexpected(closure.error());
    if (slide.notes) {
      any_notes = true;
      if (auto closure = check_slide_relationship_closure(package, slide.notes->part_name, slide.part_name,
                                                          std::nullopt, diagram_parts, linked_parts);
          !closure) {
        return std::unexpected(closure.error());
      }
    }
    // The name is taken now, though the part is made much later, so that jumps among the selected
    // slides resolve whatever the copy order. With the selection 3, 1, slide 3 is copied first and
    // still finds the new name of slide 1.
    record.part_name = next_free_numbered_name(slide_names, "xml");
    new_names.emplace(slide.part_name, record.part_name);
    records.push_back(std::move(record));
  }

  // Second phase, on a working copy.
  slide_map.insert(new_names.begin(), new_names.end());
  Presentation working = destination;
  // Relationship ids of the main part as the destination had them. They have to be collected
  // before the first step that edits `working`, because the closing step is given them as the
  // state before the import.
  std::set<std::string> relationship_ids;
  if (const opc::RelationshipSet* set = opc::part_relationships(working.package, working.main_part_name)) {
    for (const opc::Relationship& r : set->relationships) relationship_ids.insert(r.id);
  }
  // Skipped when no selected slide has notes. A destination without a notes master gets one first;
  // the registration then runs for a master that was already there too.
  if (any_notes) {
    if (!working.notes_master_part_name) {
      if (auto added = add_template_notes_master(working); !added) return std::unexpected(added.error());
    }
    if (auto registered = register_notes_master(working); !registered) return std::unexpected(registered.error());
  }
  if (request.keep_source_formatting) {
    auto default_style = default_text_style_to_carry(source, working.presentation_part.get().default_text_style);
    if (!default_style) return std::unexpected(std::move(default_style.error()));
    SourceThemeMemo source_themes;
    for (ImportedSlide& record : records) {
      // An empty result means there is no default text style to carry. The loop then ends on its
      // first turn and the records stay marked as not restyled.
      if (!*default_style) break;
      const SlideEntry& slide = source.slides[record.source_index];
      auto restyled =
          carry_default_text_style_into_slide(source, package, slide.part_name, *record.source_layout, **default_style,
                                              source_themes, request.source_masters);
      if (!restyled) return std::unexpected(std::move(restyled.error()));
      record.restyled = *restyled;
      // The pictures its bullets use joined the slide's relationships.
      if (*restyled) {
        if (auto closure = check_slide_closure(slide); !closure) return std::unexpected(closure.error());
      }
    }
    // Has to follow the notes master step, since the notes are formatted against `working`. A
    // slide with notes has set `any_notes`, so that step has run by now.
    NotesFormattingMemo notes_memo;
    for (const ImportedSlide& record : records) {
      const SlideEntry& slide = source.slides[record.source_index];
      if (!slide.notes) continue;
      auto formatted = import_notes_formatting(source, package, slide.notes->part_name, working, notes_memo);
      if (!formatted) return std::unexpected(std::move(formatted.error()));
      if (auto line = notes_formatting_diagnostic(record.source_index, slide.notes->part_name, *formatted)) {
        result.diagnostics.push_back(std::move(*line));
      }
      // What the notes master and theme handed over must be carriable too.
      if (auto closure = check_slide_relationship_closure(package, slide.notes->part_name, slide.part_name,
                                                          std::nullopt, diagram_parts, linked_parts);
          !closure) {
        return std::unexpected(closure.error());
      }
    }
  }

  // Built only now because the repeated closure checks above may have added linked parts that the
  // restyling brought in. `formatting_owners` is filled by the preflight alone, so it is empty
  // unless the source formatting is kept.
  PartNameSet carried = formatting_owners;
  carried.insert(linked_parts.begin(), linked_parts.end());
  carried.insert(diagram_parts.begin(), diagram_parts.end());
  for (const ImportedSlide& record : records) {
    const SlideEntry& slide = source.slides[record.source_index];
    carried.insert(slide.part_name);
    if (slide.notes) carried.insert(slide.notes->part_name);
  }
  // One map goes through table styles, fonts, classic comments and the slide copies in turn; a
  // fresh one for each pass would lose what the earlier passes had placed.
  PartNameMap part_map;
  PartNamer namer;
  TableStyleIdMap table_styles;
  if (request.keep_source_formatting) {
    auto imported = import_table_styles(working, source.main_part_name, package, carried, part_map);
    if (!imported) return std::unexpected(std::move(imported.error()));
    table_styles = std::move(*imported);
  }
  // Typefaces are read from the private package, not from `source`, and after the text and table
  // style passes have rewritten it, so that faces those passes introduced are counted as well.
  auto typefaces = collect_used_typefaces(package, carried);
  if (!typefaces) return std::unexpected(std::move(typefaces.error()));
  if (auto fonts = merge_imported_fonts(working, source, package, *typefaces, part_map, namer); !fonts) {
    return std::unexpected(fonts.error());
  }
  std::vector<uint64_t> source_indices;
  for (const ImportedSlide& record : records) source_indices.push_back(record.source_index);
  if (auto classic = import_classic_comments(working, source, package, source_indices, part_map, namer); !classic) {
    return std::unexpected(classic.error());
  }

  PartNameMap diagram_memo;
  // Lives across the loop so that slides on the same source layout lead to one destination layout.
  // It is needed again afterwards to pair the masters.
  LayoutMap layout_map;
  std::optional<BakedDestinationMasters> baked;
  // Set up before the loop brings source masters into `working`. `comparison` keeps a plain
  // pointer to it, so it has to outlive the loop; without source formatting that pointer is null.
  if (request.keep_source_formatting) baked.emplace(working, request.baked_masters);
  const ClosureComparison comparison{baked ? &*baked : nullptr};
  std::vector<DanglingPicture> dangling;
  for (size_t k = 0; k < records.size(); ++k) {
    const ImportedSlide& record = records[k];
    // Fresh for each slide, while the maps, the diagnostics and the dangling list behind its
    // pointers are common to the whole import. This is how a later slide sees what an earlier one
    // brought along.
    SlideImportContext context;
    context.source = &source;
    context.target_part_name = record.part_name;
    context.slide_map = &slide_map;
    context.diagnostics = &result.diagnostics;
    context.diagram_memo = &diagram_memo;
    context.linked_memo = &part_map;
    context.source_slide_index = record.source_index;
    context.dangling_pictures = &dangling;
    std::optional<std::string> layout;
    if (record.source_layout) {
      auto copied = copy_master_layout_closure(working, package, *record.source_layout, layout_map, comparison, namer);
      if (!copied) return std::unexpected(std::move(copied.error()));
      layout = std::move(*copied);
    } else {
      // The index was found in `destination.layouts` and still fits `working`, because requests
      // that copy source layouts in do not reach this branch.
      layout = working.layouts[record.layout].part_name;
    }
    std::optional<SlideEntry> reread;
    // The source's parsed entry is stale once its part in the package has been rewritten by new
    // table style ids, by restyling or by the formatting of its notes. Copying with the old model
    // would pair it with newer bytes, so the entry is read again; other slides are copied from the
    // source entry directly.
    if (!table_styles.empty() || record.restyled ||
        (request.keep_source_formatting && source.slides[record.source_index].notes)) {
      auto read = reread_slide(package, source.slides[record.source_index]);
      if (!read) return std::unexpected(std::move(read.error()));
      reread = std::move(*read);
    }
    // Each copy shifts the slides behind it, so adding k keeps the selection order. Three slides
    // inserted at 2 land at 2, 3 and 4, and the former slide 2 ends at 5.
    auto copied = copy_slide_parts(working, package, reread ? *reread : source.slides[record.source_index],
                                   insertion + k, std::string(kSlideImportOperation), layout, &context, namer);
    if (!copied) return std::unexpected(std::move(copied.error()));
  }
  // Settled once every part of the import is in, so that none of them is
  // shown by a carried dangling picture.
  if (auto settled = settle_dangling_pictures(working.package, dangling); !settled) {
    return std::unexpected(std::move(settled.error()));
  }
  for (const DanglingPicture& picture : dangling) {
    std::string line = "source slide " + std::to_string(picture.source_slide) + " owner " + picture.source_part +
                       " relationship " + picture.source_id + " target " + picture.target +
                       ": missing picture part carried dangling";
    if (picture.moved_to) line += " as " + *picture.moved_to + ", since the destination has a part of that name";
    result.diagnostics.push_back(std::move(line));
  }
  // Asking to keep the sections of a source that has none is treated like not asking: the new
  // slides go through the other branch.
  if (request.keep_sections && !source.presentation_part.get().sections.empty()) {
    if (auto sections = copy_imported_sections(working, source, source_indices, insertion); !sections) {
      return std::unexpected(sections.error());
    }
  } else if (auto joined = join_neighbour_section(working, insertion, records.size(), std::string(kSlideImportOperation));
             !joined) {
    return std::unexpected(joined.error());
  }
  // Copied after the loop because the slide copies can extend `part_map` through `linked_memo`.
  // The assignments below overwrite, so the pair written last wins for a source name.
  PartNameMap final_map = part_map;
  for (const auto& [from, to] : layout_map) final_map[from] = to;
  for (const auto& [from, to] : new_names) final_map[from] = to;
  for (const ImportedSlide& record : records) {
    if (!record.source_layout) continue;
    // Masters are paired by following the relationship from the layout on each side. `at` relies
    // on the copy loop having entered the layout of every record that kept its own.
    const std::optional<std::string> from = master_of_layout(package, *record.source_layout);
    const std::optional<std::string> to = master_of_layout(working.package, layout_map.at(*record.source_layout));
    if (from && to) final_map[*from] = *to;
  }
  const bool any_comments = std::any_of(records.begin(), records.end(), [&](const ImportedSlide& record) {
    return source.slides[record.source_index].comments.has_value();
  });
  // The table style lists are paired only if style ids were imported, and the comment author lists
  // further down only if a selected slide has comments. Both also need a part on each side.
  if (!table_styles.empty()) {
    auto from = find_table_style_list_part(package, source.main_part_name);
    if (!from) return std::unexpected(std::move(from.error()));
    auto to = find_table_style_list_part(working.package, working.main_part_name);
    if (!to) return std::unexpected(std::move(to.error()));
    if (*from && *to) final_map[**from] = **to;
  }
  if (any_comments && source.comment_authors_part_name && working.comment_authors_part_name) {
    final_map[*source.comment_authors_part_name] = *working.comment_authors_part_name;
  }
  // The last edit of `working`, since it needs the destination names of what was carried,
  // including the masters, style list and comment authors entered just above.
  if (auto global = import_global_dependencies(working, source.main_part_name, package, final_map,
                                               relationship_ids);
      !global) {
    return std::unexpected(global.error());
  }
  for (size_t k = 0; k < records.size(); ++k) result.indices.push_back(insertion + k);
  // `working` is moved away here and must not be read afterwards. This is the one step that
  // changes `destination`, so `result` is completed before it.
  if (auto committed = commit_staged_edit(destination, std::move(working)); !committed) {
    return std::unexpected(std::move(committed.error()));
  }
  return result;
}

}  // namespace quarn::core
