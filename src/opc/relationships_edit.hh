// Editing a relationships part in place: a span map of where the root, each
// Relationship element and each attribute lie in the bytes, byte-range
// splices, and the replacement of a set's list that keeps comments, spacing,
// prefixes, unknown attributes and extension elements of the part.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "opc/error.hh"
#include "opc/relationships.hh"
#include "opc/xml_namespace.hh"
#include "xml/namespace_scope.hh"
#include "xml/tokenizer.hh"

namespace quarn::opc {

// Old relationship Id -> new Id. Ordered, so whoever walks it sees the same
// order on every run.
using IdRemap = std::map<std::string, std::string, std::less<>>;

// Half-open byte range of the input, counted from its first byte (a
// byte-order mark included).
using ByteSpan = xml::ByteSpan;

// Replaces [start, end) by `replacement`: start == end inserts, an empty
// replacement deletes.
struct RelationshipsEdit {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::string replacement;
};

struct SpannedAttribute {
  std::string raw_name;  // as written, prefix included
  std::string value;     // decoded
  // For xmlns and xmlns:*, the namespace reserved for declarations; for
  // another prefixed name, the namespace its prefix is bound to here; absent
  // for an unprefixed name.
  std::optional<std::string> namespace_uri;
  // After the first ":" for a prefixed name, else the whole name; the whole
  // raw name for xmlns and xmlns:*.
  std::string local_name;
  ByteSpan value_span;  // between the quotes, as written
  // From the whitespace directly before the name (not before the tag's "<")
  // to just after the closing quote.
  ByteSpan whole_span;
};

struct SpannedElement {
  std::vector<SpannedAttribute> attributes;
  ByteSpan span;                    // "<" to just after its end tag's ">"
  std::uint64_t start_tag_end = 0;  // just after the start tag's ">"
  bool self_closing = false;
};

struct RelationshipsSpanMap {
  std::string root_name;  // qualified, as written
  std::vector<SpannedAttribute> root_attributes;
  std::vector<SpannedElement> elements;  // the Relationship children
  std::vector<ByteSpan> children;        // every child element of the root
  std::uint64_t root_start_tag_end = 0;
  // The "<" of the root's end tag; root_start_tag_end when self-closing.
  std::uint64_t root_end_tag_start = 0;
  bool root_self_closing = false;
};

// The root of a relationships part whose span map reads without fail and
// whose root is not self-closing: what a merge into the part reads of its
// span map, kept beside the bytes so that it is not mapped again.
struct RelationshipsLayout {
  std::string root_name;
  std::vector<SpannedAttribute> root_attributes;
  std::uint64_t root_start_tag_end = 0;
  std::uint64_t root_end_tag_start = 0;
};

// The namespace Namespaces in XML reserves for declarations (xmlns,
// xmlns:p); the one "xml" is bound to is kXmlNamespace.
inline constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

// Maps a relationships part. Stricter than the part reader: the root must be
// Relationships in the relationships namespace, and every attribute prefix
// must be bound.
[[nodiscard]] std::expected<RelationshipsSpanMap, OpcError>
read_relationships_span_map(std::string_view xml);

// Every attribute of a tag with its spans and namespace, as the span map
// lists them. An unbound prefix, or two attributes that name the same thing
// through different prefixes, make the part unfit for editing by span.
[[nodiscard]] std::expected<std::vector<SpannedAttribute>, OpcError> spanned_attributes(
    const xml::StartTag& tag, const xml::NamespaceScope& scope, xml::XmlVersion version,
    std::string& scratch);

// The layout of the bytes a span map was read from; null for a
// self-closing root.
[[nodiscard]] std::shared_ptr<const RelationshipsLayout> layout_of(const RelationshipsSpanMap& map);

// The attribute with this qualified name as written (prefix included).
[[nodiscard]] const SpannedAttribute* attribute_named(const SpannedElement& element,
                                                      std::string_view raw_name);

// Splices the edits into a copy of `xml`. Edits are sorted by start (stable)
// and must neither overlap nor run past the end; offsets all refer to `xml`.
[[nodiscard]] std::expected<std::string, OpcError> apply_relationships_edits(
    std::string_view xml, std::vector<RelationshipsEdit> edits);

// Whether a list may be written by in-place edits: its Ids are unique, and
// every relationship has a type and a target free of control characters and
// a TargetMode, if any, of exactly "External" or "Internal". A target is
// not empty unless the list it replaces already holds an empty target of
// that type and mode (here: the list itself).
[[nodiscard]] bool relationship_list_editable(const RelationshipList& list);

// Gives a set a new list by editing its part in place: kept relationships
// keep their elements (Ids renamed through `remap`), dropped ones lose
// theirs, new ones are appended before the root's end tag. The result is
// read back and must give exactly `list`; it becomes the new set's source.
[[nodiscard]] std::expected<RelationshipSet, OpcError> replace_relationship_list(
    const RelationshipSet& set, const RelationshipList& list,
    const IdRemap& remap);

}  // namespace quarn::opc
