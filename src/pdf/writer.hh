// The PDF file of a render document, written whole in memory: plain PDF 1.7
// or archival PDF/A-2b and PDF/A-3b. Every object number and resource is
// settled before the first object is written, each object is written once,
// and the same inputs always give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/error.hh"
#include "pdf/fonts.hh"
#include "pdf/structure.hh"
#include "scene/display_list.hh"
#include "scene/page_notes.hh"

namespace quarn::pdf {

enum class PdfConformance : uint8_t { PdfA2b = 0, PdfA3b = 1, Plain = 2 };

// Refusals happen before: fonts are prepared by prepare_pdf_fonts, archival
// output is checked by check_pdfa_document. The only errors here are the
// writer's own stops (object numbers or pattern steps out of range).
// `structure` tags the output when it is valid for the document's pages.
// A picture that cannot be embedded is left out and noted in `notes`, when
// given.
[[nodiscard]] PdfResult<std::string> write_pdf(const scene::RenderDocument& document,
                                               PdfConformance conformance, PreparedFonts fonts,
                                               const StructureTree* structure = nullptr,
                                               scene::PageNotes* notes = nullptr);

// The archival checks, page by page: colours and paints within range,
// links only to web, mail and telephone addresses. The first failure.
[[nodiscard]] PdfResult<void> check_pdfa_document(const scene::RenderDocument& document);
[[nodiscard]] PdfResult<void> check_pdfa_paint(const dml::Paint& paint);
[[nodiscard]] PdfResult<void> check_pdfa_items(std::span<const scene::DisplayItem> items);

// Plain output writes no action for a link whose target runs script,
// carries its own content or reaches local files (javascript, vbscript, data,
// file): its text is drawn, unlinked. Archival output refuses such a link
// instead (check_pdfa_document).
[[nodiscard]] bool writes_link(const scene::LinkAreaItem& link, PdfConformance conformance);
// The links plain output left unlinked: one line per page and scheme.
[[nodiscard]] std::vector<std::string> unlinked_link_notes(const scene::RenderDocument& document,
                                                           PdfConformance conformance);

// The whole export: fonts, the archival checks when asked for, the file.
[[nodiscard]] PdfResult<std::string> export_pdf(const scene::RenderDocument& document,
                                                PdfConformance conformance,
                                                const StructureTree* structure = nullptr,
                                                scene::PageNotes* notes = nullptr);

// The sRGB profile embedded in archival output.
std::string_view srgb_icc_profile();

}  // namespace quarn::pdf
