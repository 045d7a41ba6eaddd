// Relationship sets: the typed links from a source (a part, or the package
// itself) to other parts or to external resources, as stored in a
// relationships part beside the source; the reader and writer of that part,
// Id allocation and the small operations on a set.
//
// Ids, types and targets are compared byte for byte everywhere: case counts
// and nothing is normalised.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "opc/error.hh"
#include "opc/relationship_list.hh"
#include "opc/shared_text.hh"

namespace quarn::opc {

// The relationship types of package signatures.
inline constexpr std::string_view kSignatureOriginRelType =
    "http://schemas.openxmlformats.org/package/2006/relationships/"
    "digital-signature/origin";
inline constexpr std::string_view kSignatureRelType =
    "http://schemas.openxmlformats.org/package/2006/relationships/"
    "digital-signature/signature";

inline constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view kTargetModeExternal = "External";
inline constexpr std::string_view kTargetModeInternal = "Internal";

struct RelationshipsLayout;  // relationships_edit.hh

// The relationships part a set was read from (or last rewritten into by an
// in-place edit or a merge). Immutable once built and shared between copies
// of a set, so cloning a package does not copy the bytes.
struct RelationshipsSource {
  SharedText xml;  // exactly as read, BOM included
  // Shares its entries with the set read, so reading costs no copy and an
  // unchanged set is told by identity.
  RelationshipList relationships_as_read;
  // Where the root of `xml` lies, when it is known that its span map reads
  // without fail (null: not known). Set by the merge that made the bytes,
  // so the next merge into the part needs no pass over its elements.
  std::shared_ptr<const RelationshipsLayout> layout = nullptr;
};

struct RelationshipSet {
  RelationshipList relationships;  // document order, new ones last
  std::shared_ptr<const RelationshipsSource> source;  // null: none
  // The number that the next Id allocation tries first. A set created empty
  // starts at 0; a set read from a part one past its largest Id number.
  std::uint32_t next_id = 0;
};

// The number N of an Id written "rId" N: an optional "+", then decimal
// digits (leading zeros allowed), at most 4294967295. Nothing otherwise.
[[nodiscard]] std::optional<std::uint32_t> relationship_id_number(
    std::string_view id);

// N + 1, except that after 4294967295 comes 1 (never 0).
[[nodiscard]] std::uint32_t successor_id_number(std::uint32_t n);

// The counter of a set read with these relationships: the successor of the
// largest Id number, 1 when no Id has a number.
template <class List>
[[nodiscard]] std::uint32_t next_id_after(const List& list) {
  std::optional<std::uint32_t> largest;
  for (const Relationship& rel : list) {
    if (auto n = relationship_id_number(rel.id); n && (!largest || *n > *largest)) largest = n;
  }
  return largest ? successor_id_number(*largest) : 1;
}

// Reads a relationships part into a set that keeps the bytes as its source.
// The shared overload keeps the caller's buffer instead of copying it.
[[nodiscard]] std::expected<RelationshipSet, OpcError> parse_relationships_part(
    std::string_view xml);
[[nodiscard]] std::expected<RelationshipSet, OpcError> parse_relationships_part(
    std::shared_ptr<const std::string> xml);

// The bytes of a set's relationships part: the source bytes while the list
// equals the list read from them, otherwise the fresh form. Fails when an Id
// repeats.
[[nodiscard]] std::expected<std::string, OpcError> write_relationships(
    const RelationshipSet& set);

// A fresh Id, skipping Ids in use; advances the counter past it.
std::string next_relationship_id(RelationshipSet& set);
// The same for callers that allocate many Ids in a row: `in_use` must hold
// exactly the Ids of `set.relationships`, and they keep it up to date.
std::string next_relationship_id(RelationshipSet& set,
                                 const std::unordered_set<std::string>& in_use);

// Appends an internal relationship (no TargetMode) with a fresh Id.
std::string add_relationship(RelationshipSet& set, std::string_view rel_type,
                             std::string_view target);

// Appends a relationship with TargetMode "External" and a fresh Id.
std::string add_external_relationship(RelationshipSet& set,
                                      std::string_view rel_type,
                                      std::string_view target);

// Removes every relationship with the Id and appends one with that Id, type
// and target, internal; moves the counter past the Id's number when needed.
void replace_relationship_by_id(RelationshipSet& set, std::string_view id,
                                std::string_view rel_type,
                                std::string_view target);

// Lookups over any list of relationships (a set's list, a vector, a span).
template <class List>
[[nodiscard]] const Relationship* find_relationship_by_id(const List& list, std::string_view id) {
  for (const Relationship& r : list)
    if (r.id == id) return &r;
  return nullptr;
}
template <class List>
[[nodiscard]] const Relationship* find_relationship_by_type(const List& list,
                                                            std::string_view rel_type) {
  for (const Relationship& r : list)
    if (r.rel_type == rel_type) return &r;
  return nullptr;
}
template <class List>
[[nodiscard]] std::vector<const Relationship*> relationships_of_type(const List& list,
                                                                    std::string_view rel_type) {
  std::vector<const Relationship*> out;
  for (const Relationship& r : list)
    if (r.rel_type == rel_type) out.push_back(&r);
  return out;
}

// Bytes of relationships parts read, or mapped for editing, since the
// process started; tests read it to see that an edit appending to a large
// part reads what it appends, not the whole part again.
[[nodiscard]] std::uint64_t relationships_bytes_read();
void count_relationships_bytes_read(std::uint64_t bytes);

// Whether no Id occurs twice in the list.
[[nodiscard]] bool relationship_ids_unique(const RelationshipList& list);

// True when `target_mode` is "External" ignoring ASCII case.
[[nodiscard]] bool relationship_is_external(const Relationship& rel);

}  // namespace quarn::opc
