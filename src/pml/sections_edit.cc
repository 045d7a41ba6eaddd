// Replacing the sections of a presentation part.

#include <set>

#include "pml/comment_prefixes.hh"
#include "pml/presentation_part.hh"

namespace quarn::pml {

// Checks a complete replacement list against the part's slides and stores it only after every
// check has passed, so a failed call leaves the part as it was. Section ids must be present, well
// formed and distinct, and a slide id may occur once across the whole list, which also rules out a
// repeat inside one section. Slides that no section names are accepted. An empty list clears the
// sections, unless the stored list holds other content that would go with them.
Result<void> edit_sections(PresentationPart& part, std::vector<SectionEntry> sections) {
  std::set<std::uint32_t> known;
  for (const auto& slide : part.slides) known.insert(slide.id);
  std::set<std::string> ids;
  std::set<std::uint32_t> taken;
  for (const auto& section : sections) {
    if (!section.id) return std::unexpected(xml::invalid_value_error("section mutation requires an id"));
    if (!is_braced_guid(*section.id)) {
      return std::unexpected(
          xml::invalid_value_error("section id is not a braced GUID: " + *section.id));
    }
    if (!ids.insert(*section.id).second) {
      return std::unexpected(xml::invalid_value_error("duplicate section id " + *section.id));
    }
    for (std::uint32_t id : section.slide_ids) {
      if (!known.contains(id)) {
        return std::unexpected(
            xml::invalid_value_error("unknown section slide id " + std::to_string(id)));
      }
      if (!taken.insert(id).second) {
        return std::unexpected(xml::invalid_value_error(
            "slide id " + std::to_string(id) + " belongs to more than one section"));
      }
    }
  }
  // The span is a pair of byte offsets into the extension list text; checking it first keeps end -
  // begin from wrapping and substr from throwing.
  if (sections.empty() && part.extension_list_xml && part.section_list_span) {
    const auto [begin, end] = *part.section_list_span;
    if (begin > end || end > part.extension_list_xml->size()) {
      return std::unexpected(xml::invalid_value_error("section list lies outside the extension list"));
    }
    auto payload = section_list_has_direct_payload(
        std::string_view(*part.extension_list_xml).substr(begin, end - begin),
        part.extension_list_namespaces);
    if (!payload) return std::unexpected(payload.error());
    if (*payload) {
      return std::unexpected(xml::invalid_value_error(
          "cannot clear sections while preserving direct section-list raw payload"));
    }
  }
  part.sections = std::move(sections);
  part.sections_edited = true;
  return {};
}

}  // namespace quarn::pml
