// Two scans of caller XML for a raw element replacement: the relationship
// references it makes, and whether it says the same as the current XML when
// both are plain text and table markup.
//
//   auto refs = collect_relationship_references(xml);   // document order
//   auto same = owner_xml_canonically_equal(current, replacement);
//
// Both follow xmlns declarations element by element; prefixes themselves
// never matter.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hh"

namespace quarn::core {

// One attribute in the relationships namespace. Two references are
// identical when all five fields are equal.
struct RelationshipReference {
  std::string element_namespace;  // empty: no namespace, or an unbound prefix
  std::string element_local;
  std::string attribute_local;
  std::string id;                     // unescaped
  std::optional<std::string> action;  // the element's unprefixed `action`, unescaped
  bool operator==(const RelationshipReference&) const = default;
};

// Every relationship reference of the text, in document order. A reader or
// attribute error fails with InvalidShapeMutation "replace XML" and its text.
[[nodiscard]] Result<std::vector<RelationshipReference>> collect_relationship_references(
    std::string_view xml);

// The canonical token list of a text made only of the text and table
// elements a replacement may restate, or none for any other text.
[[nodiscard]] Result<std::optional<std::vector<std::string>>> text_markup_signature(
    std::string_view xml);

// True when both texts have a signature and the signatures are equal; the
// current text is examined first.
[[nodiscard]] Result<bool> owner_xml_canonically_equal(std::string_view current,
                                                       std::string_view replacement);

}  // namespace quarn::core
