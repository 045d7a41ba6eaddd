#pragma once
// Moving a piece of XML text (a table style, a theme style element, part of
// a notes master) into another document: the piece may lean on declarations
// of ancestors it leaves behind, and meet other ones in its new place.

#include <string>
#include <string_view>
#include <vector>

#include "xml/error.hh"

namespace quarn::xml {

struct NamespaceDeclaration {
  std::string prefix;  // empty: the default namespace
  std::string uri;     // unescaped
  bool operator==(const NamespaceDeclaration&) const = default;
};

// Writes onto the fragment's first start tag each declaration it does not
// make itself (its own binding wins), in list order, then `xmlns=""` when
// neither the list nor the tag sets a default, so the piece cannot fall into
// a default namespace of its new place. Every byte after that start tag
// stays as it is. A fragment not beginning with a start or empty tag fails
// with MissingElement "a:tblStyle".
[[nodiscard]] Result<std::string> qualify_fragment_namespaces(
    std::string_view fragment, const std::vector<NamespaceDeclaration>& declarations);

}  // namespace quarn::xml
