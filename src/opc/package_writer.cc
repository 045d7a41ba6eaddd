/*
 * Turns a package into the bytes of a ZIP archive, in two stages. The first checks the names,
 * serialises the content types and relationship sets, and tests the XML entries for characters XML
 * 1.0 cannot carry, which gives a list of named buffers. The second deflates those buffers on
 * several threads and appends them one by one, so thread timing has no effect on the layout. The
 * package is only read, and the first refusal met ends the write and is returned as the error.
 */
#include "opc/package_writer.hh"

#include <algorithm>
#include <unordered_set>

#include "opc/parallel.hh"
#include "opc/part_name.hh"
#include "opc/xml_clean_bytes.hh"
#include "opc/zip_writer.hh"

namespace quarn::opc {
namespace {

// Drops one leading "/" at most: "/a.xml" becomes "a.xml", while "//a.xml" keeps its second slash.
std::string_view strip_slash(std::string_view name) {
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  return name;
}

// Gives pointers to the map's own elements in byte order of their keys. They hold only while the
// map lives and those elements stay in it, so the map must not lose entries while the result is in
// use.
template <class Map>
std::vector<const typename Map::value_type*> sorted_by_key(const Map& map) {
  std::vector<const typename Map::value_type*> out;
  out.reserve(map.size());
  for (const auto& kv : map) out.push_back(&kv);
  std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->first < b->first; });
  return out;
}

// Walks in sorted order, so which name is reported does not depend on the map's own iteration
// order: of two keys that fold alike, the later in byte order is named.
template <class Map>
std::expected<void, OpcError> check_folded_unique(const Map& map) {
  std::unordered_set<std::string> folded;
  folded.reserve(map.size());
  for (const auto* kv : sorted_by_key(map)) {
    if (!folded.insert(folded_part_name(kv->first)).second) {
      return std::unexpected(OpcError::duplicate_part_name(kv->first));
    }
  }
  return {};
}

// The name an entry is written under: normalised, so that no "/" segment is
// empty or "..", and refused when a "\" segment still is (extractors that
// split at "\" would leave the folder, and a trailing "\" reads back as a
// directory).
std::expected<std::string, OpcError> safe_entry_name(std::string_view raw) {
  // The normalised name has to start with "/", since substr(1) cuts its first character whatever
  // it is and throws on an empty string.
  std::string name = normalize_part_name(raw).substr(1);
  if (entry_name_escapes(name)) {
    return std::unexpected(OpcError::zip(ZipError::invalid(
        "entry name " + std::string(raw) + " holds an empty or \"..\" segment")));
  }
  return name;
}

}  // namespace

std::expected<void, OpcError> validate_package_names(const OpcPackage& package) {
  if (auto ok = check_folded_unique(package.parts); !ok) return ok;
  // Each of these two calls looks at one map alone. A part whose name clashes with the entry name
  // of a relationship part is caught in prepare_package_entries, where both kinds go into one set.
  if (auto ok = check_folded_unique(package.part_relationship_sets); !ok) return ok;
  if (package.content_types->defaults.has_case_variants() ||
      package.content_types->overrides.has_case_variants()) {
    return std::unexpected(OpcError::invalid_content_types());
  }
  if (!relationship_ids_unique(package.package_relationships.relationships)) {
    return std::unexpected(OpcError::invalid_relationship());
  }
  for (const auto& [name, set] : package.part_relationship_sets) {
    if (!relationship_ids_unique(set->relationships)) return std::unexpected(OpcError::invalid_relationship());
  }
  return {};
}

// Sources let through by the reader are keyed by entry name without the leading "/", so the slash
// is stripped before the lookup. The exemption compares contents, not buffer identity: an equal
// copy passes, but a single changed byte brings the refusal back, even if the illegal character
// was there before.
std::expected<void, OpcError> check_entry_xml_chars(const OpcPackage& package,
                                                    std::string_view entry_name,
                                                    std::string_view bytes) {
  const auto found = find_illegal_xml_char(bytes);
  if (!found) return {};
  const std::string name(strip_slash(entry_name));
  const auto it = package.invalid_xml_sources.find(name);
  if (it != package.invalid_xml_sources.end() && view_of(it->second) == bytes) return {};
  return std::unexpected(
      OpcError::invalid_xml_character("/" + name, found->code_point, found->line, found->column));
}

std::expected<PackageEntries, OpcError> prepare_package_entries(const OpcPackage& package) {
  if (auto ok = validate_package_names(package); !ok) return std::unexpected(ok.error());
  PackageEntries out;

  auto types = write_content_types(package.content_types, package.source_content_types.get());
  if (!types) return std::unexpected(types.error());
  out.content_types = std::move(*types);

  auto package_rels = write_relationships(package.package_relationships);
  if (!package_rels) return std::unexpected(package_rels.error());
  out.package_relationships = std::move(*package_rels);

  const auto sets = sorted_by_key(package.part_relationship_sets);
  out.relationship_parts.reserve(sets.size());
  for (const auto* kv : sets) {
    auto bytes = write_relationships(*kv->second);
    if (!bytes) return std::unexpected(bytes.error());
    out.relationship_parts.emplace_back(rels_entry_name_of_source(kv->first), std::move(*bytes));
  }

  const auto parts = sorted_by_key(package.parts);

  // Names that fold alike would be one part when read back.
  std::unordered_set<std::string> folded{folded_part_name("/[Content_Types].xml"),
                                         folded_part_name("/_rels/.rels")};
  // The set already holds the two fixed entries, counted by the + 2, so a part or relationship
  // part that folds to either name is refused as a duplicate.
  folded.reserve(sets.size() + parts.size() + 2);
  // The binding is mutable because the checked, normalised name replaces the raw one in place.
  for (auto& [name, bytes] : out.relationship_parts) {
    if (!folded.insert(folded_part_name(name)).second) {
      return std::unexpected(OpcError::duplicate_part_name(name));
    }
    auto safe = safe_entry_name(name);
    if (!safe) return std::unexpected(safe.error());
    name = std::move(*safe);
  }
  out.parts.reserve(parts.size());
  for (const auto* kv : parts) {
    if (!folded.insert(folded_part_name(kv->first)).second) {
      return std::unexpected(OpcError::duplicate_part_name(kv->first));
    }
    auto safe = safe_entry_name(kv->first);
    if (!safe) return std::unexpected(safe.error());
    out.parts.emplace_back(std::move(*safe), kv->second);
  }

  if (auto ok = check_entry_xml_chars(package, "[Content_Types].xml", out.content_types); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = check_entry_xml_chars(package, "_rels/.rels", out.package_relationships); !ok) {
    return std::unexpected(ok.error());
  }
  for (const auto& [name, bytes] : out.relationship_parts) {
    if (auto ok = check_entry_xml_chars(package, name, bytes); !ok) return std::unexpected(ok.error());
  }
  // Scanned on several threads; the first refusal in part order is reported.
  // A buffer found clean when it was read (or made) is not scanned again.
  const ContentTypeLookup lookup(package.content_types);
  // Indices into parts, in ascending order, so results taken in this order follow the part names.
  // The byte sum beside them covers only what is left to scan, and sets the number of threads.
  std::vector<std::size_t> xml_parts;
  std::uint64_t xml_bytes = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (is_xml_clean(parts[i]->second) || !is_xml_entry(lookup, parts[i]->first)) continue;
    xml_parts.push_back(i);
    xml_bytes += parts[i]->second->size();
  }
  // Each task writes its own slot, so no lock is needed. A slot starts out as success.
  std::vector<std::expected<void, OpcError>> checked(xml_parts.size());
  run_indexed(xml_parts.size(), workers_for(xml_bytes), [&](std::size_t k) {
    const auto* part = parts[xml_parts[k]];
    checked[k] = check_entry_xml_chars(package, part->first, view_of(part->second));
  });
  for (auto& ok : checked) {
    if (!ok) return std::unexpected(std::move(ok.error()));
  }
  return out;
}

std::expected<std::string, OpcError> write_package_zip(const OpcPackage& package) {
  auto entries = prepare_package_entries(package);
  if (!entries) return std::unexpected(entries.error());
  // Entries in archive order.
  std::vector<std::pair<std::string_view, std::string_view>> order;
  // The views in order point into entries, which must stay alive and unchanged until the last
  // entry is deflated.
  order.reserve(entries->relationship_parts.size() + entries->parts.size() + 2);
  order.emplace_back("[Content_Types].xml", entries->content_types);
  order.emplace_back("_rels/.rels", entries->package_relationships);
  for (const auto& [name, bytes] : entries->relationship_parts) order.emplace_back(name, bytes);
  for (const auto& [name, bytes] : entries->parts) order.emplace_back(name, view_of(bytes));
  std::uint64_t total = 0;
  for (const auto& entry : order) total += entry.second.size();

  // Every entry is deflated on its own, so they can be deflated at once and
  // appended in order afterwards: the archive is the same byte for byte.
  const unsigned workers = workers_for(total);
  std::vector<Deflater> deflaters(workers);
  std::vector<std::expected<DeflatedEntry, OpcError>> deflated(order.size());
  // Starting with the largest entries keeps a big one from running alone at the end while other
  // threads idle. Results are stored by archive index i, not by k, so the order of work never
  // reaches the archive.
  const std::vector<std::size_t> biggest =
      workers > 1 ? largest_first(order.size(), [&](std::size_t i) { return order[i].second.size(); })
                  : std::vector<std::size_t>();
  run_indexed_by_worker(order.size(), workers, [&](std::size_t k, unsigned worker) {
    const std::size_t i = biggest.empty() ? k : biggest[k];
    if (order[i].first.size() > kMaxEntryNameBytes) return;  // refused when appended
    deflated[i] = deflaters[worker].deflate_entry(order[i].second);
  });
  ZipWriter zip;
  // Local header, name and ZIP64 extra; central header, name and extra.
  constexpr std::uint64_t kPerEntry = 30 + 20 + 46 + 28;
  std::uint64_t archive = 22 + 56 + 20;  // the end records
  for (std::size_t i = 0; i < order.size(); ++i) {
    // A failed entry counts as zero bytes here; its error is returned by the append loop below.
    const std::uint64_t data = deflated[i] ? deflated[i]->data.size() : 0;
    // The name counts twice, as it stands in both the local and the central header. For
    // "_rels/.rels", 11 bytes long, that is 124 + 22 = 146 bytes plus its deflated data.
    archive += kPerEntry + 2 * order[i].first.size() + data;
  }
  zip.reserve(archive);
  for (std::size_t i = 0; i < order.size(); ++i) {
    // Deflate errors surface here too, so the failure reported is the first in archive order, not
    // the first to happen on a thread.
    if (auto ok = zip.add_deflated(order[i].first, std::move(deflated[i])); !ok) {
      return std::unexpected(ok.error());
    }
  }
  return zip.finish();
}

std::expected<std::string, OpcError> write_workbook_package_zip(const OpcPackage& package) {
  return write_package_zip(package);
}

}  // namespace quarn::opc
