#pragma once
// p:hf: four optional flags (an absent flag stays absent; the schema's
// default is never filled in), kept attributes and content.

#include <string_view>

#include "pml/slide_part.hh"
#include "xml/writer.hh"

namespace quarn::pml {

[[nodiscard]] Result<HeaderFooterFlags> read_header_footer_flags(std::string_view element,
                                                                 const NamespaceScope& scope);
void write_header_footer(xml::Writer& out, const HeaderFooterFlags& flags);

}  // namespace quarn::pml
