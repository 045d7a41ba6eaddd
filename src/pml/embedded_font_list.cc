#include "pml/embedded_font_list.hh"

#include "pml/namespaces.hh"
#include "pml/slide_reader_support.hh"

namespace quarn::pml {

Result<EmbeddedFontList> read_embedded_font_list(std::string_view element,
                                                 const NamespaceScope& scope) {
  EventReader reader(element);
  auto first = first_part_element(reader);
  if (!first) return std::unexpected(first.error());
  if (!*first) return std::unexpected(xml::invalid_value_error("not an embedded font list"));
  auto own = child_namespace_scope(scope, (*first)->tag);
  if (!own) return std::unexpected(own.error());
  if (!element_in_namespace(*own, (*first)->tag.qname, kPresentationMlNs)) {
    return std::unexpected(xml::invalid_value_error("foreign embedded font list"));
  }
  if (local_name((*first)->tag.qname) != "embeddedFontLst") {
    return std::unexpected(xml::invalid_value_error("not an embedded font list"));
  }
  return EmbeddedFontList{std::string(element), snapshot_namespace_scope(*own), false};
}

std::string embedded_font_list_xml(const EmbeddedFontList& list) { return list.stored; }

}  // namespace quarn::pml
