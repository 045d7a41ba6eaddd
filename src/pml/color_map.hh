#pragma once
// p:clrMap, a:overrideClrMapping, a:masterClrMapping and p:clrMapOvr:
// readers of the copied element (with the scope in force at it) and writers.

#include <string>
#include <string_view>

#include "pml/slide_part.hh"
#include "xml/writer.hh"

namespace quarn::pml {

[[nodiscard]] Result<ColorMapElement> read_color_map_element(std::string_view element,
                                                             const NamespaceScope& scope);
[[nodiscard]] Result<ColorMapOverride> read_color_map_override(std::string_view element,
                                                               const NamespaceScope& scope);
[[nodiscard]] Result<MasterColorMapping> read_master_color_mapping(std::string_view element);

// All twelve mapping attributes in their fixed order, then the kept ones.
void write_color_map_element(xml::Writer& out, std::string_view name,
                             const ColorMapElement& element);
void write_color_map_override(xml::Writer& out, const ColorMapOverride& override_map);

}  // namespace quarn::pml
