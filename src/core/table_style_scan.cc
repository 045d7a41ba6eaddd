/*
 * Reads one part's shape tree, gathers the style key of each table in it and, given a map, points
 * the tables at other ids. The content type picks a parser and its matching writer; between the
 * two, one shared step reads the tree, records the keys and edits the tree only when the map would
 * change an id. A part with no change comes back as its stored bytes, without a pass through the
 * writer. The set of keys belongs to the caller and is only added to, so the keys of several parts
 * can be merged by repeated calls.
 */
#include "core/table_style_scan.hh"

#include <vector>

#include "core/content_types.hh"
#include "core/package_relations.hh"
#include "dml/table.hh"
#include "opc/content_types.hh"
#include "pml/shape_element.hh"
#include "pml/slide_part_shape_tree.hh"
#include "pml/slide_reader.hh"
#include "pml/slide_writer.hh"

namespace quarn::core {
namespace {

// Null means that the element is no graphic frame, that the frame holds something other than a
// table, or that a table payload carries no model; callers skip all three alike. The pointer does
// not own the table, so the tree must outlive it.
const dml::TableModel* table_style_scan_table_of(const pml::ShapeElement& element) {
  const pml::GraphicFrameShape* frame = element.frame();
  if (frame == nullptr) return nullptr;
  const auto& payload = frame->graphic.data.payload;
  if (payload.kind != pml::GraphicPayload::Kind::Table || !payload.table) return nullptr;
  return &**payload.table;
}

// A table without properties and one whose properties name no style share the empty key, so one
// map entry serves both.
TableStyleKey table_style_scan_key_of(const dml::TableModel& table) {
  return table.properties ? table.properties->style_id : std::nullopt;
}

// Visits every table through groups with an explicit work list, so deep
// nesting costs no call depth.
template <class Visit>
void for_each_table(const pml::GroupShape& root, Visit visit) {
  // Groups come off the back of the list, so tables are not visited in document order. The callers
  // here gather into a set or a flag, where order does not matter.
  std::vector<const pml::GroupShape*> work{&root};
  while (!work.empty()) {
    const pml::GroupShape* group = work.back();
    work.pop_back();
    for (const auto& child : group->children) {
      if (const pml::GroupShape* inner = child.group()) {
        work.push_back(inner);
      } else if (const dml::TableModel* table = table_style_scan_table_of(child)) {
        visit(*table);
      }
    }
  }
}

using TableStyleIdMap = std::map<TableStyleKey, std::string>;

// The id the map gives a table when that changes what the table names.
const std::string* table_style_scan_new_id(const dml::TableModel& table, const TableStyleIdMap& map) {
  // An empty key changes whenever the map has an entry for it. With entries none -> "X" and "B" ->
  // "B", a table without an id gets "X", while a table naming "B" yields null.
  const TableStyleKey key = table_style_scan_key_of(table);
  auto entry = map.find(key);
  if (entry == map.end() || (key && entry->second == *key)) return nullptr;
  return &entry->second;
}

// Gives every table the map changes its new id. Only the groups holding
// such a table and the tables themselves are opened for writing: opening a
// shared record copies it, and the part would then be written from those
// copies instead of keeping the bytes of the shapes the map leaves alone.
void retarget_tables(pml::GroupShape& root, const TableStyleIdMap& map) {
  // Searches the whole subtree through a const reference, so a group whose affected table lies
  // several levels down is still opened.
  auto holds_retargeted = [&](const pml::GroupShape& group) {
    bool found = false;
    for_each_table(group, [&](const dml::TableModel& table) { found = found || table_style_scan_new_id(table, map); });
    return found;
  };
  std::vector<pml::GroupShape*> work{&root};
  while (!work.empty()) {
    pml::GroupShape* group = work.back();
    work.pop_back();
    for (auto& child : group->children) {
      // The const view selects the read-only accessors; calling group() or frame() on child itself
      // would open the record even where nothing changes.
      const pml::ShapeElement& view = child;
      if (const pml::GroupShape* inner = view.group()) {
        if (holds_retargeted(*inner)) work.push_back(child.group());
        continue;
      }
      const dml::TableModel* seen = table_style_scan_table_of(view);
      if (seen == nullptr) continue;
      const std::string* id = table_style_scan_new_id(*seen, map);
      if (id == nullptr) continue;
      dml::TableModel& table = *child.frame()->graphic.data.payload.table.value();
      // A table found under the empty key may have no properties at all, and the id needs them to
      // exist.
      if (!table.properties) table.properties.emplace();
      table.properties->style_id = *id;
    }
  }
}

// Collects, and rewrites when a map changes anything; true when it did.
Result<bool> scan_common(std::string_view part_name, pml::CommonSlideData& common,
                         std::set<TableStyleKey>& in_use, const TableStyleIdMap* map) {
  auto tree = pml::read_shape_tree(common);
  if (!tree) return std::unexpected(malformed_part_error_from_xml(part_name, tree.error()));
  std::set<TableStyleKey> found;
  for_each_table(*tree, [&](const dml::TableModel& table) { found.insert(table_style_scan_key_of(table)); });
  // The keys recorded are those the part had on entry, not the ids the map gives, and they stay in
  // the set even if a later step fails.
  in_use.insert(found.begin(), found.end());
  if (map == nullptr || found.empty()) return false;
  bool changes = false;
  // The distinct keys are enough to decide, so the tree is not walked again. The test has to match
  // table_style_scan_new_id: a narrower one would skip tables due a new id, a wider one would
  // rewrite parts for nothing.
  for (const auto& key : found) {
    auto entry = map->find(key);
    if (entry != map->end() && (!key || entry->second != *key)) changes = true;
  }
  if (!changes) return false;
  retarget_tables(*tree, *map);
  if (auto stored = pml::store_edited_shape_tree(common, std::move(*tree)); !stored) {
    return std::unexpected(malformed_part_error_from_xml(part_name, stored.error()));
  }
  return true;
}

// Part, parse and write must belong together: layouts share SlidePart with slides but have their
// own parser and writer. The edited tree is stored in part.common, which is how write gets to see
// it.
template <class Part, class Parse, class Write>
Result<std::string> table_style_scan_scan_part(std::string_view part_name, const pml::SharedBytes& bytes, Parse parse,
                              Write write, std::set<TableStyleKey>& in_use,
                              const std::map<TableStyleKey, std::string>* map) {
  auto parsed = parse(bytes);
  if (!parsed) return std::unexpected(malformed_part_error_from_xml(part_name, parsed.error()));
  Part part = std::move(*parsed);
  auto changed = scan_common(part_name, part.common, in_use, map);
  if (!changed) return std::unexpected(changed.error());
  if (!*changed) return std::string(bytes.view());
  auto written = write(part);
  if (!written) return std::unexpected(malformed_part_error_from_xml(part_name, written.error()));
  return std::move(*written);
}

}  // namespace

Result<std::string> collect_and_remap_table_style_ids(const opc::OpcPackage& package,
                                                      std::string_view part_name,
                                                      std::set<TableStyleKey>& in_use,
                                                      const std::map<TableStyleKey, std::string>* map) {
  const auto stored = opc::part_bytes(package, part_name);
  if (!stored) return std::unexpected(PresentationError::missing_part(std::string(part_name)));
  const auto type = opc::content_type_of(package.content_types, part_name);
  // Without a content type no parser can be chosen, so the part passes through unread; a part
  // absent from the package is an error instead.
  if (!type) return std::string(*stored);
  const pml::SharedBytes bytes{std::string(*stored)};
  if (*type == kSlideContentType) {
    return table_style_scan_scan_part<pml::SlidePart>(part_name, bytes, pml::parse_slide_part, pml::write_parsed_slide, in_use, map);
  }
  if (*type == kSlideLayoutContentType) {
    return table_style_scan_scan_part<pml::SlidePart>(part_name, bytes, pml::parse_layout_part, pml::write_layout_part, in_use, map);
  }
  if (*type == kSlideMasterContentType) {
    return table_style_scan_scan_part<pml::MasterPart>(part_name, bytes, pml::parse_master_part, pml::write_master_part, in_use,
                                      map);
  }
  if (*type == kNotesSlideContentType) {
    return table_style_scan_scan_part<pml::NotesSlidePart>(part_name, bytes, pml::parse_notes_slide, pml::write_notes_slide,
                                          in_use, map);
  }
  return std::string(*stored);
}

}  // namespace quarn::core
