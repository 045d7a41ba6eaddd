// Paragraphs as plain paragraphs or as items of nested bulleted and
// numbered lists, numbered per level with the source scheme and start.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.hh"
#include "core/export/export_state.hh"
#include "core/export/text_styles.hh"
#include "dml/text_body_model.hh"

namespace quarn::core {

[[nodiscard]] Result<void> export_list_paragraph(SemanticExporter& exporter, uint64_t slide,
                                                 const dml::TextParagraph& paragraph,
                                                 const ExportLevelStyles& styles, std::string_view path);
void close_open_lists(SemanticExporter& exporter);

// Bijective base 26, uppercase (1 "A", 27 "AA"); 0 gives "".
[[nodiscard]] std::string alphabetic_list_label(uint32_t number);
// Greedy uppercase roman numerals without bar notation; 0 gives "".
[[nodiscard]] std::string roman_list_label(uint32_t number);

}  // namespace quarn::core
