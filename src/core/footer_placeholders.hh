// Footer placeholders (date, footer, slide number) of new slides: finding
// the template in a layout or master, checking it has somewhere to show,
// copying it with fresh ids, and the slide-number field it carries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/error.hh"
#include "core/field_ids.hh"
#include "dml/text_body_model.hh"
#include "pml/shape_element.hh"
#include "pml/shape_id.hh"
#include "pml/presentation_part.hh"

namespace quarn::core {

// The three kinds in the order they are always handled.
inline constexpr pml::PlaceholderKind kFooterKinds[] = {
    pml::PlaceholderKind::DateTime, pml::PlaceholderKind::Footer,
    pml::PlaceholderKind::SlideNumber};

// Whether the element is a p:sp whose p:ph carries exactly this type (idx
// not compared; a p:ph without type never matches).
[[nodiscard]] bool is_footer_match(const pml::ShapeElement& element,
                                   const pml::PlaceholderType& type);
// The first match depth first, a group's children where the group stands.
[[nodiscard]] const pml::ShapeElement* find_placeholder_by_key(
    const std::vector<pml::ShapeElement>& shapes, const pml::PlaceholderType& type);
[[nodiscard]] pml::ShapeElement* find_placeholder_by_key(std::vector<pml::ShapeElement>& shapes,
                                                         const pml::PlaceholderType& type);
[[nodiscard]] uint64_t count_placeholders_of_key(const std::vector<pml::ShapeElement>& shapes,
                                                 const pml::PlaceholderType& type);

// The single placeholder a key inherits geometry from in a layout or
// master; a second match is "ambiguous inherited footer geometry".
[[nodiscard]] Result<const pml::SpShape*> find_inherited_footer_source(
    const std::vector<pml::ShapeElement>& shapes, const pml::PlaceholderKey& key);

// Success when the placeholder has a positive extent of its own or
// inherited; else InvalidSlideMutation "set the header and footer" /
// "missing effective footer geometry".
[[nodiscard]] Result<void> footer_geometry_of(const pml::SpShape& shape,
                                              const std::vector<pml::ShapeElement>& layout,
                                              const std::vector<pml::ShapeElement>* master);

// A copy of the template with a fresh id and the name "{label} {id}".
[[nodiscard]] Result<pml::SpShape> copy_placeholder_shape(const pml::SpShape& sp,
                                                          const pml::PlaceholderType& type,
                                                          pml::UsedShapeIds& ids);
// The first match copied (fields with fresh ids), inside copies of the
// groups that enclose it and nothing else; ids are allocated inside out.
[[nodiscard]] Result<std::optional<pml::ShapeElement>> copy_footer_placeholders(
    const std::vector<pml::ShapeElement>& shapes, const pml::PlaceholderType& type,
    pml::UsedShapeIds& ids, FieldIds& fields);

// Makes the body show a slide-number field: unchanged when its first typed
// field is one, else rebuilt around a new "slidenum" field showing "‹#›".
[[nodiscard]] Result<void> footer_slide_number_text(dml::TextBody& body, FieldIds& fields);

// What a footer placeholder is to show.
struct FooterSlideNumber {};
struct FooterDateField {
  std::string field_type;           // "datetime1", ... as given
  std::optional<std::string> text;  // the cached date, if any
};
using FooterContent = std::variant<FooterSlideNumber, std::string, FooterDateField>;

// Whether the body already shows the content, so that footer_field_text
// leaves it alone (and mints no field id).
[[nodiscard]] bool footer_content_shown(const dml::TextBody& body, const FooterContent& content);
// Makes the body show the content, leaving it alone when it already does:
// plain text replaces the paragraphs (a field showing the same text becomes
// text); a date field is kept when it is the body's one run element of the
// same type ("datetime" counting as "datetime1") and, when asked, text.
[[nodiscard]] Result<void> footer_field_text(dml::TextBody& body, const FooterContent& content,
                                             FieldIds& fields);
// The paragraph a body holds when it shows only `field`, formatted like the
// first paragraph.
[[nodiscard]] dml::TextParagraph build_field_paragraph(
    const std::vector<dml::TextParagraph>& paragraphs, dml::TextField field);

// The p:sldId entry of a new slide; ids outside 256..=2147483647 refused
// with the invalid-value "PowerPoint slide id {} is outside 256..=2147483647".
[[nodiscard]] std::expected<pml::SlideIdEntry, xml::OxmlError> new_slide_record(
    uint32_t slide_id, std::string relationship_id);

[[nodiscard]] PresentationError add_slide_error(std::string reason);

}  // namespace quarn::core
