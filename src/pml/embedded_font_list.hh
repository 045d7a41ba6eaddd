#pragma once
// The p:embeddedFontLst of the presentation part: one item per content
// piece, each a parsed entry or the raw text of a piece that does not read
// as one (white space between entries among them). Written back exactly as
// read until an edit marks it edited; then from its items.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pml/embedded_font_entry.hh"
#include "pml/xml_support.hh"

namespace quarn::pml {

using EmbeddedFontListItem = std::variant<EmbeddedFontEntry, std::string>;

struct EmbeddedFontList {
  std::string stored;  // the element exactly as read
  std::string start_tag;
  std::string end_tag;
  std::vector<EmbeddedFontListItem> items;
  NamespaceBindings namespaces;  // in force inside the list element
  bool edited = false;
  bool operator==(const EmbeddedFontList&) const = default;
};

// "foreign embedded font list" for a root outside PresentationML, "not an
// embedded font list" for another PresentationML element.
[[nodiscard]] Result<EmbeddedFontList> read_embedded_font_list(std::string_view element,
                                                               const NamespaceScope& scope);
[[nodiscard]] std::string embedded_font_list_xml(const EmbeddedFontList& list);

// p:font elements naming `typeface`, in parsed and raw items alike.
[[nodiscard]] Result<std::uint64_t> count_embedded_font_typeface(const EmbeddedFontList& list,
                                                                 std::string_view typeface);
// Removes and returns the item at `index` and marks the list edited; none
// (and no change) when there is no such item.
std::optional<EmbeddedFontListItem> remove_embedded_font_entry_at(EmbeddedFontList& list,
                                                                  std::size_t index);

}  // namespace quarn::pml
