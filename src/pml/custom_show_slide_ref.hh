#pragma once
// The slide references of custom shows: inside `p:custShowLst`, each
// `p:sld` names a slide through its relationship id. Validation collects
// them to find custom shows that point at no slide of the deck.

#include <string>
#include <vector>

#include "pml/xml_support.hh"
#include "xml/tokenizer.hh"

namespace quarn::pml {

// When `tag` is a PresentationML `sld` (resolved through `scope`, the scope
// in force at the element, its own declarations applied), appends to `ids`,
// in attribute order, the decoded value of every attribute whose prefix
// resolves to the relationships namespace and whose local name is `id`.
// Any other element leaves `ids` as it was. A malformed attribute fails with
// XmlAttr, an undecodable value with Xml; `ids` is then unchanged.
[[nodiscard]] Result<void> read_custom_show_slide_ref(const xml::StartTag& tag,
                                                      const NamespaceScope& scope,
                                                      std::vector<std::string>& ids,
                                                      xml::XmlVersion version = xml::XmlVersion::k10);

}  // namespace quarn::pml
