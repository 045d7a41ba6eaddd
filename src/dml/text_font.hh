// Typefaces: a:latin, a:ea, a:cs, a:sym of run properties and a:buFont of
// paragraph properties. Only typeface is modelled; every other attribute
// (panose, pitchFamily, charset, declarations) is kept as read.
#pragma once

#include <string>
#include <string_view>

#include "dml/namespaces.hh"
#include "dml/text_error.hh"
#include "xml/writer.hh"

namespace quarn::dml {

struct TextFont {
  std::string typeface;  // may be empty: the schema allows it
  AttributePairs attributes;
  bool operator==(const TextFont&) const = default;
};

// `local` is the expected local name: "latin", "ea", "cs", "sym", "buFont".
[[nodiscard]] TextResult<TextFont> read_text_font(std::string_view xml, std::string_view local);
// One empty element: typeface first, then the kept attributes in order.
[[nodiscard]] TextResult<void> write_text_font(const TextFont& font, xml::Writer& w,
                                               std::string_view qname);

}  // namespace quarn::dml
