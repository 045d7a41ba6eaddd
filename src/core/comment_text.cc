/*
 * Fills a new body by replacing its text; both directions leave paragraphs and line breaks to the
 * dml text helpers.
 */
#include "core/comment_text.hh"

#include "dml/text_ops.hh"

namespace quarn::core {

dml::TextBody comment_text_body(std::string_view text) {
  dml::TextBody body = dml::new_text_body();
  dml::replace_text_body_text(body, text);
  return body;
}

std::string comment_plain_text(const std::optional<dml::TextBody>& body) {
  return body ? dml::paragraphs_plain_text(body->paragraphs) : std::string();
}

}  // namespace quarn::core
