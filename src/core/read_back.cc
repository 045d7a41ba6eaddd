#include "core/read_back.hh"

#include <algorithm>
#include <atomic>

#include "core/build.hh"
#include "core/first_positions.hh"
#include "core/fresh_documents.hh"
#include "core/package_changes.hh"
#include "opc/content_types.hh"
#include "opc/package_reader.hh"
#include "opc/package_writer.hh"
#include "opc/part_name.hh"
#include "opc/xml_chars.hh"

namespace quarn::core {
namespace {

// Whether the writer gives the set the very bytes it gave the baseline's.
bool same_set(const opc::RelationshipSet& set, const opc::RelationshipSet& baseline) {
  if (&set == &baseline) return true;  // shared since the last commit
  return set.source == baseline.source && set.relationships == baseline.relationships;
}

bool same_invalid_sources(const opc::OpcPackage& built, const opc::OpcPackage& baseline) {
  if (built.invalid_xml_sources.size() != baseline.invalid_xml_sources.size()) return false;
  for (const auto& [name, bytes] : built.invalid_xml_sources) {
    auto it = baseline.invalid_xml_sources.find(name);
    if (it == baseline.invalid_xml_sources.end() || it->second != bytes) return false;
  }
  return true;
}

// The package layer's own test, answered for one part without indexing
// every content type.
bool is_xml_part(const opc::ContentTypes& types, std::string_view key) {
  if (opc::ascii_iends_with(key, ".rels") || opc::ascii_iends_with(key, "[content_types].xml")) {
    return true;
  }
  auto type = opc::content_type_of(types, key);
  return type && opc::ascii_iends_with(*type, "xml");
}

std::string_view without_slash(std::string_view name) {
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  return name;
}

// What the reader records of an entry that holds characters XML 1.0 cannot
// carry: the writer let it through only as those very bytes, so a changed
// entry without them keeps no record.
void forget_changed_source(opc::OpcPackage& package, std::string_view entry, std::string_view bytes) {
  auto it = package.invalid_xml_sources.find(std::string(without_slash(entry)));
  if (it != package.invalid_xml_sources.end() && opc::view_of(it->second) != bytes) {
    package.invalid_xml_sources.erase(it);
  }
}

// The same for bytes that may be in pieces: they are put together only when
// the entry has such a record.
void forget_changed_source(opc::OpcPackage& package, std::string_view entry, const opc::SharedText& bytes) {
  if (package.invalid_xml_sources.empty()) return;
  auto it = package.invalid_xml_sources.find(std::string(without_slash(entry)));
  if (it != package.invalid_xml_sources.end()) forget_changed_source(package, entry, std::string_view(*bytes));
}

Result<ReadBack> read_back_fail(opc::OpcError error) {
  return std::unexpected(PresentationError::package(std::move(error)));
}

// Whether written bytes hold only characters XML carries. Bytes our writer
// made fresh from a model (relationships, content types) then read back as
// that very model, since the writer escapes every value it writes and adds
// nothing of its own; bytes with other characters are read as the round
// trip reads them.
bool written_clean(std::string_view bytes) {
  return !opc::find_illegal_xml_char(bytes).has_value();
}

// The Id counter the reader sets for `now`. When `before`, a set as read,
// had a numbered Id, `now` differs from it only between the entries the two
// share at either end, and none of the entries `now` lacks there held the
// largest number, the largest is still that one or one of the entries `now`
// has there instead: only the entries between are looked at.
std::uint32_t next_id_read_as(const opc::RelationshipList& now, const opc::RelationshipSet* before) {
  if (before != nullptr && before->next_id > 1) {
    const opc::RelationshipList& was = before->relationships;
    const auto [front, back] = opc::RelationshipList::shared_ends(was, now);
    std::uint32_t largest = before->next_id - 1;
    bool kept = true;
    for (std::size_t i = front; kept && i < was.size() - back; ++i) {
      kept = opc::relationship_id_number(was[i].id) != largest;
    }
    if (kept) {
      for (std::size_t i = front; i < now.size() - back; ++i) {
        if (auto n = opc::relationship_id_number(now[i].id); n && *n > largest) largest = *n;
      }
      return opc::successor_id_number(largest);
    }
  }
  return opc::next_id_after(now);
}

// The baseline's set of a source part, or null.
const opc::RelationshipSet* set_as_read(const opc::OpcPackage& baseline, const std::string& key) {
  auto it = baseline.part_relationship_sets.find(key);
  return it != baseline.part_relationship_sets.end() ? &*it->second : nullptr;
}

// The set reading a relationships part our writer made fresh from `set`
// gives: the same list, kept as read from those bytes, and the Id counter
// the reader sets. `before`: the set as last read, when there is one.
// `set` is taken over: its list becomes the result's.
std::expected<opc::RelationshipSet, opc::OpcError> read_as_written(opc::RelationshipSet set,
                                                                   const opc::SharedText& bytes,
                                                                   const opc::RelationshipSet* before) {
  opc::RelationshipSet out;
  // Bytes that are the ones the set was read from lie as those did.
  std::shared_ptr<const opc::RelationshipsLayout> layout;
  if (set.source && set.source->layout && set.source->xml && bytes &&
      (set.source->xml == bytes || *set.source->xml == *bytes)) {
    layout = set.source->layout;
  }
  out.source = std::make_shared<const opc::RelationshipsSource>(
      opc::RelationshipsSource{bytes, set.relationships, std::move(layout)});
  out.relationships = std::move(set.relationships);
  out.next_id = next_id_read_as(out.relationships, before);
  return out;
}

// Whether every entry but the parts and part relationship sets is written
// exactly as the baseline's was.
bool others_comparable(const opc::OpcPackage& built, const opc::OpcPackage& baseline) {
  if (!built.source_content_types || !baseline.source_content_types ||
      built.source_content_types->xml != baseline.source_content_types->xml) {
    return false;
  }
  return built.parts.size() == baseline.parts.size() &&
         built.part_relationship_sets.size() == baseline.part_relationship_sets.size() &&
         same_set(built.package_relationships, baseline.package_relationships) &&
         built.content_types == baseline.content_types && same_invalid_sources(built, baseline);
}

// The same, except that parts, relationship sets and content types may
// differ in number and in what they hold: a commit that added or removed
// parts.
bool comparable_but_names(const opc::OpcPackage& built, const opc::OpcPackage& baseline) {
  return built.source_content_types && baseline.source_content_types &&
         built.source_content_types->xml == baseline.source_content_types->xml &&
         same_set(built.package_relationships, baseline.package_relationships) &&
         same_invalid_sources(built, baseline);
}

// Adds to `out` the keys whose values `same` tells apart, looking only at
// the buckets the two maps do not share (a package and its baseline share
// all but the few an edit touched); false when a key is in one map only.
template <class Map, class Same>
bool differing_keys(const Map& here, const Map& there, std::vector<std::string>& out, Same same) {
  bool comparable = true;
  here.visit_unshared(there, [&](const std::string& key, const auto* mine, const auto* theirs) {
    if (mine == nullptr || theirs == nullptr) {
      comparable = false;
    } else if (!same(*mine, *theirs)) {
      out.push_back(key);
    }
  });
  return comparable;
}

bool same_buffer(const opc::SharedBytes& a, const opc::SharedBytes& b) { return a == b; }

// Keys present in one map only, besides those whose values differ.
struct KeyChanges {
  std::vector<std::string> added;
  std::vector<std::string> removed;
};

template <class Map, class Same>
void differing_and_new_keys(const Map& here, const Map& there, std::vector<std::string>& changed,
                            KeyChanges& keys, Same same) {
  here.visit_unshared(there, [&](const std::string& key, const auto* mine, const auto* theirs) {
    if (theirs == nullptr) {
      keys.added.push_back(key);
    } else if (mine == nullptr) {
      keys.removed.push_back(key);
    } else if (!same(*mine, *theirs)) {
      changed.push_back(key);
    }
  });
}

// Whether a name added as a part reads back from the archive as the very
// same part: its own normal form, written under a safe entry name, and not
// taken for a relationship part or the content types.
bool part_name_reads_back(std::string_view key) {
  return opc::is_normal_form(key) && !opc::entry_name_escapes(key.substr(1)) &&
         !opc::ascii_iends_with(key, ".rels") &&
         opc::folded_part_name(key) != opc::folded_part_name("/[Content_Types].xml");
}

// The same for a relationship set added under `key`, whose entry must not
// fold like any part of the package.
bool set_name_reads_back(const opc::OpcPackage& built, std::string_view key) {
  if (!opc::is_normal_form(key)) return false;
  const std::string entry = opc::rels_entry_name_of_source(key);
  return !opc::entry_name_escapes(entry) && opc::source_part_of_rels_entry(entry) == key &&
         opc::resolve_part_data_key(built, "/" + entry) == nullptr;
}

// The parts and sets that differ from the baseline's (package_changes).
// Sets unchanged but held apart from the baseline's take the baseline's,
// with its Id counter, as reading the same bytes would set it; no written
// byte depends on the counter, so a package given up on midway still
// writes as it was.
std::optional<PackageChanges> changed_entries(opc::OpcPackage& built,
                                              const opc::OpcPackage& baseline) {
  auto changes = package_changes(built, baseline);
  if (!changes) return std::nullopt;
  std::vector<std::string> adopted;
  built.part_relationship_sets.visit_unshared(
      baseline.part_relationship_sets,
      [&](const std::string& key, const auto* mine, const auto* theirs) {
        if (mine && theirs && &**mine != &**theirs && same_set(**mine, **theirs)) {
          adopted.push_back(key);
        }
      });
  for (const std::string& key : adopted) {
    built.part_relationship_sets.insert_or_assign(key, baseline.part_relationship_sets.at(key));
  }
  return changes;
}

}  // namespace

std::optional<PackageChanges> package_changes(const opc::OpcPackage& package,
                                              const opc::OpcPackage& baseline) {
  if (package.parts.size() != baseline.parts.size() ||
      package.part_relationship_sets.size() != baseline.part_relationship_sets.size()) {
    return std::nullopt;
  }
  PackageChanges changes;
  if (!differing_keys(package.parts, baseline.parts, changes.parts, same_buffer) ||
      !differing_keys(package.part_relationship_sets, baseline.part_relationship_sets,
                      changes.relationship_sets,
                      [](const auto& a, const auto& b) { return same_set(*a, *b); })) {
    return std::nullopt;
  }
  std::sort(changes.parts.begin(), changes.parts.end());
  std::sort(changes.relationship_sets.begin(), changes.relationship_sets.end());
  return changes;
}

PackageChanges package_changes_by_key(const opc::OpcPackage& package,
                                      const opc::OpcPackage& baseline) {
  PackageChanges changes;
  KeyChanges parts;
  KeyChanges sets;
  differing_and_new_keys(package.parts, baseline.parts, changes.parts, parts, same_buffer);
  differing_and_new_keys(package.part_relationship_sets, baseline.part_relationship_sets,
                         changes.relationship_sets, sets,
                         [](const auto& a, const auto& b) { return same_set(*a, *b); });
  for (auto* keys : {&parts, &sets}) {
    auto& list = keys == &parts ? changes.parts : changes.relationship_sets;
    changes.names_changed = changes.names_changed || !keys->added.empty() || !keys->removed.empty();
    list.insert(list.end(), keys->added.begin(), keys->added.end());
    list.insert(list.end(), keys->removed.begin(), keys->removed.end());
    std::sort(list.begin(), list.end());
  }
  return changes;
}

Result<opc::OpcPackage> read_back_through_archive(const opc::OpcPackage& built) {
  auto bytes = write_package_stored(built);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto package = opc::read_package_with_limits(*bytes, opc::kUncheckedLimits);
  if (!package) return std::unexpected(PresentationError::package(std::move(package.error())));
  return std::move(*package);
}

namespace {

std::atomic<std::uint64_t> read_back_ids_tabled{0};

bool ids_repeated_in(const opc::RelationshipList& list) {
  read_back_ids_tabled.fetch_add(list.size(), std::memory_order_relaxed);
  // A table of the Ids: one allocation, not one per Id.
  auto id_at = [&list](std::size_t i) { return std::string_view(list[i].id); };
  return FirstPositions<decltype(id_at)>(list.size(), id_at).repeated();
}

}  // namespace

bool ids_unique_after_edit(const opc::RelationshipList& before, const opc::RelationshipList& now) {
  const auto [start, end] = opc::RelationshipList::shared_ends(before, now);
  const size_t changed_to = now.size() - end;
  // Each changed entry is compared with every other: beyond this many, one
  // table costs less.
  constexpr size_t kFewChanged = 8;
  if (changed_to - start > kFewChanged) return !ids_repeated_in(now);
  for (size_t i = start; i < changed_to; ++i) {
    const std::string& id = now[i].id;
    for (size_t j = 0; j < now.size(); ++j) {
      if (j != i && now[j].id == id) return false;
    }
  }
  return true;
}

std::uint64_t relationship_ids_tabled() { return read_back_ids_tabled.load(std::memory_order_relaxed); }

namespace {

// Whether the writer's name checks pass on a package that differs from a
// baseline which passed them only in the added names and in `sets` (the
// changed and added relationship sets): no added name folds like another,
// no such set repeats an Id, no content-type key has a case variant. A
// "no" may be a hash collision: the caller then runs the whole check,
// which also gives the error it would have given.
bool added_names_clean(const opc::OpcPackage& built, const opc::OpcPackage& baseline,
                       const std::vector<std::string>& parts, const std::vector<std::string>& added_sets,
                       const std::vector<std::string>& sets) {
  if (built.content_types->defaults.has_case_variants() ||
      built.content_types->overrides.has_case_variants()) {
    return false;
  }
  for (const std::string& key : parts) {
    if (built.parts.fold_count(opc::folded_part_name(key)) != 1) return false;
  }
  for (const std::string& key : added_sets) {
    if (built.part_relationship_sets.fold_count(opc::folded_part_name(key)) != 1) return false;
  }
  // A set the baseline holds repeated no Id there.
  for (const std::string& key : sets) {
    const auto& list = built.part_relationship_sets.at(key)->relationships;
    auto was = baseline.part_relationship_sets.find(key);
    if (was != baseline.part_relationship_sets.end() ? !ids_unique_after_edit(was->second->relationships, list)
                                                     : ids_repeated_in(list)) {
      return false;
    }
  }
  return true;
}

// Whether the package's content types are the maps a source record was made
// from: the very value, or an equal one.
bool holds_source_maps(const opc::SharedContentTypes& types, const opc::ContentTypesSource* source) {
  return source != nullptr && source->types &&
         (types.shares(source->types) || *types == *source->types);
}

}  // namespace

bool reads_back_as_itself(const opc::OpcPackage& package) {
  // Content types and every relationship set are written as the very bytes
  // they were read from, and reading those bytes again gives what they gave.
  const opc::ContentTypesSource* types = package.source_content_types.get();
  if (types == nullptr || !types->xml || !holds_source_maps(package.content_types, types)) {
    return false;
  }
  auto as_read = [](const opc::RelationshipSet& set) {
    return set.source && set.source->xml && set.relationships == set.source->relationships_as_read &&
           set.next_id == opc::next_id_after(set.relationships);
  };
  if (!as_read(package.package_relationships)) return false;
  for (const auto& [key, set] : package.part_relationship_sets) {
    if (!as_read(*set) || !set_name_reads_back(package, key)) return false;
  }
  for (const auto& [key, bytes] : package.parts) {
    if (!part_name_reads_back(key)) return false;
  }
  // Every check the writer makes of the whole package.
  return opc::prepare_package_entries(package).has_value();
}

namespace {

// The changed, added and removed entries when only those differ and every
// added name reads back as itself; nothing otherwise.
std::optional<PackageChanges> changed_names(opc::OpcPackage& built, const opc::OpcPackage& baseline,
                                            KeyChanges& parts, KeyChanges& sets) {
  PackageChanges changes;
  differing_and_new_keys(built.parts, baseline.parts, changes.parts, parts, same_buffer);
  differing_and_new_keys(built.part_relationship_sets, baseline.part_relationship_sets,
                         changes.relationship_sets, sets,
                         [](const auto& a, const auto& b) { return same_set(*a, *b); });
  for (const std::string& key : parts.added) {
    if (!part_name_reads_back(key)) return std::nullopt;
  }
  for (const std::string& key : sets.added) {
    if (!set_name_reads_back(built, key)) return std::nullopt;
  }
  changes.names_changed = true;
  return changes;
}

}  // namespace

namespace {
std::atomic<std::uint64_t> read_back_bytes_scanned{0};
}  // namespace

std::uint64_t read_back_part_bytes_scanned() {
  return read_back_bytes_scanned.load(std::memory_order_relaxed);
}

Result<ReadBack> read_back_package(opc::OpcPackage built, const opc::OpcPackage* baseline,
                                   const opc::SharedBytes& clean_part) {
  std::optional<PackageChanges> found;
  KeyChanges part_keys;
  KeyChanges set_keys;
  if (baseline != nullptr && others_comparable(built, *baseline)) {
    found = changed_entries(built, *baseline);
  }
  if (!found && baseline != nullptr && comparable_but_names(built, *baseline)) {
    found = changed_names(built, *baseline, part_keys, set_keys);
  }
  if (!found) {
    auto package = read_back_through_archive(built);
    if (!package) return std::unexpected(std::move(package.error()));
    return ReadBack{std::move(*package), std::nullopt};
  }

  // The same package relationships as the baseline, which reads back as
  // itself: only the entries below are written differently, and they meet
  // the writer's and the reader's checks in the order the round trip would
  // apply them.
  PackageChanges& changes = *found;
  // The entries still in the package among them.
  std::vector<std::string> present_sets = changes.relationship_sets;
  present_sets.insert(present_sets.end(), set_keys.added.begin(), set_keys.added.end());
  std::vector<std::string> present_parts = changes.parts;
  present_parts.insert(present_parts.end(), part_keys.added.begin(), part_keys.added.end());

  std::optional<opc::ContentTypesSource> new_types;
  bool fresh_types = false;  // our writer's fresh document of the maps
  if (changes.names_changed) {
    // Every name check of the writer, and [Content_Types].xml written and
    // read again when it changed.
    if (!added_names_clean(built, *baseline, part_keys.added, set_keys.added, present_sets)) {
      if (auto ok = opc::validate_package_names(built); !ok) return read_back_fail(ok.error());
    }
    // Content types still shared with the baseline are unchanged without
    // comparing every entry; a few entries changed in our own fresh
    // document are spliced into it (no entry changed: no splice).
    std::optional<opc::SharedText> spliced;
    if (!built.content_types.shares(baseline->content_types) &&
        built.source_content_types == baseline->source_content_types) {
      spliced = splice_content_types(baseline->source_content_types, built.content_types);
    }
    if (spliced) {
      new_types = opc::ContentTypesSource{std::move(*spliced), built.content_types.share()};
      fresh_types = true;
    } else if (!(built.content_types == baseline->content_types)) {
      const opc::ContentTypesSource* source = built.source_content_types.get();
      const bool fresh = !holds_source_maps(built.content_types, source);
      auto xml = opc::write_content_types(*built.content_types, source);
      if (!xml) return read_back_fail(xml.error());
      const bool clean = written_clean(*xml);
      if (!clean) {
        if (auto ok = opc::check_entry_xml_chars(built, "[Content_Types].xml", *xml); !ok) {
          return read_back_fail(ok.error());
        }
      }
      auto shared = std::make_shared<const std::string>(std::move(*xml));
      if (fresh && clean) {
        // Our writer's fresh document of these very maps, every character
        // one XML carries: reading it gives the maps back, and the record
        // of what was read holds them too.
        new_types = opc::ContentTypesSource{shared, built.content_types.share()};
        fresh_types = true;
      } else {
        // What the reader gives: the maps parsed from the bytes, held by
        // the package and its record of what was read alike.
        auto parsed = opc::parse_content_types_part(*shared);
        if (!parsed) return read_back_fail(parsed.error());
        built.content_types = std::move(*parsed);
        new_types = opc::ContentTypesSource{shared, built.content_types.share()};
      }
    }
  } else {
    // Names, content types and the other sets passed these checks before;
    // a repeated Id is the one name check a changed set can fail.
    opc::OpcPackage changed_sets;
    for (const std::string& key : changes.relationship_sets) {
      changed_sets.part_relationship_sets.emplace(key, built.part_relationship_sets.at(key));
    }
    if (auto ok = opc::validate_package_names(changed_sets); !ok) return read_back_fail(ok.error());
  }
  std::vector<opc::SharedText> written;
  // Whether each was written fresh from its list (not the bytes it was read
  // from).
  std::vector<bool> fresh;
  written.reserve(present_sets.size());
  // Sets spliced into the baseline's fresh document: fresh, and clean.
  std::vector<bool> spliced_sets;
  spliced_sets.reserve(present_sets.size());
  for (const std::string& key : present_sets) {
    const opc::RelationshipSet& set = *built.part_relationship_sets.at(key);
    const bool own_list = !set.source || set.relationships != set.source->relationships_as_read;
    std::optional<opc::SharedText> spliced;
    if (own_list) {
      auto before = baseline->part_relationship_sets.find(key);
      if (before != baseline->part_relationship_sets.end() && before->second->source) {
        spliced = splice_relationships(before->second->source, set.relationships);
      }
    }
    spliced_sets.push_back(spliced.has_value());
    if (spliced) {
      written.push_back(std::move(*spliced));
    } else {
      auto bytes = opc::write_relationships(set);
      if (!bytes) return read_back_fail(bytes.error());
      written.push_back(opc::make_shared_bytes(std::move(*bytes)));
    }
    fresh.push_back(own_list);
  }
  std::vector<bool> clean(written.size());
  for (size_t i = 0; i < written.size(); ++i) {
    clean[i] = spliced_sets[i] || written_clean(*written[i]);
    if (clean[i]) continue;
    std::string entry = opc::rels_entry_name_of_source(present_sets[i]);
    if (auto ok = opc::check_entry_xml_chars(built, entry, *written[i]); !ok) {
      return read_back_fail(ok.error());
    }
  }
  for (const std::string& key : present_parts) {
    const opc::SharedBytes& bytes = built.parts.at(key);
    if ((clean_part && bytes == clean_part) || !is_xml_part(built.content_types, key)) continue;
    read_back_bytes_scanned.fetch_add(opc::view_of(bytes).size(), std::memory_order_relaxed);
    if (auto ok = opc::check_entry_xml_chars(built, key, opc::view_of(bytes)); !ok) {
      return read_back_fail(ok.error());
    }
  }
  for (size_t i = 0; i < written.size(); ++i) {
    const std::string& key = present_sets[i];
    // The set written fresh is replaced by what it reads as: its list moves
    // over rather than being copied. A set whose list is still the one read
    // from its bytes is written as those bytes, which read as that list
    // again: the main part of a large deck lists hundreds.
    auto set = !fresh[i] || clean[i]
                   ? read_as_written(std::move(built.part_relationship_sets.find_mut(key)->mut()), written[i],
                                     set_as_read(*baseline, key))
                   : opc::parse_relationships_part(written[i].buffer());
    if (!set) return read_back_fail(set.error());
    if (fresh[i] && clean[i]) remember_fresh(set->source);
    forget_changed_source(built, opc::rels_entry_name_of_source(key), written[i]);
    built.part_relationship_sets.insert_or_assign(key, std::move(*set));
  }
  for (const std::string& key : present_parts) {
    forget_changed_source(built, key, opc::view_of(built.parts.at(key)));
  }
  // Entries no longer written keep no record of what they held.
  for (const std::string& key : part_keys.removed) {
    built.invalid_xml_sources.erase(std::string(without_slash(key)));
  }
  for (const std::string& key : set_keys.removed) {
    built.invalid_xml_sources.erase(opc::rels_entry_name_of_source(key));
  }
  built.package_relationships.next_id = baseline->package_relationships.next_id;
  built.source_content_types =
      new_types ? std::make_shared<const opc::ContentTypesSource>(std::move(*new_types))
                : baseline->source_content_types;
  if (new_types && fresh_types) remember_fresh(built.source_content_types);
  // The next edit's changes are logged against the maps just written.
  if (new_types) built.content_types.restart_log();
  if (changes.names_changed) {
    for (auto* keys : {&part_keys, &set_keys}) {
      auto& list = keys == &part_keys ? changes.parts : changes.relationship_sets;
      list.insert(list.end(), keys->added.begin(), keys->added.end());
      list.insert(list.end(), keys->removed.begin(), keys->removed.end());
      std::sort(list.begin(), list.end());
    }
  }
  return ReadBack{std::move(built), std::move(found)};
}

}  // namespace quarn::core
