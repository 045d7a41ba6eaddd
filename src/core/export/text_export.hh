// The runs of one paragraph as HTML or Markdown text: escaping, line
// breaks, emphasis elements, fields as their stored text, and run
// hyperlinks checked before they become links. Also the escapers the other
// export steps share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hh"
#include "core/export/export_state.hh"
#include "core/export/text_styles.hh"
#include "dml/text_body_model.hh"

namespace quarn::core {

inline constexpr std::string_view kHtmlLineBreak = "<br />";
inline constexpr std::string_view kMarkdownLineBreak = "  \n";

[[nodiscard]] std::string escape_html_text(std::string_view text);
[[nodiscard]] std::string escape_markdown_text(std::string_view text);
// escape_markdown_text, then blanks, tabs and carriage returns as character
// references so Markdown keeps white space exactly.
[[nodiscard]] std::string escape_markdown_run_text(std::string_view text);
// Line feeds and vertical tabs become `markup`.
[[nodiscard]] std::string replace_line_breaks(std::string_view text, std::string_view markup);
void drop_hidden_slide_link(SemanticExporter& exporter, std::string_view path);

// The paragraph's items in the exporter's format, without a final line
// feed. Links the export cannot vouch for are left out with a diagnostic;
// the run's text is always written.
[[nodiscard]] Result<std::string> export_run_text(SemanticExporter& exporter, uint64_t slide,
                                                  const std::vector<dml::TextRunElement>& items,
                                                  const ExportRunStyle& base, std::string_view path);

}  // namespace quarn::core
