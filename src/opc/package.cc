/*
 * Finds, stores and removes parts and relationship sets by name, and keeps the content types in
 * step with them. Access by name first resolves the name to a stored key, so different spellings
 * of a name reach the same entry, and then goes to the map with that exact key. An edit changes
 * parts or sets first and calls settle_content_types afterwards, because that step compares the
 * keys it is given with what the package holds by then.
 */
#include "opc/package.hh"

#include <vector>

#include "opc/ascii_case.hh"
#include "opc/part_name.hh"

namespace quarn::opc {
namespace {

// Expects the query already folded. A key in normal form without a '%' needs only a comparison
// that ignores case, which spares the scan in resolve_key from building a folded string for it.
bool folds_to(std::string_view key, std::string_view folded_query) {
  if (is_normal_form(key) && key.find('%') == std::string_view::npos) return ascii_iequal(key, folded_query);
  return folded_part_name(key) == folded_query;
}

// Among the keys that fold like the query the smallest wins, so the result
// never depends on the map's iteration order. When the name is stored as
// asked (or in its folded form) and no other key shares its fold, that key
// is the answer without a scan; a fold no key has is a miss at once.
template <class Map>
const std::string* resolve_key(const Map& map, std::string_view name) {
  if (map.empty()) return nullptr;
  const std::string folded = folded_part_name(name);
  const std::size_t sharing = map.fold_count(folded);
  if (sharing == 0) return nullptr;
  // With two or more keys sharing the fold even an exact hit is not taken: with "/A.xml" and
  // "/a.xml" stored, asking for "/a.xml" gives "/A.xml", because 'A' sorts before 'a'. A single
  // key can also miss both probes, as "/A.xml" does when "/a.XML" is asked for, and is then found
  // by the scan below.
  if (sharing == 1) {
    auto it = map.find(std::string(name));
    if (it == map.end() && name != folded) it = map.find(folded);
    if (it != map.end()) return &it->first;
  }
  const std::string* best = nullptr;
  for (const auto& [key, value] : map) {
    if (folds_to(key, folded) && (best == nullptr || key < *best)) best = &key;
  }
  return best;
}

}  // namespace

const std::string* resolve_part_data_key(const OpcPackage& package, std::string_view name) {
  return resolve_key(package.parts, name);
}

const std::string* resolve_part_rels_key(const OpcPackage& package, std::string_view name) {
  return resolve_key(package.part_relationship_sets, name);
}

std::optional<std::string_view> part_bytes(const OpcPackage& package, std::string_view name) {
  const std::string* key = resolve_part_data_key(package, name);
  if (key == nullptr) return std::nullopt;
  return view_of(package.parts.find(*key)->second);
}

SharedBytes part_buffer(const OpcPackage& package, std::string_view name) {
  const std::string* key = resolve_part_data_key(package, name);
  if (key == nullptr) return nullptr;
  return package.parts.find(*key)->second;
}

const RelationshipSet* part_relationships(const OpcPackage& package, std::string_view source_part) {
  const std::string* key = resolve_part_rels_key(package, source_part);
  // Null means that no set is stored for the name; a stored set without relationships still gives
  // a pointer.
  return key == nullptr ? nullptr : &*package.part_relationship_sets.find(*key)->second;
}

RelationshipSet* part_relationships_mut(OpcPackage& package, std::string_view source_part) {
  const std::string* key = resolve_part_rels_key(package, source_part);
  // Copies of the package may share this set, so write access goes through mut() and not through
  // the plain read used above.
  return key == nullptr ? nullptr : &package.part_relationship_sets.find_mut(*key)->mut();
}

const Relationship* find_part_relationship(const OpcPackage& package, std::string_view source_part,
                                           std::string_view id) {
  const RelationshipSet* set = part_relationships(package, source_part);
  return set == nullptr ? nullptr : find_relationship_by_id(set->relationships, id);
}

void set_part_bytes(OpcPackage& package, std::string_view name, SharedBytes bytes) {
  // A null buffer is stored as an empty one, so that a null result from part_buffer keeps meaning
  // that the part does not exist.
  if (!bytes) bytes = make_shared_bytes({});
  // Replacing a part keeps the spelling of its stored key; the spelling passed in is used only for
  // a new part.
  if (const std::string* key = resolve_part_data_key(package, name)) {
    *package.parts.find_mut(*key) = std::move(bytes);
  } else {
    package.parts.emplace(std::string(name), std::move(bytes));
  }
}

void set_part_bytes(OpcPackage& package, std::string_view name, std::string bytes) {
  set_part_bytes(package, name, make_shared_bytes(std::move(bytes)));
}

SharedBytes remove_part_bytes(OpcPackage& package, std::string_view name) {
  const std::string* key = resolve_part_data_key(package, name);
  if (key == nullptr) return nullptr;
  auto it = package.parts.find(*key);
  // The handle is copied out first, as the erase destroys both the entry and the string that key
  // points to.
  SharedBytes out = it->second;
  package.parts.erase(it);
  return out;
}

RelationshipSet& part_relationships_entry(OpcPackage& package, std::string_view source_part) {
  if (const std::string* key = resolve_part_rels_key(package, source_part)) {
    return package.part_relationship_sets.find_mut(*key)->mut();
  }
  std::string key(source_part);
  package.part_relationship_sets.emplace(key, RelationshipSet{});
  return package.part_relationship_sets.find_mut(key)->mut();
}

void set_part_relationships(OpcPackage& package, std::string_view source_part,
                            RelationshipSet set) {
  if (const std::string* key = resolve_part_rels_key(package, source_part)) {
    *package.part_relationship_sets.find_mut(*key) = std::move(set);
  } else {
    package.part_relationship_sets.emplace(std::string(source_part), std::move(set));
  }
}

std::optional<RelationshipSet> remove_part_relationships(OpcPackage& package,
                                                         std::string_view source_part) {
  const std::string* key = resolve_part_rels_key(package, source_part);
  if (key == nullptr) return std::nullopt;
  // The set has to be taken out before the erase drops its entry.
  RelationshipSet out = package.part_relationship_sets.find_mut(*key)->take();
  package.part_relationship_sets.erase(*key);
  return out;
}

bool writes_entry(const OpcPackage& package, std::string_view name) {
  // Parts are asked first, then the two entries that count as written even for an empty package,
  // and last the relationship parts, whose source has to be worked out from the name.
  if (resolve_part_data_key(package, name) != nullptr) return true;
  static const std::string kPackageRels = folded_part_name("/_rels/.rels");
  static const std::string kContentTypes = folded_part_name("/[Content_Types].xml");
  const std::string folded = folded_part_name(name);
  if (folded == kPackageRels || folded == kContentTypes) return true;
  if (!ascii_iends_with(name, ".rels")) return false;
  const std::string* source = resolve_part_rels_key(package, source_part_of_rels_entry(name));
  // The name is built again from the stored source key and compared, so a name that merely ends in
  // ".rels" and leads to some source does not pass unless it is that source's own relationship
  // part.
  return source != nullptr && folded_part_name(rels_part_name_of_source(*source)) == folded;
}

std::string rels_part_name_of_source(std::string_view source_part) {
  return "/" + rels_entry_name_of_source(source_part);
}

namespace {

// Drops the Overrides that name `gone`, a part the package no longer
// writes: those content_type_of would take for it, that is its case
// variants and, for a name holding an escape, the other spellings of it.
// One that still names an entry (a variant folding like another part) stays.
void drop_overrides_of(OpcPackage& package, const std::string& gone) {
  if (writes_entry(package, gone)) return;
  // Keys are collected before anything is removed, because a removal changes the overrides being
  // walked. When both passes run, a key may be listed twice.
  std::vector<std::string> keys;
  for (auto [it, last] = package.content_types->overrides.matches(gone); it != last; ++it) {
    keys.push_back(it->first);
  }
  if (has_escaped_spellings(gone)) {
    const std::string folded = folded_part_name(gone);
    for (const auto& [key, type] : package.content_types->overrides) {
      if (folded_part_name(key) == folded) keys.push_back(key);
    }
  }
  for (const std::string& key : keys) {
    // Each spelling is checked on its own, as one of them may still name an entry although the
    // part itself is gone.
    if (!writes_entry(package, key)) (void)remove_override_content_type(package.content_types, key);
  }
}

}  // namespace

// Call this after the edit, with the keys it touched. For example, if "/ppt/slides/slide3.xml" was
// removed along with its set, passing that key in both lists drops the Overrides for the slide and
// for its relationship part.
void settle_content_types(OpcPackage& package, std::span<const std::string> parts,
                          std::span<const std::string> relationship_sets) {
  for (const std::string& key : relationship_sets) {
    const std::string name = rels_part_name_of_source(key);
    if (resolve_part_rels_key(package, key) == nullptr) {
      // The set is gone, so its relationship part is no longer written for it.
      drop_overrides_of(package, name);
    } else if (!content_type_of(package.content_types, name)) {
      add_default_content_type(package.content_types, kRelationshipsExtension,
                               kRelationshipsContentType);
    }
  }
  for (const std::string& key : parts) {
    // A part that is still present is left alone, even when no content type covers it.
    if (resolve_part_data_key(package, key) == nullptr) drop_overrides_of(package, key);
  }
}

std::optional<std::string> main_document_part(const RelationshipList& relationships) {
  for (const Relationship& rel : relationships) {
    if (rel.rel_type != kOfficeDocumentRelType) continue;
    // The empty check must come before front(). A target "ppt/presentation.xml" becomes
    // "/ppt/presentation.xml", one that starts with '/' is returned unchanged, and an empty one
    // gives "/".
    if (!rel.target.empty() && rel.target.front() == '/') return rel.target;
    return "/" + rel.target;
  }
  return std::nullopt;
}

}  // namespace quarn::opc
