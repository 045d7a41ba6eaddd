// Payload rules and relationship ids of part XML.
//
//   auto ok = check_payload_rules(bytes);                   // one root, nothing
//                                                           // but space outside it
//   auto out = remap_relationship_ids(bytes, {{"rId2", "rId9"}}, true);
//   auto ids = referenced_relationship_ids(bytes);          // ids still in use
//
// A relationship attribute is one whose prefix resolves, in its element's
// scope, to the officeDocument relationships namespace, whatever the prefix
// or local name. Every function reads the payload and returns new values;
// the payload is never changed and never partly rewritten.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "xml/error.hh"
#include "xml/namespace_scope.hh"
#include "xml/splice.hh"
#include "xml/tokenizer.hh"

namespace quarn::xml {

inline constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

using IdMap = std::map<std::string, std::string, std::less<>>;

// Checks the document rules: a declaration only first, a DOCTYPE only in the
// prolog, exactly one root, nothing but white space, comments and PIs
// outside it, no "--" in comments.
[[nodiscard]] Result<void> check_payload_rules(std::string_view payload);

// Renames relationship ids through `map` after checking the document rules.
// With `rid_only`, only values "rId" + digits are renamed. An empty map
// returns an unchanged copy.
[[nodiscard]] Result<std::string> remap_relationship_ids(std::string_view payload,
                                                         const IdMap& map, bool rid_only);

// The replacements renaming one tag's relationship attributes, in attribute
// order. `tag_offset` is the offset of the tag's "<" in `payload`.
[[nodiscard]] Result<ReplacementList> rewrite_relationship_ids(
    std::string_view payload, uint64_t tag_offset, const StartTag& tag,
    const NamespaceScope& scope, XmlVersion version, const IdMap& map, bool rid_only);

// Every non-empty relationship-attribute value in document order, repeats
// kept. Checks balance only (not the root rules).
[[nodiscard]] Result<std::vector<std::string>> referenced_relationship_ids(std::string_view payload);

// The per-tag step of referenced_relationship_ids.
[[nodiscard]] Result<void> collect_relationship_attribute_values(const StartTag& tag,
                                                                 const NamespaceScope& scope,
                                                                 std::vector<std::string>& out);

// For an a:hlinkClick / hlinkHover / hlinkMouseOver whose relationship id is
// in `removed`: the text of a self-closing element that links nowhere
// (namespace declarations kept, empty id, action "ppaction://noaction").
// nullopt for any other element or id.
[[nodiscard]] Result<std::optional<std::string>> neutralize_removed_hyperlink(
    const StartTag& tag, const NamespaceScope& scope, const std::set<std::string, std::less<>>& removed);

}  // namespace quarn::xml
