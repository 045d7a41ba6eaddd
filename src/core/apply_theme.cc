/*
 * Restyles a presentation by replacing the colour, font and format schemes in its masters' themes,
 * and can also import a source master and move slides onto its layouts. The source theme is chosen
 * and parsed first, then a rebuilt package is edited in a working copy. Each distinct theme
 * receives the three schemes with the images they reference, and the targets of dropped
 * relationships are collected and pruned once all themes are done. The master import follows,
 * after the list of themes to rewrite is fixed. The caller's presentation changes only at the
 * final commit.
 */
#include "core/apply_theme.hh"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>

#include "core/build.hh"
#include "core/compat_copy.hh"
#include "core/master_import.hh"
#include "core/master_lookup.hh"
#include "core/media_store.hh"
#include "core/open.hh"
#include "core/package_relations.hh"
#include "core/properties_owner.hh"
#include "core/prune.hh"
#include "core/relationship_splice.hh"
#include "core/theme_part_edit.hh"
#include "opc/content_types.hh"
#include "opc/part_name.hh"
#include "pml/shape_id.hh"
#include "xml/raw_tag.hh"
#include "xml/payload.hh"

namespace quarn::core {
namespace {

constexpr const char* kApplyThemeOperation = "apply theme";
// The index pairs with the array of copies: copies[i] replaces the element named kSchemes[i], so
// both must keep the same order.
constexpr std::array<std::string_view, 3> kSchemes = {"clrScheme", "fontScheme", "fmtScheme"};

PresentationError apply_theme_refused(std::string reason) {
  return PresentationError::shape_mutation(kApplyThemeOperation, std::move(reason));
}

PresentationError content_mismatch(const std::string& image) {
  return malformed_part_error_from_str(image, "image content type does not match its copied program");
}

// Where the source theme lives: its package, its part name and, for a
// presentation source, the record its master import needs.
struct SourceTheme {
  std::string part;
  // Set only for a presentation source. A theme package is refused when import_masters is on,
  // which is why apply_theme_core can dereference this for the import.
  std::optional<Presentation> presentation;
  uint64_t master = 0;
};

Result<SourceTheme> choose_source_theme(const opc::OpcPackage& source,
                                        const ApplyThemeOptions& options) {
  SourceTheme chosen;
  // A main document part makes the source a presentation; without one it is handled as a theme
  // package.
  if (opc::main_document_part(source.package_relationships.relationships)) {
    auto opened = inventory_opened_package(source);
    if (!opened) return std::unexpected(std::move(opened.error()));
    const uint64_t masters = opened->presentation_part.get().slide_masters.size();
    // A given index must be in range; without one the source must have a single master. Two
    // masters and no index is refused rather than settled by taking the first.
    const bool valid = options.source_master ? *options.source_master < masters : masters == 1;
    if (!valid) return std::unexpected(apply_theme_refused("select exactly one source master"));
    chosen.master = options.source_master.value_or(0);
    auto theme = master_theme_part(*opened, chosen.master);
    if (!theme) return std::unexpected(std::move(theme.error()));
    chosen.part = std::move(*theme);
    chosen.presentation = std::move(*opened);
    return chosen;
  }
  if (options.source_master || options.import_masters || !options.layout_map.empty()) {
    return std::unexpected(apply_theme_refused("a theme package has no master or layout inventory"));
  }
  const opc::Relationship* found = nullptr;
  size_t count = 0;
  for (const opc::Relationship& r : source.package_relationships.relationships) {
    if (r.rel_type != rel_type::kTheme) continue;
    ++count;
    found = &r;
  }
  // The count is tested first, so `found` is dereferenced only when exactly one relationship has
  // set it.
  if (count != 1 || opc::relationship_is_external(*found)) {
    return std::unexpected(apply_theme_refused("one internal package theme relationship is required"));
  }
  chosen.part = opc::resolve_relationship_target(kPackageSource, found->target);
  return chosen;
}

// Byte range of one scheme in the old theme text and the text that takes its place. `copy` points
// into the caller's array and does not own it.
struct SchemeSplice {
  uint64_t start = 0, end = 0;
  const std::string* copy = nullptr;
};

// The media part of the destination that holds the source image, and the
// relationship of `theme` that reaches it (an existing one reused).
Result<std::string> copy_scheme_image(Presentation& work, const opc::OpcPackage& source,
                                      const std::string& source_theme, const std::string& theme,
                                      opc::RelationshipSet& theme_relationships,
                                      const opc::Relationship& relationship) {
  // Anything but an internal image refuses the whole call. Skipping it instead would leave the
  // copied scheme with an id that has no target.
  if (opc::relationship_is_external(relationship) || relationship.rel_type != rel_type::kImage) {
    return std::unexpected(malformed_part_error_from_str(
        source_theme, "unsupported selected scheme relationship " + relationship.id + ": " +
                          relationship.rel_type));
  }
  const std::string image = opc::resolve_relationship_target(source_theme, relationship.target);
  if (auto leaf = leaf_part_for_copy(source, image, kApplyThemeOperation); !leaf) {
    return std::unexpected(std::move(leaf.error()));
  }
  auto type = opc::content_type_of(source.content_types, image);
  if (!type) return std::unexpected(content_mismatch(image));
  // The name passed on is the last path segment: "/ppt/media/image1.png" gives "image1.png". The
  // part name that comes back may differ, so the type check and the relationship below use the
  // returned one.
  const std::string stored = intern_media_part(work, opc::part_buffer(source, image),
                                               image.substr(image.rfind('/') + 1), *type);
  if (opc::content_type_of(work.package.content_types, stored) != type) {
    return std::unexpected(content_mismatch(image));
  }
  // The set is the caller's working copy and already holds what earlier images added, so two
  // source ids whose images land in the same part share one destination id.
  for (const opc::Relationship& r : theme_relationships.relationships) {
    if (!opc::relationship_is_external(r) && r.rel_type == rel_type::kImage &&
        opc::resolve_relationship_target(theme, r.target) == stored) {
      return r.id;
    }
  }
  return opc::add_relationship(theme_relationships, rel_type::kImage,
                               relative_part_reference(theme, stored));
}

// Puts the three scheme copies into destination theme `theme` of `work`,
// with the images they show; relationships only the old schemes used go,
// their targets joining `candidates`.
Result<void> replace_theme_schemes(Presentation& work, const opc::OpcPackage& source,
                                   const std::string& source_theme,
                                   const std::array<std::string, 3>& copies,
                                   const std::string& theme, std::set<std::string>& candidates) {
  auto stored = part_bytes_or_missing(work.package, theme);
  if (!stored) return std::unexpected(std::move(stored.error()));
  // An own copy keeps the text and its offsets valid while media parts are added to the package
  // below.
  const std::string old_xml(*stored);
  std::vector<SchemeSplice> splices;
  for (size_t i = 0; i < kSchemes.size(); ++i) {
    auto owner = locate_theme_owner(old_xml, {"theme", "themeElements", kSchemes[i]});
    if (!owner) return std::unexpected(std::move(owner.error()));
    if (!*owner) {
      return std::unexpected(malformed_part_error_from_str(theme, "qualified " + std::string(kSchemes[i]) + " is absent"));
    }
    splices.push_back({(*owner)->start, (*owner)->end, &copies[i]});
  }
  // The last range goes first: replacing bytes 300 to 400 before 100 to 200 leaves the earlier
  // offsets true, whatever the length of the copy.
  std::ranges::sort(splices, [](const SchemeSplice& a, const SchemeSplice& b) { return a.start > b.start; });
  const opc::RelationshipSet* source_set = opc::part_relationships(source, source_theme);
  const opc::RelationshipSet* own = opc::part_relationships(work.package, theme);
  opc::RelationshipSet relationships = own ? *own : opc::RelationshipSet{};
  auto before = xml::referenced_relationship_ids(old_xml);
  if (!before) return std::unexpected(malformed_part_error_from_parse(theme, std::move(before.error())));

  // Maps source ids to destination ids across the three schemes, so an id used in two of them is
  // copied once. Remapping is needed because rId1 in the source may name something else in this
  // theme.
  xml::IdMap ids;
  for (const SchemeSplice& splice : splices) {
    auto referenced = xml::referenced_relationship_ids(*splice.copy);
    if (!referenced) return std::unexpected(malformed_part_error_from_parse(source_theme, std::move(referenced.error())));
    for (const std::string& id : *referenced) {
      if (ids.contains(id)) continue;
      const opc::Relationship* r =
          source_set ? opc::find_relationship_by_id(source_set->relationships, id) : nullptr;
      if (r == nullptr) {
        return std::unexpected(malformed_part_error_from_str(source_theme, "missing selected scheme relationship " + id));
      }
      auto new_id = copy_scheme_image(work, source, source_theme, theme, relationships, *r);
      if (!new_id) return std::unexpected(std::move(new_id.error()));
      ids[id] = std::move(*new_id);
    }
  }
  std::string new_xml = old_xml;
  for (const SchemeSplice& splice : splices) {
    auto remapped = xml::remap_relationship_ids(*splice.copy, ids, false);
    if (!remapped) return std::unexpected(malformed_part_error_from_parse(source_theme, std::move(remapped.error())));
    // The copy declares what was in force in the source; what this theme
    // binds alike where it lands need not be said again.
    if (auto here = pml::scope_after(std::string_view(old_xml).substr(0, splice.start))) {
      // Runs only when the scope before the splice could be worked out; otherwise the copy keeps
      // its declarations.
      if (auto dropped = xml::drop_declarations_in_force(*remapped, *here); !dropped) {
        return std::unexpected(malformed_part_error_from_parse(source_theme, std::move(dropped.error())));
      }
    }
    new_xml.replace(splice.start, splice.end - splice.start, *remapped);
  }
  if (auto parsed = dml::parse_theme(new_xml); !parsed) {
    return std::unexpected(malformed_part_error_from_theme(theme, std::move(parsed.error())));
  }
  // The relationships only the replaced schemes referenced go with them.
  auto after = xml::referenced_relationship_ids(new_xml);
  if (!after) return std::unexpected(malformed_part_error_from_parse(theme, std::move(after.error())));
  const std::set<std::string> used_before(before->begin(), before->end());
  const std::set<std::string> used_after(after->begin(), after->end());
  relationships.relationships.erase_if([&](const opc::Relationship& r) {
    // With rId1 and rId2 referenced before and rId2 and rId3 after, only rId1 goes. rId3 is new,
    // and an id that the old text did not mention stays as well.
    if (!used_before.contains(r.id) || used_after.contains(r.id)) return false;
    if (!opc::relationship_is_external(r)) {
      candidates.insert(opc::resolve_relationship_target(theme, r.target));
    }
    return true;
  });
  opc::set_part_bytes(work.package, theme, std::move(new_xml));
  // `own` serves only as a flag here. An existing set is written back even if it is now empty, but
  // a theme that had none and gained none is not given one.
  if (own || !relationships.relationships.empty()) {
    opc::set_part_relationships(work.package, theme, std::move(relationships));
  }
  return {};
}

// Moves every slide on layout `from` onto layout `to`.
Result<void> move_layout_slides(Presentation& work, const std::string& from, const std::string& to) {
  for (const SlideEntry& slide : *work.slides) {
    const opc::RelationshipSet* set = opc::part_relationships(work.package, slide.part_name);
    if (set == nullptr) {
      return std::unexpected(malformed_part_error_from_str(slide.part_name, "slide relationships are absent"));
    }
    const opc::Relationship* layout = nullptr;
    size_t count = 0;
    for (const opc::Relationship& r : set->relationships) {
      if (r.rel_type != rel_type::kSlideLayout) continue;
      ++count;
      layout = &r;
    }
    // This comes before the comparison with `from`, so a slide with no layout relationship, or
    // with two, fails the call even if it would not be moved. Testing the count first also keeps a
    // null `layout` from being dereferenced.
    if (count != 1 || opc::relationship_is_external(*layout)) {
      return std::unexpected(malformed_part_error_from_str(slide.part_name, "one internal layout relationship is required"));
    }
    if (opc::resolve_relationship_target(slide.part_name, layout->target) != from) continue;
    auto xml = opc::write_relationships(*set);
    if (!xml) return std::unexpected(PresentationError::package(std::move(xml.error())));
    RetargetMap targets;
    // The target changes under the relationship's existing id, so the slide's own XML needs no
    // edit.
    targets[layout->id] = relative_part_reference(slide.part_name, to);
    auto moved = retarget_relationships(*xml, targets);
    if (!moved) return std::unexpected(std::move(moved.error()));
    opc::set_part_relationships(work.package, slide.part_name, std::move(*moved));
  }
  return {};
}

}  // namespace

Result<void> apply_theme_core(Presentation& p, const opc::OpcPackage& source,
                              const ApplyThemeOptions& options) {
  auto chosen = choose_source_theme(source, options);
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  const std::string& source_theme = chosen->part;
  if (opc::content_type_of(source.content_types, source_theme) !=
      std::optional<std::string_view>(kThemeContentType)) {
    return std::unexpected(malformed_part_error_from_str(source_theme, "source theme content type is not supported"));
  }
  auto source_bytes = part_bytes_or_missing(source, source_theme);
  if (!source_bytes) return std::unexpected(std::move(source_bytes.error()));
  if (auto parsed = dml::parse_theme(*source_bytes); !parsed) {
    return std::unexpected(malformed_part_error_from_theme(source_theme, std::move(parsed.error())));
  }
  auto copies = extract_theme_schemes(*source_bytes);
  if (!copies) return std::unexpected(std::move(copies.error()));
  if (!options.layout_map.empty() && !options.import_masters) {
    return std::unexpected(apply_theme_refused("layout mapping requires imported masters"));
  }

  auto built = build_package(p, true);
  if (!built) return std::unexpected(std::move(built.error()));
  Presentation work = p;
  // Later steps edit `work` alone; an error return drops it and leaves `p` as it was.
  work.package = std::move(*built);
  std::vector<std::string> themes;
  for (uint64_t i = 0; i < work.presentation_part.get().slide_masters.size(); ++i) {
    auto theme = master_theme_part(work, i);
    if (!theme) return std::unexpected(std::move(theme.error()));
    // Masters may share one theme part; listing it once keeps the schemes from being spliced into
    // it twice.
    if (std::ranges::find(themes, *theme) == themes.end()) themes.push_back(std::move(*theme));
  }
  std::set<std::string> candidates;
  for (const std::string& theme : themes) {
    if (auto done = replace_theme_schemes(work, source, source_theme, *copies, theme, candidates); !done) {
      return done;
    }
  }
  if (!candidates.empty()) {
    // Pruning waits until every theme is done, because an image dropped by one may still be shown
    // by another. The media index is then rebuilt to match the parts that remain.
    prune_unreferenced_parts(work.package, candidates);
    work.media = build_media_index(work.package);
  }

  if (options.import_masters) {
    // Taken before the import adds layouts, so `from` can name only a layout that existed before
    // the call.
    const uint64_t layouts_before = work.layouts.size();
    auto imported = import_master_graph(work, *chosen->presentation, chosen->master);
    if (!imported) return std::unexpected(std::move(imported.error()));
    std::set<uint64_t> moved;
    // The whole map is checked before a slide moves. With 11 layouts before and 3 imported, (10,
    // 2) passes and (11, 0) fails. A `from` may appear once, while several may share one `to`.
    for (const auto& [from, to] : options.layout_map) {
      if (from >= layouts_before || to >= imported->size() || !moved.insert(from).second) {
        return std::unexpected(apply_theme_refused("layout map has a duplicate or out-of-range owner"));
      }
    }
    for (const auto& [from, to] : options.layout_map) {
      const std::string old_layout = work.layouts[from].part_name;
      // `to` is a position in the imported list, which holds indices into work.layouts: if the
      // list is 11, 12, 13, a `to` of 2 selects work.layouts[13].
      const std::string new_layout = work.layouts[(*imported)[to]].part_name;
      if (auto done = move_layout_slides(work, old_layout, new_layout); !done) return done;
    }
  }
  return commit_staged_edit(p, std::move(work));
}

}  // namespace quarn::core
