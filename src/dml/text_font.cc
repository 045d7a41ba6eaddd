/*
 * Turns one typeface element into a TextFont and writes it back as an element that has attributes
 * and no content. Reading checks the root tag's name and namespace first, then takes typeface,
 * then the other attributes, and last makes sure the document ends there. The first failure ends
 * the read, so no partly filled font is returned.
 */
#include "dml/text_font.hh"

#include <optional>

#include "dml/text_attributes.hh"
#include "dml/text_reading.hh"
#include "dml/text_scope.hh"

namespace quarn::dml {

TextResult<TextFont> read_text_font(std::string_view xml, std::string_view local) {
  xml::Reader reader(xml);
  auto root = read_root_element(reader, local);
  if (!root) return std::unexpected(root.error());
  xml::StartTag tag = root->tag();
  if (qname_local(tag.name()) != local) {
    return std::unexpected(unexpected_text_element_error(xml::lossy_utf8(tag.name())));
  }
  if (auto ok = check_drawingml_element_namespace(tag); !ok) return std::unexpected(ok.error());
  // walk stays empty unless walking_attributes_once() says so; both lookups below then branch on
  // it, so typeface and the rest come from the same source.
  std::optional<AttributeWalk> walk;
  if (walking_attributes_once()) walk.emplace(tag);
  // An empty typeface is valid; only a missing one is refused.
  auto typeface = walk ? walk->value("typeface") : text_attribute_value(tag, "typeface");
  if (!typeface) return std::unexpected(typeface.error());
  if (!*typeface) {
    return std::unexpected(missing_text_attribute_error(xml::lossy_utf8(local), "typeface"));
  }
  auto attributes = walk ? walk->unmodelled({"typeface"})
                         : read_element_attributes(tag, {"typeface"});
  if (!attributes) return std::unexpected(attributes.error());
  // A start tag leaves its end tag in the reader, and it has to come next; an empty element has
  // nothing to close.
  if (root->kind == xml::EventKind::kStart) {
    if (auto ok = expect_element_end(reader, local); !ok) return std::unexpected(ok.error());
  }
  if (auto ok = expect_end_of_content(reader); !ok) return std::unexpected(ok.error());
  return TextFont{std::move(**typeface), std::move(*attributes)};
}

TextResult<void> write_text_font(const TextFont& font, xml::Writer& w, std::string_view qname) {
  w.start(qname);
  w.attr("typeface", font.typeface);
  for (const auto& a : font.attributes) w.attr(a.name, a.value);
  w.end(qname);
  return {};
}

}  // namespace quarn::dml
