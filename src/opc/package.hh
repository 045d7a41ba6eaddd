// The in-memory package: part bytes by part name, content types, the
// package's own relationships and the relationship set of each source part,
// plus the source copies the writer needs to give unchanged content back
// byte for byte.
//
// A plain value: copying it copies the maps and shares every byte buffer,
// which is immutable, so an edit's clone costs no part bytes.
//
// Names are stored as given; every lookup folds names (normalisation plus
// ASCII lower-casing), and when several stored keys fold alike the smallest
// stored key, as a byte string, is the one found.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "opc/bytes.hh"
#include "opc/content_types.hh"
#include "opc/copy_on_write.hh"
#include "opc/folded_key_map.hh"
#include "opc/part_name.hh"
#include "opc/relationships.hh"

namespace quarn::opc {

// Relationship sets shared by copies of a package: an edit's clone costs a
// reference per set instead of a copy of every relationship.
using SharedRelationshipSet = CopyOnWrite<RelationshipSet>;

using PartMap = FoldedKeyMap<SharedBytes>;
using RelationshipSetMap = FoldedKeyMap<SharedRelationshipSet>;

class RelationshipTargetIndex;  // relationship_target_index.hh

struct OpcPackage {
  SharedContentTypes content_types;
  RelationshipSet package_relationships;  // the content of /_rels/.rels
  // Keyed by the source part's name, never by the relationship part's. A set
  // may exist for a name that has no part.
  RelationshipSetMap part_relationship_sets;
  // Every part but [Content_Types].xml and the relationship parts.
  PartMap parts;
  // Present only for a package read from an archive; shared by copies.
  std::shared_ptr<const ContentTypesSource> source_content_types;
  // Entry name (no leading "/") -> bytes as read, for each XML entry that
  // already held a character XML 1.0 cannot carry; the writer lets exactly
  // these bytes through.
  std::unordered_map<std::string, SharedBytes> invalid_xml_sources;
  // Which sets may point at a part by its last name segment, as of some
  // earlier state of `part_relationship_sets` (null until asked): carried
  // to the state at hand over what changed since. Shared by copies.
  std::shared_ptr<const RelationshipTargetIndex> target_index;
};

// The stored key a name reaches, or nothing.
[[nodiscard]] const std::string* resolve_part_data_key(const OpcPackage& package,
                                                       std::string_view name);
[[nodiscard]] const std::string* resolve_part_rels_key(const OpcPackage& package,
                                                       std::string_view name);

// A read-only view of a part's bytes, valid while the part is not replaced.
[[nodiscard]] std::optional<std::string_view> part_bytes(const OpcPackage& package,
                                                         std::string_view name);
// The shared buffer itself, for callers that keep the bytes beyond an edit.
[[nodiscard]] SharedBytes part_buffer(const OpcPackage& package, std::string_view name);

[[nodiscard]] const RelationshipSet* part_relationships(const OpcPackage& package,
                                                        std::string_view source_part);
[[nodiscard]] RelationshipSet* part_relationships_mut(OpcPackage& package,
                                                      std::string_view source_part);
// The relationship of that id in the part's set, or null.
[[nodiscard]] const Relationship* find_part_relationship(const OpcPackage& package,
                                                         std::string_view source_part, std::string_view id);

// Stores under the resolved key, or under the name exactly as passed.
void set_part_bytes(OpcPackage& package, std::string_view name, SharedBytes bytes);
void set_part_bytes(OpcPackage& package, std::string_view name, std::string bytes);
// Removes the part and hands its bytes over; null when there was none.
SharedBytes remove_part_bytes(OpcPackage& package, std::string_view name);

// The set of a source part, created empty (Id counter 0) under the name as
// passed when none matches.
RelationshipSet& part_relationships_entry(OpcPackage& package, std::string_view source_part);
void set_part_relationships(OpcPackage& package, std::string_view source_part,
                            RelationshipSet set);
std::optional<RelationshipSet> remove_part_relationships(OpcPackage& package,
                                                         std::string_view source_part);

// Whether the writer writes an entry of that name: a part, the relationship
// part of one of the sets, the package's own relationship part or the
// content types. Names compare folded.
[[nodiscard]] bool writes_entry(const OpcPackage& package, std::string_view name);

// The part name of the relationship part written for a source part's set.
[[nodiscard]] std::string rels_part_name_of_source(std::string_view source_part);

// Content types after an edit that added, changed or removed the parts and
// relationship sets of the keys given (as stored before or after it): each
// relationship part written for a set among them that nothing covers gets
// the rels Default, and the Overrides naming one of those parts or
// relationship parts that is gone now are dropped. Nothing else changes, so
// what a deck held as opened, faults included, stays for validation to tell.
void settle_content_types(OpcPackage& package, std::span<const std::string> parts,
                          std::span<const std::string> relationship_sets);

inline constexpr std::string_view kOfficeDocumentRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";

// The main document's part name from the first officeDocument relationship:
// its target, with "/" put in front when missing; nothing else normalised.
[[nodiscard]] std::optional<std::string> main_document_part(
    const RelationshipList& relationships);

}  // namespace quarn::opc
