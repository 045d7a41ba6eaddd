// The presentation as PDF: slides, handouts and (when the renderer draws
// them) notes pages rendered, their faces prepared, archival output checked,
// and the file written whole in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.hh"
#include "core/presentation.hh"
#include "opc/package.hh"
#include "pdf/writer.hh"
#include "scene/deck_pages.hh"
#include "text/font_database.hh"

namespace quarn::core {

// A PDF writer error as a core error: refusals become the Pdf variant,
// the writer's own stops the Render variant with their text.
[[nodiscard]] PresentationError pdf_error_to_core(const pdf::PdfError& error);

struct PdfExport {
  std::string bytes;
  std::vector<std::string> diagnostics;
};

// Every slide of the package; `read` offers models of its parts already
// read (`read_parts_of`).
[[nodiscard]] Result<PdfExport> export_slides_pdf(const opc::OpcPackage& package,
                                                  const std::vector<text::FontInput>& fonts,
                                                  pdf::PdfConformance conformance,
                                                  scene::ReadParts read = {});

// Handout pages; `layout` indexes 1, 2, 3, 4, 6, 9 slides per page.
[[nodiscard]] Result<PdfExport> export_handout_pdf(const opc::OpcPackage& package, uint32_t layout,
                                                   const std::vector<text::FontInput>& fonts,
                                                   scene::ReadParts read = {});

// Every slide's notes page.
[[nodiscard]] Result<PdfExport> export_notes_pages_pdf(const opc::OpcPackage& package,
                                                       const std::vector<text::FontInput>& fonts,
                                                       scene::ReadParts read = {});

// Plain PDF of the notes pages with the built-in and embedded fonts only.
[[nodiscard]] Result<std::string> export_notes_pdf(const Presentation& presentation);

// Plain PDF of every slide with the built-in and embedded fonts only.
[[nodiscard]] Result<std::string> render_deck_pdf(const Presentation& presentation);

}  // namespace quarn::core
