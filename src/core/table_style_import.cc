/*
 * Brings the table styles used by a set of slide parts into the destination's style list and
 * points the tables at them. A first pass over the carried parts collects the keys in use; each
 * key is then resolved in the source, matched against the destination's styles, and either mapped
 * to an equal one or added with its pictures. New styles and relationships gather in local copies
 * and are stored after the last key is settled, whereas pictures are copied as they are met. A
 * last pass rewrites the carried parts inside the source package, using the map that is also
 * returned.
 */
#include "core/table_style_import.hh"

#include <set>
#include <vector>

#include "core/master_lookup.hh"
#include "core/package_relations.hh"
#include "core/table_style_ids.hh"
#include "dml/table_style.hh"
#include "dml/table_style_list_outline.hh"
#include "opc/part_name.hh"
#include "opc/relationships_edit.hh"
#include "opc/relationships_merge.hh"
#include "xml/fragment_namespaces.hh"
#include "xml/payload.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kTableStyleImportOperation = "import table styles";
constexpr std::string_view kTableStyleImportDrawingMl = "http://schemas.openxmlformats.org/drawingml/2006/main";
// Pattern for the name of a new list part, used when the destination has no style list.
constexpr std::string_view kListModelName = "/ppt/tableStyles1.xml";
// Id of the plain style given to tables whose style cannot be resolved. It is also put into both
// texts when two styles are compared, so that their ids do not count. Generated ids have 8001 in
// the fourth group, so they cannot equal this one.
constexpr std::string_view kUnstyledId = "{00000000-0000-4000-8000-000000000000}";
constexpr std::string_view kListContentType =
    "application/vnd.openxmlformats-officedocument.presentationml.tableStyles+xml";
constexpr std::string_view kTableStyleImportTableStylesType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/tableStyles";

std::string empty_list_text() { return "<a:tblStyleLst xmlns:a=\"" + std::string(kTableStyleImportDrawingMl) + "\"/>"; }

std::string unstyled_text() {
  return "<a:tblStyle xmlns:a=\"" + std::string(kTableStyleImportDrawingMl) + "\" styleId=\"" + std::string(kUnstyledId) +
         "\" styleName=\"Unstyled\"/>";
}

// Folds ASCII letters only. The result is looked up in the set made by upper_case_style_id_set, so
// both must fold alike.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return out;
}

PresentationError table_style_import_refused(std::string reason) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidPresentationMutation, std::string(kTableStyleImportOperation),
                                     std::move(reason));
}

// Turns an XML error into the import's own error, so each step below needs one check and reports
// the same operation name.
template <class T>
Result<T> xml_step(xml::Result<T> r) {
  if (!r) return std::unexpected(table_style_import_error(r.error()));
  return std::move(*r);
}

// A style about to be matched or added. The id is the wanted one; it gives way to a fresh id if
// the destination already uses it for a different style.
struct Candidate {
  std::string id;
  std::string text;  // standalone: declares every prefix it uses
};

// The built-in definition of `id` as list text, for a destination that
// already uses the id for something else.
Result<Candidate> builtin_candidate(const dml::TableStyle& style, const std::string& id) {
  // The style goes through the list writer and is read back, so that its text has the same form as
  // a style cut from a real list. The prefixes declared on the list's root are then brought into
  // the fragment, which has to stand alone.
  auto list = xml_step(dml::read_table_style_list(empty_list_text()));
  if (!list) return std::unexpected(std::move(list.error()));
  list->styles.push_back(style);
  auto written = xml_step(dml::write_table_style_list(*list));
  if (!written) return std::unexpected(std::move(written.error()));
  auto outline = xml_step(dml::read_table_style_list_outline(*written));
  if (!outline) return std::unexpected(std::move(outline.error()));
  if (outline->styles.size() != 1) return std::unexpected(table_style_import_refused("built-in table style did not write as one style"));
  auto text = xml_step(xml::qualify_fragment_namespaces(outline->styles.front().text, outline->namespace_declarations));
  if (!text) return std::unexpected(std::move(text.error()));
  return Candidate{id, std::move(*text)};
}

}  // namespace

// The source package is changed too: its carried parts get their new style ids at the end, so they
// should be copied to the destination after this call. `copied` is read and extended, so a picture
// already listed there is not copied again.
Result<TableStyleIdMap> import_table_styles(Presentation& destination, std::string_view source_presentation_part,
                                            opc::OpcPackage& source, const PartNameSet& carried,
                                            PartNameMap& copied) {
  std::set<TableStyleKey> used;
  for (const std::string& part : carried) {
    // With no map given, this call only collects keys; the pass at the end uses the same function
    // with the map to rewrite them.
    auto scanned = collect_and_remap_table_style_ids(source, part, used, nullptr);
    if (!scanned) return std::unexpected(std::move(scanned.error()));
  }
  TableStyleIdMap map;
  // Without any table there is nothing to resolve, and neither package is touched.
  if (used.empty()) return map;

  auto source_list_part = find_table_style_list_part(source, source_presentation_part);
  if (!source_list_part) return std::unexpected(std::move(source_list_part.error()));
  std::optional<dml::TableStyleListOutline> source_list;
  if (*source_list_part) {
    auto bytes = part_bytes_or_missing(source, **source_list_part);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto outline = xml_step(dml::read_table_style_list_outline(*bytes));
    if (!outline) return std::unexpected(std::move(outline.error()));
    source_list = std::move(*outline);
  }
  const std::string source_list_name = source_list_part->value_or("");
  // A named empty list, so that the reference below has an object to bind to when the source has
  // no style list.
  const std::vector<xml::NamespaceDeclaration> no_declarations;
  const std::vector<xml::NamespaceDeclaration>& source_declarations =
      source_list ? source_list->namespace_declarations : no_declarations;

  auto destination_list_part = find_table_style_list_part(destination.package, destination.main_part_name);
  if (!destination_list_part) return std::unexpected(std::move(destination_list_part.error()));
  std::string bytes;
  if (*destination_list_part) {
    auto stored = part_bytes_or_missing(destination.package, **destination_list_part);
    if (!stored) return std::unexpected(std::move(stored.error()));
    bytes = std::string(*stored);
  } else {
    bytes = empty_list_text();
  }
  // Kept to tell later whether merging the roots changed anything; an unchanged list with no new
  // styles is not written.
  const std::string untouched = bytes;
  if (source_list) {
    auto merged = xml_step(dml::merge_table_style_list_root(bytes, *source_list));
    if (!merged) return std::unexpected(std::move(merged.error()));
    bytes = std::move(*merged);
  }
  // Read after the root merge, because the offsets used for inserting refer to exactly these
  // bytes. `bytes` must not change between here and the final write.
  auto destination_outline = xml_step(dml::read_table_style_list_outline(bytes));
  if (!destination_outline) return std::unexpected(std::move(destination_outline.error()));
  std::set<std::string> taken = upper_case_style_id_set(destination_outline->styles);

  const opc::RelationshipSet* source_set_found =
      *source_list_part ? opc::part_relationships(source, **source_list_part) : nullptr;
  const opc::RelationshipSet source_set = source_set_found ? *source_set_found : opc::RelationshipSet{};
  const std::string list_name = destination_list_part->value_or(fresh_part_name_like(destination.package, kListModelName));
  const opc::RelationshipSet* working_found = opc::part_relationships(destination.package, list_name);
  // A working copy: Ids are allotted in it while styles are processed, and the package keeps its
  // old set until the merge at the end.
  opc::RelationshipSet working = working_found ? *working_found : opc::RelationshipSet{};
  // The Ids present before the import. Relationships reused from among them are already stored and
  // must not be added again.
  std::set<std::string> start_ids;
  for (const opc::Relationship& r : working.relationships) start_ids.insert(r.id);

  std::map<std::string, std::string> resolved_cache;
  std::map<std::string, std::string> carried_ids;
  std::string additions;
  std::uint64_t counter = 1;
  const RelationshipSide source_side{source, source_list_name, source_set};

  for (const TableStyleKey& key : used) {  // none first, then bytewise
    TableStyleKey resolved = key;
    if (source_list) {
      if (auto r = resolve_table_style_key(key, *source_list)) resolved = std::move(r);
    }
    // The cache is keyed by the folded id, so keys differing only in case share one result, as do
    // a table naming no style and one naming the list's default. A key that resolves to nothing
    // and names nothing uses the empty string.
    const std::string folded = resolved ? upper(*resolved) : std::string();
    if (auto cached = resolved_cache.find(folded); cached != resolved_cache.end()) {
      map[key] = cached->second;
      continue;
    }

    // The fallback: it stays in place when the key is in neither the source list nor the
    // catalogue, or when there is no key and no usable default. Such tables end up with the
    // unstyled id.
    Candidate candidate{std::string(kUnstyledId), unstyled_text()};
    const dml::TableStyleEntry* in_source =
        source_list && resolved ? find_table_style_ignore_case(source_list->styles, *resolved) : nullptr;
    if (in_source != nullptr) {
      auto text = xml_step(xml::qualify_fragment_namespaces(in_source->text, source_declarations));
      if (!text) return std::unexpected(std::move(text.error()));
      candidate = Candidate{in_source->style_id, std::move(*text)};
    } else if (resolved) {
      auto builtin = xml_step(dml::builtin_table_style(*resolved));
      if (!builtin) return std::unexpected(std::move(builtin.error()));
      if (*builtin) {
        // A built-in id can be used as it is only while the destination list does not define that
        // id itself. Otherwise the definition is written out and treated like any other style,
        // since the destination's own may look different.
        if (!taken.contains(folded)) {
          map[key] = *resolved;  // the catalogue defines it; nothing to carry
          continue;
        }
        auto made = builtin_candidate(**builtin, *resolved);
        if (!made) return std::unexpected(std::move(made.error()));
        candidate = std::move(*made);
      }
    }

    auto candidate_ids = xml_step(xml::referenced_relationship_ids(candidate.text));
    if (!candidate_ids) return std::unexpected(std::move(candidate_ids.error()));

    // An equal destination style, relationships leading to equal pictures.
    std::optional<std::string> equal;
    // Refers to `working` rather than copying it, so relationships added for an earlier style or
    // picture are seen by later comparisons.
    const RelationshipSide destination_side{destination.package, list_name, working};
    for (const dml::TableStyleEntry& style : destination_outline->styles) {
      auto theirs = xml_step(xml::qualify_fragment_namespaces(style.text, destination_outline->namespace_declarations));
      if (!theirs) return std::unexpected(std::move(theirs.error()));
      auto their_ids = xml_step(xml::referenced_relationship_ids(*theirs));
      if (!their_ids) return std::unexpected(std::move(their_ids.error()));
      if (their_ids->size() != candidate_ids->size()) continue;
      // The Ids are paired by position, and the pairing must be one to one in both directions.
      // Source Ids rId1, rId1 against rId4, rId5 fail at the second pair, because rId1 already
      // stands for rId4.
      std::map<std::string, std::string> forward;
      std::map<std::string, std::string> backward;
      bool same = true;
      for (size_t k = 0; k < their_ids->size() && same; ++k) {
        const std::string& mine = (*candidate_ids)[k];
        const std::string& other = (*their_ids)[k];
        auto f = forward.find(mine);
        auto b = backward.find(other);
        if ((f != forward.end() && f->second != other) || (b != backward.end() && b->second != mine)) {
          same = false;
          break;
        }
        auto images = image_relationships_equivalent(source_side, mine, destination_side, other);
        if (!images) return std::unexpected(std::move(images.error()));
        if (!*images) {
          same = false;
          break;
        }
        forward[mine] = other;
        backward[other] = mine;
      }
      if (!same) continue;
      auto remapped = xml_step(xml::remap_relationship_ids(candidate.text, xml::IdMap(forward.begin(), forward.end()), false));
      if (!remapped) return std::unexpected(std::move(remapped.error()));
      // Both texts get the same id before the comparison, so two styles that differ in nothing
      // else count as equal and the destination's id is used.
      auto a = xml_step(replace_table_style_id_attribute(*remapped, kUnstyledId));
      if (!a) return std::unexpected(std::move(a.error()));
      auto b = xml_step(replace_table_style_id_attribute(*theirs, kUnstyledId));
      if (!b) return std::unexpected(std::move(b.error()));
      if (*a == *b) {
        equal = style.style_id;
        break;
      }
    }
    if (equal) {
      resolved_cache[folded] = *equal;
      map[key] = *equal;
      continue;
    }

    // The relationships the style's fills use, carried or reused.
    for (const std::string& id : *candidate_ids) {
      // The mapping is shared by all styles of this import, so an Id used by two of them is
      // settled once.
      if (carried_ids.contains(id)) continue;
      std::optional<std::string> reused;
      // Reuses an equivalent relationship if there is one, including one added earlier in this
      // loop, so equal pictures do not bring a second copy.
      for (const opc::Relationship& r : working.relationships) {
        auto images = image_relationships_equivalent(source_side, id, destination_side, r.id);
        if (!images) return std::unexpected(std::move(images.error()));
        if (*images) {
          reused = r.id;
          break;
        }
      }
      if (reused) {
        carried_ids[id] = *reused;
        continue;
      }
      const opc::Relationship* own = opc::find_relationship_by_id(source_set.relationships, id);
      // The comparison above answers false for an unknown source Id, so a dangling reference is
      // reported here.
      if (own == nullptr) return std::unexpected(missing_relationship_error(source_list_name, id));
      std::string added;
      if (opc::relationship_is_external(*own)) {
        added = opc::add_external_relationship(working, own->rel_type, own->target);
      } else if (own->rel_type != rel_type::kImage) {
        return std::unexpected(
            table_style_import_refused(source_list_name + " has unsupported table-style resource " + own->rel_type));
      } else {
        const std::string picture = opc::resolve_relationship_target(source_list_name, own->target);
        // Needed although the comparison makes the same check, because with no relationship in
        // `working` no comparison has run.
        if (auto leaf = leaf_part_for_copy(source, picture, std::string(kTableStyleImportOperation)); !leaf) {
          return std::unexpected(std::move(leaf.error()));
        }
        std::string copy;
        // A picture copied before, here or by the caller, keeps its one copy and only gets another
        // relationship.
        if (auto known = copied.find(picture); known != copied.end()) {
          copy = known->second;
        } else {
          copy = fresh_part_name_like(destination.package, picture);
          opc::set_part_bytes(destination.package, copy, opc::part_buffer(source, picture));
          if (auto type = opc::content_type_of(source.content_types, picture)) {
            opc::set_override_content_type(destination.package.content_types, copy, *type);
          }
          if (const opc::RelationshipSet* own_set = opc::part_relationships(source, picture)) {
            opc::set_part_relationships(destination.package, copy, *own_set);
          }
          copied[picture] = copy;
        }
        // The target is written relative to the destination list part, not taken over from the
        // source.
        added = opc::add_relationship(working, rel_type::kImage, relative_part_reference(list_name, copy));
      }
      carried_ids[id] = added;
    }
    auto remapped =
        xml_step(xml::remap_relationship_ids(candidate.text, xml::IdMap(carried_ids.begin(), carried_ids.end()), false));
    if (!remapped) return std::unexpected(std::move(remapped.error()));

    std::string chosen;
    // Tries once more with the text as it would be added, under the candidate's own id, against
    // the stored texts as written. A match spares a second entry.
    if (const dml::TableStyleEntry* duplicate =
            find_equivalent_table_style(destination_outline->styles, candidate.id, *remapped)) {
      chosen = duplicate->style_id;
    } else {
      // The wanted id is kept if the insert succeeds. Otherwise a fresh one is drawn and recorded
      // as well, so later styles of this import cannot take it.
      if (taken.insert(upper(candidate.id)).second) {
        chosen = candidate.id;
      } else {
        chosen = fresh_table_style_id(counter, taken);
        taken.insert(upper(chosen));
      }
      auto text = xml_step(replace_table_style_id_attribute(*remapped, chosen));
      if (!text) return std::unexpected(std::move(text.error()));
      additions += *text;
    }
    resolved_cache[folded] = chosen;
    map[key] = chosen;
  }

  if (bytes != untouched || !additions.empty()) {
    std::string written;
    if (destination_outline->root_was_empty) {
      // "<a:tblStyleLst .../>" becomes a start tag, the styles, an end tag.
      const std::size_t slash = destination_outline->after_root_start - 2;
      written = bytes.substr(0, slash) + ">" + additions + "</" + destination_outline->root_name + ">" +
                bytes.substr(destination_outline->after_root_start);
    } else {
      written = bytes;
      written.insert(destination_outline->insertion_position, additions);
    }
    opc::set_part_bytes(destination.package, list_name, std::move(written));
    opc::set_override_content_type(destination.package.content_types, list_name, kListContentType);
    // A new list part must be linked from the presentation part, which is how
    // find_table_style_list_part reaches it.
    if (!*destination_list_part) {
      opc::RelationshipSet& main = opc::part_relationships_entry(destination.package, destination.main_part_name);
      opc::add_relationship(main, kTableStyleImportTableStylesType, relative_part_reference(destination.main_part_name, list_name));
    }
  }

  if (!carried_ids.empty()) {
    std::vector<opc::Relationship> list;
    // Passing start_ids leaves out relationships the destination already had. If source rId2 was
    // mapped to an existing rId7, nothing is added for it.
    CarriedRelationships walk(source_set.relationships, carried_ids, start_ids, working.relationships);
    while (auto next = walk.next()) list.push_back(std::move(*next));
    // Renamed are only the relationships that were yielded: the first source
    // relationship for each destination Id. A second one mapped to the same
    // Id is left out, else the list would hold that Id twice.
    opc::IdRemap remap;
    std::set<std::string> renamed_to;
    for (const opc::Relationship& r : source_set.relationships) {
      auto mapped = carried_ids.find(r.id);
      if (mapped == carried_ids.end() || start_ids.contains(mapped->second)) continue;
      if (renamed_to.insert(mapped->second).second) remap.emplace(r.id, mapped->second);
    }
    auto made = opc::replace_relationship_list(source_set, std::move(list), remap);
    if (!made) return std::unexpected(PresentationError::package(std::move(made.error())));
    // The stored set still lacks the relationships allotted in `working`, so the carried ones are
    // merged into it now.
    const opc::RelationshipSet* current = opc::part_relationships(destination.package, list_name);
    auto merged = opc::merge_relationships(current ? *current : opc::RelationshipSet{}, *made);
    if (!merged) return std::unexpected(PresentationError::package(std::move(merged.error())));
    for (const auto& [from, to] : merged->remap) {
      // The styles just written already refer to these Ids. If the merge gave one a different Id,
      // those references would lead elsewhere, so the import is refused.
      if (from != to) return std::unexpected(table_style_import_refused("preallocated table resource relationship collision"));
    }
    opc::set_part_relationships(destination.package, list_name, std::move(merged->set));
  }

  // Runs last, when every collected key has its entry in the map. A part is stored again only if
  // its text changed.
  for (const std::string& part : carried) {
    std::set<TableStyleKey> ignored;
    auto rewritten = collect_and_remap_table_style_ids(source, part, ignored, &map);
    if (!rewritten) return std::unexpected(std::move(rewritten.error()));
    if (opc::part_bytes(source, part) != std::string_view(*rewritten)) {
      opc::set_part_bytes(source, part, std::move(*rewritten));
    }
  }
  return map;
}

}  // namespace quarn::core
