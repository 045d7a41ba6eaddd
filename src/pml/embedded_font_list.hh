#pragma once
// The p:embeddedFontLst of the presentation part, written back exactly as
// read until an edit marks it edited.

#include <string>
#include <string_view>

#include "pml/xml_support.hh"

namespace quarn::pml {

struct EmbeddedFontList {
  std::string stored;            // the element exactly as read
  NamespaceBindings namespaces;  // in force inside the list element
  bool edited = false;
  bool operator==(const EmbeddedFontList&) const = default;
};

// "foreign embedded font list" for a root outside PresentationML, "not an
// embedded font list" for another PresentationML element.
[[nodiscard]] Result<EmbeddedFontList> read_embedded_font_list(std::string_view element,
                                                               const NamespaceScope& scope);
[[nodiscard]] std::string embedded_font_list_xml(const EmbeddedFontList& list);

}  // namespace quarn::pml
