#include "core/comment_text.hh"

#include "dml/text_ops.hh"
#include "dml/text_reader.hh"
#include "dml/text_writer.hh"
#include "pml/namespaces.hh"

namespace quarn::core {
namespace {

dml::BindingList comment_bindings() {
  return {{"a", std::string(pml::kDrawingMlNs)}, {"p188", std::string(pml::kCommentModelNs)}};
}

}  // namespace

Result<std::string> comment_text_body_xml(std::string_view text) {
  dml::TextBody body = dml::new_text_body();
  dml::replace_text_body_text(body, text);
  // Written as if both prefixes were bound around it, then given its own
  // declarations so the body stands alone.
  auto xml = dml::write_text_body(body, "p188:txBody", comment_bindings());
  if (!xml) {
    return std::unexpected(PresentationError::mutation(
        PresentationErrorCode::kInvalidPresentationMutation, "mutate comments",
        dml::to_string(xml.error())));
  }
  const std::string declarations = " xmlns:p188=\"" + std::string(pml::kCommentModelNs) +
                                   "\" xmlns:a=\"" + std::string(pml::kDrawingMlNs) + "\"";
  xml->insert(std::string_view("<p188:txBody").size(), declarations);
  return std::move(*xml);
}

Result<std::string> comment_plain_text(const std::optional<std::string>& body_xml,
                                       std::string_view part_name) {
  if (!body_xml) return std::string();
  auto body = dml::read_text_body(*body_xml, "txBody", comment_bindings());
  if (!body) {
    return std::unexpected(PresentationError::malformed_part(std::string(part_name),
                                                             dml::to_string(body.error())));
  }
  return dml::paragraphs_plain_text(body->paragraphs);
}

}  // namespace quarn::core
