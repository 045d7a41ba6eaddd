// A whole presentation as one HTML or Markdown document that keeps the
// reading structure of the deck: a heading per slide, paragraphs, lists,
// tables, pictures and speaker notes. Positions, sizes and fills are never
// looked at; what cannot be shown becomes a diagnostic.
#pragma once

#include <vector>

#include "core/error.hh"
#include "core/export/export_state.hh"
#include "pml/shape_element.hh"

namespace quarn::core {

// The first title or centred-title placeholder (shape or picture), depth
// first through groups and alternate content.
[[nodiscard]] const pml::ShapeElement* find_slide_title_shape(const std::vector<pml::ShapeElement>& shapes);

[[nodiscard]] Result<SemanticExport> export_document(SemanticExporter& exporter);

[[nodiscard]] Result<SemanticExport> export_html_document(const Presentation& p, ExportOptions options);
[[nodiscard]] Result<SemanticExport> export_markdown_document(const Presentation& p, ExportOptions options);

}  // namespace quarn::core
