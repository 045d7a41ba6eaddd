/*
 * Builds plain text runs for the text body model, escaping what XML cannot carry, and appends them
 * to a paragraph while keeping its preserved children in place.
 */
#include "dml/text_body_model.hh"

#include <cstdio>

namespace quarn::dml {

namespace {

void append_escape(std::string& out, unsigned code) {
  // The result, such as "_x0001_", is seven characters and fills the buffer exactly with its
  // terminator, so code must not exceed 0xFFFF.
  char buf[8];
  std::snprintf(buf, sizeof buf, "_x%04X_", code);
  out += buf;
}

}  // namespace

TextRunElement new_text_run(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      append_escape(escaped, c);
    } else if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
               (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
      // U+FFFE and U+FFFF are no XML characters.
      append_escape(escaped, 0xFFFE | (static_cast<unsigned char>(text[i + 2]) & 1));
      i += 2;
    } else {
      escaped += static_cast<char>(c);
    }
  }
  TextRun run;
  // Copied before the move below empties escaped.
  run.text.text = escaped;
  run.text.source_text = std::move(escaped);
  return run;
}

TextRun& append_text_run(TextParagraph& paragraph, std::string_view text) {
  const std::uint32_t n = static_cast<std::uint32_t>(paragraph.run_elements.size());
  for (auto& t : paragraph.preserved_children) {
    // With two runs, a:endParaRPr is slot 3 and tokens after it have position 4. A third run
    // pushes these to 5.
    if (t.position >= n + 2) ++t.position;
  }
  paragraph.run_elements.push_back(new_text_run(text));
  return std::get<TextRun>(paragraph.run_elements.back());
}

}  // namespace quarn::dml
