#include "core/read_back.hh"

#include <algorithm>

#include "core/build.hh"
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

Result<ReadBack> fail(opc::OpcError error) {
  return std::unexpected(PresentationError::package(std::move(error)));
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

Result<opc::OpcPackage> read_back_through_archive(const opc::OpcPackage& built) {
  auto bytes = write_package_stored(built);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto package = opc::read_package_with_limits(*bytes, opc::kUncheckedLimits);
  if (!package) return std::unexpected(PresentationError::package(std::move(package.error())));
  return std::move(*package);
}

Result<ReadBack> read_back_package(opc::OpcPackage built, const opc::OpcPackage* baseline) {
  std::optional<PackageChanges> found;
  if (baseline != nullptr && others_comparable(built, *baseline)) {
    found = changed_entries(built, *baseline);
  }
  if (!found) {
    auto package = read_back_through_archive(built);
    if (!package) return std::unexpected(std::move(package.error()));
    return ReadBack{std::move(*package), std::nullopt};
  }

  // The same keys, content types and package relationships as the
  // baseline, which reads back as itself: only the entries below are
  // written differently, and they meet the writer's and the reader's checks
  // in the order the round trip would apply them.
  PackageChanges& changes = *found;

  // Names, content types and the other sets passed these checks before;
  // a repeated Id is the one name check a changed set can fail.
  {
    opc::OpcPackage changed_sets;
    for (const std::string& key : changes.relationship_sets) {
      changed_sets.part_relationship_sets.emplace(key, built.part_relationship_sets.at(key));
    }
    if (auto ok = opc::validate_package_names(changed_sets); !ok) return fail(ok.error());
  }
  std::vector<opc::SharedBytes> written;
  written.reserve(changes.relationship_sets.size());
  for (const std::string& key : changes.relationship_sets) {
    auto bytes = opc::write_relationships(*built.part_relationship_sets.at(key));
    if (!bytes) return fail(bytes.error());
    written.push_back(opc::make_shared_bytes(std::move(*bytes)));
  }
  for (size_t i = 0; i < written.size(); ++i) {
    std::string entry = opc::rels_entry_name_of_source(changes.relationship_sets[i]);
    if (auto ok = opc::check_entry_xml_chars(built, entry, opc::view_of(written[i])); !ok) {
      return fail(ok.error());
    }
  }
  for (const std::string& key : changes.parts) {
    if (!is_xml_part(built.content_types, key)) continue;
    if (auto ok = opc::check_entry_xml_chars(built, key, opc::view_of(built.parts.at(key))); !ok) {
      return fail(ok.error());
    }
  }
  for (size_t i = 0; i < written.size(); ++i) {
    auto set = opc::parse_relationships_part(written[i]);
    if (!set) return fail(set.error());
    const std::string& key = changes.relationship_sets[i];
    forget_changed_source(built, opc::rels_entry_name_of_source(key), opc::view_of(written[i]));
    built.part_relationship_sets.insert_or_assign(key, std::move(*set));
  }
  for (const std::string& key : changes.parts) {
    forget_changed_source(built, key, opc::view_of(built.parts.at(key)));
  }
  built.package_relationships.next_id = baseline->package_relationships.next_id;
  built.source_content_types = baseline->source_content_types;
  return ReadBack{std::move(built), std::move(found)};
}

}  // namespace quarn::core
