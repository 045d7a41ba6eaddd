/*
 * Picks slide relationship ids out of one start tag. The element and each `id` attribute are
 * resolved through the same scope, so the prefixes a document chose do not matter.
 */
#include "pml/custom_show_slide_ref.hh"

#include "pml/namespaces.hh"
#include "pml/shape_reading.hh"
#include "xml/attributes.hh"

namespace quarn::pml {

Result<void> read_custom_show_slide_ref(const xml::StartTag& tag, const NamespaceScope& scope,
                                        std::vector<std::string>& ids, xml::XmlVersion version) {
  auto ns = resolve_element_namespace(scope, tag.name());
  if (!ns || *ns != kPresentationMlNs || local_name(tag.name()) != "sld") return {};
  // All attributes are collected before the first id is appended, so a failure here cannot leave
  // `ids` partly filled.
  auto attributes = xml::collect_attributes(tag, version);
  if (!attributes) return std::unexpected(attributes.error());
  for (auto& pair : *attributes) {
    // Unprefixed attributes have no namespace, so a bare `id` never counts.
    if (local_name(pair.name) != "id") continue;
    auto attribute_ns = resolve_attribute_namespace(scope, pair.name);
    if (attribute_ns && *attribute_ns == kRelationshipsNs) ids.push_back(std::move(pair.value));
  }
  return {};
}

}  // namespace quarn::pml
